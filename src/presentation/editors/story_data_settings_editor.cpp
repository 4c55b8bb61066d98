#include "presentation/editors/story_data_settings_editor.hpp"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

#include <filesystem>

#include "application/projects/project_service.hpp"
#include "presentation/editors/genealogy_import_dialog.hpp"
#include "presentation/editors/settings_slider.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

QString story_name(const StoryProject& project) {
    return QString::fromStdString(project.project_name);
}

std::filesystem::path to_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

}  // namespace

StoryDataEditor::StoryDataEditor(QWidget* parent) : EditorForm(parent) {}

StoryDataEditor::~StoryDataEditor() {
    if (service && _listener) service->remove_changed_listener(_listener);
}

QString StoryDataEditor::export_file_name(const QString& story_name) {
    QString name = story_name;
    for (QChar& c : name) {
        if (QStringLiteral(":/\\?*\"|%<>").contains(c)) c = QLatin1Char('_');
    }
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
    export_button = new QPushButton(QStringLiteral("Экспортировать историю"));
    export_button->setObjectName(QStringLiteral("ExportStoryJson"));
    import_button = new QPushButton(QStringLiteral("Импортировать историю"));
    import_button->setObjectName(QStringLiteral("ImportStoryJson"));
    genealogy_button = new QPushButton(QStringLiteral("Импортировать из GEDCOM или Gramps…"));
    genealogy_button->setObjectName(QStringLiteral("ImportGenealogy"));
    for (QPushButton* button : {export_button, import_button, genealogy_button}) {
        button->setMinimumHeight(std::max(56, AppTheme::touch_height()));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        add_row(button);
    }
    connect(export_button, &QPushButton::clicked, this, [this] { export_story(); });
    connect(import_button, &QPushButton::clicked, this, [this] { import_story(); });
    genealogy = new GenealogyImportFlow(service, this);
    connect(genealogy_button, &QPushButton::clicked, this, [this] {
        _result->clear();
        genealogy->start();
    });
    connect(genealogy, &GenealogyImportFlow::finished, this, [this](const QString& text, bool ok) { _show_result(text, ok); });
    _result = label(QString());
    _result->setObjectName(QStringLiteral("Error"));
    if (service) _listener = service->add_changed_listener([this] { _follow_active(); });
    _follow_active();
    seal_initial();
}

void StoryDataEditor::_follow_active() {
    const StoryProject* active = service ? service->active_project() : nullptr;
    selected->setText(active ? QStringLiteral("Выбранная история: «%1»").arg(story_name(*active))
                             : QStringLiteral("История не выбрана. Импорт доступен."));
    export_button->setEnabled(active != nullptr);
}

void StoryDataEditor::_show_result(const QString& text, bool ok) {
    _result->setText(text);
    _result->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::css(ok ? ThemeColors::FOCUS : ThemeColors::ERROR_TEXT)));
}

QFileDialog* StoryDataEditor::_open_picker(bool saving) {
    _result->clear();
    auto* picker = new QFileDialog(this);
    picker->setObjectName(PICKER_NAME);
    picker->setWindowTitle(saving ? QStringLiteral("Экспорт истории JSON")
                                  : QStringLiteral("Импорт истории JSON"));
    picker->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    picker->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    picker->setNameFilter(QStringLiteral("Истории Zorvik (*.json)"));
    picker->setDefaultSuffix(QStringLiteral("json"));
    picker->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->resize(720, 520);
    _picker = picker;
    // The picker closes first; only then does the chosen path go to the export or import.
    connect(picker, &QDialog::finished, this, [this, picker, saving](int outcome) {
        const QString path = picker->selectedFiles().value(0);
        _picker = nullptr;
        if (outcome != QDialog::Accepted || path.isEmpty()) return;
        if (saving)
            export_to(path);
        else
            import_from(path);
    });
    return picker;
}

void StoryDataEditor::export_story() {
    if (_picker || !service || !service->active_project()) return;
    _export_copy = StoryProject::from_validated_dict(service->active_project()->to_dict());
    QFileDialog* picker = _open_picker(true);
    picker->selectFile(export_file_name(story_name(*service->active_project())));
    picker->open();
}

void StoryDataEditor::import_story() {
    if (_picker) return;
    _open_picker(false)->open();
}

void StoryDataEditor::export_to(const QString& path) {
    if (!service || !_export_copy) return;
    const StoryProject& copy = *_export_copy;
    const OperationResult written = service->export_project_json(to_path(path), &copy);
    if (written.ok) {
        _show_result(QStringLiteral("История «%1» экспортирована.").arg(story_name(copy)), true);
    } else {
        _show_result(QString::fromStdString(written.message), false);
    }
}

void StoryDataEditor::import_from(const QString& path) {
    if (!service) return;
    const OperationResult imported = service->import_project_json(to_path(path));
    if (!imported.ok) {
        _show_result(QString::fromStdString(imported.message), false);
        return;
    }
    const auto* story = imported.value_as<StoryProject>();
    const QString name = story ? story_name(*story) : QString();
    const bool copy = imported.details.value("imported_copy", false);
    _show_result(copy ? QStringLiteral("Импортирована копия: «%1». Оригинал сохранён.").arg(name)
                      : QStringLiteral("История «%1» импортирована.").arg(name),
                 true);
}

}  // namespace zorvik
