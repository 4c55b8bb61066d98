#include "application/genealogy/genealogy_import.hpp"

#include "domain/models/model_identity.hpp"

namespace zorvik {

OperationResult store_imported_story(ProjectService& service, StoryProject story) {
    const std::string derived_id = story.project_id;
    for (int attempt = 0; attempt < 4; ++attempt) {
        OperationResult inserted = service.repository().insert_project(story);
        if (inserted.ok) {
            OperationResult opened = service.open_project(story.project_id);
            if (!opened.ok) return opened;
            opened.details["imported_copy"] = story.project_id != derived_id;
            return opened;
        }
        if (inserted.code != "id_exists") return inserted;
        story.project_id = ModelIdentity::uuid();
    }
    return OperationResult::failure("id_exists",
                                    "Не удалось назначить свободный ID для копии истории. Попробуй ещё раз.");
}

}  // namespace zorvik
