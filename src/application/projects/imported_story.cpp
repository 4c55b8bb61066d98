#include "application/projects/imported_story.hpp"

#include "domain/models/model_identity.hpp"

namespace zorvik {

Result<StoredImport> store_imported_story(ProjectService& service, StoryProject story) {
    const std::string derived_id = story.project_id;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const OperationResult inserted = service.repository().insert_project(story);
        if (inserted.ok) {
            const OperationResult opened = service.open_project(story.project_id);
            if (!opened.ok) return Result<StoredImport>::failure(opened.code, opened.message);
            const auto* project = opened.value_as<StoryProject>();
            StoredImport stored{project ? *project : story, story.project_id != derived_id};
            Result<StoredImport> result(std::move(stored));
            result.warnings = opened.warnings;
            return result;
        }
        if (inserted.code != "id_exists")
            return Result<StoredImport>::failure(inserted.code, inserted.message);
        story.project_id = ModelIdentity::uuid();
    }
    return Result<StoredImport>::failure(
        "id_exists", "Не удалось назначить свободный ID для копии истории. Попробуй ещё раз.");
}

}  // namespace zorvik
