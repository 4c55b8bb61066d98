/*
 * Walks the app at two phone sizes and reports controls too small for a finger, cut texts and
 * anything outside the window. A test brings up one state after another and calls check() for
 * each, which runs problems_in() over the main window and over every other visible top-level
 * window, then turns the findings into failures without stopping the walk. Since check() looks at
 * whatever is open, a dialog has to be closed before the next state is checked. The bounds are in
 * global coordinates and belong to the main window, also when a dialog is being judged.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTextDocument>
#include <algorithm>

#include "editor_test_support.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/editors/genealogy_import_dialog.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/editors/story_data_settings_editor.hpp"
#include "presentation/screens/events_screen.hpp"
#include "presentation/screens/screen_roles.hpp"
#include "presentation/screens/settings_screen.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "shell_test_support.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using editor_testing::q;
using editor_testing::type_date;
using editor_testing::type_text;

// The least width and height, in Qt's device-independent pixels, that a control needs to pass as
// tappable.
constexpr int TOUCH = 48;

// Builds the name used in the failure text from class, object name and caption. Label texts are
// cut to 40 characters so that a paragraph does not swamp the message.
QString describe(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QStringLiteral(" ") + widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && !button->text().isEmpty())
        name += QStringLiteral(" «%1»").arg(button->text());
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
        name += QStringLiteral(" «%1»").arg(label->text().left(40));
    return name;
}

// The part of the widget on screen now, every ancestor's edge cutting it (a scroll area's too).
QRect on_screen_part(const QWidget* widget) {
    // Works in window coordinates and intersects with each ancestor below the window. A label at y
    // 580..620 inside a viewport that ends at 600 keeps a height of 20, and one scrolled fully
    // away comes out empty.
    QRect area(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        area &= QRect(up->mapTo(widget->window(), QPoint(0, 0)), up->size());
    return area;
}

// Whether every ancestor up to the window is visible: a widget in a hidden branch is not on screen.
bool shown(const QWidget* widget) {
    // isVisible() already answers for the whole chain of ancestors, so no loop is needed. A zero
    // width or height drops widgets that have no area to judge.
    return widget->isVisible() && widget->width() > 0 && widget->height() > 0;
}

// The part of the widget its ancestors leave visible, in window coordinates (a scroll area's
// viewport cuts off what is scrolled away, which is there to be scrolled to, not cut).
QRect visible_part(const QWidget* widget) {
    QRect area(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->isWindow()) break;
        // On reaching a scroll area's viewport the walk ends before that viewport has cut
        // anything, so only containers inside the scrolled content count. The label at 580..620
        // under a viewport ending at 600 keeps its full 40 here, unlike in on_screen_part().
        if (qobject_cast<const QAbstractScrollArea*>(up->parentWidget()) &&
            static_cast<const QAbstractScrollArea*>(up->parentWidget())->viewport() == up)
            return area;  // vertically scrolled content: judged within its own area
        area &= QRect(up->mapTo(widget->window(), QPoint(0, 0)), up->size());
    }
    return area;
}

// What a person at this window size would find wrong inside `window`: anything wider than the
// window, a tappable control under a finger's size, a button caption cut, a text not shown in full,
// a list that a finger cannot drag.
QStringList problems_in(QWidget* window, const QRect& bounds) {
    // Findings are collected as text and not raised here, so that the caller can mark those from
    // dialogs and drop repeats.
    QStringList found;
    const QSize screen = bounds.size();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // findChildren() also descends into dialogs parented to this window. They are windows of
        // their own and get their own call, so they are left out here to avoid reporting them
        // twice.
        if (!shown(widget) || widget->window() != window) continue;
        // A line edit inside a combo or spin box is part of that control.
        if (qobject_cast<QLineEdit*>(widget) && (qobject_cast<QComboBox*>(widget->parentWidget()) ||
                                                 qobject_cast<QAbstractSpinBox*>(widget->parentWidget())))
            continue;
        // Two rectangles are kept: the full one tells whether the widget runs past the bounds, the
        // clipped one whether anything of it is left to judge. The clipped one is moved by the
        // window's origin so that both are in global coordinates.
        const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        const QRect visible = visible_part(widget).translated(origin);
        if (visible.isEmpty()) continue;
        // One pixel of slack is allowed on each side. QRect::right() is the last pixel inside, so
        // in a window 360 wide at x 0 a widget of width 361 ends at 360 and passes, while one of
        // 362 ends at 361 and is reported as 0..362.
        if (global.left() < bounds.left() - 1 || global.right() > bounds.right() + 1)
            found << QStringLiteral("%1 runs off the window: x %2..%3 of %4")
                         .arg(describe(widget))
                         .arg(global.left() - bounds.left())
                         .arg(global.right() + 1 - bounds.left())
                         .arg(screen.width());
        // QScrollBar derives from QAbstractSlider, so it has to be excluded by name or each thin
        // scroll bar would be reported. Disabled controls are passed over because they take no
        // tap.
        if (widget->isEnabled() && !qobject_cast<QScrollBar*>(widget) &&
            (qobject_cast<QAbstractButton*>(widget) || qobject_cast<TapCard*>(widget) ||
             qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
             qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))) {
            if (widget->width() < TOUCH || widget->height() < TOUCH)
                found << QStringLiteral("%1 is %2 × %3, under a finger's %4")
                             .arg(describe(widget))
                             .arg(widget->width())
                             .arg(widget->height())
                             .arg(TOUCH);
        }
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget);
            spin && spin->isEnabled() && spin->buttonSymbols() != QAbstractSpinBox::NoButtons) {
            // The style option is filled by hand because the spin box's own initStyleOption() is
            // protected. The style works out the arrow rectangles from these fields, so symbols
            // and frame must match the real widget.
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
            option.buttonSymbols = spin->buttonSymbols();
            option.frame = spin->hasFrame();
            for (QStyle::SubControl part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
                // Each arrow is measured on its own, since a box that is tall enough can still
                // have small ones: two arrows stacked in a height of 48 get about 24 each.
                const QRect arrow = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, part, spin);
                if (arrow.width() < TOUCH || arrow.height() < TOUCH)
                    found << QStringLiteral("%1: its arrow is %2 × %3")
                                 .arg(describe(spin))
                                 .arg(arrow.width())
                                 .arg(arrow.height());
            }
        }
        // This height rule also covers disabled check boxes, which the general size check leaves
        // out.
        if (auto* check = qobject_cast<QCheckBox*>(widget); check && check->height() < TOUCH)
            found << QStringLiteral("%1 is %2 tall").arg(describe(check)).arg(check->height());
        if (auto* check = qobject_cast<QCheckBox*>(widget); check && !check->text().isEmpty()) {
            // A caption that wraps needs its height; one that does not, its width.
            if (check->hasHeightForWidth() && check->heightForWidth(check->width()) > check->height() + 1)
                found << QStringLiteral("%1: its caption needs %2 px of height and has %3")
                             .arg(describe(check))
                             .arg(check->heightForWidth(check->width()))
                             .arg(check->height());
            else if (!check->hasHeightForWidth() && check->sizeHint().width() > check->width() + 1)
                found << QStringLiteral("%1: its caption needs %2 of %3")
                             .arg(describe(check))
                             .arg(check->sizeHint().width())
                             .arg(check->width());
        }
        if (auto* list = qobject_cast<QAbstractItemView*>(widget)) {
            // The first row stands for the whole list. An empty list, or one with no model, yields
            // an invalid index and is not judged.
            const QModelIndex first = list->model() ? list->model()->index(0, 0) : QModelIndex();
            if (first.isValid() && list->visualRect(first).height() < TOUCH)
                found << QStringLiteral("%1: rows %2 tall")
                             .arg(describe(list))
                             .arg(list->visualRect(first).height());
        }
        // The scroller is looked up on the viewport, not on the scroll area, so a gesture grabbed
        // on the area itself does not count.
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(widget);
            scroll && !QScroller::hasScroller(scroll->viewport()) && !qobject_cast<QLineEdit*>(widget))
            found << QStringLiteral("%1 does not scroll by dragging").arg(describe(scroll));
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button && !button->text().isEmpty() && !button->property("caption_wraps").toBool()) {
            // The style's padding is at least a few pixels each side.
            int needed = 0;
            // A caption can have several lines, and the widest one decides: lines of 60 and 100
            // pixels need 108 with the padding.
            for (const QString& line : button->text().split(QChar('\n')))
                needed = std::max(needed, button->fontMetrics().horizontalAdvance(line) + 8);
            // A caption with an ellipsis counts as shortened on purpose and may be wider than its
            // button. Buttons whose caption_wraps property is set were already left out above,
            // because this measure knows only explicit line breaks.
            if (needed > button->width() && !button->text().contains(QChar(0x2026)))
                found << QStringLiteral("%1: its caption needs %2 of %3")
                             .arg(describe(button))
                             .arg(needed)
                             .arg(button->width());
        }
        if (auto* label = qobject_cast<QLabel*>(widget);
            label && !label->text().isEmpty() && label->pixmap().isNull()) {
            const QRect inside = label->contentsRect();
            if (label->wordWrap()) {
                // Wrapped text is judged by the height it needs at the width it has now, so a
                // label squeezed by its layout is found even when its size hint would be fine.
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height() + 1)
                    found << QStringLiteral("%1 needs %2 px of height and has %3")
                                 .arg(describe(label))
                                 .arg(needed)
                                 .arg(label->height());
            } else if (!Qt::mightBeRichText(label->text()) && !label->text().contains(QChar(0x2026))) {
                // Only plain text on one line is measured this way. With rich text the tags would
                // be counted as visible characters and the width would come out too large.
                const int needed = label->fontMetrics().horizontalAdvance(label->text());
                if (needed > inside.width() + 1)
                    found << QStringLiteral("%1 needs %2 px of width and has %3")
                                 .arg(describe(label))
                                 .arg(needed)
                                 .arg(inside.width());
            }
            // A form's error line is brought into view when it is shown: all of it.
            if (label->objectName() == QStringLiteral("Error") && !label->text().isEmpty() &&
                on_screen_part(label).height() < label->height())
                found << QStringLiteral("%1 is shown %2 of %3 px high")
                             .arg(describe(label))
                             .arg(on_screen_part(label).height())
                             .arg(label->height());
            // Only cutting by containers inside the scrolled content is reported here, with one
            // pixel of slack: a label 40 high passes with 39 visible and fails with 38. The error
            // line above is stricter, as it allows no slack and counts scrolling too.
            if (visible.height() + 1 < label->height() && widget->window() == window &&
                visible_part(widget).height() < label->height())
                found << QStringLiteral("%1 is cut: %2 of %3 px shown")
                             .arg(describe(label))
                             .arg(visible.height())
                             .arg(label->height());
        }
    }
    return found;
}

// Long hyphenated words leave few places to wrap, which brings out labels and buttons that fit
// only short names.
const QString LONG_STORY =
    QStringLiteral("История семьи Константинопольских-Преображенских из Верхнеднепровска");
const QString LONG_NAME = QStringLiteral("Александра Констанция Преображенская-Верхнеднепровская");
const QString OTHER_NAME = QStringLiteral("Святослав Всеволодович Добровольский-Запорожский");

// Every screen, editor and dialog of the app at the sizes of small and large phones, with long
// Russian names; a screenshot of each at the smallest size goes to the artifacts.
class LayoutCheckTest : public ::testing::TestWithParam<QSize>, public shell_testing::ShellHarness {
  protected:
    void SetUp() override {
        size = GetParam();
        start(ScreenRoutes::standard(), size.width(), size.height());
        // With a fixed size the window cannot grow to suit its content, so content that needs more
        // room has to adapt or shows up as a problem.
        window->setFixedSize(size);
        settle();
    }

    // Needs a started shell, so it is called from a test body, after the empty state if that is to
    // be checked. The ids are kept in saving order, which makes ids[0] the person called
    // LONG_NAME.
    void story() {
        ASSERT_TRUE(service().create_project(LONG_STORY.toStdString()).ok());
        for (const QString& name : {LONG_NAME, OTHER_NAME}) {
            Person person;
            person.name = name.toStdString();
            person.birth_date = name == LONG_NAME ? "1921-04-17" : "1919-11-02";
            person.death_date = "1999-12-31";
            ASSERT_TRUE(service().save_person(person).ok());
            ids.push_back(person.person_id);
        }
    }

    // Checks what is on screen now and writes its screenshot; `what` names it.
    void check(const QString& what) {
        // Qt applies many layout changes through posted events, so the event loop has to run
        // before any geometry is read.
        settle(60);
        const QRect bounds(window->mapToGlobal(QPoint(0, 0)), size);
        QStringList found = problems_in(window.get(), bounds);
        // Dialogs are held to the same bounds as the main window, because on a phone both share
        // one screen.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top == window.get() || !top->isVisible()) continue;
            for (const QString& problem : problems_in(top, bounds))
                found << QStringLiteral("[dialog] ") + problem;
            const QRect frame(top->mapToGlobal(QPoint(0, 0)), top->size());
            const QRect screen(window->mapToGlobal(QPoint(0, 0)), size);
            // The frame may stick out by one pixel on each side: at 360 wide, a dialog from x -1
            // with width 362 still passes.
            if (!screen.contains(frame, false) && !screen.adjusted(-1, -1, 1, 1).contains(frame))
                found << QStringLiteral("%1 lies outside the window: %2,%3 %4 × %5")
                             .arg(describe(top))
                             .arg(frame.x() - screen.x())
                             .arg(frame.y() - screen.y())
                             .arg(frame.width())
                             .arg(frame.height());
        }
        // Widgets with the same description and the same numbers give the same text and are
        // reported once. ADD_FAILURE lets the test go on, so one run lists the problems of all
        // states.
        found.removeDuplicates();
        for (const QString& problem : found)
            ADD_FAILURE() << what.toStdString() << ": " << problem.toStdString();
        // The picture is saved after the failures are recorded, so a failing state gets one as
        // well. The file is named after `what` alone, so two checks with the same name would write
        // to the same file.
        if (size.width() == 360)
            testing_artifacts::save_artifact(everything(), QStringLiteral("layout_%1.png").arg(what));
    }

    // The window with every other window of the app drawn over it where it stands.
    QImage everything() const {
        // grab() renders a single window without those above it. The others are therefore painted
        // on afterwards, each at its global position translated into this window's coordinates.
        QImage shot = window->grab().toImage();
        QPainter painter(&shot);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != window.get() && top->isVisible())
                painter.drawImage(window->mapFromGlobal(top->mapToGlobal(QPoint(0, 0))),
                                  top->grab().toImage());
        return shot;
    }

    QSize size;
    std::vector<std::string> ids;
};

// The first check has to come before story(), as it covers the list with no stories in it. After
// that the order matters mainly because each dialog or editor is dismissed before the next state
// is opened.
TEST_P(LayoutCheckTest, ScreensAndTheirEditors) {
    check(QStringLiteral("stories_empty"));
    shell->open_project_dialog(QStringLiteral("create"));
    check(QStringLiteral("project_dialog"));
    shell->project_dialog()->reject();
    story();
    shell->navigate(QStringLiteral("stories"));
    check(QStringLiteral("stories"));
    for (const char* route : {"people", "events", "tree", "preview", "settings", "help"}) {
        shell->navigate(QString::fromLatin1(route));
        check(QString::fromLatin1(route));
    }
    shell->navigate(QStringLiteral("people"));
    // The cast relies on the people screen being current. Passing an existing id opens a filled
    // form, so the long name is inside the fields when they are measured.
    dynamic_cast<PersonEditingScreen*>(shell->current_screen())->edit_person(q(ids[0]));
    check(QStringLiteral("person_editor"));
    // The form's error line in full, above its buttons.
    auto* form = qobject_cast<PersonEditor*>(shell->current_screen()->editor());
    ASSERT_TRUE(form);
    // 31 February is no calendar date, so the save click has to end in an error line, which
    // problems_in() then requires to be visible in full.
    type_date(editor_testing::find<DateInput>(form, QStringLiteral("BirthDate")), QStringLiteral("31"),
              QStringLiteral("02"), QStringLiteral("1921"));
    QTest::mouseClick(editor_testing::find<QPushButton>(window.get(), QStringLiteral("SaveEditor")),
                      Qt::LeftButton);
    check(QStringLiteral("person_editor_error"));
    shell->current_screen()->close_editor();
    shell->handle_action(QStringLiteral("delete_person"), {{QStringLiteral("id"), q(ids[0])}});
    check(QStringLiteral("review_dialog"));
    shell->review_dialog()->reject();

    shell->navigate(QStringLiteral("events"), true);
    auto* events = qobject_cast<EventsScreen*>(shell->current_screen());
    ASSERT_TRUE(events);
    events->edit_event();
    check(QStringLiteral("event_editor"));
    events->close_editor();

    shell->navigate(QStringLiteral("settings"), true);
    auto* settings = qobject_cast<SettingsScreen*>(shell->current_screen());
    ASSERT_TRUE(settings);
    // Pairs the name of the check, and so of its screenshot, with the method that opens the
    // editor. A new settings editor is covered by adding a row.
    const std::pair<const char*, void (SettingsScreen::*)()> editors[] = {
        {"timeline_settings", &SettingsScreen::edit_settings},
        {"visual_settings", &SettingsScreen::edit_visuals},
        {"audio_settings", &SettingsScreen::edit_audio},
        {"notification_settings", &SettingsScreen::edit_notifications},
        {"story_data", &SettingsScreen::edit_story_data}};
    for (const auto& [name, open] : editors) {
        shell->navigate(QStringLiteral("settings"), true);
        // The screen is fetched again after each navigation, so the code does not depend on the
        // earlier object still being the current one.
        settings = qobject_cast<SettingsScreen*>(shell->current_screen());
        (settings->*open)();
        check(QString::fromLatin1(name));
    }
    shell->navigate(QStringLiteral("settings"), true);
    for (const char* page : {"about", "instructions"}) {
        shell->handle_action(QStringLiteral("information"),
                             {{QStringLiteral("page"), QString::fromLatin1(page)}});
        check(QStringLiteral("information_%1").arg(QString::fromLatin1(page)));
        shell->back_request();
        // Moves now_ms on, so that the back requests for the two pages do not fall on the same
        // moment.
        now_ms += 500;
    }
}

TEST_P(LayoutCheckTest, GenealogyImportAndVideoExportDialogs) {
    story();
    // A family file with long names and a few generations.
    QString family = QStringLiteral("0 HEAD\n1 CHAR UTF-8\n");
    const QStringList names = {QStringLiteral("Александр Константинович /Преображенский-Верхнеднепровский/"),
                               QStringLiteral("Елизавета Всеволодовна /Добровольская-Запорожская/"),
                               QStringLiteral("Святослав Александрович /Преображенский-Верхнеднепровский/"),
                               QStringLiteral("Анастасия Святославовна /Преображенская-Верхнеднепровская/")};
    // The index sets both the record number and the birth year: i = 2 gives @I3@, born in 1900.
    // The family records below refer to these numbers, so reordering the names changes who is
    // whose child.
    for (int i = 0; i < names.size(); ++i)
        family += QStringLiteral("0 @I%1@ INDI\n1 NAME %2\n1 BIRT\n2 DATE %3\n")
                      .arg(i + 1)
                      .arg(names[i])
                      .arg(1850 + 25 * i);
    // Two linked families make three generations: I1 and I2 have I3, and I3 has I4.
    family += QStringLiteral(
        "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n1 MARR\n2 DATE 1872\n"
        "0 @F2@ FAM\n1 HUSB @I3@\n1 CHIL @I4@\n0 TRLR\n");
    const std::filesystem::path trees = folder / "trees";
    std::filesystem::create_directories(trees);
    const QString file = q((trees / "preobrazhenskie.ged").string());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(family.toUtf8());
    // QFile buffers its writes, so the file is closed before anything else is to read it.
    out.close();
    FilePickerDialog::remember_folder(q(trees.string()));

    shell->navigate(QStringLiteral("settings"));
    qobject_cast<SettingsScreen*>(shell->current_screen())->edit_story_data();
    settle();
    auto* data = window->findChild<StoryDataEditor*>();
    ASSERT_TRUE(data);
    // The click has to return while the picker is still open, because the lines after it inspect
    // and drive that picker. One that ran its own blocking event loop would hang the test here.
    QTest::mouseClick(data->genealogy_button, Qt::LeftButton);
    auto* picker = qobject_cast<FilePickerDialog*>(data->genealogy->picker());
    ASSERT_TRUE(picker);
    check(QStringLiteral("genealogy_picker"));
    picker->select_file(file);
    picker->accept();
    settle();
    // The dialog itself opens where the app has a family file reader (its own test checks it at
    // these sizes); the shell of the tests has none.
    if (GenealogyImportDialog* dialog = data->genealogy->dialog()) {
        check(QStringLiteral("genealogy_import"));
        dialog->reject();
        settle();
    }

    shell->navigate(QStringLiteral("preview"), true);
    settle(200);
    auto* export_button = window->findChild<QAbstractButton*>(QStringLiteral("ExportMp4"));
    ASSERT_TRUE(export_button);
    QTest::mouseClick(export_button, Qt::LeftButton);
    settle(100);
    // Without this assertion a dialog that failed to open would go unnoticed, since check() would
    // then simply judge the preview screen.
    ASSERT_TRUE(window->findChild<QDialog*>(QStringLiteral("Mp4Export")));
    check(QStringLiteral("video_export"));
}

TEST_P(LayoutCheckTest, FilePicker) {
    FilePickerOptions options;
    options.object_name = QStringLiteral("ExportPicker");
    options.title = QStringLiteral("Сохранить историю");
    options.saving = true;
    options.filter_caption = QStringLiteral("Истории Zorvik");
    options.patterns = {QStringLiteral("*.json")};
    options.suffix = QStringLiteral("json");
    options.folder = q(folder.path().string());
    options.file_name = LONG_STORY + QStringLiteral(".json");
    // The picker is built directly, in saving mode with a very long file name, so its layout is
    // tested apart from any screen that uses it. The test owns it and deletes it after reject(),
    // which by itself only closes the dialog.
    auto* picker = new FilePickerDialog(window.get(), options);
    picker->open();
    check(QStringLiteral("file_picker"));
    picker->reject();
    delete picker;
}

INSTANTIATE_TEST_SUITE_P(
    PhoneSizes, LayoutCheckTest, ::testing::Values(QSize(360, 640), QSize(420, 860)), [](const auto& info) {
        // Gives test names such as 360x640. GoogleTest accepts only letters, digits and
        // underscores here, hence the plain x.
        return QStringLiteral("%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
    });

}  // namespace
}  // namespace zorvik
