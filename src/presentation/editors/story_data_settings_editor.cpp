/*
 * Exports the active story to a JSON file, imports stories from JSON, and starts the genealogy
 * import, reporting each outcome in one coloured line. A button opens the file picker, and the
 * chosen path goes on to the export or import, which ends by showing its result. The setup call
 * has to come first, since it creates the widgets and the listener that follows the active story.
 * One picker is open at a time, and an export writes the story that was taken when its button was
 * clicked. When an import fails, the file is read a second time to find a reason the user can act
 * on.
 */
#include "presentation/editors/story_data_settings_editor.hpp"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <map>

#include "application/projects/project_service.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/models/story_chronology.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/editors/genealogy_import_dialog.hpp"
#include "presentation/editors/settings_slider.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/text_fit.hpp"
#include "presentation/theme/wrap_button.hpp"

namespace zorvik {

namespace {

QString story_name(const StoryProject& project) {
    return QString::fromStdString(project.project_name);
}

// Goes through UTF-16, so Cyrillic names do not depend on the platform's narrow encoding.
std::filesystem::path to_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

}  // namespace

StoryDataEditor::StoryDataEditor(QWidget* parent) : EditorForm(parent) {}

StoryDataEditor::~StoryDataEditor() {
    // The listener captures this, so it must leave the service before the editor is gone.
    if (service && _listener) service->remove_changed_listener(_listener);
}

// Turns a story name into a file name: "War: part 1/2" becomes "War_ part 1_2.json". A name of
// blanks alone gets the fallback, and an ending such as ".JSON" is kept rather than doubled.
QString StoryDataEditor::export_file_name(const QString& story_name) {
    QString name = story_name;
    for (QChar& c : name) {
        if (QStringLiteral(":/\\?*\"|%<>").contains(c)) c = QLatin1Char('_');
    }
    // Trimming comes before the empty test, so that blanks count as no name.
    name = name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("Zorvik-history");
    if (!name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) name += QStringLiteral(".json");
    return name;
}

void StoryDataEditor::setup(ProjectService* context) {
    service = context;
    add_row(settings_heading(QStringLiteral("Данные историй")));
    selected = label(QString());
    selected->setObjectName(QStringLiteral("SelectedStory"));
    export_button = new WrapButton(QStringLiteral("Экспортировать историю"));
    export_button->setObjectName(QStringLiteral("ExportStoryJson"));
    import_button = new WrapButton(QStringLiteral("Импортировать историю"));
    import_button->setObjectName(QStringLiteral("ImportStoryJson"));
    genealogy_button = new WrapButton(QStringLiteral("Импортировать из GEDCOM или Gramps…"));
    genealogy_button->setObjectName(QStringLiteral("ImportGenealogy"));
    for (QPushButton* button : {export_button, import_button, genealogy_button}) {
        button->setMinimumHeight(std::max(56, AppTheme::touch_height()));
        add_row(button);
    }
    connect(export_button, &QPushButton::clicked, this, [this] { export_story(); });
    connect(import_button, &QPushButton::clicked, this, [this] { import_story(); });
    genealogy = new GenealogyImportFlow(service, this);
    connect(genealogy_button, &QPushButton::clicked, this, [this] {
        // Clears the previous outcome, so an old message is not taken for the result of this run.
        _result->clear();
        genealogy->start();
    });
    connect(genealogy, &GenealogyImportFlow::finished, this,
            [this](const QString& text, bool ok) { _show_result(text, ok); });
    _result = label(QString());
    _result->setObjectName(QStringLiteral("Error"));
    // With the width hint ignored, a long message cannot widen the form; it takes the width it is
    // given.
    _result->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (service) _listener = service->add_changed_listener([this] { _follow_active(); });
    // The listener reports later changes; the state at opening has to be set here.
    _follow_active();
    seal_initial();
}

// Asks the service for the active story each time and keeps no pointer to it. Without a service or
// a story, export is disabled while import stays available.
void StoryDataEditor::_follow_active() {
    const StoryProject* active = service ? service->active_project() : nullptr;
    selected->setText(active ? QStringLiteral("Выбранная история: «%1»").arg(story_name(*active))
                             : QStringLiteral("История не выбрана. Импорт доступен."));
    export_button->setEnabled(active != nullptr);
}

void StoryDataEditor::_show_result(const QString& text, bool ok) {
    // A file name or a reader's detail without spaces wraps instead of running off the edge.
    _result->setText(breakable(text));
    _result->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::css(ok ? ThemeColors::FOCUS : ThemeColors::ERROR_TEXT)));
}

