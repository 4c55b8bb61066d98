#pragma once

#include "application/projects/project_service.hpp"
#include "domain/models/story_project.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

struct StoredImport {
    StoryProject project;        // the stored and opened story
    bool imported_copy = false;  // stored under a fresh id because its own was taken
};

// Stores a story made from a family file as a new story and opens it. When its id is taken (the same
// file was brought in before), a copy is stored under a fresh id, as with a JSON import. A failure
// stores nothing.
Result<StoredImport> store_imported_story(ProjectService& service, StoryProject story);

}  // namespace zorvik
