/*
 * Supplies the default answers of a store: the operations defined here fail with "not_implemented"
 * and a message, touching nothing, until a subclass overrides them.
 */
#include "application/ports/project_repository.hpp"

namespace zorvik {

namespace {

// Returns a bare Error, which converts to both Status and any Result type, so one helper serves
// every operation.
Error not_offered(const char* message) {
    return Error{"not_implemented", message};
}

constexpr const char* NO_STORE = "Хранилище не подключено.";

}  // namespace

Result<std::vector<ProjectListRow>> ProjectRepository::list_projects() {
    return not_offered(NO_STORE);
}

Result<LoadedProject> ProjectRepository::load_project(const std::string&) {
    return not_offered(NO_STORE);
}

Result<StoryProject> ProjectRepository::save_project(const StoryProject&) {
    return not_offered(NO_STORE);
}

// The call is virtual, so a store that overrides only save_project gets the migration through its
// own save; one that overrides neither still answers "not_implemented".
Result<StoryProject> ProjectRepository::migrate_sky_seed(const StoryProject& project) {
    return save_project(project);
}

Result<StoryProject> ProjectRepository::restore_project(const std::string&) {
    return not_offered("Восстановление не подключено.");
}

Status ProjectRepository::delete_project(const std::string&, const std::string&) {
    return not_offered("Удаление не подключено.");
}

Result<LoadedProject> ProjectRepository::read_project_json(const std::filesystem::path&) {
    return not_offered("Импорт файлов не подключён.");
}

Result<std::string> ProjectRepository::write_project_json(const StoryProject&, const std::filesystem::path&) {
    return not_offered("Экспорт файлов не подключён.");
}

Result<StoryProject> ProjectRepository::insert_project(const StoryProject&) {
    return not_offered("Импорт историй не подключён.");
}

}  // namespace zorvik
