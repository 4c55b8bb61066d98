/*
 * Keeps each story as a JSON file in a folder named after its UUID, and lists, loads, saves,
 * restores, imports, exports and deletes stories. A save takes the store lock, copies the still
 * valid main file to the backup and hands the new text to _commit, which writes a pending file,
 * reads it back and renames it over the main one. Loading tries the main file, then the backup,
 * then the pending file; a story found in a copy is marked for recovery. Interrupted work leaves
 * files and folders under recognisable names, which _tidy_story and _sweep_root clear later by
 * age. The last verified text is remembered so that the next save can skip a decode.
 */
#include "infrastructure/persistence/json_project_repository.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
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
constexpr const char* FOLDER_NOT_MADE = "Не удалось создать папку истории.";
constexpr const char* NOT_DELETABLE = "Папка истории недоступна для удаления.";
constexpr const char* STORE_IN_USE =
    "Истории сейчас открыты в другом окне Zorvik. Закрой его или переключись на него и попробуй снова.";
// _unfinished picks this text when it met no unreadable write, and TORN_FIRST_SAVE when it met at
// least one.
constexpr const char* EMPTY_FOLDER =
    "Папка истории пуста: первое сохранение не завершилось, и читать в ней нечего. Её можно только удалить.";
constexpr const char* TORN_FIRST_SAVE =
    "В папке истории только недописанная запись первого сохранения, прочитать её нельзя. Историю можно "
    "только удалить.";
constexpr const char* LINK_FOUND = "В хранилище историй найдена символическая ссылка. Файлы не изменены.";
constexpr const char* TOO_LARGE = "Файл истории слишком большой (больше 16 МБ). Файл не изменён.";

constexpr const char* TOO_LARGE_TO_WRITE =
    "История слишком большая: её файл занял бы больше 16 МБ. Файл не изменён.";

// The limit is spelled out inside the message texts, so changing the constant stops the build
// until those texts are changed too.
static_assert(StoreFileSystem::MAX_FILE_BYTES == 16ull * 1024 * 1024, "the size messages name 16 МБ");

// The story's file text, refused when the store (or an import of the exported file) could not read it
// back: a story written beyond the read limit would be lost to the user.
Result<std::string> encode_readable(const StoryProject& project) {
    auto encoded = ProjectCodec::encode(project);
    if (!encoded.ok) return Error{encoded.code, encoded.message};
    std::string text = std::move(*encoded.value_as<std::string>());
    // The limit itself is still accepted: 16777216 bytes pass and 16777217 are refused, before
    // anything is written.
    if (text.size() > StoreFileSystem::MAX_FILE_BYTES) return Error{"file_too_large", TOO_LARGE_TO_WRITE};
    return text;
}

// A failure handed on as a result of another type, with its warnings.
template <class T, class U>
Result<T> failed(const Result<U>& failure) {
    Result<T> result(failure.error());
    // The error holds just the code and message, so warnings gathered before the failure have to
    // be copied across separately.
    result.warnings = failure.warnings;
    return result;
}

// The codec's decoded story, with the file's missing seed as a field.
Result<LoadedProject> loaded_of(OperationResult decoded) {
    if (!decoded.ok) {
        Result<LoadedProject> result(Error{decoded.code, decoded.message});
        result.warnings = decoded.warnings;
        return result;
    }
    // Starts as an ordinary read: no recovery needed and no seed source. load_project changes
    // these fields when the story came from a copy.
    LoadedProject loaded{std::move(*decoded.value_as<StoryProject>()), false, {}, std::nullopt};
    if (const auto source = decoded.details.find("sky_seed_source"); source != decoded.details.end())
        loaded.sky_seed_source = *source;
    Result<LoadedProject> result(std::move(loaded));
    result.warnings = decoded.warnings;
    return result;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    // compare clips its range to the text, so a text shorter than the prefix gives false instead
    // of throwing.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A size as a person reads it: whole kilobytes below a megabyte, else megabytes with one decimal,
// rounded up so that freeing that much is always enough.
std::string room_text(std::uint64_t bytes) {
    constexpr std::uint64_t KB = 1024;
    constexpr std::uint64_t MB = 1024 * 1024;
    // Adding KB - 1 before dividing rounds up, and max keeps zero bytes from reading as 0: 1 byte
    // gives 1 КБ, 1025 bytes give 2 КБ.
    if (bytes < MB) return std::to_string(std::max<std::uint64_t>(1, (bytes + KB - 1) / KB)) + " КБ";
    // Works in tenths of a megabyte with integers, again rounded up: 1572864 bytes give 15 tenths,
    // shown as 1,5 МБ, while one byte more gives 16 tenths, shown as 1,6 МБ.
    const std::uint64_t tenths = (bytes * 10 + MB - 1) / MB;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " МБ";
}

}  // namespace

