/*
 * Drives the settings forms as a user would: set up a form, change its widgets, submit, then look
 * at the emitted values, the error text or the stored result. The timeline, finale and visual
 * forms hand their values on through a submitted signal, which QSignalSpy records. The audio and
 * notification forms write to preferences reached through static calls, so a direct read or a
 * second form shows what was stored. The story data form works on a ProjectService and real files.
 * JSON is often compared as dumped text, so key order counts too.
 */
#include <gtest/gtest.h>

#include <set>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "editor_test_support.hpp"
#include "presentation/device/fake_device.hpp"
#include "presentation/editors/audio_settings_editor.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/editors/notification_settings_editor.hpp"
#include "presentation/editors/settings_slider.hpp"
#include "presentation/editors/story_data_settings_editor.hpp"
#include "presentation/editors/timeline_settings_editor.hpp"
#include "presentation/editors/visual_settings_editor.hpp"
#include "settings_test_support.hpp"
#include "support/result_access.hpp"

namespace zorvik {
namespace {

using editor_testing::q;
using editor_testing::Story;
using settings_testing::SettingsFiles;

// Builds one person per birth date in the same order, so persons[i] was born on births[i]. The
// tests use that index to pick a person's id.
StoryProject story_with_people(const std::vector<std::string>& births) {
    StoryProject project;
    for (std::size_t i = 0; i < births.size(); ++i) {
        Person person;
        person.name = "P" + std::to_string(i);
        person.birth_date = births[i];
        project.persons.push_back(person);
    }
    return project;
}

TEST(TimelineEditorForm, StartYearComesFromTheStoryAndSavingFixesIt) {
    StoryProject project = story_with_people({"1950-04-02", "1931-07-09", "1962-01-01"});
    EXPECT_EQ(TimelineEditor::initial_start_year(project), 1931);  // auto: the earliest birth
    // The third person is born last, so 1962 can only come from following the chosen person and
    // not from the earliest-birth rule.
    project.timeline_settings["start_mode"] = "person";
    project.timeline_settings["start_person_id"] = project.persons[2].person_id;
    EXPECT_EQ(TimelineEditor::initial_start_year(project), 1962);
    project.timeline_settings["start_mode"] = "year";
    project.timeline_settings["start_year"] = 1900;
    EXPECT_EQ(TimelineEditor::initial_start_year(project), 1900);
    // With nobody in the story there is no birth to start from, so the result is empty rather than
    // some default year.
    EXPECT_EQ(TimelineEditor::initial_start_year(StoryProject()), std::nullopt);

    // A fresh project drops the start settings made above, so the form opens with an automatic
    // start.
    project = story_with_people({"1950-04-02", "1931-07-09"});
    TimelineEditor form;
    form.setup(project);
    EXPECT_EQ(form.start_year()->text(), "1931");
    EXPECT_FALSE(form.end_year()->isVisibleTo(&form));
    EXPECT_FALSE(form.is_dirty());
    QSignalSpy submitted(&form, &TimelineEditor::submitted);
    form.end_year()->setText("abc");  // hidden while the end is automatic: does not block
    form.submit();
    ASSERT_EQ(submitted.count(), 1);
    // An automatic start stays automatic when only other settings change.
    const Json timeline = submitted[0][0].value<Json>();
    // The field shows 1931, yet start_year is sent as null: an automatic start stores the mode,
    // not the year computed from it.
    EXPECT_EQ(timeline.dump(), R"({"start_mode":"auto","start_year":null,"start_person_id":null,)"
                               R"("end_mode":"auto","end_year":null,"duration_seconds":60})");
    // The second signal argument is the side of the scale, sent separately from the timeline JSON.
    EXPECT_EQ(submitted[0][1].toString(), "left");
    EXPECT_TRUE(form.automatic_start()->isChecked());
    EXPECT_FALSE(form.start_year()->isEnabled());

    // Unticked, the year typed is the start; ticked again, the start follows the earliest birth.
    form.automatic_start()->setChecked(false);
    form.start_year()->setText("1940");
    form.submit();
    ASSERT_EQ(submitted.count(), 2);
    EXPECT_EQ(submitted[1][0].value<Json>()["start_mode"], "year");
    EXPECT_EQ(submitted[1][0].value<Json>()["start_year"], 1940);
    // Ticking the box again replaces the typed 1940 with the computed year, so the manual entry
    // does not linger in the field.
    form.automatic_start()->setChecked(true);
    EXPECT_EQ(form.start_year()->text(), "1931");
    form.submit();
    EXPECT_EQ(submitted[2][0].value<Json>()["start_mode"], "auto");

    // A start after the automatic end (the last date + 2 years) is refused under its own field.
    form.automatic_start()->setChecked(false);
    // 9999 is still a valid calendar year, so this passes the range check and fails only against
    // the end. The latest date in this story is a birth in 1950, which puts the automatic end at
    // 1950 + 2 = 1952.
    form.start_year()->setText("9999");
    form.submit();
    EXPECT_EQ(submitted.count(), 3);
    EXPECT_EQ(form.error_text(),
              "Начало 9999 позже конца истории (1952: последняя дата + 2 года). Введи год не позже 1952.");
    // The error label is moved within the layout to sit directly below the field at fault, so the
    // row index is part of the behaviour.
    EXPECT_EQ(form.rows()->indexOf(form.error_label()), form.rows()->indexOf(form.start_year()) + 1);

    // A start that followed a person is kept while its field is left alone.
    project.timeline_settings["start_mode"] = "person";
    project.timeline_settings["start_person_id"] = project.persons[0].person_id;
    TimelineEditor by_person;
    by_person.setup(project);
    QSignalSpy person_submitted(&by_person, &TimelineEditor::submitted);
    // Only the duration is touched. Submitting must not turn the year shown for the person into a
    // fixed start year.
    by_person.duration()->setCurrentIndex(2);
    by_person.submit();
    ASSERT_EQ(person_submitted.count(), 1);
    EXPECT_EQ(person_submitted[0][0].value<Json>()["start_mode"], "person");
    EXPECT_EQ(person_submitted[0][0].value<Json>()["start_person_id"], project.persons[0].person_id);
}

TEST(TimelineEditorForm, ChecksYearsAndTheFinaleInOrder) {
    TimelineEditor form;
    // An empty story has no birth to offer, so the start field is blank and submitting it at once
    // is refused.
    form.setup(StoryProject());
    QSignalSpy submitted(&form, &TimelineEditor::submitted);
    EXPECT_EQ(form.start_year()->text(), "");
    form.submit();
    EXPECT_EQ(form.error_text(), "Введи целый календарный год от 1 до 9999.");

    form.start_year()->setText("2000");
    // Index 1 is the fixed end year, which also makes its field visible and therefore checked.
    form.end_mode()->setCurrentIndex(1);
    EXPECT_TRUE(form.end_year()->isVisibleTo(&form));
    // The start year is valid by now, so each failure here belongs to the end field. Empty text,
    // zero, a negative, a fraction and letters share one message.
    for (const char* bad : {"", "0", "-1", "19.5", "abc"}) {
        form.end_year()->setText(bad);
        form.submit();
        EXPECT_EQ(form.error_text(), "Введи целый календарный год от 1 до 9999.") << bad;
    }
    form.end_year()->setText("2010");
    form.duration()->setCurrentIndex(0);  // 30 s, while the finale asks for 8: still fine
    // The limit is strict: a finale of 30 s does not fit in a total of 30 s, and the hint gives 29
    // as the largest value. It is recomputed from the new total, not from the default 60.
    form.finale()->duration()->setText("30");
    EXPECT_EQ(form.finale()->hint()->text(), "Финал входит в общие 30 с. Допустимо от 1 до 29 с.");
    form.start_year()->setText("0");  // the finale's failure comes first
    form.submit();
    EXPECT_EQ(form.error_text(), "Продолжительность финала должна быть целой, положительной и меньше 30 с.");
    // None of the refused submissions above may have reached the signal.
    EXPECT_EQ(submitted.count(), 0);

    // Both faults are repaired before the next submit: the year is back in range and 12 is below
    // 30.
    form.start_year()->setText("2000");
    form.finale()->duration()->setText("12");
    form.side()->setCurrentIndex(1);
    form.submit();
    ASSERT_EQ(submitted.count(), 1);
    const Json timeline = submitted[0][0].value<Json>();
    EXPECT_EQ(timeline["end_mode"], "year");
    EXPECT_EQ(timeline["end_year"], 2010);
    EXPECT_EQ(timeline["duration_seconds"], 30);
    EXPECT_EQ(submitted[0][1].toString(), "right");
}

// The default total is 60 s, so 60 is the first length refused and 59 the last accepted.
TEST(FinaleEditorForm, LengthMustBeAWholePositiveNumberBelowTheTotal) {
    StoryProject project;
    FinaleEditor form;
    form.setup(project);
    EXPECT_EQ(form.hint()->text(), "Финал входит в общие 60 с. Допустимо от 1 до 59 с.");
    for (const char* bad : {"0", "-3", "2.5", "60", "", "x"}) {
        form.duration()->setText(bad);
        // settings_result hands the check back as a Result, so code and message can be read
        // without going through the signal.
        const Result<FinalSceneSettings> result = form.settings_result();
        EXPECT_FALSE(result.ok()) << bad;
        EXPECT_EQ(result.code(), "invalid_final_duration");
        EXPECT_EQ(result.message(),
                  "Продолжительность финала должна быть целой, положительной и меньше 60 с.");
    }
    form.duration()->setText("59");
    form.names()->setChecked(false);
    const Result<FinalSceneSettings> result = form.settings_result();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->to_json().dump(),
              R"({"show_names":false,"show_life_years":true,"duration_seconds":59})");
    // Not embedded, the form shows its own failures and has its own buttons.
    QSignalSpy submitted(&form, &FinaleEditor::submitted);
    form.duration()->setText("0");
    form.submit();
    EXPECT_EQ(submitted.count(), 0);
    EXPECT_FALSE(form.error_text().isEmpty());
    ASSERT_NE(form.save_button(), nullptr);
}

// The form compares its controls with a baseline and emits only the keys that differ. setup lays
// down that baseline and merge_baseline updates it after a save, so skipping the merge would send
// an already saved key again.
TEST(VisualEditorForm, SendsOnlyWhatChangedAndClampsStoredValuesWithoutSendingThem) {
    VisualEditor form;
    form.setup({{"theme", "light"}, {"scale_side", "left"}, {"line_width", 5.0}, {"video_format", "1:1"}});
    EXPECT_EQ(form.theme_choice()->currentIndex(), 1);
    // The stored 5.0 is above the slider's range, so the slider stands at 3.5. Keys absent from
    // setup, such as label_font_size, show their defaults.
    EXPECT_EQ(form.slider("line_width")->real_value(), 3.5);
    EXPECT_EQ(form.caption("line_width")->text(), "Толщина линии · 3.5");
    EXPECT_EQ(form.caption("label_font_size")->text(), "Размер подписей · 12.0");
    EXPECT_EQ(form.caption("glow_intensity")->text(), "Свечение · 1.0");

    QSignalSpy submitted(&form, &VisualEditor::submitted);
    form.submit();
    // Nothing was touched, so the object is empty even though the slider shows 3.5 and the stored
    // value is 5.0. takeFirst also removes the emission, so the next call reads the next submit.
    EXPECT_EQ(submitted.takeFirst()[0].value<Json>(), Json::object());

    form.slider("glow_intensity")->set_real_value(1.3);
    EXPECT_EQ(form.caption("glow_intensity")->text(), "Свечение · 1.3");
    EXPECT_TRUE(form.is_dirty());
    form.submit();
    EXPECT_EQ(submitted.takeFirst()[0].value<Json>().dump(), R"({"glow_intensity":1.3})");
    form.merge_baseline({{"glow_intensity", 1.3}});
    form.slider("label_font_size")->set_real_value(14);
    form.submit();
    // glow_intensity is gone because the baseline now holds 1.3. The whole number is written as
    // 14, not 14.0, and the text comparison depends on that.
    EXPECT_EQ(submitted.takeFirst()[0].value<Json>().dump(), R"({"label_font_size":14})");

    // The historical background: none by default, a set when picked, null when set back to none; the
    // sample follows the theme and the set.
    form.merge_baseline({{"label_font_size", 14}});
    // Index 0 is no background, 1 is russia and 2 is world.
    EXPECT_EQ(form.history_choice()->currentIndex(), 0);
    EXPECT_TRUE(form.history_sample()->light());
    EXPECT_TRUE(form.history_sample()->caption().isEmpty());
    form.history_choice()->setCurrentIndex(1);
    EXPECT_EQ(form.history_sample()->set(), "russia");
    EXPECT_FALSE(form.history_sample()->caption().isEmpty());
    form.submit();
    EXPECT_EQ(submitted.takeFirst()[0].value<Json>().dump(), R"({"historical_background":"russia"})");
    form.merge_baseline({{"historical_background", "russia"}});
    // The baseline now says russia, so going back to none is a change. It must be sent as an
    // explicit null, since a missing key means that nothing changed.
    form.history_choice()->setCurrentIndex(0);
    form.theme_choice()->setCurrentIndex(0);
    EXPECT_FALSE(form.history_sample()->light());
    form.submit();
    EXPECT_EQ(submitted.takeFirst()[0].value<Json>().dump(),
              R"({"theme":"dark","historical_background":null})");

    // A second form starts from a stored set, to show that loading one selects it and does not
    // count as a change.
    VisualEditor stored;
    stored.setup({{"theme", "dark"}, {"scale_side", "left"}, {"historical_background", "world"}});
    EXPECT_EQ(stored.history_choice()->currentIndex(), 2);
    EXPECT_EQ(stored.history_sample()->set(), "world");
    QSignalSpy unchanged(&stored, &VisualEditor::submitted);
    stored.submit();
    EXPECT_EQ(unchanged.takeFirst()[0].value<Json>(), Json::object());
}

// Levels are stored as fractions and shown as percentages: slider value 35 stands for 0.35.
TEST(AudioEditorForm, ShowsLevelsAsPercentagesAndRestoresTheSliderWhenSavingFails) {
    SettingsFiles files;
    AudioEditor form;
    form.setup();
    EXPECT_EQ(form.caption("music")->text(), "Фоновая музыка · 100%");
    EXPECT_EQ(form.caption("events")->text(), "Звуки событий · 100%");
    EXPECT_EQ(form.caption("ticks")->text(), "Пульс времени · 35%");
    EXPECT_EQ(form.sliders["ticks"]->value(), 35);

    // The slider is not held down, so this change is saved at once, as 50 / 100 = 0.5, and leaves
    // nothing unsaved in the form.
    form.sliders["ticks"]->setValue(50);
    EXPECT_DOUBLE_EQ(AudioPreferences::values().ticks, 0.5);
    EXPECT_FALSE(form.is_dirty());

    // A drag saves once, when it ends.
    form.sliders["music"]->setSliderDown(true);
    // While the slider is held, the caption follows each value but the stored level stays at 1.0.
    // Releasing it saves the last value, 30, as 0.3; the 40 on the way is never stored.
    form.sliders["music"]->setValue(40);
    form.sliders["music"]->setValue(30);
    EXPECT_EQ(AudioPreferences::values().music, 1.0);
    EXPECT_EQ(form.caption("music")->text(), "Фоновая музыка · 30%");
    form.sliders["music"]->setSliderDown(false);
    EXPECT_DOUBLE_EQ(AudioPreferences::values().music, 0.3);

    // Replaces the store after the form is set up, so the next save fails. The slider and its
    // caption must go back to 100, the level still in force, instead of showing the refused 20.
    AudioPreferences::use_store(std::make_shared<settings_testing::RefusingStore>());
    form.sliders["events"]->setValue(20);
    EXPECT_EQ(form.sliders["events"]->value(), 100);
    EXPECT_EQ(form.caption("events")->text(), "Звуки событий · 100%");
    EXPECT_EQ(form.error_text(), "Не удалось сохранить настройки звука.");
}

TEST(NotificationEditorForm, ChecksTheTimeAndSavesTheSettings) {
    SettingsFiles files;
    NotificationEditor form;
    form.setup();
    EXPECT_EQ(form.hours->text(), "10");
    EXPECT_EQ(form.minutes->text(), "00");
    // Without a device set up as Android, the form explains where reminders work and hides the
    // permission button.
    EXPECT_EQ(form.permission_label->text(), "Локальные уведомления доступны на Android.");
    EXPECT_FALSE(form.permission_button->isVisibleTo(&form));
    QSignalSpy submitted(&form, &NotificationEditor::submitted);

    struct Case {
        const char* hour;
        const char* minute;
        const char* message;
    };
    // Two kinds of failure: numbers out of range (24 hours, 60 minutes) get the limits, while
    // missing or non-numeric text gets the expected format.
    for (const Case& c :
         {Case{"24", "00", "Часы: от 00 до 23, минуты: от 00 до 59."},
          Case{"10", "60", "Часы: от 00 до 23, минуты: от 00 до 59."},
          Case{"10", "", "Укажи время в формате ЧЧ:ММ."}, Case{"ab", "00", "Укажи время в формате ЧЧ:ММ."}}) {
        form.hours->setText(c.hour);
        form.minutes->setText(c.minute);
        form._save();
        EXPECT_EQ(form.error_text(), c.message) << c.hour << ":" << c.minute;
    }
    EXPECT_EQ(submitted.count(), 0);
    // A refused time must not leave a settings file behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(files.reminders));

    // Single digits are accepted. They are written as plain 7 and 5, and padded to 07 and 05 only
    // when shown again.
    form.hours->setText("7");
    form.minutes->setText("5");
    form.checks["deaths"]->setChecked(true);
    form._save();
    EXPECT_EQ(submitted.count(), 1);
    // Compares the whole file byte by byte, so section name, key order, blank line and final
    // newline are all fixed here.
    EXPECT_EQ(test::read_bytes(files.reminders),
              "[notifications]\n\nbirthdays=false\nweddings=false\ndeaths=true\nhour=7\nminute=5\n");
    NotificationEditor reopened;
    reopened.setup();
    EXPECT_EQ(reopened.hours->text(), "07");
    EXPECT_EQ(reopened.minutes->text(), "05");
    EXPECT_TRUE(reopened.checks["deaths"]->isChecked());
}

TEST(NotificationEditorForm, AndroidWithoutTheModuleCannotSave) {
    SettingsFiles files;
    NotificationPreferences::use_platform({true, nullptr, nullptr, {}, {}});
    FakeDevice device;
    device.android = true;
    // The device is declared before the scope that refers to it. Locals are destroyed in reverse
    // order, so the device outlives both the scope and the form.
    ScopedDevice phone(device);
    NotificationEditor form;
    form.setup();
    EXPECT_EQ(form.permission_label->text(), "Разрешение будет запрошено при включении уведомлений.");
    EXPECT_TRUE(form.permission_button->isVisibleTo(&form));
    form.checks["birthdays"]->setChecked(true);
    form._save();
    EXPECT_EQ(form.error_text(), "Не удалось сохранить настройки уведомлений.");
    // After a failed save the form stays dirty, so the user's choice still counts as unsaved.
    EXPECT_TRUE(form.is_dirty());
    // A second form reads the stored settings, which shows that the failed save did not leave the
    // box ticked there.
    NotificationEditor reopened;
    reopened.setup();
    EXPECT_FALSE(reopened.checks["birthdays"]->isChecked());
}

TEST(StoryDataEditorForm, OffersSafeFileNames) {
    // Each forbidden character becomes one underscore: in the sixth name the five characters after
    // b give five underscores. Outer spaces are trimmed, and a blank name falls back to a fixed
    // one. An existing .json ending is kept in either case, but only at the very end, so
    // story.json.txt gains another.
    const std::vector<std::pair<QString, QString>> cases = {
        {"a:b/c", "a_b_c.json"},
        {"?", "_.json"},
        {"X.JSON", "X.JSON"},
        {"  Семья  ", "Семья.json"},
        {"   ", "Zorvik-history.json"},
        {"<a|b>*\"%\\", "_a_b_____.json"},
        {"story.json.txt", "story.json.txt.json"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(StoryDataEditor::export_file_name(name), expected) << name.toStdString();
    }
}

TEST(StoryDataEditorForm, ExportsAndImportsThroughRealFiles) {
    Story story;
    story.add_person("Анна", "1950-03-01");
    // A folder separate from the story's own, because exporting into the app's storage is refused.
    test::TempDir outside;
    StoryDataEditor form;
    form.setup(story.service.get());
    EXPECT_EQ(form.selected->text(), "Выбранная история: «Наша семья»");

    // Exported is the story as it was when the export started.
    form.export_story();
    auto* picker = qobject_cast<FilePickerDialog*>(form.picker());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->objectName(), "StoryJsonPicker");
    EXPECT_EQ(picker->windowTitle(), "Экспорт истории JSON");
    ASSERT_NE(picker->name_field(), nullptr);
    EXPECT_EQ(picker->name_field()->text(), "Наша семья.json");
    EXPECT_EQ(picker->folder(), FilePickerDialog::documents_folder());
    // Renames the story while the picker is open. The file must still carry the old name, because
    // the export took its copy when it started.
    ASSERT_TRUE(story.service->rename_project("Другое имя").ok());
    form.import_story();  // a second picker is not opened
    EXPECT_EQ(form.findChildren<FilePickerDialog*>().size(), 1);
    const QString path = q((outside / "семья.json").string());
    picker->select_file(path);
    // Accepting the dialog writes the file and closes the picker, after which picker() returns
    // null and another export can start.
    picker->accept();
    EXPECT_EQ(form.picker(), nullptr);
    EXPECT_EQ(form.result_label()->text(), "История «Наша семья» экспортирована.");
    // The label shows the current name, while the result above it names the exported copy.
    EXPECT_EQ(form.selected->text(), "Выбранная история: «Другое имя»");

    // The same story again: its id exists, so it comes in as a copy beside the original, named so
    // that the two cards differ; a third import gets a number.
    form.import_from(path);
    EXPECT_EQ(form.result_label()->text(), "Импортирована копия: «Наша семья (копия)». Оригинал сохранён.");
    form.import_from(path);
    EXPECT_EQ(form.result_label()->text(), "Импортирована копия: «Наша семья (копия 2)». Оригинал сохранён.");
    const auto listed = story.service->list_projects();
    ASSERT_TRUE(listed.ok());
    std::set<std::string> names;
    for (const ProjectListRow& row : *ptr_of<std::vector<ProjectListRow>>(listed))
        names.insert(row.project->project_name);
    // The renamed original survives beside two copies. A set is used, so the order of the list
    // does not matter.
    EXPECT_EQ(names, (std::set<std::string>{"Другое имя", "Наша семья (копия)", "Наша семья (копия 2)"}));
    // An import also selects the story it brought in, here the latest copy.
    EXPECT_EQ(form.selected->text(), "Выбранная история: «Наша семья (копия 2)»");

    // Writing inside the app's own story folder is refused.
    const QString inside = q((story.folder / "projects" / "x.json").string());
    form.export_story();
    ASSERT_NE(form.picker(), nullptr);
    // Starting another export clears the previous result, so an old success message cannot be
    // taken for the new outcome.
    EXPECT_TRUE(form.result_label()->text().isEmpty());
    // The folder is created first, so the refusal comes from where it lies and not from a missing
    // directory.
    std::filesystem::create_directories(story.folder / "projects");
    auto* again = qobject_cast<FilePickerDialog*>(form.picker());
    again->select_file(inside);
    again->accept();
    EXPECT_EQ(form.result_label()->text(),
              "Выбери папку вне внутреннего хранилища Zorvik. Исходные истории не изменены.");
    EXPECT_FALSE(std::filesystem::exists(story.folder / "projects" / "x.json"));
}

TEST(StoryDataEditorForm, WithoutAStoryOnlyImportIsOffered) {
    // The folder comes first and the form last, so the form is destroyed before the service it
    // points to, and the files go last.
    test::TempDir folder;
    ProjectService service(std::make_shared<JsonProjectRepository>(folder / "projects"));
    StoryDataEditor form;
    form.setup(&service);
    EXPECT_EQ(form.selected->text(), "История не выбрана. Импорт доступен.");
    EXPECT_FALSE(form.export_button->isEnabled());
    // The button is disabled, but a direct call must also do nothing: no picker opens without a
    // story.
    form.export_story();
    EXPECT_EQ(form.picker(), nullptr);
    // Only the start of the message is compared, because the details after it depend on the
    // underlying file error.
    form.import_from(q((folder / "missing.json").string()));
    EXPECT_TRUE(form.result_label()->text().startsWith(
        "Историю не удалось импортировать. Твои истории не изменены.\nПодробности: "))
        << form.result_label()->text().toStdString();
    // A file that is not a story: the plain sentence first, the reader's exact message after it.
    test::write_bytes(folder / "other.json", R"({"name": "not a story"})");
    form.import_from(q((folder / "other.json").string()));
    EXPECT_TRUE(form.result_label()->text().startsWith("Этот файл не похож на историю Zorvik или повреждён"))
        << form.result_label()->text().toStdString();
    EXPECT_TRUE(form.result_label()->text().contains("\nПодробности: "))
        << form.result_label()->text().toStdString();
    // Neither failed import may change the selection.
    EXPECT_EQ(form.selected->text(), "История не выбрана. Импорт доступен.");
}

}  // namespace
}  // namespace zorvik
