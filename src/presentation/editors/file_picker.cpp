/*
 * Lets the user pick a file to open or name one to save, through a modal dialog built here, or
 * through Qt's own file dialog on Android. Every change of folder goes through set_folder, which
 * drops any pending message or replacement and has _fill rebuild the list. A tap either moves to
 * another folder or chooses a file, and accept checks the choice before it stores the path and
 * closes the dialog. The finished handler then hands that path to the caller's callback. The
 * folder of the last accepted choice is shared by all dialogs for as long as the program runs.
 */
#include "presentation/editors/file_picker.hpp"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScroller>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "presentation/device/device.hpp"
#include "presentation/editors/natural_order.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

constexpr int ROW_HEIGHT = 56;
constexpr int PREFERRED_WIDTH = 480;
constexpr int PREFERRED_HEIGHT = 640;
// Each list row carries its full path and whether it is a folder under these two roles. Taps and
// the final choice read them instead of the row's text, which may be a translated folder name.
const int PATH_ROLE = Qt::UserRole + 1;
const int FOLDER_ROLE = Qt::UserRole + 2;

// Returned by reference so that remember_folder can assign through it. The value lives in memory
// only and starts empty in each run.
QString& remembered_folder() {
    static QString folder;
    return folder;
}

// An empty pattern list lets every name through. Letter case does not matter: "NOTES.TXT" passes
// "*.txt".
bool matches(const QString& name, const QStringList& patterns) {
    if (patterns.isEmpty()) return true;
    for (const QString& pattern : patterns) {
        if (QDir::match(pattern, name) || QDir::match(pattern.toLower(), name.toLower())) return true;
    }
    return false;
}

// The desktop's standard folders, by the names a Russian reader knows them by; the home folder last,
// so a folder inside a standard one is named after it.
std::vector<std::pair<QString, QString>> standard_folders() {
    std::vector<std::pair<QString, QString>> places;
    const std::pair<QStandardPaths::StandardLocation, const char*> known[] = {
        {QStandardPaths::DocumentsLocation, "Документы"},  {QStandardPaths::DownloadLocation, "Загрузки"},
        {QStandardPaths::DesktopLocation, "Рабочий стол"}, {QStandardPaths::PicturesLocation, "Изображения"},
        {QStandardPaths::MoviesLocation, "Видео"},         {QStandardPaths::MusicLocation, "Музыка"},
    };
    const QString home = QDir::cleanPath(QDir::homePath());
    for (const auto& [location, name] : known) {
        const QString path = QDir::cleanPath(QStandardPaths::writableLocation(location));
        // A location that Qt cannot determine comes back empty, and one that falls back to the
        // home folder would give home the wrong name, so both are left out.
        if (!path.isEmpty() && path != home) places.emplace_back(path, QString::fromUtf8(name));
    }
    places.emplace_back(home, QStringLiteral("Домашняя папка"));
    return places;
}

// Matches a standard folder itself, not what lies inside it. An empty result tells the caller to
// show the folder's own name.
QString standard_name(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    for (const auto& [path, name] : standard_folders())
        if (clean == path) return name;
    return {};
}

// The button has no parent yet; it gets one when the layout holding it is added to the dialog's
// body.
QPushButton* place_button(const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(std::max(AppTheme::MIN_TOUCH, AppTheme::touch_height() - 6));
    QFont font = button->font();
    font.setPixelSize(AppTheme::SECONDARY_FONT);
    button->setFont(font);
    return button;
}

}  // namespace

// Shortens a path to its nearest known place. If Documents is /home/u/Documents, then
// /home/u/Documents/a/b becomes "Документы/a/b", while /srv/data matches nothing and stays whole.
// The slash in the prefix test keeps /home/u/Documents2 from passing as a folder inside Documents.
QString FilePickerDialog::folder_caption(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    for (const auto& [path, name] : standard_folders()) {
        if (clean == path) return name;
        if (clean.startsWith(path + u'/')) return name + u'/' + clean.mid(path.size() + 1);
    }
    return clean;
}

// Falls back to the home folder when the documents folder is unknown or does not exist, so callers
// always get a place to start from.
QString FilePickerDialog::documents_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return QDir::cleanPath(documents);
    return QDir::homePath();
}

// Checks the folder again on each call, since it may have been removed or unmounted since it was
// remembered. The dialog does not call this itself: it starts from the folder in its options.
QString FilePickerDialog::last_folder() {
    const QString folder = remembered_folder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return documents_folder();
}