// What a failed write of each kind leaves unchanged, in words.
namespace {

using Kind = JsonProjectRepository::Target;

// A stored story breaks out of the switch to the shared last return, which also keeps the function
// returning a text for a value outside the enumerators.
const char* unchanged(Kind kind) {
    switch (kind) {
        case Kind::fresh:
            return "Новая история не сохранена.";
        case Kind::imported:
            return "Другие истории не изменены.";
        case Kind::stored:
            break;
    }
    return "Основной файл не изменён.";
}

// The failure of a write that the disk refused, or nothing when it failed otherwise.
std::optional<Error> disk_refusal(StoreFileSystem::WriteOutcome outcome, std::uint64_t needed, Kind kind) {
    // An empty result means that the disk did not refuse: the write either succeeded or failed in
    // another way, and the caller still has to tell those two apart.
    if (outcome == StoreFileSystem::WriteOutcome::no_space)
        return Error{"no_space", "На диске закончилось место: для сохранения нужно около " +
                                     room_text(needed) + " свободного места. " + unchanged(kind)};
    if (outcome == StoreFileSystem::WriteOutcome::read_only)
        return Error{"read_only",
                     std::string("Диск с историями доступен только для чтения, записать на него нельзя. ") +
                         unchanged(kind)};
    return std::nullopt;
}

fs::path normalised(const fs::path& path) {
    std::error_code error;
    fs::path out = fs::absolute(path, error);
    if (error) out = path;
    out = out.lexically_normal();
    // A trailing slash leaves an empty file name, and parent_path drops it, so "/data/stories/"
    // becomes "/data/stories". Without this, delete_project's comparison of a folder's parent with
    // the root would fail. A bare root such as "/" is kept.
    if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
    return out;
}

// Absolute, with links resolved as far as the path exists, in slash form; the form path guards compare.
std::string guard_form(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(normalised(path), error);
    if (error) resolved = normalised(path);
    // Normalised a second time because the resolved path may again end in a slash or hold dot
    // parts. On Windows the text is also lowered, so "C:\Data\Stories" becomes "c:/data/stories"
    // and differences in case or slash do not hide a match.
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
    // The slash at the end keeps sibling names apart: with root "/a/stories", "/a/stories/x.json"
    // lies within it but "/a/stories2/x.json" does not. A root that already ends in a slash, such
    // as "/", gets no second one.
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
    // Each round follows one link at the last component. The bound ends a loop such as a pointing
    // to b and b back to a, which would otherwise never reach a place that is no link.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        fs::path folder = fs::weakly_canonical(place.parent_path(), error);
        if (error) folder = place.parent_path();
        place = folder / place.filename();
        if (!fs::is_symlink(fs::symlink_status(place, error))) return place;
        const fs::path target = fs::read_symlink(place, error);
        if (error) return std::nullopt;
        // A relative link target counts from the folder that holds the link: a link in "/a" to
        // "../b/s.json" leads to "/b/s.json", which the next round examines in turn.
        place = normalised(target.is_absolute() ? target : folder / target);
    }
    return std::nullopt;
}

}  // namespace

// The root is normalised once here, since later comparisons and joined paths build on this form. A
// null files argument gets a file system object of its own, while insert_project passes this
// store's object on to its staging store.
JsonProjectRepository::JsonProjectRepository(const fs::path& root, std::shared_ptr<StoreFileSystem> files)
    : _root(normalised(root)), _files(files ? std::move(files) : std::make_shared<StoreFileSystem>()) {
    _files->confine(_root);
}

// Takes the store's lock on first need and keeps it in _lock, so nested calls such as
// restore_project into load_project return at once. Callers run this before they touch story
// files.
Status JsonProjectRepository::_hold_lock(bool writing) {
    if (_lock) return Status();
    if (!_files->is_directory(_root)) {
        // Nothing to share yet; a write makes the root first.
        if (!writing) return Status();
        // A root that cannot be made is not reported here: the write that follows fails on its own
        // folder, and _commit then names the reason, such as a full or read-only disk.
        if (!_files->create_directories(_root)) return Status();
    }
    StoreLock::Outcome outcome = StoreLock::Outcome::unavailable;
    _lock = StoreLock::acquire(_root, outcome);
    // Busy is the one outcome that refuses the operation. When no lock can be had for another
    // reason, work goes on without it.
    if (outcome == StoreLock::Outcome::busy) return Error{STORE_BUSY, STORE_IN_USE};
    return Status();
}

// Run by the writing methods before they read or replace anything, because a link at one of these
// names could lead a read or write out of the story folder.
Status JsonProjectRepository::_refuse_links(const std::string& id) {
    const fs::path folder = _folder(id);
    for (const fs::path& path : {folder, folder / MAIN_FILE, folder / BACKUP_FILE, folder / PENDING_FILE})
        if (_files->is_symlink(path)) return Error{"storage_error", LINK_FOUND};
    return Status();
}

