/*
 * Builds two settings forms, one for a story's finale and one for its period, length and scale
 * side, and turns what was entered into settings that leave through a signal. TimelineEditor
 * embeds a FinaleEditor, hands it the newly chosen total length, and asks it for a checked result
 * before anything else when submitting. The finale's values are not part of the timeline's signal,
 * so a receiver has to read them from the embedded editor. Setup must run before submit, because
 * it creates the fields and keeps the stored start and the automatic years that submit compares
 * against.
 */
#include "presentation/editors/timeline_settings_editor.hpp"

#include <cstdlib>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/settings_slider.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

const QString YEAR_MESSAGE = QStringLiteral("Введи целый календарный год от 1 до 9999.");

void year_field(QLineEdit* field) {
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setMaxLength(4);
    field->setToolTip(QStringLiteral("Анимация начинается с 1 января указанного года"));
}

// Reads the first four characters of the birth date, so "1932-05-10" gives 1932. A shorter date,
// or one whose beginning is not a year from 1 to 9999, gives nothing.
std::optional<int> birth_year(const Person& person) {
    if (person.birth_date.size() < 4) return std::nullopt;
    return typed_year(QString::fromStdString(person.birth_date.substr(0, 4)));
}

}  // namespace

std::optional<long long> typed_whole(const QString& text) {
    // At most 15 digits are accepted, which always fits a long long, so the conversion below
    // cannot overflow. " 12 " gives 12, while "12.5" and an empty text give nothing.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,15}$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch()) return std::nullopt;
    return trimmed.toLongLong();
}

std::optional<int> typed_year(const QString& text) {
    const auto year = typed_whole(text);
    // The range is tested on the wide value before narrowing, so a 15-digit number is refused
    // rather than cut down to some other int.
    if (!year || *year < 1 || *year > 9999) return std::nullopt;
    return static_cast<int>(*year);
}

// ---- FinaleEditor

FinaleEditor::FinaleEditor(QWidget* parent) : EditorForm(parent) {}

// With `embedded` set, the form gets no submit action of its own; the form around it reads
// settings_result() instead.
void FinaleEditor::setup(const StoryProject& project, bool embedded) {
    const FinalSceneSettings settings = project.final_scene();
    _total = static_cast<int>(project.timeline().duration_seconds);
    add_row(settings_heading(QStringLiteral("Звёзды памяти")));
    _names = EditorControlStyle::checkbox(QStringLiteral("FinalNames"),
                                          QStringLiteral("Показывать имена умерших"));
    _names->setChecked(settings.show_names);
    add_row(_names);
    _years =
        EditorControlStyle::checkbox(QStringLiteral("FinalYears"), QStringLiteral("Показывать годы жизни"));
    _years->setChecked(settings.show_life_years);
    add_row(_years);
    label(QStringLiteral("Продолжительность финала, секунд"));
    _duration = input(QStringLiteral("FinalDuration"), QStringLiteral("Например, 8"));
    _duration->setInputMethodHints(Qt::ImhDigitsOnly);
    _duration->setMaxLength(3);
    // The field takes whole seconds only, so a stored fraction is dropped: 8.5 opens as 8.
    _duration->setText(QString::number(static_cast<int>(settings.duration_seconds)));
    _hint = label(QString());
    settings_muted(_hint);
    // Has to follow the creation of the hint label, whose text is filled in here.
    update_total(_total);
    if (!embedded) actions([this] { submit(); });
    seal_initial();
}

// Changes the limit and the hint but leaves the typed duration alone. With 40 typed, going from a
// total of 60 to 30 makes the next settings_result() fail until the duration is lowered.
void FinaleEditor::update_total(int total) {
    _total = total;
    if (_hint) {
        _hint->setText(
            QStringLiteral("Финал входит в общие %1 с. Допустимо от 1 до %2 с.").arg(total).arg(total - 1));
    }
}

// Checks the duration first and reads the tick boxes only after it passes. Without a duration
// field the text counts as empty, so the method fails before it touches boxes that do not exist
// yet.
Result<FinalSceneSettings> FinaleEditor::settings_result() const {
    const auto seconds = typed_whole(_duration ? _duration->text() : QString());
    // Both bounds are exclusive: with a total of 60, the values 1 to 59 pass and 0 and 60 are
    // refused. That leaves at least one second for the story itself.
    if (!seconds || *seconds <= 0 || *seconds >= _total) {
        return Result<FinalSceneSettings>::failure(
            "invalid_final_duration",
            QStringLiteral("Продолжительность финала должна быть целой, положительной и меньше %1 с.")
                .arg(_total)
                .toStdString());
    }
    FinalSceneSettings settings;
    settings.show_names = _names->isChecked();
    settings.show_life_years = _years->isChecked();
    settings.duration_seconds = static_cast<double>(*seconds);
    return settings;
}