void FilePickerDialog::remember_folder(const QString& folder) {
    remembered_folder() = folder;
}

FilePickerDialog::FilePickerDialog(QWidget* parent, FilePickerOptions options)
    : QDialog(parent), _options(std::move(options)) {
    setObjectName(_options.object_name);
    setWindowTitle(_options.title);
    setModal(true);
    // The dialog deletes itself after closing, so a pointer to it must not be kept beyond the
    // finished signal.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("PickerBody"));
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);

    auto* places = new QHBoxLayout;
    places->setSpacing(8);
    QPushButton* documents = place_button(QStringLiteral("Документы"));
    documents->setObjectName(QStringLiteral("PlaceDocuments"));
    QPushButton* home = place_button(QStringLiteral("Домой"));
    home->setObjectName(QStringLiteral("PlaceHome"));
    places->addWidget(documents);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // This button appears only when the folder exists at construction. The other two need no such
    // test, because documents_folder has its own fallback.
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) {
        QPushButton* button = place_button(QStringLiteral("Загрузки"));
        button->setObjectName(QStringLiteral("PlaceDownloads"));
        places->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, downloads] { set_folder(downloads); });
    }
    places->addWidget(home);
    connect(documents, &QPushButton::clicked, this, [this] { set_folder(documents_folder()); });
    connect(home, &QPushButton::clicked, this, [this] { set_folder(QDir::homePath()); });
    body->addLayout(places);

    _folder_line = new QLabel;
    _folder_line->setObjectName(QStringLiteral("PickerFolder"));
    // Folder names come from the disk, so plain text keeps characters such as "<" from being read
    // as markup.
    _folder_line->setTextFormat(Qt::PlainText);
    // The ignored width stops a long path from widening the dialog; the text is cut to the label's
    // width instead.
    _folder_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = _folder_line->font();
    small.setPixelSize(AppTheme::SECONDARY_FONT);
    _folder_line->setFont(small);
    _folder_line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
    body->addWidget(_folder_line);

    _list = new QListWidget;
    _list->setObjectName(QStringLiteral("PickerList"));
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cutting in the middle keeps both the start of a long file name and its extension in view.
    _list->setTextElideMode(Qt::ElideMiddle);
    _list->setIconSize(QSize(24, 24));
    // Holds only while every row gets the same size hint, so any new kind of row must use
    // ROW_HEIGHT too.
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: %1; border: none; border-radius: 10px; }"
                                        " QListWidget::item { padding-left: 8px; color: %2; }"
                                        " QListWidget::item:selected { background: %3; color: %4; }")
                             .arg(AppTheme::css(ThemeColors::FIELD), AppTheme::css(ThemeColors::TEXT),
                                  AppTheme::css(ThemeColors::PRIMARY),
                                  AppTheme::css(ThemeColors::PRIMARY_TEXT)));
    QScroller::grabGesture(_list->viewport(), QScroller::LeftMouseButtonGesture);
    body->addWidget(_list, 1);
    _empty = new QLabel;
    _empty->setObjectName(QStringLiteral("PickerEmpty"));
    _empty->setWordWrap(true);
    _empty->setTextFormat(Qt::PlainText);
    _empty->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
    _empty->hide();
    body->addWidget(_empty);
    // Both signals lead to one handler, and a single action may raise both, so handling the same
    // row twice must stay harmless.
    connect(_list, &QListWidget::itemClicked, this, &FilePickerDialog::_item_tapped);
    connect(_list, &QListWidget::itemActivated, this, &FilePickerDialog::_item_tapped);

    // The name field is created only for saving. The other methods tell saving from opening by
    // whether _name is null.
    if (_options.saving) {
        auto* caption = new QLabel(QStringLiteral("Имя файла"));
        body->addWidget(caption);
        _name = new QLineEdit(_options.file_name);
        _name->setObjectName(QStringLiteral("PickerFileName"));
        _name->setMinimumHeight(AppTheme::touch_height());
        body->addWidget(_name);
        // textEdited reports the user's typing but not setText. A new name withdraws a replacement
        // confirmed for the old one, so code that sets the text itself has to reset that state
        // separately.
        connect(_name, &QLineEdit::textEdited, this, [this] {
            _show_error(QString());
            _set_replace(false);
        });
        connect(_name, &QLineEdit::returnPressed, this, &FilePickerDialog::accept);
    }

    _error = new QLabel;
    _error->setObjectName(QStringLiteral("PickerError"));
    _error->setWordWrap(true);
    _error->setTextFormat(Qt::PlainText);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::ERROR_TEXT)));
    _error->hide();
    body->addWidget(_error);
    layout->addWidget(_body);

    auto* buttons = new QDialogButtonBox(this);
    _accept = buttons->addButton(_options.saving ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"),
                                 QDialogButtonBox::AcceptRole);
    _accept->setObjectName(QStringLiteral("PickerAccept"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("PickerCancel"));
    for (QPushButton* button : {_accept, cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    layout->addWidget(buttons);
    AppTheme::action_dialog(this, _body, _options.title, false);
    // The two buttons share the row, as in the app's other dialogs.
    if (QLayout* row = buttons->layout()) {
        // Goes backwards because takeAt shifts the later items down. A taken item belongs to the
        // caller, hence the delete.
        for (int i = row->count() - 1; i >= 0; --i)
            if (row->itemAt(i)->spacerItem()) delete row->takeAt(i);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &FilePickerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QString start = _options.folder;
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = documents_folder();
    // Comes last because set_folder touches the list, the labels and the accept button, all of
    // which must exist by now.
    set_folder(start);
}

// The message is cleared before _fill, which may put up a new one for an unreadable folder; the
// other way round would wipe it. A typed file name survives the move, but a confirmed replacement
// does not, since it was given for a path in the old folder.
void FilePickerDialog::set_folder(const QString& folder) {
    _folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    _set_replace(false);
    _show_error(QString());
    _fill();
}

// A folder is simply opened. For a file its parent folder is shown first, then the name goes into
// the field when saving, or the matching row is selected when opening. A file that the patterns
// filter out has no row, so nothing gets selected.
void FilePickerDialog::select_file(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        set_folder(path);
        return;
    }
    if (info.absoluteDir().exists()) set_folder(info.absolutePath());
    if (_name) {
        _name->setText(info.fileName());
    } else {
        for (int row = 0; row < _list->count(); ++row) {
            QListWidgetItem* item = _list->item(row);
            // Both sides are absolute, cleaned paths, as _fill stores them, so a plain string
            // comparison is enough.
            if (item->data(PATH_ROLE).toString() == QDir::cleanPath(info.absoluteFilePath()))
                _list->setCurrentItem(item);
        }
    }
}

void FilePickerDialog::_fill() {
    // Destroys the row items, so no item pointer may be used after a refill.
    _list->clear();
    const QFontMetrics metrics(_folder_line->font());
    // Cutting on the left keeps the innermost folders readable. The label may have no useful width
    // before the first layout, hence the minimum of 60; resizeEvent cuts the text again for the
    // real width.
    _folder_line->setText(
        metrics.elidedText(folder_caption(_folder), Qt::ElideLeft, std::max(60, _folder_line->width())));
    _folder_line->setToolTip(_folder);

    const QDir dir(_folder);
    if (!dir.isRoot()) {
        auto* up = new QListWidgetItem(AppTheme::icon(QStringLiteral("up")), QStringLiteral("Папка выше"));
        // Gives the parent only because _folder has no trailing slash: "/a/b" yields "/a", but
        // "/a/b/" would yield "/a/b" again. set_folder ensures this with cleanPath.
        up->setData(PATH_ROLE, QFileInfo(_folder).absolutePath());
        up->setData(FOLDER_ROLE, true);
        up->setSizeHint(QSize(0, ROW_HEIGHT));
        _list->addItem(up);
    }
    // Checked after the row leading up is added, so the user can still leave a folder that cannot
    // be read.
    if (!dir.isReadable()) {
        _empty->hide();
        _show_error(QStringLiteral("Эту папку не удалось открыть. Выбери другую."));
        return;
    }
    QFileInfoList folders;
    QFileInfoList files;
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable)) {
        if (entry.isDir()) {
            folders.push_back(entry);
        } else if (matches(entry.fileName(), _options.patterns)) {
            // Patterns apply to files alone; folders are always listed, or the user could not walk
            // through those without a matching file in their name.
            files.push_back(entry);
        }
    }
    const auto by_name = [](const QFileInfo& a, const QFileInfo& b) {
        return natural_less(a.fileName(), b.fileName());
    };
    // Sorted as two lists so that all folders stand above all files.
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    for (const QFileInfo& entry : folders) {
        const QString standard = standard_name(entry.absoluteFilePath());
        auto* item = new QListWidgetItem(AppTheme::icon(QStringLiteral("folder")),
                                         standard.isEmpty() ? entry.fileName() : standard);
        item->setData(PATH_ROLE, QDir::cleanPath(entry.absoluteFilePath()));
        item->setData(FOLDER_ROLE, true);
        // The row may show a translated name, so the tooltip gives the real one on disk.
        item->setToolTip(entry.fileName());
        item->setSizeHint(QSize(0, ROW_HEIGHT));
        _list->addItem(item);
    }
    for (const QFileInfo& entry : files) {
        auto* item = new QListWidgetItem(AppTheme::icon(QStringLiteral("file")), entry.fileName());
        item->setData(PATH_ROLE, QDir::cleanPath(entry.absoluteFilePath()));
        item->setData(FOLDER_ROLE, false);
        item->setToolTip(entry.fileName());
        item->setSizeHint(QSize(0, ROW_HEIGHT));
        _list->addItem(item);
    }
    // Said on a line of its own that wraps, never in a list row that would cut it.
    const bool nothing = folders.isEmpty() && files.isEmpty();
    // The row leading up does not count as content, so a folder holding nothing else still gets
    // this message. It names the file filter when there is a caption for it.
    _empty->setText(!nothing ? QString()
                    : _options.filter_caption.isEmpty()
                        ? QStringLiteral("Здесь пусто.")
                        : QStringLiteral("Здесь нет папок и файлов «%1».").arg(_options.filter_caption));
    _empty->setVisible(nothing);
}

