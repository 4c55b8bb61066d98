/*
 * These tests take a family file through the import flow: picking it, choosing a root and the
 * range of relatives, reading the summary and storing the result as a project. Control passes from
 * the form's button to the picker, then to a dialog with a choice page and a summary page, and the
 * project count shows that storing waits for the last step. The user-visible Russian texts are
 * compared word for word, so a change of wording or plural form fails here. Other tests feed a
 * file straight to the flow to cover a second format, phone-sized windows and files that are
 * refused.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include "application/projects/project_service.hpp"
#include "editor_test_support.hpp"
#include "infrastructure/genealogy/family_file_reader.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/editors/genealogy_import_dialog.hpp"
#include "presentation/editors/story_data_settings_editor.hpp"
#include "support/result_access.hpp"
#include "support/temp_dir.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using editor_testing::q;
using editor_testing::rows_of;

// Seven people in two families. Иван and Мария (F1) have Ольга, Пётр and the undated I5; Ольга and
// Сергей (F2) have Анна. The counts expected in the tests follow from this tree, so adding a
// person or a date changes them.
const char* const FAMILY =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME Иван /Петров/\n1 SEX M\n1 BIRT\n2 DATE 1850\n"
    "0 @I2@ INDI\n1 NAME Мария /Петрова/\n1 SEX F\n1 BIRT\n2 DATE 1852\n"
    "0 @I3@ INDI\n1 NAME Ольга /Петрова/\n1 BIRT\n2 DATE 1880\n"
    "0 @I4@ INDI\n1 NAME Пётр /Петров/\n1 BIRT\n2 DATE 1882\n"
    "0 @I5@ INDI\n1 NAME Без /Даты/\n"
    "0 @I6@ INDI\n1 NAME Сергей /Волков/\n1 SEX M\n1 BIRT\n2 DATE 1878\n"
    "0 @I7@ INDI\n1 NAME Анна /Волкова/\n1 BIRT\n2 DATE 1905\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n1 CHIL @I4@\n1 CHIL @I5@\n1 MARR\n2 DATE 1875\n"
    "0 @F2@ FAM\n1 HUSB @I6@\n1 WIFE @I3@\n1 CHIL @I7@\n1 MARR\n2 DATE 1902\n"
    "0 TRLR\n";

// Pending layout and paint events are handled first, so the picture shows the widget's current
// state.
void snap(QWidget* widget, const QString& name) {
    QApplication::processEvents();
    testing_artifacts::save_artifact(widget->grab(), name);
}

// Members are destroyed in reverse order: the form goes before the service it points to, and the
// service before the folder with its files.
struct ImportFixture {
    test::TempDir folder;
    ProjectService service{std::make_shared<JsonProjectRepository>(folder / "projects")};
    StoryDataEditor form;

    ImportFixture() {
        // The form is given only the service, so the reader is installed before it is set up.
        FamilyFileReader::install(make_family_file_reader());
        form.setup(&service);
        form.resize(480, 640);
        form.show();
    }
    // Asks the service for the list on each call, so it counts what is stored at that moment.
    std::size_t stored() { return ptr_of<std::vector<ProjectListRow>>(service.list_projects())->size(); }
};

TEST(GenealogyImportFlow, PickChooseReviewAndStore) {
    ImportFixture f;
    snap(&f.form, "story_data_form.png");
    // The app's own picker, opening where the last file was taken from and listing only family files.
    const auto trees = f.folder / "trees";
    // Of the four files two have family extensions. volkov.gramps is empty and still expected in
    // the list, so the listing does not depend on the content.
    test::write_bytes(trees / "petrov.ged", FAMILY);
    test::write_bytes(trees / "notes.txt", "");
    test::write_bytes(trees / "story.json", "{}");
    test::write_bytes(trees / "volkov.gramps", "");
    // Has to come before the click, because the picker takes its starting folder when it opens.
    FilePickerDialog::remember_folder(q(trees.string()));
    ASSERT_NE(f.form.genealogy_button, nullptr);
    EXPECT_EQ(f.form.genealogy_button->text(), "Импортировать из GEDCOM или Gramps…");
    QTest::mouseClick(f.form.genealogy_button, Qt::LeftButton);
    auto* picker = qobject_cast<FilePickerDialog*>(f.form.genealogy->picker());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->objectName(), GenealogyImportFlow::PICKER_NAME);
    EXPECT_EQ(picker->windowTitle(), "Импорт из GEDCOM или Gramps");
    // A picker for opening has no field for typing a file name.
    EXPECT_EQ(picker->name_field(), nullptr);
    EXPECT_EQ(picker->accept_button()->text(), "Открыть");
    EXPECT_EQ(picker->folder(), q(trees.string()));
    EXPECT_EQ(rows_of(picker->list()), (QStringList{"Папка выше", "petrov.ged", "volkov.gramps"}));
    EXPECT_LE(picker->width(), f.form.width());
    // A second press while it is open opens nothing more.
    f.form.genealogy->start();
    EXPECT_EQ(f.form.findChildren<QDialog*>().size(), 1);
    picker->select_file(q((trees / "petrov.ged").string()));
    // Accepting reads the file and opens the choice dialog within this call; no events are
    // processed before the checks below.
    picker->accept();
    EXPECT_EQ(f.form.genealogy->picker(), nullptr);

    GenealogyImportDialog* dialog = f.form.genealogy->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), GenealogyImportFlow::DIALOG_NAME);
    // The default: the couple with the most descendants, every generation while it stays small.
    EXPECT_EQ(dialog->choice().root_family, "@F1@");
    // The undated child comes in on an estimate, which the option says and counts.
    EXPECT_EQ(dialog->count_label->text(),
              "В историю войдут 7 человек, из них с оценённой датой рождения — 1.");
    EXPECT_TRUE(dialog->estimate->isChecked());
    EXPECT_EQ(dialog->estimate->text(), "Оценить даты рождения: 1 чел.");
    // isVisibleTo() asks whether the help would show if the dialog did, so the check does not
    // depend on the dialog being on screen.
    EXPECT_FALSE(dialog->estimate_help->isVisibleTo(dialog));
    QTest::mouseClick(dialog->estimate_help_button, Qt::LeftButton);
    EXPECT_TRUE(dialog->estimate_help->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->estimate_help->text().contains("за 25 лет до рождения старшего ребёнка"));
    ASSERT_NE(dialog->roots->currentItem(), nullptr);
    // No file references, only names, years and the family's size.
    EXPECT_EQ(dialog->roots->currentItem()->text(),
              "Иван Петров (1850–) и Мария Петрова (1852–) · потомков: 4");
    for (int i = 0; i < dialog->roots->count(); ++i)
        EXPECT_FALSE(dialog->roots->item(i)->text().contains("@"));
    snap(dialog, "genealogy_import_choice.png");

    // The count follows every change of the choice.
    dialog->descendants->setValue(0);
    EXPECT_EQ(dialog->count_label->text(), "В историю войдут 2 человека.");
    // One generation adds the three children and Ольга's husband: 2 + 3 + 1 = 6. Анна is a
    // generation further down.
    dialog->descendants->setValue(1);
    EXPECT_EQ(dialog->count_label->text(),
              "В историю войдут 6 человек, из них с оценённой датой рождения — 1.");
    // Without estimates I5 cannot be placed in time, so 6 drops to 5 and the text counts one
    // person left aside.
    dialog->estimate->setChecked(false);
    EXPECT_EQ(dialog->count_label->text(), "В историю войдут 5 человек. Без дат останутся в стороне: 1.");
    dialog->estimate->setChecked(true);
    // Without partners Сергей drops out: the couple and three children make 5, with I5 estimated
    // again.
    dialog->partners->setChecked(false);
    EXPECT_EQ(dialog->count_label->text(),
              "В историю войдут 5 человек, из них с оценённой датой рождения — 1.");
    dialog->partners->setChecked(true);
    dialog->whole_tree->setChecked(true);
    EXPECT_EQ(dialog->count_label->text(),
              "В историю войдут 7 человек, из них с оценённой датой рождения — 1.");
    // The whole tree leaves no generations to limit, so the field is switched off.
    EXPECT_FALSE(dialog->descendants->isEnabled());
    dialog->whole_tree->setChecked(false);

    // Search by name, then a person as the root.
    dialog->search->setText("ольга");
    ASSERT_EQ(dialog->roots->count(), 2);  // her couple and herself
    for (int i = 0; i < dialog->roots->count(); ++i)
        EXPECT_TRUE(dialog->roots->item(i)->text().contains("Ольга"));
    // Row 0 is the couple and row 1 the person alone, which makes the choice carry a root person
    // instead of a root family.
    dialog->roots->setCurrentRow(1);
    EXPECT_EQ(dialog->choice().root_person, "@I3@");
    dialog->ancestors->setValue(1);
    // Ольга herself is the fifth. Her brothers and sisters stay out, among them the undated I5, so
    // the text has no part about estimates.
    EXPECT_EQ(dialog->count_label->text(), "В историю войдут 5 человек.");  // parents, husband, daughter

    QTest::mouseClick(dialog->next_button, Qt::LeftButton);
    EXPECT_EQ(dialog->pages->currentIndex(), 1);
    // The 4 events match two marriages plus the births of Ольга and Анна, whose parents are both
    // in the selection.
    EXPECT_EQ(GenealogyImportDialog::summary_text(dialog->mapped()->summary),
              "В историю войдут 5 человек и 4 события.");
    // Nobody is estimated or left out in this selection, so the list has nothing to show.
    EXPECT_FALSE(dialog->skipped_list->isVisibleTo(dialog));
    QTest::mouseClick(dialog->back_button, Qt::LeftButton);
    EXPECT_EQ(dialog->pages->currentIndex(), 0);

    // Back to the whole family: the estimated person is listed before anything is stored; the button
    // that stores is the default one.
    dialog->search->clear();
    dialog->set_choice(TreeSelection(dialog->tree()).default_choice());
    QTest::mouseClick(dialog->next_button, Qt::LeftButton);
    // Compared with the smaller selection, Пётр and I5 join in, and the events grow from 4 to 6,
    // which matches their two births.
    EXPECT_EQ(GenealogyImportDialog::summary_text(dialog->mapped()->summary),
              "В историю войдут 7 человек и 6 событий. Дата рождения оценена у 1.");
    ASSERT_TRUE(dialog->skipped_list->isVisibleTo(dialog));
    // The list mixes group headings with the entries under them: row 0 is the heading with its
    // count, row 1 the first person.
    ASSERT_GE(dialog->skipped_list->count(), 2);
    EXPECT_EQ(dialog->skipped_list->item(0)->text(), "Дата рождения оценена (1)");
    // The dated siblings were born in 1880 and 1882, and the estimate takes the elder one's year.
    EXPECT_EQ(dialog->skipped_list->item(1)->text(),
              "Без Даты: около 1880 — как у старшего брата или сестры");
    EXPECT_EQ(dialog->store_button->text(), "Импортировать");
    EXPECT_TRUE(dialog->store_button->isDefault());
    EXPECT_FALSE(dialog->back_button->isDefault());
    snap(dialog, "genealogy_import_summary.png");
    EXPECT_EQ(f.stored(), 0u);  // nothing is stored before the user says so

    QTest::mouseClick(dialog->store_button, Qt::LeftButton);
    QApplication::processEvents();
    // The flow forgets its dialog once the import is stored, and the outcome is reported in the
    // form's own label.
    EXPECT_EQ(f.form.genealogy->dialog(), nullptr);
    EXPECT_EQ(f.form.result_label()->text(), "История «Семья Петров» импортирована из семейного древа.");
    ASSERT_NE(f.service.active_project(), nullptr);
    EXPECT_EQ(f.service.active_project()->persons.size(), 7u);
    EXPECT_EQ(f.form.selected->text(), "Выбранная история: «Семья Петров»");
    EXPECT_EQ(f.stored(), 1u);
}

TEST(GenealogyImportFlow, AGrampsFileOpensTheSameChoice) {
    ImportFixture f;
    // Dates sit in separate events that people refer to by handle, and the family has a mother but
    // no father. Вера's date gives only year and month.
    test::write_bytes(
        f.folder / "family.gramps",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<database>\n<events>"
        "<event handle=\"_e1\"><type>Birth</type><dateval val=\"1850\"/></event>"
        "<event handle=\"_e2\"><type>Birth</type><dateval val=\"1880-05\"/></event></events>\n"
        "<people><person handle=\"_p1\" id=\"I1\"><name><first>Анна</first></name>"
        "<eventref hlink=\"_e1\"/></person><person handle=\"_p2\" id=\"I2\"><name><first>Вера</first>"
        "</name><eventref hlink=\"_e2\"/></person></people>\n<families><family handle=\"_f1\" "
        "id=\"F1\"><mother hlink=\"_p1\"/><childref hlink=\"_p2\"/></family></families>\n</database>\n");
    // Skips the picker and goes on from the point where a file has been chosen.
    f.form.genealogy->import_from(q((f.folder / "family.gramps").string()));
    GenealogyImportDialog* dialog = f.form.genealogy->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->count_label->text(), "В историю войдут 2 человека.");
    // Does the work of the "next" button without a click; the summary read from mapped() below
    // belongs to this step.
    ASSERT_TRUE(dialog->show_summary());
    EXPECT_EQ(GenealogyImportDialog::summary_text(dialog->mapped()->summary),
              "В историю войдут 2 человека и 1 событие.");
    dialog->store();
    EXPECT_EQ(f.stored(), 1u);
    const StoryProject& story = *f.service.active_project();
    // A date with only a month is stored with the 15th as its day: 1880-05 becomes 1880-05-15.
    EXPECT_TRUE(std::any_of(story.persons.begin(), story.persons.end(), [](const Person& p) {
        return p.name == "Вера" && p.birth_date == "1880-05-15";
    }));
}

TEST(GenealogyImportFlow, TheDialogFitsAPhoneScreenWithControlsAFingerCanHit) {
    test::TempDir folder;
    ProjectService service{std::make_shared<JsonProjectRepository>(folder / "projects")};
    test::write_bytes(folder / "petrov.ged", FAMILY);
    for (const QSize size : {QSize(360, 640), QSize(420, 860)}) {
        QWidget window;
        window.resize(size);
        window.show();
        // Here the flow stands without a form: it gets its reader directly and a bare window as
        // parent, whose size the dialog is expected to take. Declared after the window, it is
        // destroyed before it.
        GenealogyImportFlow flow(&service, &window, make_family_file_reader());
        flow.import_from(q((folder / "petrov.ged").string()));
        GenealogyImportDialog* dialog = flow.dialog();
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(dialog->size(), size);
        const QString tag = QString::number(size.width());
        // Run once per page. It checks that buttons, spin boxes and text fields are at least 48
        // high and do not stick out on the right, and that list rows reach the same height.
        auto check_page = [&](const char* page) {
            QApplication::processEvents();
            for (QWidget* control : dialog->findChildren<QWidget*>()) {
                if (!control->isVisibleTo(dialog)) continue;
                if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QSpinBox*>(control) &&
                    !qobject_cast<QLineEdit*>(control))
                    continue;
                if (!control->isVisible()) continue;                             // on the other page
                // A spin box contains its own line edit, which is smaller than the box; the finger
                // hits the box as a whole, so the inner field is skipped.
                if (qobject_cast<QSpinBox*>(control->parentWidget())) continue;  // the box is the target
                EXPECT_GE(control->height(), 48) << page << " " << control->objectName().toStdString();
                // Nothing reaches past the dialog's edge, or past the visible part of a scrolling page.
                QWidget* frame = dialog;
                // Climbs to the nearest scroll area. Its content can be wider than what is
                // visible, so the control is measured against the viewport and not the dialog.
                // Only the right edge is tested, as scrolling down is expected.
                for (QWidget* up = control->parentWidget(); up && up != dialog; up = up->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(up)) {
                        frame = area->viewport();
                        break;
                    }
                const QRect box(control->mapTo(frame, QPoint(0, 0)), control->size());
                EXPECT_LE(box.right(), frame->width()) << page << " " << control->objectName().toStdString();
            }
            for (QListWidget* list : dialog->findChildren<QListWidget*>()) {
                if (!list->isVisible()) continue;
                for (int i = 0; i < list->count(); ++i) {
                    const QRect row = list->visualItemRect(list->item(i));
                    // Rows without a valid rectangle are not laid out and have no height to judge.
                    if (row.isValid()) {
                        EXPECT_GE(row.height(), 48) << page << " row " << i;
                    }
                }
            }
        };
        check_page("choice");
        snap(dialog, "genealogy_import_choice_" + tag + ".png");
        ASSERT_TRUE(dialog->show_summary());
        check_page("summary");
        EXPECT_TRUE(dialog->store_button->isDefault());
        snap(dialog, "genealogy_import_summary_" + tag + ".png");
        // Closes the dialog before its window and flow go out of scope and the next size begins.
        dialog->reject();
        QApplication::processEvents();
    }
}

TEST(GenealogyImportFlow, ABadFileIsRefusedAndNothingIsStored) {
    ImportFixture f;
    // The byte 0xFF stands in the NAME line, the fourth of the file, which is the line number the
    // message must give.
    test::write_bytes(f.folder / "broken.ged", "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME A\xFF\n");
    // Well formed but without any person, so it is refused for its content and not for a reading
    // error.
    test::write_bytes(f.folder / "empty.ged", "0 HEAD\n0 TRLR\n");
    f.form.genealogy->import_from(q((f.folder / "broken.ged").string()));
    // A refused file opens no dialog; the reason appears in the form's label instead.
    EXPECT_EQ(f.form.genealogy->dialog(), nullptr);
    EXPECT_EQ(f.form.result_label()->text(),
              "Строка 4: байт, которого нет в кодировке ANSEL. Файл не импортирован.");
    // The same flow is used again after a refusal, and its new message replaces the earlier one.
    f.form.genealogy->import_from(q((f.folder / "empty.ged").string()));
    EXPECT_EQ(f.form.result_label()->text(), "В файле нет ни одного человека. Файл не импортирован.");
    EXPECT_EQ(f.stored(), 0u);
    EXPECT_EQ(f.service.active_project(), nullptr);
}

}  // namespace
}  // namespace zorvik
