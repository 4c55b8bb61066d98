#include "infrastructure/persistence/json_project_repository.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "application/projects/json_text.hpp"
#include "domain/models/model_identity.hpp"
#include "domain/support/utf8.hpp"
#include "infrastructure/persistence/project_codec.hpp"

namespace zorvik {

namespace fs = std::filesystem;

namespace {

constexpr const char* INVALID_ID = "Некорректный идентификатор истории.";
constexpr const char* READ_ONLY_COPY =
    "Основной файл недоступен. Открыта сохранённая копия только для чтения; требуется восстановление.";
constexpr const char* WRITE_FAILED = "Ошибка записи. Предыдущая история не изменена.";
constexpr const char* LINK_FOUND = "В хранилище историй найдена символическая ссылка. Файлы не изменены.";
constexpr const char* TOO_LARGE = "Файл истории слишком большой (больше 16 МБ). Файл не изменён.";

constexpr const char* TOO_LARGE_TO_WRITE =
    "История слишком большая: её файл занял бы больше 16 МБ. Файл не изменён.";

static_assert(StoreFileSystem::MAX_FILE_BYTES == 16ull * 1024 * 1024, "the size messages name 16 МБ");

// The story's file text, refused when the store (or an import of the exported file) could not read it
// back: a story written beyond the read limit would be lost to the user.
OperationResult encode_readable(const StoryProject& project) {
    auto encoded = ProjectCodec::encode(project);
    if (encoded.ok && encoded.value_as<std::string>()->size() > StoreFileSystem::MAX_FILE_BYTES)
        return OperationResult::failure("file_too_large", TOO_LARGE_TO_WRITE);
    return encoded;
}

fs::path normalised(const fs::path& path) {
    std::error_code error;
    fs::path out = fs::absolute(path, error);
    if (error) out = path;
    out = out.lexically_normal();
    if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
    return out;
}

// Absolute, with links resolved as far as the path exists, in slash form; the form path guards compare.
std::string guard_form(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(normalised(path), error);
    if (error) resolved = normalised(path);
    std::string text = normalised(resolved).generic_string();
    std::replace(text.begin(), text.end(), '\\', '/');
#ifdef _WIN32
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
    return text;
}

bool lies_within(const std::string& target, const std::string& root) {
    if (target == root) return true;
    const std::string prefix = !root.empty() && root.back() == '/' ? root : root + "/";
    return target.compare(0, prefix.size(), prefix) == 0;
}

std::string path_text(const fs::path& path) {
    return path.string();
}

// Where a write to `path` would land: folders resolved as far as they exist, and a link at the last
// component followed even when its target does not exist yet. Nothing when the links go round.
std::optional<fs::path> landing_place(const fs::path& path) {
    fs::path place = normalised(path);
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        fs::path folder = fs::weakly_canonical(place.parent_path(), error);
        if (error) folder = place.parent_path();
        place = folder / place.filename();
        if (!fs::is_symlink(fs::symlink_status(place, error))) return place;
        const fs::path target = fs::read_symlink(place, error);
        if (error) return std::nullopt;
        place = normalised(target.is_absolute() ? target : folder / target);
    }
    return std::nullopt;
}

}  // namespace

JsonProjectRepository::JsonProjectRepository(const fs::path& root, std::shared_ptr<StoreFileSystem> files)
    : _root(normalised(root)), _files(files ? std::move(files) : std::make_shared<StoreFileSystem>()) {
    _files->confine(_root);
}

OperationResult JsonProjectRepository::_refuse_links(const std::string& id) {
    const fs::path folder = _folder(id);
    for (const fs::path& path : {folder, folder / MAIN_FILE, folder / BACKUP_FILE, folder / PENDING_FILE})
        if (_files->is_symlink(path)) return OperationResult::failure("storage_error", LINK_FOUND);
    return OperationResult::success();
}