// Shared by export and import; `saving` picks the wording, the starting folder and where the path
// goes. The caller checks beforehand that no picker is open.
void StoryDataEditor::_open_picker(bool saving, const QString& file_name) {
    _result->clear();
    FilePickerOptions options;
    options.object_name = PICKER_NAME;
    options.title = saving ? QStringLiteral("Экспорт истории JSON") : QStringLiteral("Импорт истории JSON");
    options.saving = saving;
    options.filter_caption = QStringLiteral("Истории Zorvik");
    options.patterns = {QStringLiteral("*.json")};
    options.mime_type = QStringLiteral("application/json");
    options.suffix = QStringLiteral("json");
    // A new file goes to Documents; a story to read is most likely where the last one was.
    options.folder = saving ? FilePickerDialog::documents_folder() : FilePickerDialog::last_folder();
    options.file_name = file_name;
    // The picker closes first; only then does the chosen path go to the export or import.
    _picker = open_file_picker(this, options, [this, saving](const QString& path) {
        // Cleared before the work starts, so the editor no longer counts a picker as open while
        // the file is written or read.
        _picker = nullptr;
        if (saving)
            export_to(path);
        else
            import_from(path);
    });
    // Covers closing without a choice too; otherwise the pointer would stay set and block both
    // buttons.
    connect(_picker, &QDialog::finished, this, [this] { _picker = nullptr; });
}

void StoryDataEditor::export_story() {
    if (_picker || !service || !service->active_project()) return;
    // Fixes the story at the click: if another one becomes active while the picker is open, the
    // file still gets the story whose name was suggested.
    _export_copy = *service->active_project();
    _open_picker(true, export_file_name(story_name(*service->active_project())));
}

void StoryDataEditor::import_story() {
    if (_picker) return;
    _open_picker(false, QString());
}

// Does nothing until export_story has stored a copy. The copy is kept afterwards, and the next
// export replaces it.
void StoryDataEditor::export_to(const QString& path) {
    if (!service || !_export_copy) return;
    const StoryProject& copy = *_export_copy;
    const auto written = service->export_project_json(to_path(path), &copy);
    if (written.ok()) {
        _show_result(QStringLiteral("История «%1» экспортирована.").arg(story_name(copy)), true);
    } else {
        _show_result(QString::fromStdString(written.message()), false);
    }
}

// Imports the file, then explains a failure or names the result. The specific fault found by
// import_fault wins; when it is empty, the general text with the service's message is shown.
void StoryDataEditor::import_from(const QString& path) {
    if (!service) return;
    const auto imported = service->import_project_json(to_path(path));
    if (!imported.ok()) {
        const QString fault = import_fault(path, imported.code());
        _show_result(fault.isEmpty()
                         ? import_failure_text(imported.code(), QString::fromStdString(imported.message()))
                         : fault,
                     false);
        return;
    }
    // Points into `imported`, which therefore has to live until the end of the method.
    const StoryProject* story = &imported->project;
    QString name = story_name(*story);
    const bool copy = imported->imported_copy;
    if (copy) {
        // A copy beside its original gets a name of its own, so the two cards can be told apart.
        std::vector<QString> taken;
        const auto listed = service->list_projects();
        // If the list cannot be read, `taken` stays empty and the copy simply gets the first
        // suffix. The imported story's own row is skipped, so its present name does not count as
        // taken.
        if (const auto* rows = listed.ok() ? &*listed : nullptr) {
            for (const ProjectListRow& row : *rows)
                if (row.project && row.project->project_id != story->project_id)
                    taken.push_back(story_name(*row.project));
        }
        const QString copy_name = copy_title(name, taken);
        // The new name is reported only if the rename worked; otherwise the message shows the name
        // the story came in with.
        if (service->rename_project(copy_name.toStdString(), story->project_id).ok()) name = copy_name;
    }
    _show_result(copy ? QStringLiteral("Импортирована копия: «%1». Оригинал сохранён.").arg(name)
                      : QStringLiteral("История «%1» импортирована.").arg(name),
                 true);
}

