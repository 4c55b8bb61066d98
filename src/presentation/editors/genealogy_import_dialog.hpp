#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "application/genealogy/family_tree.hpp"
#include "application/genealogy/story_mapping.hpp"
#include "application/genealogy/tree_dates.hpp"
#include "application/genealogy/tree_selection.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace zorvik {

class ProjectService;

class FamilyFileReader;

// Two pages over a family tree read from a file, filling the app's window: first who the story is about
// (a couple or a person found by name, generations of descendants and ancestors, whether missing birth
// dates are estimated, with a live count of people), then in plain words who comes in, who is left out
// and why, and whose birth date was estimated; only then the story is stored.
class GenealogyImportDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int MAX_MATCHES = 200;

    GenealogyImportDialog(FamilyTree tree, ProjectService* service, QWidget* parent = nullptr);
    ~GenealogyImportDialog() override;

    const TreeChoice& choice() const { return _choice; }
    void set_choice(const TreeChoice& choice);
    // Goes to the summary (maps the choice); false when nothing can be placed (message shown).
    bool show_summary();
    // Stores the story; closes the dialog on success.
    void store();
    const std::optional<MappedStory>& mapped() const { return _mapped; }
    const FamilyTree& tree() const { return _tree; }
    // The imported story's name and whether it became a copy, after a successful store.
    QString stored_name() const { return _stored_name; }
    bool stored_copy() const { return _stored_copy; }

    // "В историю войдут 12 человек и 30 событий."
    static QString summary_text(const ImportSummary& summary);
    // How missing birth dates are estimated, for the help line.
    static QString estimate_rule_text();
    // The line colours given to the family's branches (the person editor's palette).
    static std::vector<std::string> line_palette();

    QLineEdit* search = nullptr;
    QListWidget* roots = nullptr;
    QSpinBox* descendants = nullptr;
    QSpinBox* ancestors = nullptr;
    QCheckBox* partners = nullptr;
    QCheckBox* whole_tree = nullptr;
    QCheckBox* estimate = nullptr;
    QPushButton* estimate_help_button = nullptr;
    QLabel* estimate_help = nullptr;
    QCheckBox* impossible = nullptr;
    QLabel* count_label = nullptr;
    QPushButton* next_button = nullptr;
    QLabel* summary_label = nullptr;
    QLabel* dates_label = nullptr;
    QListWidget* skipped_list = nullptr;  // the report: left out, estimated, other relations, notes
    QPushButton* back_button = nullptr;
    QPushButton* store_button = nullptr;
    QLabel* error_line = nullptr;
    QStackedWidget* pages = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Root {
        QString label;
        QString folded;  // lower case, for the search
        std::string family;
        std::string person;
    };

    FamilyTree _tree;
    ProjectService* _service;
    TreeDates _dates;
    TreeDates _all_dates;  // with impossible dates kept, for the choice that keeps them
    TreeSelection _selection;
    TreeChoice _choice;
    std::vector<Root> _roots;
    std::optional<MappedStory> _mapped;
    QString _stored_name;
    bool _stored_copy = false;
    bool _filling = false;

    void _build_choice_page(QWidget* page);
    void _build_summary_page(QWidget* page);
    void _fill_roots();
    void _refresh_count();
    void _read_controls();
    void _fit_to_window();
    const TreeDates& _dates_of(const TreeChoice& choice) const;
};

// The import entry of the story data form: the file picker, the reading of the file, the dialog above.
// Reports its outcome through `finished`.
class GenealogyImportFlow : public QObject {
    Q_OBJECT
  public:
    static inline const QString PICKER_NAME = QStringLiteral("GenealogyPicker");
    static inline const QString DIALOG_NAME = QStringLiteral("GenealogyImportDialog");

    // `reader`: the family file reader; null takes the one the app installed.
    GenealogyImportFlow(ProjectService* service, QWidget* owner,
                        std::shared_ptr<const FamilyFileReader> reader = nullptr);

    void start();                           // opens the picker
    void import_from(const QString& path);  // reads the file and opens the dialog
    QDialog* picker() const { return _picker; }
    GenealogyImportDialog* dialog() const { return _dialog; }

  signals:
    void finished(const QString& text, bool ok);

  private:
    ProjectService* _service;
    QWidget* _owner;
    std::shared_ptr<const FamilyFileReader> _reader;
    QPointer<QDialog> _picker;
    QPointer<GenealogyImportDialog> _dialog;
};

}  // namespace zorvik