Status JsonProjectRepository::_read_bytes(const fs::path& path, std::string& bytes) {
    if (!_files->exists(path)) return Error{"not_found", "Файл истории не найден."};
    const auto outcome = _files->read_file(path, bytes);
    // Asked again although exists was checked above: the file can vanish between the two calls,
    // and load_project relies on the not_found code to look for an unfinished first save.
    if (outcome == StoreFileSystem::ReadOutcome::missing)
        return Error{"not_found", "Файл истории не найден."};
    if (outcome == StoreFileSystem::ReadOutcome::too_large) return Error{"file_too_large", TOO_LARGE};
    if (outcome == StoreFileSystem::ReadOutcome::link) return Error{"storage_error", LINK_FOUND};
    if (outcome != StoreFileSystem::ReadOutcome::ok)
        return Error{"storage_error", "Не удалось открыть файл истории."};
    return Status();
}

Result<LoadedProject> JsonProjectRepository::_decode(std::string_view bytes, const std::string& expected_id) {
    auto decoded = loaded_of(ProjectCodec::decode(bytes));
    if (!decoded.ok()) return decoded;
    // The folder name is the identity of a story. A valid file copied into another story's folder
    // is refused here, as otherwise one story could be shown or saved under the other's id.
    if (decoded->project.project_id != expected_id)
        return Error{"id_mismatch", "ID истории не совпадает с её папкой. Файл не изменён."};
    return decoded;
}

Result<LoadedProject> JsonProjectRepository::_read(const fs::path& path, const std::string& expected_id) {
    std::string bytes;
    auto read = _read_bytes(path, bytes);
    if (!read.ok()) return read.error();
    return _decode(bytes, expected_id);
}

// Returns the main file's story when it is valid, else the first readable copy with
// recovery_required set. When no copy helps either, the caller gets the main file's own error, not
// that of a copy.
Result<LoadedProject> JsonProjectRepository::load_project(const std::string& id) {
    if (!ModelIdentity::is_uuid(id)) return Error{"invalid_id", INVALID_ID};
    if (auto locked = _hold_lock(false); !locked.ok()) return locked.error();
    const fs::path folder = _folder(id);
    if (_files->is_symlink(folder)) return Error{"storage_error", LINK_FOUND};
    std::string bytes;
    const auto present = _read_bytes(folder / MAIN_FILE, bytes);
    auto main = present.ok() ? _decode(bytes, id) : Result<LoadedProject>(present.error());
    if (main.ok()) {
        // Remembers exactly the bytes that decoded well. save_project compares them with the file
        // as it is then, so a file changed in between is decoded again.
        _verified_id = id;
        _verified_text = std::move(bytes);
    }
    // A main file of an unsupported version stops the search: falling back to an older copy and
    // restoring it would replace a file that is not damaged.
    if (main.ok() || main.code() == "unsupported_version") return main;
    for (const char* name : {BACKUP_FILE, PENDING_FILE}) {
        const fs::path copy = folder / name;
        auto result = _read(copy, id);
        if (result.code() == "unsupported_version") return result;
        if (!result.ok()) continue;
        result.warnings.push_back(READ_ONLY_COPY);
        // A copy is never migrated: it is only read until the user restores it.
        result->recovery_required = true;
        result->source = copy;
        result->sky_seed_source.reset();
        return result;
    }
    // The folder is examined for an unfinished first save just when the main file is absent. A
    // damaged main file keeps its own error and so cannot be deleted as an empty folder.
    if (main.code() == "not_found")
        if (auto state = _unfinished(id)) return Error{UNFINISHED, *state};
    return main;
}

// Gives the message for a folder that holds no story at all, or nothing when it holds something to
// keep. delete_project lets such a folder go without a revision, so doubt has to end in nothing
// here.
std::optional<std::string> JsonProjectRepository::_unfinished(const std::string& id) {
    const fs::path folder = _folder(id);
    std::vector<StoreFileSystem::Entry> entries;
    if (_files->is_symlink(folder) || !_files->is_directory(folder) || !_files->list(folder, entries))
        return std::nullopt;
    bool torn = false;
    for (const auto& entry : entries) {
        if (entry.is_directory || entry.is_symlink) return std::nullopt;
        if (entry.name == BACKUP_TEMP_FILE) continue;
        // Anything but an unreadable write in progress (a main file, a backup, a corrupt copy, a file of
        // another version, something the user put there) keeps the folder from being called unfinished.
        if (entry.name != PENDING_FILE && !starts_with(entry.name, UNCOMMITTED_PREFIX)) return std::nullopt;
        const auto read = _read(folder / entry.name, id);
        // A copy that decodes, or that belongs to an unsupported version, may still be somebody's
        // story, so the folder does not count as unfinished.
        if (read.ok() || read.code() == "unsupported_version") return std::nullopt;
        torn = true;
    }
    return std::string(torn ? TORN_FIRST_SAVE : EMPTY_FOLDER);
}