OperationResult JsonProjectRepository::_read_bytes(const fs::path& path, std::string& bytes) {
    if (!_files->exists(path)) return OperationResult::failure("not_found", "Файл истории не найден.");
    const auto outcome = _files->read_file(path, bytes);
    if (outcome == StoreFileSystem::ReadOutcome::missing)
        return OperationResult::failure("not_found", "Файл истории не найден.");
    if (outcome == StoreFileSystem::ReadOutcome::too_large)
        return OperationResult::failure("file_too_large", TOO_LARGE);
    if (outcome == StoreFileSystem::ReadOutcome::link)
        return OperationResult::failure("storage_error", LINK_FOUND);
    if (outcome != StoreFileSystem::ReadOutcome::ok)
        return OperationResult::failure("storage_error", "Не удалось открыть файл истории.");
    return OperationResult::success();
}

OperationResult JsonProjectRepository::_decode(std::string_view bytes, const std::string& expected_id) {
    auto decoded = ProjectCodec::decode(bytes);
    if (!decoded.ok) return decoded;
    if (decoded.value_as<StoryProject>()->project_id != expected_id)
        return OperationResult::failure("id_mismatch",
                                        "ID истории не совпадает с её папкой. Файл не изменён.");
    return decoded;
}

OperationResult JsonProjectRepository::_read(const fs::path& path, const std::string& expected_id) {
    std::string bytes;
    auto read = _read_bytes(path, bytes);
    if (!read.ok) return read;
    return _decode(bytes, expected_id);
}

OperationResult JsonProjectRepository::load_project(const std::string& id) {
    if (!ModelIdentity::is_uuid(id)) return OperationResult::failure("invalid_id", INVALID_ID);
    const fs::path folder = _folder(id);
    if (_files->is_symlink(folder)) return OperationResult::failure("storage_error", LINK_FOUND);
    std::string bytes;
    auto main = _read_bytes(folder / MAIN_FILE, bytes);
    if (main.ok) main = _decode(bytes, id);
    if (main.ok) {
        _verified_id = id;
        _verified_text = std::move(bytes);
    }
    if (main.ok || main.code == "unsupported_version") return main;
    for (const char* name : {BACKUP_FILE, PENDING_FILE}) {
        const fs::path copy = folder / name;
        auto result = _read(copy, id);
        if (result.code == "unsupported_version") return result;
        if (!result.ok) continue;
        result.warnings.push_back(READ_ONLY_COPY);
        result.details = Json::object();
        result.details["recovery_required"] = true;
        result.details["source"] = path_text(copy);
        return result;
    }
    return main;
}

OperationResult JsonProjectRepository::_commit(const StoryProject& project, const std::string& text) {
    const fs::path folder = _folder(project.project_id);
    const bool new_folder = !_files->exists(folder);
    if (!_files->create_directories(folder))
        return OperationResult::failure("storage_error", "Не удалось создать папку истории.");
    // A new story folder must itself survive a power loss, not only the file inside it.
    if (new_folder) _files->sync_directory(folder.parent_path());
    const fs::path pending = folder / PENDING_FILE;
    if (_files->exists(pending) &&
        !_files->rename(pending, folder / (std::string(MAIN_FILE) + ".uncommitted-" + ModelIdentity::uuid())))
        return OperationResult::failure("storage_error",
                                        "Не удалось сохранить незавершённую запись предыдущего запуска.");
    const auto written = _files->write_file(pending, text, true);
    if (written == StoreFileSystem::WriteOutcome::cannot_open)
        return OperationResult::failure("storage_error", "Не удалось открыть временный файл для записи.");
    if (written != StoreFileSystem::WriteOutcome::ok)
        return OperationResult::failure("storage_error", WRITE_FAILED);
    // The pending file must read back as the very text written, and as a valid story of this folder.
    std::string stored;
    auto verified = _read_bytes(pending, stored);
    if (!verified.ok) return verified;
    if (stored != text) return OperationResult::failure("storage_error", WRITE_FAILED);
    verified = _decode(stored, project.project_id);
    if (!verified.ok) return verified;
    if (!_files->rename(pending, folder / MAIN_FILE))
        return OperationResult::failure(
            "storage_error", "Не удалось заменить основной файл. Проверенная временная копия сохранена.");
    // The rename is already whole either way; syncing the folder only makes it survive a power loss.
    _files->sync_directory(folder);
    _verified_id = project.project_id;
    _verified_text = text;
    verified.details = Json::object();
    return verified;
}

