/*
 * Checks what a user meets in daily work with the forms: exact Russian messages, where the focus
 * lands, how long texts are cut, and whether touches and imports do what they should. The screen
 * tests fill the fixture's story and call open(), which wires a screen to the shared host and
 * shell; the slider, picker and import tests build their own widgets. Pictures are saved along the
 * way for a person to look at and are not compared here, so the assertions alone decide the
 * result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include <fstream>

#include "editor_test_support.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/editors/settings_slider.hpp"
#include "presentation/editors/story_data_settings_editor.hpp"
#include "presentation/screens/events_screen.hpp"
#include "presentation/screens/people_screen.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/text_fit.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using namespace editor_testing;

// Besides saving a picture, this leaves the window at 360 by 640, and the long-name test measures
// its labels at that size. Events are processed twice because handling the first batch can post
// further layout and paint events.
void shoot(QWidget& window, const char* name) {
    window.resize(360, 640);
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    testing_artifacts::save_artifact(window.grab(), QString::fromLatin1(name));
}

class EverydayTest : public ::testing::Test {
  protected:
    void SetUp() override { AppTheme::apply(*qApp); }

    // Works for a screen type that Host and ShellDouble accept and that has bind_context(). The
    // story has to be in place first, since the shell and the screen both get its service.
    template <class Screen>
    Screen* open() {
        auto* screen = new Screen;
        host = std::make_unique<Host>(screen);
        shell = std::make_unique<ShellDouble>(screen, story.service.get());
        host->show();
        screen->bind_context(story.service.get());
        return screen;
    }

    // Changes a copy of the person and saves it through the service. It returns the id it was
    // given, so it can be wrapped around add_person(). The id must exist, as the lookup is
    // dereferenced unchecked.
    std::string set_main(const std::string& id) {
        Person person = *story.service->person_by_id(id);
        person.is_main = true;
        EXPECT_TRUE(story.service->save_person(person).ok());
        return id;
    }

    Story story;
    std::unique_ptr<Host> host;
    std::unique_ptr<ShellDouble> shell;
};

// Who the film leaves out follows the timeline's rule: a couple known only to each other and a
// person without events are named on the list, with why and the one step that shows them.
TEST_F(EverydayTest, ThePeopleListNamesWhoIsLeftOutOfTheFilm) {
    // The main person is where the film starts: Борис is in it through the 1946 marriage, Вера and
    // Глеб have events only with each other, and Даша has none.
    const std::string anna = set_main(story.add_person("Анна", "1920-04-01"));
    const std::string boris = story.add_person("Борис", "1918-09-12");
    const std::string vera = story.add_person("Вера", "1925-01-01");
    const std::string gleb = story.add_person("Глеб", "1924-01-01");
    const std::string dasha = story.add_person("Даша", "1930-01-01");
    story.add_pair_event("marriage", "1946-06-22", anna, boris, "marital");
    story.add_pair_event("acquaintance", "1944-05-01", vera, gleb, "friendship");
    story.add_pair_event("marriage", "1947-05-01", vera, gleb, "marital");
    auto* screen = open<PeopleScreen>();

    auto* note = find<QLabel>(screen->content(), QStringLiteral("UnseenPeople"));
    ASSERT_NE(note, nullptr);
    // People are grouped by reason: the couple shares one sentence although two events join them,
    // and the person without events gets another, each followed by its own advice.
    EXPECT_EQ(
        note->text(),
        "Вне фильма: «Вера», «Глеб» — события связывают только с людьми, которых нет в фильме. Добавь "
        "событие, которое свяжет кого-то из них с основными персонажами. «Даша» — нет ни одного события. "
        "Добавь событие с кем-то из основных персонажей или их родных.");
    // Each card of a left-out person says so; the shown ones say nothing.
    for (const auto& [id, unseen] : std::vector<std::pair<std::string, bool>>{
             {anna, false}, {boris, false}, {vera, true}, {gleb, true}, {dasha, true}}) {
        QWidget* card = find<QWidget>(screen->content(), QStringLiteral("PersonCard_") + q(id));
        ASSERT_NE(card, nullptr);
        // Finding the label at all is the answer: its presence is compared with the expected flag.
        EXPECT_EQ(find<QLabel>(card, QStringLiteral("Unseen")) != nullptr, unseen) << id;
    }
    shoot(host->window, "people_unseen_360.png");

    // The one step: an event with a shown person brings the couple in.
    story.add_pair_event("acquaintance", "1950-01-01", boris, gleb, "friendship");
    screen->refresh();
    note = find<QLabel>(screen->content(), QStringLiteral("UnseenPeople"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->text().contains(QStringLiteral("«Глеб»")));
    // Вера met Глеб before he came into the film: she is still left out, now for that reason.
    EXPECT_TRUE(
        note->text().contains(QStringLiteral("«Вера» — события не связывают с основными персонажами.")))
        << note->text().toStdString();
}

// A refused form puts the focus where the fault is; a name has a limit the form says.
TEST_F(EverydayTest, AFormErrorFocusesItsFieldAndNamesHaveALimit) {
    auto* screen = open<PeopleScreen>();
    screen->edit_person();
    auto* form = qobject_cast<PersonEditor*>(screen->editor());
    ASSERT_NE(form, nullptr);
    bool caption = false;
    // The caption is searched among all the form's labels, and one match is enough.
    for (QLabel* label : form->findChildren<QLabel*>()) caption |= label->text() == "Имя · до 80 знаков";
    EXPECT_TRUE(caption);

    struct Case {
        QString name, day, month, year;
        QString error;
        QWidget* focus;
    };
    // One character over the limit. Each of these letters takes two bytes in UTF-8, so the 81 in
    // the expected message shows that characters are counted, not bytes.
    const QString long_name(81, QChar(u'я'));
    // A name of spaces counts as empty. For dates the focus goes to the part at fault: month 13 to
    // the month, a missing year to the year. In 31 February each part is possible alone, and the
    // day gets the focus.
    const Case cases[] = {
        {"  ", "01", "02", "1950", "Введи имя человека.", form->name_input()},
        {long_name, "01", "02", "1950", "Имя длиннее 80 знаков (сейчас 81). Сократи его.",
         form->name_input()},
        {"Анна", "01", "13", "1950", "Проверь дату рождения: день, месяц и год.", form->birth()->month()},
        {"Анна", "01", "02", "", "Проверь дату рождения: день, месяц и год.", form->birth()->year()},
        {"Анна", "31", "02", "1950", "Проверь дату рождения: день, месяц и год.", form->birth()->day()},
    };
    for (const Case& c : cases) {
        form->name_input()->setText(c.name);
        form->birth()->day()->setText(c.day);
        form->birth()->month()->setText(c.month);
        form->birth()->year()->setText(c.year);
        // Moves the focus off the fields before each attempt. The first two cases both expect the
        // name field, so the second would otherwise pass on focus left from the first.
        form->save_button()->setFocus();
        QTest::mouseClick(form->save_button(), Qt::LeftButton);
        EXPECT_EQ(form->error_text(), c.error) << c.name.toStdString();
        // The window's focusWidget() is asked because it names the focused child even when the
        // window is not the active one, as can happen in a test run.
        EXPECT_EQ(form->window()->focusWidget(), c.focus) << c.error.toStdString();
    }
    shoot(host->window, "person_editor_error_360.png");
    // Eighty characters are taken.
    form->name_input()->setText(QString(80, QChar(u'я')));
    // Only the day needs correcting: the last case left 31, 02 and 1950, which now becomes 1
    // February 1950.
    form->birth()->day()->setText("01");
    QTest::mouseClick(form->save_button(), Qt::LeftButton);
    // An accepted save closes the editor; the refused ones above kept it open.
    EXPECT_EQ(screen->editor(), nullptr);
}

// A long name, with spaces or without, keeps an event's card and its details to a few lines ending
// in "…" instead of wrapping onto many or running off the edge.
TEST_F(EverydayTest, LongNamesEndInAnEllipsisOnAFewLines) {
    // One name can be broken at its spaces, the other is a single run of 120 letters. Both are
    // longer than the 80 characters the person form takes, so they are added straight to the
    // story.
    const std::string spaced = story.add_person(
        "Анна-Мария Елизавета Александровна Преображенская-Оболенская урождённая Шереметева-Голицына "
        "Волконская Трубецкая Долгорукова",
        "1920-04-01");
    const std::string solid = story.add_person(std::string(120, 'W'), "1918-09-12");
    const std::string marriage = story.add_pair_event("marriage", "1946-06-22", spaced, solid, "marital");
    auto* screen = open<EventsScreen>();
    // Comes before the measuring, because it gives the window its final size and lets the layout
    // settle.
    shoot(host->window, "events_long_names_360.png");
    QWidget* card = find<QWidget>(screen->content(), QStringLiteral("EventCard_") + q(marriage));
    ASSERT_NE(card, nullptr);
    for (const char* name : {"EventHeading", "EventSummary"}) {
        auto* line = dynamic_cast<ClampedLabel*>(find<QLabel>(card, QString::fromLatin1(name)));
        ASSERT_NE(line, nullptr) << name;
        // A clamped label's text already holds its line breaks, so one newline means two lines,
        // the most that is allowed.
        EXPECT_LE(line->text().count(u'\n') + 1, 2) << name;
        // Each row is measured in the label's own font against the label's width, so a row that
        // would run off the edge fails even when the number of lines is right.
        const QFontMetrics metrics(line->font());
        for (const QString& row : line->text().split(u'\n'))
            EXPECT_LE(metrics.horizontalAdvance(row), line->width()) << name;
    }
    auto* summary = dynamic_cast<ClampedLabel*>(find<QLabel>(card, QStringLiteral("EventSummary")));
    EXPECT_TRUE(summary->text().endsWith(QStringLiteral("…")));
    // Both names of the pair are seen, each cut on its own; the whole text is the tooltip.
    EXPECT_TRUE(summary->text().contains(QStringLiteral("WWW"))) << summary->text().toStdString();
    EXPECT_TRUE(summary->toolTip().contains(QStringLiteral("Долгорукова")));

    // clamp_lines itself: what fits stays whole; a long word is split; the last line ends in "…".
    const QFont font = host->window.font();
    EXPECT_EQ(clamp_lines("Анна Борис", font, 400, 2), "Анна Борис");
    // There is no space to break at and far too much text for two lines of 100 pixels, so the word
    // has to be split once and then cut.
    const QString cut = clamp_lines(QString(300, QChar(u'W')), font, 100, 2);
    EXPECT_EQ(cut.count(u'\n'), 1);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
}

// A tap on a slider's track moves it to the tapped place, anywhere over its full touch height.
TEST_F(EverydayTest, ASliderJumpsToTheTappedPlace) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Created without a parent; adding it to the layout hands it to the window, which deletes it.
    auto* slider = new SettingsSlider(0, 100, 1);
    layout->addWidget(slider);
    window.resize(360, 120);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_GE(slider->height(), 48);
    // Each pair is a share of the width and an offset from the middle height. A tap at 0.75 of the
    // width, 4 pixels below the middle, should give about 75; the tolerance of 6 leaves room for
    // the handle and rounding.
    for (const auto& [share, y] : std::vector<std::pair<double, int>>{{0.75, 4}, {0.25, -4}, {0.5, 0}}) {
        // Back to zero before each tap, so a value near the target cannot be left over from the
        // previous one.
        slider->setValue(0);
        const QPoint at(static_cast<int>(slider->width() * share), slider->height() / 2 + y);
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
        EXPECT_NEAR(slider->value(), share * 100, 6) << share;
    }
}

TEST_F(EverydayTest, ThePickerNamesStandardFoldersInRussianAndWrapsItsHint) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may report no documents folder, or the home folder in its place. The caption
    // would then not be the documents one, so the check is skipped.
    if (!documents.isEmpty() && documents != QDir::homePath()) {
        EXPECT_EQ(FilePickerDialog::folder_caption(documents + "/Семья"), "Документы/Семья");
    }
    EXPECT_EQ(FilePickerDialog::folder_caption(QDir::homePath()), "Домашняя папка");
    // Only the leading part of the path is replaced by its Russian name; the folders below it stay
    // as they are.
    EXPECT_EQ(FilePickerDialog::folder_caption(QDir::homePath() + "/x/y"), "Домашняя папка/x/y");

    // The folder has nothing in it, which is what makes the picker show its hint.
    const test::TempDir empty;
    FilePickerOptions options;
    options.object_name = "Picker";
    options.title = "Импорт";
    options.filter_caption = "Изображение древа";
    options.patterns = {"*.png"};
    options.folder = QString::fromStdString(empty.path().string());
    FilePickerDialog picker(nullptr, options);
    picker.set_folder(options.folder);
    // Narrow on purpose, so that the hint has to wrap.
    picker.resize(320, 520);
    picker.show();
    QCoreApplication::processEvents();
    ASSERT_NE(picker.empty_line(), nullptr);
    EXPECT_TRUE(picker.empty_line()->isVisible());
    // The hint quotes the filter's caption, not its pattern.
    EXPECT_EQ(picker.empty_line()->text(), "Здесь нет папок и файлов «Изображение древа».");
    EXPECT_TRUE(picker.empty_line()->wordWrap());
    testing_artifacts::save_artifact(picker.grab(), "file_picker_empty.png");
}

// An import that fails says what is wrong in the user's words: a text file named .json, or the
// person and the date that cannot be.
TEST_F(EverydayTest, AFailedImportSaysWhatIsWrongWithTheFile) {
    const test::TempDir folder;
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned.
    const auto write = [&](const char* name, const std::string& text) {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return QString::fromStdString(path.string());
    };
    story.add_person("Анна", "1920-04-01");
    // The faulty file starts as a real export, so the date is the one thing wrong with it.
    const auto exported = folder / "story.json";
    ASSERT_TRUE(story.service->export_project_json(exported, story.service->active_project()).ok());
    std::ifstream in(exported, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string bad_day = [&] {
        std::string copy = text;
        // Both dates are ten characters long, so the rest of the file stays as it was. The new one
        // is well formed, but February has no 30th. If the date were not in the export, replace()
        // would throw instead of leaving a good file.
        copy.replace(copy.find("1920-04-01"), 10, "1946-02-30");
        return copy;
    }();

    struct Case {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {write("notes.json", "Купить хлеб"),
         "Файл «notes.json» — не история Zorvik: внутри обычный текст, а не JSON. Выбери файл, сохранённый "
         "кнопкой «Экспортировать историю». Твои истории не изменены."},
        {write("bad.json", bad_day),
         "История «Наша семья» не импортирована: у «Анна» дата рождения «1946-02-30» не существует. Исправь "
         "дату в файле и импортируй его снова. Твои истории не изменены."},
    };
    StoryDataEditor form;
    form.setup(story.service.get());
    auto* result = find<QLabel>(&form, QStringLiteral("Error"));
    ASSERT_NE(result, nullptr);
    // One form takes both files in turn, so the second message must fully replace the first.
    for (const Case& c : cases) {
        form.import_from(c.path);
        // Zero-width spaces are invisible places where a long text may wrap; they are taken out of
        // a copy, and the label keeps its own text.
        EXPECT_EQ(result->text().remove(QChar(0x200B)), c.expected) << c.path.toStdString();
    }
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    form.setParent(&window);
    layout->addWidget(&form);
    shoot(window, "story_data_import_error_360.png");
    EXPECT_LE(result->width(), window.width());
    // The form lives on the stack and the window, declared later, is destroyed first. A parent
    // deletes its children, so the form has to be detached before that happens.
    form.setParent(nullptr);
}

}  // namespace
}  // namespace zorvik
