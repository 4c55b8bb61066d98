#pragma once

#include <cstdint>

#include "domain/models/story_project.hpp"

namespace zorvik {

// Believable family stories for tests and benchmarks: founders and their descendants over one to two
// centuries ending in 2026, with spouses, children of one or two parents, romances, friendships,
// separations, reconciliations, remarriages and deaths. Everything (ids, timestamps, sky seed) comes
// from `seed`, so the same arguments give a byte-identical story on every platform, and every story
// passes ProjectValidator::validate_for_edit. The story holds exactly `people` persons (none for 0).
StoryProject generate_story(std::uint64_t seed, int people);

// As above, then topped up with single-event friendships until the story holds `events` events, where
// the lives leave room for them. A story that already holds more events keeps them all.
StoryProject generate_story(std::uint64_t seed, int people, int events);

}  // namespace zorvik