OperationResult JsonProjectRepository::_backup(const std::string& id, const std::string& verified_main,
                                               const char* copy_failed, const char* check_failed) {
    const fs::path backup = _folder(id) / BACKUP_FILE;
    if (_files->write_file(backup, verified_main, true) != StoreFileSystem::WriteOutcome::ok)
        return OperationResult::failure("storage_error", copy_failed);
    // The copy is checked byte for byte against the main file that has just been read and validated.
    std::string copied;
    if (_files->read_file(backup, copied) != StoreFileSystem::ReadOutcome::ok || copied != verified_main)
        return OperationResult::failure("storage_error", check_failed);
    return OperationResult::success();
}

OperationResult JsonProjectRepository::save_project(const StoryProject& project) {
    const std::string& id = project.project_id;
    if (!ModelIdentity::is_uuid(id)) return OperationResult::failure("invalid_id", INVALID_ID);
    auto encoded = encode_readable(project);
    if (!encoded.ok) return encoded;
    if (auto linked = _refuse_links(id); !linked.ok) return linked;
    const fs::path folder = _folder(id);
    if (_files->exists(folder / MAIN_FILE)) {
        std::string current;
        auto checked = _read_bytes(folder / MAIN_FILE, current);
        // Text this store has itself just verified needs no second decode.
        if (checked.ok && !(_verified_id == id && _verified_text == current)) checked = _decode(current, id);
        if (!checked.ok)
            return OperationResult::failure(checked.code, "Сохранение заблокировано: " + checked.message);
        auto backed_up =
            _backup(id, current, "Не удалось сохранить предыдущую версию. Основной файл не изменён.",
                    "Предыдущая копия не прошла проверку. Основной файл не изменён.");
        if (!backed_up.ok) return backed_up;
    } else if (_files->exists(folder / BACKUP_FILE) || _files->exists(folder / PENDING_FILE)) {
        return OperationResult::failure("recovery_required",
                                        "Сначала восстановите существующую копию истории.");
    }
    return _commit(project, *encoded.value_as<std::string>());
}

OperationResult JsonProjectRepository::restore_project(const std::string& id) {
    if (ModelIdentity::is_uuid(id)) {
        if (auto linked = _refuse_links(id); !linked.ok) return linked;
    }
    auto loaded = load_project(id);
    if (!loaded.ok) return loaded;
    if (!loaded.details.value("recovery_required", false)) return loaded;
    const fs::path folder = _folder(id);
    const fs::path main = folder / MAIN_FILE;
    if (_files->exists(main)) {
        std::string bytes;
        const fs::path corrupt = folder / (std::string(MAIN_FILE) + ".corrupt-" + ModelIdentity::uuid());
        if (_files->read_file(main, bytes) != StoreFileSystem::ReadOutcome::ok ||
            _files->write_file(corrupt, bytes, true) != StoreFileSystem::WriteOutcome::ok)
            return OperationResult::failure(
                "storage_error", "Не удалось сохранить повреждённый исходник. Восстановление отменено.");
    }
    const StoryProject& story = *loaded.value_as<StoryProject>();
    auto encoded = encode_readable(story);
    if (!encoded.ok) return encoded;
    auto committed = _commit(story, *encoded.value_as<std::string>());
    if (committed.ok)
        committed.warnings.push_back(
            "История восстановлена из сохранённой копии. Копия на одно сохранение старше: проверь, на месте "
            "ли последние изменения.");
    return committed;
}