// Undoes a failed first save. It may run just for a folder which that save created itself, since
// it removes each file in it, whatever its name. If a subfolder is present, it is left alone.
void JsonProjectRepository::_discard_new_folder(const std::string& id) {
    const fs::path folder = _folder(id);
    std::vector<StoreFileSystem::Entry> entries;
    if (_files->is_symlink(folder) || !_files->list(folder, entries)) return;
    for (const auto& entry : entries)
        if (!entry.is_directory) _files->remove(folder / entry.name);
    _files->remove(folder);
    _files->sync_directory(_root);
}

// Removes leftovers of interrupted saves that are older than started. A light pass skips the
// uncommitted copies unless there are at least two, which spares reading them on each listing; a
// full pass checks even a single one.
void JsonProjectRepository::_tidy_story(const std::string& id, std::int64_t started, bool light) {
    const fs::path folder = _folder(id);
    std::vector<StoreFileSystem::Entry> entries;
    if (_files->is_symlink(folder) || !_files->list(folder, entries)) return;
    std::vector<StoreFileSystem::Entry> uncommitted;
    for (const auto& entry : entries) {
        // Strictly older files qualify, so anything written at or after the start of the current
        // operation stays. A renamed file keeps its modification time, so a pending file set aside
        // by _commit still counts as old.
        if (entry.is_directory || entry.is_symlink || entry.modified_ns >= started) continue;
        if (entry.name == BACKUP_TEMP_FILE)
            _files->remove(folder / entry.name);
        else if (starts_with(entry.name, UNCOMMITTED_PREFIX))
            uncommitted.push_back(entry);
    }
    if (light && uncommitted.size() < 2) return;
    // The newest whole copy stays: a message may have told the user it was kept.
    std::sort(uncommitted.begin(), uncommitted.end(), [](const auto& a, const auto& b) {
        return a.modified_ns != b.modified_ns ? a.modified_ns > b.modified_ns : a.name > b.name;
    });
    // Goes from newest to oldest and keeps the first copy that decodes. With copies from times 30
    // (torn), 20 (whole) and 10 (whole), the one from 30 is removed, 20 is kept and 10 is removed.
    bool kept = false;
    for (const auto& entry : uncommitted) {
        if (!kept) {
            const auto known = _kept_uncommitted.find(id);
            // A copy already found whole is recognised by name and not read again; the uuid in its
            // name makes it unlikely to be confused with another.
            if ((known != _kept_uncommitted.end() && known->second == entry.name) ||
                _read(folder / entry.name, id).ok()) {
                kept = true;
                _kept_uncommitted[id] = entry.name;
                continue;
            }
        }
        _files->remove(folder / entry.name);
    }
}

// Finishes imports and deletions that were cut off midway. Folders changed at or after started are
// passed over, as they may belong to work in progress.
void JsonProjectRepository::_sweep_root(std::int64_t started) {
    std::vector<StoreFileSystem::Entry> entries;
    if (!_files->list(_root, entries)) return;
    for (const auto& entry : entries) {
        if (!entry.is_directory || entry.modified_ns >= started) continue;
        // An import's staging folder holds the story folder with its files; a deletion's, the files.
        if (starts_with(entry.name, ".import-"))
            _remove_tree(_root / entry.name, 1);
        else if (starts_with(entry.name, ".deleted-"))
            _remove_tree(_root / entry.name, 0);
    }
}

// Deletes a folder down to the given depth and tells whether everything went. Subfolders below
// that depth are not entered, so the folders above them stay too.
bool JsonProjectRepository::_remove_tree(const fs::path& folder, int depth) {
    std::vector<StoreFileSystem::Entry> entries;
    if (!_files->list(folder, entries)) return false;
    bool clean = true;
    for (const auto& entry : entries) {
        if (entry.is_directory)
            clean = depth > 0 && _remove_tree(folder / entry.name, depth - 1) && clean;
        else
            clean = _files->remove(folder / entry.name) && clean;
    }
    return clean && _files->remove(folder);
}