void FinaleEditor::submit() {
    const Result<FinalSceneSettings> result = settings_result();
    if (!result) {
        show_error(QString::fromStdString(result.message()));
        return;
    }
    emit submitted(result->to_json());
}

// Records the duration as typed rather than as a number, so a text that would be refused still
// shows up as a difference. The null checks let it run before setup.
QString FinaleEditor::snapshot() const {
    const Json raw = {_names && _names->isChecked(), _years && _years->isChecked(),
                      _duration ? _duration->text().toStdString() : std::string()};
    return QString::fromStdString(raw.dump());
}

// ---- TimelineEditor

TimelineEditor::TimelineEditor(QWidget* parent) : EditorForm(parent) {}

// Tries the fixed year, then the chosen person's birth, then the earliest birth. A chosen person
// who is not found, or whose birth date gives no year, falls through to the earliest birth instead
// of leaving the field empty.
std::optional<int> TimelineEditor::initial_start_year(const StoryProject& project) {
    const TimelineSettings timeline = project.timeline();
    if (timeline.start_mode == "year" && timeline.start_year) return static_cast<int>(*timeline.start_year);
    if (timeline.start_mode == "person") {
        for (const Person& person : project.persons) {
            if (timeline.start_person_id && person.person_id == *timeline.start_person_id) {
                if (auto year = birth_year(person)) return year;
                break;
            }
        }
    }
    const Person* earliest = nullptr;
    for (const Person& person : project.persons) {
        // Dates are compared as text, which matches calendar order for ISO dates with four-digit
        // years. Of several equal dates the first person is kept.
        if (!earliest || person.birth_date < earliest->birth_date) earliest = &person;
    }
    return earliest ? birth_year(*earliest) : std::nullopt;
}

void TimelineEditor::setup(const StoryProject& project) {
    const TimelineSettings timeline = project.timeline();
    add_row(settings_heading(QStringLiteral("Период и воспроизведение")));

    label(QStringLiteral("Начало истории"));
    _start_year = input(QStringLiteral("StartYear"), QStringLiteral("1–9999"));
    year_field(_start_year);
    if (const auto year = initial_start_year(project)) _start_year->setText(QString::number(*year));
    // Must be taken before _follow_automatic_start() can rewrite the field. submit() compares
    // against this text to tell whether a start tied to a person was left alone.
    _initial_start_text = _start_year->text();
    _stored = timeline;
    // Asking a copy set to "auto" skips the fixed year and the chosen person, so this is the
    // earliest birth whatever mode the story really uses.
    StoryProject earliest_only = project;
    earliest_only.timeline_settings["start_mode"] = "auto";
    _earliest_year = initial_start_year(earliest_only);
    _auto_start = EditorControlStyle::checkbox(QStringLiteral("AutomaticStart"),
                                               QStringLiteral("С самого раннего рождения"));
    // A story without people has no birth to follow: its start is a year to type.
    _auto_start->setChecked(_stored.start_mode == "auto" && _earliest_year.has_value());
    add_row(_auto_start);
    connect(_auto_start, &QCheckBox::toggled, this, [this] { _follow_automatic_start(); });
    // Called directly because the box was set before the signal was connected, so no toggle has
    // reached the handler yet.
    _follow_automatic_start();

    label(QStringLiteral("Окончание истории"));
    _end_mode = choice(QStringLiteral("EndMode"));
    _end_mode->addItem(QStringLiteral("Последняя дата + 2 календарных года"), QStringLiteral("auto"));
    _end_mode->addItem(QStringLiteral("Выбранный год"), QStringLiteral("year"));
    EditorControlStyle::event_option(_end_mode);
    _end_mode->setCurrentIndex(timeline.end_mode == "auto" ? 0 : 1);

    _end_caption = label(QStringLiteral("Конечный год — включительно по 31 декабря"));
    _end_year = input(QStringLiteral("EndYear"), QStringLiteral("1–9999"));
    year_field(_end_year);
    if (timeline.end_year) _end_year->setText(QString::number(static_cast<int>(*timeline.end_year)));
    // Must be known before _follow_end_mode() runs below, since that may fill an empty end year
    // with it.
    _automatic_end_year = automatic_end_year(project);
    connect(_end_mode, &QComboBox::currentIndexChanged, this, [this] { _follow_end_mode(); });
    _follow_end_mode();

    label(QStringLiteral("Общая длительность, включая финал"));
    _duration = choice(QStringLiteral("Duration"));
    for (int seconds : DURATIONS) _duration->addItem(QStringLiteral("%1 секунд").arg(seconds), seconds);
    EditorControlStyle::event_option(_duration);
    const int total = static_cast<int>(timeline.duration_seconds);
    // findData gives -1 for a length that is not in DURATIONS, such as 45; the box then opens on
    // the first entry, 30 seconds.
    _duration->setCurrentIndex(std::max(0, _duration->findData(total)));

    label(QStringLiteral("Шкала"));
    _side = choice(QStringLiteral("ScaleSide"));
    _side->addItem(QStringLiteral("Слева"), QStringLiteral("left"));
    _side->addItem(QStringLiteral("Справа"), QStringLiteral("right"));
    EditorControlStyle::event_option(_side);
    // The side comes from the visual settings, not the timeline, which is why the submitted signal
    // carries it as a separate argument.
    _side->setCurrentIndex(project.visual().scale_side == "right" ? 1 : 0);

    settings_muted(label(QStringLiteral("Скрытые периодом события сохраняются.")));
    _outside = label(QString());
    _outside->setObjectName(QStringLiteral("OutsidePeriod"));
    _outside->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::FOCUS)));
    _outside->hide();

    _finale = new FinaleEditor;
    _finale->setup(project, true);
    add_row(_finale);
    connect(_duration, &QComboBox::currentIndexChanged, this,
            [this] { _finale->update_total(_duration->currentData().toInt()); });

    actions([this] { submit(); });
    seal_initial();
}