// Returns the first free title. For "Tale" with "Tale (копия)" taken, number 1 is refused and
// number 2 gives "Tale (копия 2)". The loop ends because `taken` is finite and each number gives a
// different title. The comparison is exact, including letter case.
QString StoryDataEditor::copy_title(const QString& name, const std::vector<QString>& taken) {
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? QStringLiteral("%1 (копия)").arg(name)
                                              : QStringLiteral("%1 (копия %2)").arg(name).arg(number);
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) return candidate;
    }
}

// Used when no specific fault was found. An empty message leaves the plain sentence alone, without
// the details line.
QString StoryDataEditor::import_failure_text(const std::string& code, const QString& message) {
    // The reader's message names the exact fault; a first sentence says what it means for the user.
    QString plain;
    if (code == "invalid_data") {
        plain = QStringLiteral(
            "Этот файл не похож на историю Zorvik или повреждён, поэтому его не удалось "
            "импортировать. Твои истории не изменены.");
    } else {
        plain = QStringLiteral("Историю не удалось импортировать. Твои истории не изменены.");
    }
    if (message.isEmpty()) return plain;
    return plain + QStringLiteral("\nПодробности: ") + message;
}

namespace {

// A missing key and a value that is not a string both give an empty string, so callers need no
// type checks of their own.
QString json_text(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : QString();
}

QString russian_or_raw(const QString& date) {
    return QString::fromStdString(CalendarDate::russian(date.toStdString()));
}

// The first date of the story that the app cannot take, said with whose date it is.
QString date_fault(const Json& data) {
    struct Life {
        QString name, birth, death;
    };
    // Filled from the persons first, because the events below look up their participants here by
    // identifier. An empty `death` marks a living person.
    std::map<std::string, Life> lives;
    // A named array lets both branches below yield a reference, so the lists in `data` are read
    // without copying. A missing or mistyped list counts as empty.
    const Json empty = Json::array();
    const Json& persons = data.contains("persons") && data["persons"].is_array() ? data["persons"] : empty;
    for (const Json& person : persons) {
        if (!person.is_object()) continue;
        Life life{json_text(person, "name"), json_text(person, "birth_date"),
                  json_text(person, "death_date")};
        // Missing or null means the person is living; whatever else stands there goes through the
        // date check.
        const bool has_death = person.contains("death_date") && !person["death_date"].is_null();
        if (!CalendarDate::is_valid(life.birth.toStdString()))
            return QStringLiteral("у «%1» дата рождения «%2» не существует.").arg(life.name, life.birth);
        if (has_death && !CalendarDate::is_valid(life.death.toStdString()))
            return QStringLiteral("у «%1» дата смерти «%2» не существует.").arg(life.name, life.death);
        // Dates are compared as text, which matches calendar order for year-first, zero-padded
        // dates: "1899-12-31" sorts before "1901-01-01". Birth and death on the same day are
        // accepted.
        if (has_death && life.death < life.birth)
            return QStringLiteral("у «%1» дата смерти (%2) раньше даты рождения (%3).")
                .arg(life.name, russian_or_raw(life.death), russian_or_raw(life.birth));
        // If an identifier occurs twice, the later person replaces the earlier one.
        lives[json_text(person, "person_id").toStdString()] = life;
    }
    const Json& events = data.contains("events") && data["events"].is_array() ? data["events"] : empty;
    for (const Json& event : events) {
        if (!event.is_object()) continue;
        const QString date = json_text(event, "event_date");
        const QString kind =
            QString::fromStdString(StoryChronology::name_of(json_text(event, "event_type").toStdString()));
        // Checked before the participants, so an event without any still has its date tested.
        if (!CalendarDate::is_valid(date.toStdString()))
            return QStringLiteral("у события «%1» дата «%2» не существует.").arg(kind, date);
        if (!event.contains("participants") || !event["participants"].is_array()) continue;
        for (const Json& id : event["participants"]) {
            if (!id.is_string()) continue;
            const auto life = lives.find(id.get<std::string>());
            // A participant not among the persons is passed over; this search reports dates alone.
            if (life == lives.end()) continue;
            const Life& who = life->second;
            // Both ends are inclusive. For a life from 1900-05-01 to 1950-03-02, an event on the
            // last day passes and one on 1950-03-03 is reported. A living person has no upper
            // bound.
            if (date < who.birth || (!who.death.isEmpty() && date > who.death))
                return QStringLiteral("событие «%1» %2 не попадает в годы жизни «%3» (%4 – %5).")
                    .arg(kind, russian_or_raw(date), who.name, russian_or_raw(who.birth),
                         who.death.isEmpty() ? QStringLiteral("жив(а)") : russian_or_raw(who.death));
        }
    }
    return {};
}

}  // namespace

