/*
 * Opens the file picker over a small temporary folder and works it as a user would, by tapping
 * rows, typing and accepting, for both saving and opening. The chosen path comes back through a
 * callback, so the tests capture it in a string that stays empty until the picker accepts. The
 * last used folder is read and set through static calls, outside any one picker. Short waits let
 * the window and its list catch up before the next step.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "editor_test_support.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/theme/app_theme.hpp"
#include "support/temp_dir.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using editor_testing::q;
using editor_testing::rows_of;

// The assertion only leaves this helper, not its caller. As it is called from SetUp, a fatal
// failure still keeps the test body from running.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

// The text must match exactly. A missing row gives null, which tap() reports as a failure. Tests
// look a row up right before each tap, as opening a folder changes the list.
QListWidgetItem* row_named(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text) return list->item(i);
    return nullptr;
}

void tap(QListWidget* list, QListWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    // The click goes to a position in the viewport, so the row must be scrolled into view before
    // its rectangle is read.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QTest::qWait(20);
}

// The folder holds one file that matches, one that does not, and a subfolder whose file has its
// suffix in capitals.
class FilePickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        root = q(folder.path().string());
        QDir(root).mkpath(QStringLiteral("Архив"));
        touch(root + QStringLiteral("/семья.json"));
        touch(root + QStringLiteral("/заметки.txt"));
        touch(root + QStringLiteral("/Архив/старая.JSON"));
    }

    // Both modes propose the same existing file name and start in the root; a test changes the
    // fields it needs before opening.
    FilePickerOptions options(bool saving) {
        FilePickerOptions result;
        result.object_name = QStringLiteral("StoryJsonPicker");
        result.title =
            saving ? QStringLiteral("Экспорт истории JSON") : QStringLiteral("Импорт истории JSON");
        result.saving = saving;
        result.filter_caption = QStringLiteral("Истории Zorvik");
        result.patterns = {QStringLiteral("*.json")};
        result.suffix = QStringLiteral("json");
        result.folder = root;
        result.file_name = QStringLiteral("семья.json");
        return result;
    }

    test::TempDir folder;
    QString root;
};

TEST_F(FilePickerTest, SavingAddsTheSuffixAndAsksBeforeWritingOverAFile) {
    QWidget window;
    window.resize(420, 860);
    window.show();
    QString chosen;
    // The cast gives null if something other than this dialog was opened, and the assertion below
    // stops the test before it is used.
    auto* picker = qobject_cast<FilePickerDialog*>(
        open_file_picker(&window, options(true), [&chosen](const QString& path) { chosen = path; }));
    ASSERT_NE(picker, nullptr);
    QTest::qWait(30);
    // Folders and matching files only, folders first; the other file is not offered.
    EXPECT_EQ(rows_of(picker->list()), (QStringList{"Папка выше", "Архив", "семья.json"}));
    EXPECT_EQ(picker->accept_button()->text(), "Сохранить");

    // The proposed name exists: the first press asks, names the file and turns the button red.
    picker->accept();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->error_line()->text().contains("«семья.json» уже есть"))
        << picker->error_line()->text().toStdString();
    EXPECT_EQ(picker->accept_button()->text(), "Заменить");
    // Typing another name takes the question back.
    QTest::keyClick(picker->name_field(), Qt::Key_Backspace);
    EXPECT_EQ(picker->accept_button()->text(), "Сохранить");
    EXPECT_TRUE(picker->error_line()->text().isEmpty());

    // A tap on a folder opens it; a name without the suffix gets it.
    tap(picker->list(), row_named(picker->list(), "Архив"));
    EXPECT_EQ(picker->folder(), root + "/Архив");
    // The pattern is *.json, yet the file ending in .JSON is listed: matching ignores case.
    EXPECT_EQ(rows_of(picker->list()), (QStringList{"Папка выше", "старая.JSON"}));
    picker->name_field()->setText(QStringLiteral("новая"));
    // No file called новая.json exists here, so one press is enough and no question is asked.
    picker->accept();
    QTest::qWait(20);
    EXPECT_EQ(chosen, root + "/Архив/новая.json");
    EXPECT_EQ(FilePickerDialog::last_folder(), root + "/Архив");
}

TEST_F(FilePickerTest, OpeningNeedsAFileAndStartsWhereTheLastOneWas) {
    QWidget window;
    window.resize(360, 640);
    window.show();
    // Set here explicitly, so the test does not depend on what another one left behind.
    FilePickerDialog::remember_folder(root + "/Архив");
    FilePickerOptions open = options(false);
    open.folder = FilePickerDialog::last_folder();
    QString chosen;
    auto* picker = qobject_cast<FilePickerDialog*>(
        open_file_picker(&window, open, [&chosen](const QString& path) { chosen = path; }));
    ASSERT_NE(picker, nullptr);
    QTest::qWait(30);
    EXPECT_EQ(picker->folder(), root + "/Архив");
    // Opening has no name to type, so there is no field at all; code shared by both modes must
    // expect null.
    EXPECT_EQ(picker->name_field(), nullptr);
    EXPECT_EQ(picker->accept_button()->text(), "Открыть");
    // It fits the phone-wide window it opens over.
    EXPECT_LE(picker->width(), window.width() - 32);
    EXPECT_LE(picker->height(), window.height() - 32);
    testing_artifacts::save_artifact(picker->grab(), QStringLiteral("file_picker_open_360x640.png"));

    // With nothing selected, accepting shows a message and leaves the picker open, so the steps
    // below go on with the same dialog.
    picker->accept();
    EXPECT_EQ(picker->error_line()->text(), "Выбери файл в списке.");
    tap(picker->list(), row_named(picker->list(), "Папка выше"));
    EXPECT_EQ(picker->folder(), root);
    tap(picker->list(), row_named(picker->list(), "семья.json"));
    // Choosing a file must also clear the earlier message.
    EXPECT_TRUE(picker->error_line()->text().isEmpty());
    picker->accept();
    QTest::qWait(20);
    EXPECT_EQ(chosen, root + "/семья.json");
}

TEST_F(FilePickerTest, SaveDialogShownAtPhoneWidth) {
    QWidget window;
    window.resize(420, 860);
    window.show();
    // No callback is needed, because the dialog is only measured, pictured and then rejected.
    auto* picker = qobject_cast<FilePickerDialog*>(open_file_picker(&window, options(true), nullptr));
    ASSERT_NE(picker, nullptr);
    QTest::qWait(60);
    EXPECT_LE(picker->width(), window.width() - 32);
    testing_artifacts::save_artifact(picker->grab(), QStringLiteral("file_picker_save_420x860.png"));
    picker->reject();
}

}  // namespace
}  // namespace zorvik
