#include "application/ports/project_repository.hpp"

namespace zorvik {

namespace {

OperationResult not_offered(const char* message) {
    return OperationResult::failure("not_implemented", message);
}

constexpr const char* NO_STORE = "Хранилище не подключено.";

}  // namespace

OperationResult ProjectRepository::list_projects() {
    return not_offered(NO_STORE);
}

OperationResult ProjectRepository::load_project(const std::string&) {
    return not_offered(NO_STORE);
}

OperationResult ProjectRepository::save_project(const StoryProject&) {
    return not_offered(NO_STORE);
}

OperationResult ProjectRepository::migrate_sky_seed(const StoryProject& project) {
    return save_project(project);
}

OperationResult ProjectRepository::restore_project(const std::string&) {
    return not_offered("Восстановление не подключено.");
}

OperationResult ProjectRepository::delete_project(const std::string&, const std::string&) {
    return not_offered("Удаление не подключено.");
}

OperationResult ProjectRepository::read_project_json(const std::filesystem::path&) {
    return not_offered("Импорт файлов не подключён.");
}

OperationResult ProjectRepository::write_project_json(const StoryProject&, const std::filesystem::path&) {
    return not_offered("Экспорт файлов не подключён.");
}

OperationResult ProjectRepository::insert_project(const StoryProject&) {
    return not_offered("Импорт историй не подключён.");
}

}  // namespace zorvik