// Puts text in place as the story's main file in steps that leave the old main file whole until
// the final rename. It checks neither id, lock nor links and makes no backup; callers do that
// first. The target chooses the wording of failures, not the steps.
Result<StoryProject> JsonProjectRepository::_commit(const StoryProject& project, const std::string& text,
                                                    Target target) {
    const fs::path folder = _folder(project.project_id);
    // Has to be asked before create_directories, after which the folder exists in either case.
    const bool new_folder = !_files->exists(folder);
    if (!_files->create_directories(folder)) {
        // errno is copied at once because a later call could overwrite it, and it alone tells a
        // read-only or full disk from other causes here.
        const int why = errno;
        const auto outcome = why == EROFS    ? StoreFileSystem::WriteOutcome::read_only
                             : why == ENOSPC ? StoreFileSystem::WriteOutcome::no_space
                                             : StoreFileSystem::WriteOutcome::cannot_open;
        if (auto refused = disk_refusal(outcome, text.size(), target)) return *refused;
        return Error{"storage_error", FOLDER_NOT_MADE};
    }
    // A new story folder must itself survive a power loss, not only the file inside it.
    if (new_folder) _files->sync_directory(folder.parent_path());
    const fs::path pending = folder / PENDING_FILE;
    // A pending file from an earlier run may be a story's only whole copy, so it is moved aside
    // under a fresh name instead of being overwritten. If that fails, the save stops before
    // writing.
    if (_files->exists(pending) &&
        !_files->rename(pending, folder / (std::string(MAIN_FILE) + ".uncommitted-" + ModelIdentity::uuid())))
        return Error{"storage_error", "Не удалось сохранить незавершённую запись предыдущего запуска."};
    const auto written = _files->write_file(pending, text, true);
    if (written != StoreFileSystem::WriteOutcome::ok &&
        written != StoreFileSystem::WriteOutcome::cannot_open) {
        // Half a file is no copy of anything: it goes, and gives back the room it took.
        _files->remove(pending);
    }
    if (auto refused = disk_refusal(written, text.size(), target)) return *refused;
    if (written == StoreFileSystem::WriteOutcome::cannot_open)
        return Error{"storage_error", "Не удалось открыть временный файл для записи."};
    const char* write_failed = target == Target::fresh ? "Ошибка записи. Новая история не сохранена."
                               : target == Target::imported ? "Ошибка записи. Другие истории не изменены."
                                                            : WRITE_FAILED;
    if (written != StoreFileSystem::WriteOutcome::ok) return Error{"storage_error", write_failed};
    // The pending file must read back as the very text written, and as a valid story of this folder.
    std::string stored;
    if (auto present = _read_bytes(pending, stored); !present.ok()) return present.error();
    if (stored != text) return Error{"storage_error", write_failed};
    auto verified = _decode(stored, project.project_id);
    if (!verified.ok()) return failed<StoryProject>(verified);
    // Up to this line the main file is untouched. If the rename fails, the verified pending file
    // stays, and load_project can still find it as the last of the copies.
    if (!_files->rename(pending, folder / MAIN_FILE)) {
        if (target == Target::fresh)
            return Error{"storage_error",
                         "Не удалось записать файл новой истории. Новая история не сохранена."};
        if (target == Target::imported)
            return Error{"storage_error", "Не удалось завершить импорт. Другие истории не изменены."};
        return Error{"storage_error",
                     "Не удалось заменить основной файл. Проверенная временная копия сохранена."};
    }
    // The rename is already whole either way; syncing the folder only makes it survive a power loss.
    _files->sync_directory(folder);
    // The text just read back equals the main file now, so the next save of this story can back it
    // up without decoding it.
    _verified_id = project.project_id;
    _verified_text = text;
    // The caller gets the story as decoded from the file, not its own argument, so it sees what a
    // later load would give.
    return std::move(verified->project);
}

// Replaces the backup with the main text that the caller has read and validated. The copy is made
// under a temporary name, so the previous backup survives until the new one has been compared and
// renamed.
Status JsonProjectRepository::_backup(const std::string& id, const std::string& verified_main,
                                      const char* copy_failed, const char* check_failed,
                                      std::uint64_t needed) {
    const fs::path folder = _folder(id);
    const fs::path fresh = folder / BACKUP_TEMP_FILE;
    const auto written = _files->write_file(fresh, verified_main, true);
    if (written != StoreFileSystem::WriteOutcome::ok) {
        _files->remove(fresh);
        if (auto refused = disk_refusal(written, needed, Target::stored)) return *refused;
        return Error{"storage_error", copy_failed};
    }
    // The copy is checked byte for byte against the main file that has just been read and validated.
    std::string copied;
    if (_files->read_file(fresh, copied) != StoreFileSystem::ReadOutcome::ok || copied != verified_main) {
        _files->remove(fresh);
        return Error{"storage_error", check_failed};
    }
    if (!_files->rename(fresh, folder / BACKUP_FILE)) {
        _files->remove(fresh);
        return Error{"storage_error", copy_failed};
    }
    _files->sync_directory(folder);
    return Status();
}