OperationResult JsonProjectRepository::migrate_sky_seed(const StoryProject& project) {
    const std::string& id = project.project_id;
    if (!ModelIdentity::is_uuid(id)) return OperationResult::failure("invalid_id", INVALID_ID);
    if (auto linked = _refuse_links(id); !linked.ok) return linked;
    std::string bytes;
    auto current = _read_bytes(_folder(id) / MAIN_FILE, bytes);
    if (current.ok) current = _decode(bytes, id);
    if (!current.ok || !current.details.contains("sky_seed_source")) return current;
    Json data = current.details["sky_seed_source"];
    data["sky_seed"] = current.value_as<StoryProject>()->sky_seed;
    auto backed_up =
        _backup(id, bytes, "Не удалось сохранить копию перед добавлением зерна неба. История не изменена.",
                "Копия истории не прошла проверку. Основной файл не изменён.");
    if (!backed_up.ok) return backed_up;
    return _commit(*current.value_as<StoryProject>(), JsonText::file_layout(data));
}

OperationResult JsonProjectRepository::delete_project(const std::string& id, const std::string& revision) {
    if (!ModelIdentity::is_uuid(id)) return OperationResult::failure("invalid_id", INVALID_ID);
    auto loaded = load_project(id);
    if (!loaded.ok) return loaded;
    if (project_revision(*loaded.value_as<StoryProject>()) != revision)
        return OperationResult::failure("stale_confirmation",
                                        "История изменилась. Подтверди удаление заново.");
    const fs::path folder = _folder(id).lexically_normal();
    if (folder.parent_path() != _root || guard_form(folder.parent_path()) != guard_form(_root))
        return OperationResult::failure("invalid_id", INVALID_ID);
    std::vector<StoreFileSystem::Entry> entries;
    if (_files->is_symlink(folder) || !_files->is_directory(folder) || !_files->list(folder, entries))
        return OperationResult::failure("storage_error", "Папка истории недоступна для удаления.");
    if (std::any_of(entries.begin(), entries.end(), [](const auto& entry) { return entry.is_directory; }))
        return OperationResult::failure("storage_error",
                                        "В папке истории найдены дополнительные папки. Удаление отменено.");
    const fs::path moved = _root / (".deleted-" + id + "-" + ModelIdentity::uuid());
    if (!_files->rename(folder, moved))
        return OperationResult::failure("storage_error", "Не удалось удалить историю. Данные не изменены.");
    _files->sync_directory(_root);
    bool clean = true;
    for (const auto& entry : entries) clean = _files->remove(moved / entry.name) && clean;
    clean = _files->remove(moved) && clean;
    auto result = OperationResult::success();
    if (!clean)
        result.warnings.push_back("История удалена из списка; очистка её служебной папки не завершена.");
    return result;
}

OperationResult JsonProjectRepository::list_projects() {
    std::vector<ProjectListRow> rows;
    if (!_files->exists(_root)) return OperationResult::success(rows);
    std::vector<StoreFileSystem::Entry> entries;
    if (!_files->list(_root, entries))
        return OperationResult::failure("storage_error", "Не удалось прочитать папку историй.");
    for (const auto& entry : entries) {
        if (!ModelIdentity::is_uuid(entry.name)) continue;
        // A link named like a story is shown as an unreadable story rather than followed or hidden.
        if (!entry.is_symlink && !_files->is_directory(_root / entry.name)) continue;
        auto loaded = load_project(entry.name);
        ProjectListRow row;
        row.id = entry.name;
        if (loaded.ok) row.project = std::move(*loaded.value_as<StoryProject>());
        row.error = loaded.ok ? std::string() : loaded.message;
        row.warnings = loaded.warnings;
        row.recovery_required = loaded.details.value("recovery_required", false);
        rows.push_back(std::move(row));
    }
    // Unreadable stories first (by id), then the newest; equal timestamps by id.
    std::sort(rows.begin(), rows.end(), [](const ProjectListRow& a, const ProjectListRow& b) {
        if (a.project.has_value() != b.project.has_value()) return !a.project.has_value();
        if (a.project && a.project->updated_at != b.project->updated_at)
            return a.project->updated_at > b.project->updated_at;
        return a.id < b.id;
    });
    return OperationResult::success(std::move(rows));
}