void FilePickerDialog::_item_tapped(QListWidgetItem* item) {
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
    const QString path = item->data(PATH_ROLE).toString();
    if (path.isEmpty()) return;
    if (item->data(FOLDER_ROLE).toBool()) {
        // Opened after the tap has been handled: the list is rebuilt under it.
        QTimer::singleShot(0, this, [this, path] { set_folder(path); });
        return;
    }
    _show_error(QString());
    if (_name) {
        // When saving, a tap only copies the name; the file is still replaced only after the
        // confirmation in accept. setText does not raise textEdited, so the replace state is reset
        // by hand.
        _name->setText(QFileInfo(path).fileName());
        _set_replace(false);
    } else {
        _list->setCurrentItem(item);
    }
}

// Empty text hides the line. A message changes the height needed, so a visible dialog is fitted
// again; before that, showEvent does it.
void FilePickerDialog::_show_error(const QString& text) {
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
    if (isVisible()) _fit();
}

// Passing false also forgets the confirmed path, so the button's caption and the confirmation go
// away together. Passing true only changes the button, and the caller records the path.
void FilePickerDialog::_set_replace(bool replace) {
    _accept->setText(replace ? QStringLiteral("Заменить")
                             : (_options.saving ? QStringLiteral("Сохранить") : QStringLiteral("Открыть")));
    AppTheme::action_dialog_button(_accept, false,
                                   replace ? QStringLiteral("delete") : QStringLiteral("edit"));
    if (!replace) _confirmed_replace.clear();
}

