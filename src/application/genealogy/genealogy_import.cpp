#include "application/genealogy/genealogy_import.hpp"

#include "domain/models/model_identity.hpp"

namespace zorvik {

OperationResult store_imported_story(ProjectService& service, StoryProject story) {
    const std::string derived_id = story.project_id;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto inserted = service.repository().insert_project(story);
        if (inserted.ok()) {
            auto opened = service.open_project(story.project_id);
            if (!opened.ok()) return OperationResult::failure(opened.code(), opened.message());
            auto result = OperationResult::success(std::move(*opened));
            result.warnings = opened.warnings;
            result.details["imported_copy"] = story.project_id != derived_id;
            return result;
        }
        if (inserted.code() != "id_exists")
            return OperationResult::failure(inserted.code(), inserted.message());
        story.project_id = ModelIdentity::uuid();
    }
    return OperationResult::failure("id_exists",
                                    "Не удалось назначить свободный ID для копии истории. Попробуй ещё раз.");
}

}  // namespace zorvik