OperationResult JsonProjectRepository::read_project_json(const fs::path& path) {
    std::string bytes;
    const auto outcome = _files->read_file(path, bytes);
    if (outcome == StoreFileSystem::ReadOutcome::missing ||
        outcome == StoreFileSystem::ReadOutcome::cannot_open || outcome == StoreFileSystem::ReadOutcome::link)
        return OperationResult::failure("storage_error", "Не удалось открыть выбранный JSON-файл.");
    if (outcome == StoreFileSystem::ReadOutcome::too_large)
        return OperationResult::failure("file_too_large", TOO_LARGE);
    if (outcome != StoreFileSystem::ReadOutcome::ok)
        return OperationResult::failure("storage_error", "Не удалось полностью прочитать файл истории.");
    if (!utf8::valid(bytes))
        return OperationResult::failure("invalid_encoding", "Файл истории должен быть в кодировке UTF-8.");
    // The reader itself passes over one leading byte-order mark; a second one is not JSON.
    return ProjectCodec::decode(bytes);
}

OperationResult JsonProjectRepository::write_project_json(const StoryProject& project, const fs::path& path) {
    const auto place = landing_place(path);
    if (!place) return OperationResult::failure("storage_error", "Не удалось создать выбранный JSON-файл.");
    if (lies_within(guard_form(*place), guard_form(_root)))
        return OperationResult::failure(
            "storage_error", "Выбери папку вне внутреннего хранилища Zorvik. Исходные истории не изменены.");
    auto encoded = encode_readable(project);
    if (!encoded.ok) return encoded;
    const fs::path target = normalised(path);
    // Written at the resolved place, never through a link, so the checked place is the one written.
    const auto written = _files->write_file(*place, *encoded.value_as<std::string>(), true);
    if (written == StoreFileSystem::WriteOutcome::cannot_open)
        return OperationResult::failure("storage_error", "Не удалось создать выбранный JSON-файл.");
    if (written != StoreFileSystem::WriteOutcome::ok)
        return OperationResult::failure("storage_error", "Не удалось полностью сохранить JSON-файл.");
    return OperationResult::success(path_text(target));
}

OperationResult JsonProjectRepository::insert_project(const StoryProject& project) {
    auto encoded = encode_readable(project);
    if (!encoded.ok) return encoded;
    const std::string& id = project.project_id;
    const auto taken = [&] {
        return OperationResult::failure("id_exists", "История с таким ID уже существует.");
    };
    if (!ModelIdentity::is_uuid(id)) return OperationResult::failure("invalid_id", INVALID_ID);
    if (_files->exists(_folder(id))) return taken();
    const fs::path staging = _root / (".import-" + ModelIdentity::uuid());
    JsonProjectRepository staged_store(staging, _files);
    auto result = staged_store._commit(project, *encoded.value_as<std::string>());
    const fs::path staged = staging / id;
    if (result.ok) {
        if (_files->exists(_folder(id))) {
            result = taken();
        } else if (!_files->rename(staged, _folder(id))) {
            result = OperationResult::failure("storage_error",
                                              "Не удалось завершить импорт. Другие истории не изменены.");
        } else {
            _files->sync_directory(_root);
        }
    }
    _files->remove(staged / MAIN_FILE);
    _files->remove(staged / PENDING_FILE);
    _files->remove(staged);
    _files->remove(staging);
    return result;
}

}  // namespace zorvik