Result<StoryProject> JsonProjectRepository::save_project(const StoryProject& project) {
    const std::string& id = project.project_id;
    if (!ModelIdentity::is_uuid(id)) return Error{"invalid_id", INVALID_ID};
    // Encoded before the lock and before any folder is made, so a story that cannot be stored
    // leaves the disk as it was.
    auto encoded = encode_readable(project);
    if (!encoded.ok()) return encoded.error();
    if (auto locked = _hold_lock(true); !locked.ok()) return locked.error();
    // Taken before this save writes anything: the tidying below uses it to tell older leftovers
    // from this save's own files.
    const std::int64_t started = StoreFileSystem::now_ns();
    if (auto linked = _refuse_links(id); !linked.ok()) return linked.error();
    const fs::path folder = _folder(id);
    const std::string& text = *encoded;
    if (!_files->exists(folder)) {
        // A new story: a first save that fails takes its folder with it, so no card is left that could
        // neither be opened nor deleted.
        auto committed = _commit(project, text, Target::fresh);
        if (!committed.ok()) _discard_new_folder(id);
        return committed;
    }
    // Saves that were cut off one after another leave one copy each; they go before this one adds its own.
    _tidy_story(id, started, true);
    // An existing main file must be readable before it may be replaced. A damaged one blocks the
    // save, since backing it up would overwrite a backup that may still be good.
    if (_files->exists(folder / MAIN_FILE)) {
        std::string current;
        Status checked = _read_bytes(folder / MAIN_FILE, current);
        // Text this store has itself just verified needs no second decode.
        if (checked.ok() && !(_verified_id == id && _verified_text == current))
            if (auto decoded = _decode(current, id); !decoded.ok()) checked = decoded.error();
        if (!checked.ok()) return Error{checked.code(), "Сохранение заблокировано: " + checked.message()};
        // The room named on a full disk covers both files still to be written, backup and new
        // text: with 3 MB stored and 4 MB to save, the message says 7,0 МБ.
        auto backed_up = _backup(
            id, current, "Не удалось сохранить предыдущую версию. Основной файл не изменён.",
            "Предыдущая копия не прошла проверку. Основной файл не изменён.", current.size() + text.size());
        if (!backed_up.ok()) return backed_up.error();
    } else if (_files->exists(folder / BACKUP_FILE) || _files->exists(folder / PENDING_FILE)) {
        // Without a main file, a new one would hide the copy, because load_project prefers the
        // main file. Restoring comes first. A folder with neither copy falls through and is saved
        // to normally.
        return Error{"recovery_required", "Сначала восстановите существующую копию истории."};
    }
    auto committed = _commit(project, text, Target::stored);
    // The full tidying waits for a successful commit, because until then an older uncommitted copy
    // may still be needed.
    if (committed.ok()) {
        _tidy_story(id, started, false);
        _sweep_root(started);
    }
    return committed;
}

Result<StoryProject> JsonProjectRepository::restore_project(const std::string& id) {
    if (auto locked = _hold_lock(true); !locked.ok()) return locked.error();
    // An invalid id is not refused here; load_project below reports it, and no link check is made
    // on a path built from it.
    if (ModelIdentity::is_uuid(id)) {
        if (auto linked = _refuse_links(id); !linked.ok()) return linked.error();
    }
    auto loaded = load_project(id);
    if (!loaded.ok()) return failed<StoryProject>(loaded);
    // The main file was readable, so there is nothing to restore: the story is returned as it is
    // and nothing is written.
    if (!loaded->recovery_required) {
        Result<StoryProject> unchanged(std::move(loaded->project));
        unchanged.warnings = loaded.warnings;
        return unchanged;
    }
    const fs::path folder = _folder(id);
    const fs::path main = folder / MAIN_FILE;
    if (_files->exists(main)) {
        std::string bytes;
        // The damaged main file is set aside byte for byte before it is replaced. Its name gets a
        // new uuid, so a repeated restore does not overwrite an earlier damaged copy.
        const fs::path corrupt = folder / (std::string(MAIN_FILE) + ".corrupt-" + ModelIdentity::uuid());
        if (_files->read_file(main, bytes) != StoreFileSystem::ReadOutcome::ok ||
            _files->write_file(corrupt, bytes, true) != StoreFileSystem::WriteOutcome::ok)
            return Error{"storage_error",
                         "Не удалось сохранить повреждённый исходник. Восстановление отменено."};
    }
    const StoryProject& story = loaded->project;
    auto encoded = encode_readable(story);
    if (!encoded.ok()) return encoded.error();
    // No _backup is made on this path: the main file is missing or unreadable, and the backup may
    // be the very copy being restored.
    auto committed = _commit(story, *encoded, Target::stored);
    if (committed.ok())
        committed.warnings.push_back(
            "История восстановлена из сохранённой копии. Копия на одно сохранение старше: проверь, на месте "
            "ли последние изменения.");
    return committed;
}

// Adds the seed to a stored file that lacks it. Of the argument just the id is used; the story is
// read afresh from disk, so unsaved changes in the passed project are not written.
Result<StoryProject> JsonProjectRepository::migrate_sky_seed(const StoryProject& project) {
    const std::string& id = project.project_id;
    if (!ModelIdentity::is_uuid(id)) return Error{"invalid_id", INVALID_ID};
    if (auto locked = _hold_lock(true); !locked.ok()) return locked.error();
    if (auto linked = _refuse_links(id); !linked.ok()) return linked.error();
    std::string bytes;
    const auto present = _read_bytes(_folder(id) / MAIN_FILE, bytes);
    if (!present.ok()) return present.error();
    auto current = _decode(bytes, id);
    if (!current.ok()) return failed<StoryProject>(current);
    // Without a source the file has its seed already, so a repeated call writes nothing and
    // returns the story as read.
    if (!current->sky_seed_source) {
        Result<StoryProject> as_read(std::move(current->project));
        as_read.warnings = current.warnings;
        return as_read;
    }
    Json data = *current->sky_seed_source;
    // The seed goes into the JSON handed over by the codec, not into a new encoding of the story,
    // so the other values in that JSON stay as they are.
    data["sky_seed"] = current->project.sky_seed;
    const std::string text = JsonText::file_layout(data);
    auto backed_up =
        _backup(id, bytes, "Не удалось сохранить копию перед добавлением зерна неба. История не изменена.",
                "Копия истории не прошла проверку. Основной файл не изменён.", bytes.size() + text.size());
    if (!backed_up.ok()) return backed_up.error();
    return _commit(current->project, text, Target::stored);
}

