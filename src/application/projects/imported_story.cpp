/*
 * Inserts the story into the repository, then opens it through the service so that the caller gets
 * the opened story with its warnings.
 */
#include "application/projects/imported_story.hpp"

#include "domain/models/model_identity.hpp"

namespace zorvik {

Result<StoredImport> store_imported_story(ProjectService& service, StoryProject story) {
    const std::string derived_id = story.project_id;
    // The first try uses the story's own id and up to three more use fresh ones; only "id_exists"
    // leads to another try.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto inserted = service.repository().insert_project(story);
        if (inserted.ok()) {
            auto opened = service.open_project(story.project_id);
            if (!opened.ok()) return opened.error();
            Result<StoredImport> result(StoredImport{std::move(*opened), story.project_id != derived_id});
            result.warnings = opened.warnings;
            return result;
        }
        if (inserted.code() != "id_exists") return inserted.error();
        story.project_id = ModelIdentity::uuid();
    }
    return Result<StoredImport>::failure(
        "id_exists", "Не удалось назначить свободный ID для копии истории. Попробуй ещё раз.");
}

}  // namespace zorvik