// Compares ISO dates as text, with both ends of the period counted as inside. For 1900-01-01 to
// 1950-12-31, a death on 1900-01-01 is still inside and a birth on 1951-01-01 is outside. A person
// without a death date can only be outside by being born after the end.
int TimelineEditor::people_outside(const StoryProject& project, const std::string& start,
                                   const std::string& end) {
    int outside = 0;
    for (const Person& person : project.persons) {
        const bool after = person.birth_date > end;
        const bool before = person.death_date && *person.death_date < start;
        if (after || before) ++outside;
    }
    return outside;
}

QString TimelineEditor::outside_caption(int count) {
    // 11 to 14 are tested before the last digit, because they take a different form than it
    // suggests: 2 and 22 give "человека", but 12 gives "человек", as do 5 and 21.
    const int tens = count % 100;
    const int ones = count % 10;
    const QString word = (tens >= 11 && tens <= 14) ? QStringLiteral("человек")
                         : ones == 1                ? QStringLiteral("человек")
                         : (ones >= 2 && ones <= 4) ? QStringLiteral("человека")
                                                    : QStringLiteral("человек");
    return QStringLiteral("%1 %2 вне периода истории").arg(count).arg(word);
}

void TimelineEditor::show_outside_period(int count) {
    // People whose whole life lies before the start or after the end have no line in the picture;
    // say so rather than let them vanish without a word.
    _outside->setText(count > 0 ? outside_caption(count) +
                                      QStringLiteral(": их жизнь целиком до начала или после конца. "
                                                     "Измени начало или окончание, чтобы они появились.")
                                : QString());
    _outside->setVisible(count > 0);
}

// Takes the latest of all births, deaths and events and adds two years: a last date in 1998 gives
// 2000. The result is capped at 9999, the highest year the fields accept, and a story without
// dates gives nothing.
std::optional<int> TimelineEditor::automatic_end_year(const StoryProject& project) {
    std::string last;
    for (const Person& person : project.persons) {
        last = std::max(last, person.birth_date);
        if (person.death_date) last = std::max(last, *person.death_date);
    }
    for (const StoryEvent& event : project.events) last = std::max(last, event.event_date);
    if (last.size() < 4) return std::nullopt;
    // atoi gives 0 when the text does not start with a number, and the next test turns that into
    // no year.
    const int year = std::atoi(last.substr(0, 4).c_str());
    if (year < 1) return std::nullopt;
    return std::min(9999, year + 2);
}

// Hiding the end year keeps its text, so switching to automatic and back restores what was typed.
// submit() leaves the hidden text out of the result.
void TimelineEditor::_follow_end_mode() {
    const bool year = _end_mode->currentIndex() == 1;
    // Choosing a year of one's own starts from the year the automatic end gives, so the form has a
    // valid year at once instead of an error before anything could be typed.
    if (year && _end_year->text().trimmed().isEmpty() && _automatic_end_year)
        _end_year->setText(QString::number(*_automatic_end_year));
    _end_caption->setVisible(year);
    _end_year->setVisible(year);
}

// Ticking the box overwrites the typed year with the earliest birth year. Unticking does not bring
// the old text back: the earliest year stays as an editable starting point.
void TimelineEditor::_follow_automatic_start() {
    const bool automatic = _auto_start->isChecked();
    if (automatic) {
        _start_year->setText(_earliest_year ? QString::number(*_earliest_year) : QString());
        _start_year->setToolTip(QStringLiteral("Начало следует за самым ранним рождением в истории"));
    } else {
        _start_year->setToolTip(QStringLiteral("Анимация начинается с 1 января указанного года"));
    }
    _start_year->setEnabled(!automatic);
}