// Deletes a story if its stored revision still equals the one the user confirmed. A story saved
// since then has another revision and is refused as stale.
Status JsonProjectRepository::delete_project(const std::string& id, const std::string& revision) {
    if (!ModelIdentity::is_uuid(id)) return Error{"invalid_id", INVALID_ID};
    if (auto locked = _hold_lock(true); !locked.ok()) return locked;
    // A linked story folder is neither read nor deleted through.
    if (_files->is_symlink(_folder(id))) return Error{"storage_error", NOT_DELETABLE};
    auto loaded = load_project(id);
    // A folder that a first save left unreadable has no story and so no token: it is confirmed with an
    // empty one, which no readable story has.
    const std::string stored_revision = loaded.ok() ? project_revision(loaded->project) : std::string();
    if (!loaded.ok() && loaded.code() != UNFINISHED) return Status::failed(loaded);
    if (stored_revision != revision)
        return Error{"stale_confirmation", "История изменилась. Подтверди удаление заново."};
    const fs::path folder = _folder(id).lexically_normal();
    // The first comparison is on the paths as written, the second with links resolved. The folder
    // must be a direct child of the root in both before it is moved.
    if (folder.parent_path() != _root || guard_form(folder.parent_path()) != guard_form(_root))
        return Error{"invalid_id", INVALID_ID};
    std::vector<StoreFileSystem::Entry> entries;
    if (_files->is_symlink(folder) || !_files->is_directory(folder) || !_files->list(folder, entries))
        return Error{"storage_error", NOT_DELETABLE};
    // The store makes no folders inside a story, so one found here came from elsewhere, and the
    // deletion stops before anything has moved.
    if (std::any_of(entries.begin(), entries.end(), [](const auto& entry) { return entry.is_directory; }))
        return Error{"storage_error", "В папке истории найдены дополнительные папки. Удаление отменено."};
    // One rename takes the whole story out of the list, since list_projects passes over names that
    // are not UUIDs. A failed rename leaves the story complete; files left after a successful one
    // are removed later by _sweep_root.
    const fs::path moved = _root / (".deleted-" + id + "-" + ModelIdentity::uuid());
    if (!_files->rename(folder, moved))
        return Error{"storage_error", "Не удалось удалить историю. Данные не изменены."};
    _files->sync_directory(_root);
    bool clean = true;
    // The entries were listed before the move, so their names are joined to the new folder. remove
    // comes first in the expression, so the loop goes on after a failure.
    for (const auto& entry : entries) clean = _files->remove(moved / entry.name) && clean;
    clean = _files->remove(moved) && clean;
    Status result;
    if (!clean)
        result.warnings.push_back("История удалена из списка; очистка её служебной папки не завершена.");
    return result;
}

Result<std::vector<ProjectListRow>> JsonProjectRepository::list_projects() {
    std::vector<ProjectListRow> rows;
    // A store that was never written to is an empty list, not an error.
    if (!_files->exists(_root)) return rows;
    if (auto locked = _hold_lock(false); !locked.ok()) return locked.error();
    const std::int64_t started = StoreFileSystem::now_ns();
    std::vector<StoreFileSystem::Entry> entries;
    if (!_files->list(_root, entries)) return Error{"storage_error", "Не удалось прочитать папку историй."};
    _sweep_root(started);
    for (const auto& entry : entries) {
        if (!ModelIdentity::is_uuid(entry.name)) continue;
        // A link named like a story is shown as an unreadable story rather than followed or hidden.
        if (!entry.is_symlink && !_files->is_directory(_root / entry.name)) continue;
        auto loaded = load_project(entry.name);
        ProjectListRow row;
        row.id = entry.name;
        // project stays empty for an unreadable story, and the row carries its message instead, so
        // one damaged story does not make the whole listing fail.
        if (loaded.ok()) row.project = std::move(loaded->project);
        row.error = loaded.ok() ? std::string() : loaded.message();
        row.warnings = loaded.warnings;
        row.recovery_required = loaded.ok() && loaded->recovery_required;
        row.unfinished = loaded.code() == UNFINISHED;
        rows.push_back(std::move(row));
        _tidy_story(entry.name, started, true);
    }
    // Unreadable stories first (by id), then the newest; equal timestamps by id.
    std::sort(rows.begin(), rows.end(), [](const ProjectListRow& a, const ProjectListRow& b) {
        // Rows without a story are handled first, so the timestamps are compared just when both
        // rows have one. The id decides last and gives equal rows a fixed order.
        if (a.project.has_value() != b.project.has_value()) return !a.project.has_value();
        if (a.project && a.project->updated_at != b.project->updated_at)
            return a.project->updated_at > b.project->updated_at;
        return a.id < b.id;
    });
    return rows;
}

