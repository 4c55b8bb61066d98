/*
 * Chains a story, given or generated from a seed, into its timeline and then into the geometry
 * computed from both, and returns all three together.
 */
#pragma once

#include <memory>

#include "domain/timeline/timeline_engine.hpp"
#include "render/story_geometry.hpp"
#include "support/story_generator.hpp"

namespace zorvik::render_testing {

// A generated story with its clock and geometry, as the preview builds them.
struct BuiltStory {
    StoryProject project;
    std::unique_ptr<TimelineEngine> timeline;
    std::unique_ptr<LifeTrajectoryEngine> geometry;
};

inline BuiltStory build_story(StoryProject project) {
    BuiltStory built{std::move(project), nullptr, nullptr};
    const Result<TimelineEngine> result = TimelineEngine::build(built.project);
    // When the timeline cannot be built, the story still comes back but both pointers stay null,
    // so check them before use.
    if (const TimelineEngine* engine = result.get_if()) {
        built.timeline = std::make_unique<TimelineEngine>(*engine);
        built.geometry = std::make_unique<LifeTrajectoryEngine>(built.project, *built.timeline);
    }
    return built;
}

inline BuiltStory build_story(std::uint64_t seed, int people) {
    return build_story(generate_story(seed, people));
}

}  // namespace zorvik::render_testing