// Returns an empty string when nothing usable is chosen, which includes a selected folder row.
QString FilePickerDialog::_chosen_path() const {
    if (!_name) {
        const QListWidgetItem* item = _list->currentItem();
        if (!item || item->data(FOLDER_ROLE).toBool()) return {};
        return item->data(PATH_ROLE).toString();
    }
    QString name = _name->text().trimmed();
    if (name.isEmpty()) return {};
    // With the suffix "txt", "notes" becomes "notes.txt", "notes.TXT" stays as it is and
    // "notes.md" becomes "notes.md.txt".
    if (!_options.suffix.isEmpty() && !name.endsWith(u'.' + _options.suffix, Qt::CaseInsensitive)) {
        name += u'.' + _options.suffix;
    }
    // filePath returns an absolute name unchanged, ignoring the folder; accept refuses names with
    // slashes before it calls this.
    return QDir(_folder).filePath(name);
}

// Each failed check shows a message and returns without calling the base method, which keeps the
// dialog open for another try.
void FilePickerDialog::accept() {
    if (_name) {
        const QString typed = _name->text().trimmed();
        if (typed.isEmpty()) {
            _show_error(QStringLiteral("Введи имя файла."));
            return;
        }
        if (typed.contains(u'/') || typed.contains(u'\\')) {
            _show_error(QStringLiteral("В имени файла не может быть «/» и «\\»."));
            return;
        }
        if (!QFileInfo(_folder).isWritable()) {
            _show_error(QStringLiteral("В эту папку нельзя записать. Выбери другую, например «Документы»."));
            return;
        }
        // The checks below use the path with its suffix added, so typing "plan" is tested against
        // "plan.txt" and not against a file named "plan".
        const QString path = _chosen_path();
        const QFileInfo target(path);
        if (target.isDir()) {
            _show_error(QStringLiteral("Так называется папка. Введи другое имя файла."));
            return;
        }
        // Replacing takes two presses. If "plan.txt" exists, the first press warns, turns the
        // button into "Заменить" and records the path; the second finds the same path recorded and
        // goes on. Editing the name, tapping a file or changing folder clears the record, so the
        // warning comes again.
        if (target.exists() && _confirmed_replace != path) {
            _show_error(QStringLiteral("Файл «%1» уже есть в этой папке. Нажми «Заменить», чтобы записать "
                                       "поверх него, или введи другое имя.")
                            .arg(target.fileName()));
            _set_replace(true);
            _confirmed_replace = path;
            return;
        }
        _selected = path;
    } else {
        const QString path = _chosen_path();
        if (path.isEmpty()) {
            _show_error(QStringLiteral("Выбери файл в списке."));
            return;
        }
        _selected = path;
    }
    // Reached only when a choice is accepted, so browsing and then cancelling leaves the
    // remembered folder alone.
    remember_folder(_folder);
    // Emits finished, whose handler reads the selected path, so _selected must be set before this
    // call.
    QDialog::accept();
}

void FilePickerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    _fit();
}

void FilePickerDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QFontMetrics metrics(_folder_line->font());
    // Starts again from the full caption, not from the text shown, so that parts cut earlier
    // return when the dialog grows wider.
    _folder_line->setText(
        metrics.elidedText(folder_caption(_folder), Qt::ElideLeft, std::max(60, _folder_line->width())));
}

void FilePickerDialog::_fit() {
    AppTheme::fit_dialog(this, QSize(PREFERRED_WIDTH, PREFERRED_HEIGHT));
}

// ---- Choosing the picker

QDialog* open_file_picker(QWidget* parent, const FilePickerOptions& options,
                          std::function<void(const QString&)> chosen) {
    // Either branch opens its dialog without blocking and returns at once. The callback runs
    // later, and only for an accepted dialog with a non-empty path, so whatever it captures must
    // still be alive then.
    if (Device::current().is_android()) {
        // Phones offer their own picker, with access to every storage place the user has.
        auto* picker = new QFileDialog(parent);
        picker->setObjectName(options.object_name);
        picker->setWindowTitle(options.title);
        picker->setAcceptMode(options.saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        picker->setFileMode(options.saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!options.mime_type.isEmpty()) picker->setMimeTypeFilters({options.mime_type});
        // Qt expects a caption followed by the patterns in parentheses: "Text" with "*.txt" and
        // "*.md" gives "Text (*.txt *.md)".
        picker->setNameFilter(
            QStringLiteral("%1 (%2)").arg(options.filter_caption, options.patterns.join(u' ')));
        if (!options.suffix.isEmpty()) picker->setDefaultSuffix(options.suffix);
        picker->setDirectory(options.folder.isEmpty() ? FilePickerDialog::documents_folder()
                                                      : options.folder);
        if (options.saving && !options.file_name.isEmpty()) picker->selectFile(options.file_name);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(picker, &QDialog::finished, picker, [picker, chosen](int outcome) {
            // value(0) gives an empty string when the list is empty, where indexing would be
            // invalid.
            const QString path = picker->selectedFiles().value(0);
            if (outcome == QDialog::Accepted && !path.isEmpty() && chosen) chosen(path);
        });
        picker->open();
        return picker;
    }
    auto* picker = new FilePickerDialog(parent, options);
    // The callback is copied into the handler because this function returns long before the user
    // decides.
    QObject::connect(picker, &QDialog::finished, picker, [picker, chosen](int outcome) {
        const QString path = picker->selected_path();
        if (outcome == QDialog::Accepted && !path.isEmpty() && chosen) chosen(path);
    });
    picker->open();
    return picker;
}

}  // namespace zorvik
