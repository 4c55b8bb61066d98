/*
 * Builds the story that the export tests work on and opens it through the real project service,
 * backed by a repository that lives in memory. Settings are written into the story before the
 * repository copies it; the timeline and then the geometry are derived from the project the
 * service has opened.
 */
#pragma once

#include <memory>
#include <string>

#include "application/ports/project_repository.hpp"
#include "application/projects/project_service.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#include "support/story_generator.hpp"

namespace zorvik::testing {

// Hands out one story, as the store would after opening it.
class OneStoryRepository final : public ProjectRepository {
  public:
    explicit OneStoryRepository(StoryProject story) : story(std::move(story)) {}
    StoryProject story;
    Result<LoadedProject> load_project(const std::string&) override {
        return LoadedProject{story, false, {}, std::nullopt};
    }
    // Echoes the project without storing it, so a later load still returns the original story.
    Result<StoryProject> save_project(const StoryProject& project) override { return project; }
};

// A generated story of `seconds` in `format`, open in a service, with its geometry.
struct ExportStory {
    std::shared_ptr<OneStoryRepository> repository;
    std::unique_ptr<ProjectService> service;
    std::unique_ptr<TimelineEngine> timeline;
    // Stays null when opening the project or building the timeline fails, as a constructor has no
    // result to return; tests check it before use.
    std::unique_ptr<LifeTrajectoryEngine> geometry;

    ExportStory(double seconds, const std::string& format, double finale = 8, std::uint64_t seed = 11,
                int people = 8) {
        StoryProject story = generate_story(seed, people);
        story.project_name = "Семья Орловых";
        story.timeline_settings["duration_seconds"] = seconds;
        story.visual_settings["video_format"] = format;
        story.final_scene_settings["duration_seconds"] = finale;
        repository = std::make_shared<OneStoryRepository>(story);
        service = std::make_unique<ProjectService>(repository);
        if (!service->open_project(story.project_id).ok()) return;
        const Result<TimelineEngine> built = TimelineEngine::build(*service->active_project());
        if (const TimelineEngine* engine = built.get_if()) {
            // Copied out of the local result, which ends with the constructor, so the geometry is
            // built from a timeline that lasts as long as this object.
            timeline = std::make_unique<TimelineEngine>(*engine);
            geometry = std::make_unique<LifeTrajectoryEngine>(*service->active_project(), *timeline);
        }
    }
};

}  // namespace zorvik::testing
