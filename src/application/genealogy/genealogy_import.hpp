#pragma once

#include "application/projects/project_service.hpp"
#include "domain/models/operation_result.hpp"
#include "domain/models/story_project.hpp"

namespace zorvik {

// Stores a story made from a family file as a new story and opens it. When its id is taken (the same
// file was brought in before), a copy is stored under a fresh id, as with a JSON import.
// Success value: StoryProject; details "imported_copy". A failure stores nothing.
OperationResult store_imported_story(ProjectService& service, StoryProject story);

}  // namespace zorvik