// Reads a file the user picked, outside the store: no lock is taken, and the id is not compared
// with a folder name as _decode does for stored stories.
Result<LoadedProject> JsonProjectRepository::read_project_json(const fs::path& path) {
    std::string bytes;
    const auto outcome = _files->read_file(path, bytes);
    if (outcome == StoreFileSystem::ReadOutcome::missing ||
        outcome == StoreFileSystem::ReadOutcome::cannot_open || outcome == StoreFileSystem::ReadOutcome::link)
        return Error{"storage_error", "Не удалось открыть выбранный JSON-файл."};
    if (outcome == StoreFileSystem::ReadOutcome::too_large) return Error{"file_too_large", TOO_LARGE};
    if (outcome != StoreFileSystem::ReadOutcome::ok)
        return Error{"storage_error", "Не удалось полностью прочитать файл истории."};
    if (!utf8::valid(bytes)) return Error{"invalid_encoding", "Файл истории должен быть в кодировке UTF-8."};
    // The reader itself passes over one leading byte-order mark; a second one is not JSON.
    return loaded_of(ProjectCodec::decode(bytes));
}

Result<std::string> JsonProjectRepository::write_project_json(const StoryProject& project,
                                                              const fs::path& path) {
    const auto place = landing_place(path);
    if (!place) return Error{"storage_error", "Не удалось создать выбранный JSON-файл."};
    // Compares the place where the write would really land, so a link that leads into the store is
    // refused as well as a direct path into it.
    if (lies_within(guard_form(*place), guard_form(_root)))
        return Error{"storage_error",
                     "Выбери папку вне внутреннего хранилища Zorvik. Исходные истории не изменены."};
    auto encoded = encode_readable(project);
    if (!encoded.ok()) return encoded.error();
    // The path handed back is the one the user chose, made absolute, not the resolved place behind
    // a link.
    const fs::path target = normalised(path);
    // Written at the resolved place, never through a link, so the checked place is the one written.
    const auto written = _files->write_file(*place, *encoded, true);
    if (written == StoreFileSystem::WriteOutcome::cannot_open)
        return Error{"storage_error", "Не удалось создать выбранный JSON-файл."};
    if (written != StoreFileSystem::WriteOutcome::ok)
        return Error{"storage_error", "Не удалось полностью сохранить JSON-файл."};
    return path_text(target);
}

// Adds a story under its own id and never replaces one. It is built completely in a staging folder
// and then moved in with one rename, so a half-written import does not appear as a story.
Result<StoryProject> JsonProjectRepository::insert_project(const StoryProject& project) {
    auto encoded = encode_readable(project);
    if (!encoded.ok()) return encoded.error();
    const std::string& id = project.project_id;
    const auto taken = [&] { return Error{"id_exists", "История с таким ID уже существует."}; };
    if (!ModelIdentity::is_uuid(id)) return Error{"invalid_id", INVALID_ID};
    if (auto locked = _hold_lock(true); !locked.ok()) return locked.error();
    if (_files->exists(_folder(id))) return taken();
    // Staging lies inside the root because a rename cannot cross file systems. The leading dot
    // name is no UUID, so list_projects skips it, and _sweep_root removes it if the import is cut
    // off.
    const fs::path staging = _root / (".import-" + ModelIdentity::uuid());
    JsonProjectRepository staged_store(staging, _files);
    // The second store shares the file system object but takes no lock of its own; the lock held
    // on the real root covers the import.
    auto result = staged_store._commit(project, *encoded, Target::imported);
    const fs::path staged = staging / id;
    if (result.ok()) {
        // Checked again because the id may have been taken while the staged file was being written
        // and verified.
        if (_files->exists(_folder(id))) {
            result = taken();
        } else if (!_files->rename(staged, _folder(id))) {
            result = Error{"storage_error", "Не удалось завершить импорт. Другие истории не изменены."};
        } else {
            _files->sync_directory(_root);
        }
    }
    // Runs after success too. The story folder has then moved away, so the first three paths no
    // longer exist and just the empty staging folder is left to remove; after a failure they take
    // the partial files with them.
    _files->remove(staged / MAIN_FILE);
    _files->remove(staged / PENDING_FILE);
    _files->remove(staged);
    _files->remove(staging);
    return result;
}

}  // namespace zorvik
