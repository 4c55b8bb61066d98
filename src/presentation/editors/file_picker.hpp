#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zorvik {

// What a file picker is for: saving (with a proposed name) or opening, which files it lists, and
// where it starts.
struct FilePickerOptions {
    QString object_name;
    QString title;
    bool saving = false;
    // Shown above the list ("Истории Zorvik") and used by the system picker's filter.
    QString filter_caption;
    QStringList patterns;  // "*.json"
    QString mime_type;     // "application/json", for the system picker of phones
    QString suffix;        // added to a typed name without it: "json"
    QString folder;        // where the picker opens; a missing folder falls back to Documents
    QString file_name;     // proposed name when saving
};

// The app's own file picker: a card-look dialog in Russian that fits a phone-wide window. A tap on
// a folder opens it, a tap on a file chooses it; saving asks before a file is written over.
class FilePickerDialog final : public QDialog {
    Q_OBJECT
  public:
    FilePickerDialog(QWidget* parent, FilePickerOptions options);

    QString folder() const { return _folder; }
    void set_folder(const QString& folder);
    // Presets the choice: a folder and file name in one path (as the system picker's selectFile).
    void select_file(const QString& path);
    // The chosen file once the picker was accepted; empty otherwise.
    QString selected_path() const { return _selected; }

    QLineEdit* name_field() const { return _name; }
    QListWidget* list() const { return _list; }
    QPushButton* accept_button() const { return _accept; }
    QLabel* error_line() const { return _error; }
    // The word-wrapped line that says a folder has nothing to offer.
    QLabel* empty_line() const { return _empty; }
    // A folder as a person reads it: the desktop's standard folders by their Russian names.
    static QString folder_caption(const QString& folder);
    QLabel* folder_line() const { return _folder_line; }

    // Checks the choice; accepts only a usable one (saving over a file needs a second press).
    void accept() override;

    // Where pickers opened for reading start: the folder last chosen in any picker, else Documents.
    static QString last_folder();
    static QString documents_folder();
    static void remember_folder(const QString& folder);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _fill();
    void _item_tapped(QListWidgetItem* item);
    void _show_error(const QString& text);
    void _set_replace(bool replace);
    QString _chosen_path() const;
    void _fit();

    FilePickerOptions _options;
    QString _folder;
    QString _selected;
    QString _confirmed_replace;
    QLabel* _folder_line = nullptr;
    QListWidget* _list = nullptr;
    QLineEdit* _name = nullptr;
    QLabel* _error = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _accept = nullptr;
    QWidget* _body = nullptr;
};

// Opens a picker for this device: the system's own picker on phones, the app's picker elsewhere.
// `chosen` runs with the path after the picker has closed; cancelling runs nothing. The picker
// deletes itself when closed; the returned dialog is for tests and for "one at a time" checks.
QDialog* open_file_picker(QWidget* parent, const FilePickerOptions& options,
                          std::function<void(const QString&)> chosen);

}  // namespace zorvik