void TimelineEditor::show_error_near(const QString& message, QWidget* field) {
    QLabel* line = error_label();
    if (!line) return;
    const int at = rows()->indexOf(field ? field : static_cast<QWidget*>(_finale));
    // The line is moved only when it is not already right below its target. A target outside the
    // layout gives -1, and the message then appears wherever the line stands.
    if (at >= 0 && rows()->indexOf(line) != at + 1) {
        rows()->removeWidget(line);
        // The target's index is looked up again because removing the line shifts it up by one if
        // the line stood above it.
        rows()->insertWidget(rows()->indexOf(field ? field : static_cast<QWidget*>(_finale)) + 1, line);
    }
    show_error(message);
}

// Picks the field by words in the message, so rewording a refusal can change where it appears. The
// end is tested first because a message such as "Конечный год…" also contains "год" and would
// otherwise land under the start year.
void TimelineEditor::show_refusal(const QString& message) {
    const bool end_shown = _end_mode->currentIndex() == 1;
    if (message.contains(QStringLiteral("Конечн")) || message.contains(QStringLiteral("окончания"))) {
        // The end year field is hidden while the end is automatic, so the message goes under the
        // mode box instead.
        show_error_near(message, end_shown ? static_cast<QWidget*>(_end_year) : _end_mode);
    } else if (message.contains(QStringLiteral("начала")) || message.contains(QStringLiteral("год"))) {
        show_error_near(message, _start_year);
    } else {
        show_error_near(message, nullptr);
    }
}

// Stops at the first problem, in the order finale, start, end, then start against end, and emits
// nothing in that case. The comparisons further down rely on the earlier returns: `*start` and
// `*end` are read only where a missing year has already been refused.
void TimelineEditor::submit() {
    const Result<FinalSceneSettings> finale = _finale->settings_result();
    if (!finale) {
        show_error_near(QString::fromStdString(finale.message()), nullptr);
        return;
    }
    const bool end_year_shown = _end_mode->currentIndex() == 1;
    const bool automatic = _auto_start->isChecked();
    const auto start = typed_year(_start_year->text());
    const auto end = typed_year(_end_year->text());
    if (!automatic && !start) {
        show_error_near(YEAR_MESSAGE, _start_year);
        return;
    }
    if (end_year_shown && !end) {
        show_error_near(YEAR_MESSAGE, _end_year);
        return;
    }
    // The automatic end follows the story's last date; a start after it would leave nothing to play.
    if (!automatic && !end_year_shown && _automatic_end_year && *start > *_automatic_end_year) {
        show_error_near(QStringLiteral("Начало %1 позже конца истории (%2: последняя дата + 2 года). Введи "
                                       "год не позже %2.")
                            .arg(*start)
                            .arg(*_automatic_end_year),
                        _start_year);
        return;
    }
    if (!automatic && end_year_shown && *end < *start) {
        show_error_near(QStringLiteral("Конечный год должен быть позже начального."), _end_year);
        return;
    }
    // The stored start goes back as it was while its field is left alone: changing only the length
    // does not pin a start that followed the earliest birth or a person.
    TimelineSettings timeline;
    timeline.start_mode = "year";
    if (start) timeline.start_year = *start;
    if (automatic) {
        timeline.start_mode = "auto";
        // Drops the year copied from the disabled field above, so an automatic start is not sent
        // with a fixed year beside it.
        timeline.start_year.reset();
    } else if (_stored.start_mode == "person" && _start_year->text() == _initial_start_text) {
        timeline.start_mode = "person";
        timeline.start_year = _stored.start_year;
        timeline.start_person_id = _stored.start_person_id;
    }
    timeline.end_mode = end_year_shown ? "year" : "auto";
    if (end_year_shown) timeline.end_year = *end;
    timeline.duration_seconds = _duration->currentData().toInt();
    emit submitted(timeline.to_json(), _side->currentData().toString());
}

QString TimelineEditor::snapshot() const {
    // The finale is created after the other fields read here, so once it exists they do too. Its
    // own snapshot is nested in this one, so edits to the finale count as edits to this form.
    if (!_finale) return {};
    const Json raw = {
        _start_year->text().toStdString(), _end_mode->currentIndex(), _end_year->text().toStdString(),
        _duration->currentIndex(),         _side->currentIndex(),     _finale->snapshot().toStdString(),
        _auto_start->isChecked()};
    return QString::fromStdString(raw.dump());
}

}  // namespace zorvik