// Looks for a reason the user can act on. An empty result means none was found, whether the code
// is a different one, the file cannot be opened or its content shows nothing specific; import_from
// then uses the general text.
QString StoryDataEditor::import_fault(const QString& path, const std::string& code) {
    if (code != "invalid_json" && code != "invalid_data") return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Reads at most 64 MiB, which bounds the memory used here. A longer file is cut off, so it
    // normally no longer parses and gets the general text.
    QByteArray bytes = file.read(64LL * 1024 * 1024);
    const QString name = QFileInfo(path).fileName();
    const QString kept = QStringLiteral(" Твои истории не изменены.");
    // The UTF-8 byte order mark would otherwise be taken as the first character, and real JSON
    // would be reported as plain text.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // The first byte after white space decides: none means an empty file, "{" or "[" means JSON
    // was at least begun, and "H" from "Hello" means plain text.
    const QByteArray start = bytes.trimmed().left(1);
    if (code == "invalid_json") {
        if (start.isEmpty())
            return QStringLiteral(
                       "Файл «%1» пуст. Выбери файл, сохранённый кнопкой «Экспортировать "
                       "историю».")
                       .arg(name) +
                   kept;
        if (start != "{" && start != "[")
            return QStringLiteral(
                       "Файл «%1» — не история Zorvik: внутри обычный текст, а не JSON. Выбери "
                       "файл, сохранённый кнопкой «Экспортировать историю».")
                       .arg(name) +
                   kept;
        // The file starts like JSON but is broken further on, so the reader's own message says
        // more.
        return {};
    }
    // With exceptions turned off, a failed parse gives a discarded value, which is not an object
    // and leaves at the next line.
    const Json data = Json::parse(bytes.toStdString(), nullptr, false);
    if (!data.is_object()) return {};
    const QString fault = date_fault(data);
    if (fault.isEmpty()) return {};
    // Each text from date_fault ends with its own full stop, so the advice can follow as a new
    // sentence.
    return QStringLiteral("История «%1» не импортирована: %2 Исправь дату в файле и импортируй его снова.")
               .arg(json_text(data, "project_name"), fault) +
           kept;
}

}  // namespace zorvik
