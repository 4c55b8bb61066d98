#pragma once

#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "domain/models/story_project.hpp"

#include "presentation/editors/editor_form.hpp"

class QDialog;
class QLabel;
class QPushButton;

namespace zorvik {

class GenealogyImportFlow;
class ProjectService;

// Export of the active story to a JSON file and import of a story from one, each through the
// file picker (one picker at a time).
class StoryDataEditor : public EditorForm {
    Q_OBJECT
  public:
    static inline const QString PICKER_NAME = QStringLiteral("StoryJsonPicker");

    explicit StoryDataEditor(QWidget* parent = nullptr);
    ~StoryDataEditor() override;

    void setup(ProjectService* context);

    // The file name offered for a story: characters file names do not allow become "_", surrounding
    // spaces go, ".json" is added unless the name already ends with it.
    static QString export_file_name(const QString& story_name);

    // "Name (копия)", or "Name (копия 2)" and so on when that is taken too.
    static QString copy_title(const QString& name, const std::vector<QString>& taken);
    // A plain first sentence for the user, then the reader's own message as the detail.
    static QString import_failure_text(const std::string& code, const QString& message);
    // What is wrong with the file at `path` in the user's words (a text that is not JSON, a person's
    // or an event's date that cannot be), or empty when the reader's own message says it best.
    static QString import_fault(const QString& path, const std::string& code);

    void export_story();
    void import_story();
    // Runs an export or import with a chosen path (the picker's answer).
    void export_to(const QString& path);
    void import_from(const QString& path);

    ProjectService* service = nullptr;
    QLabel* selected = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* import_button = nullptr;
    QPushButton* genealogy_button = nullptr;  // import of a family tree from genealogy software
    GenealogyImportFlow* genealogy = nullptr;
    QLabel* result_label() const { return _result; }
    QDialog* picker() const { return _picker; }

  private:
    void _follow_active();
    void _show_result(const QString& text, bool ok);
    void _open_picker(bool saving, const QString& file_name);

    QLabel* _result = nullptr;
    QPointer<QDialog> _picker;
    int _listener = 0;
    // The story as it was when the export was started; that is what gets written.
    std::optional<StoryProject> _export_copy;
};

}  // namespace zorvik
