#pragma once

#include <QString>

#include <optional>

#include "domain/models/story_project.hpp"
#include "domain/support/json.hpp"
#include "domain/support/result.hpp"
#include "presentation/editors/editor_form.hpp"

class QLabel;
class QLineEdit;

class QCheckBox;

namespace zorvik {

class ChoiceBox;
class TickBox;

// The finale of a story: names and life years under the memory stars, and its length, which must
// leave time for the story before it.
class FinaleEditor : public EditorForm {
    Q_OBJECT
  public:
    explicit FinaleEditor(QWidget* parent = nullptr);

    void setup(const StoryProject& project, bool embedded = false);
    void update_total(int total);
    // Code: "invalid_final_duration".
    Result<FinalSceneSettings> settings_result() const;
    void submit();
    QString snapshot() const override;

    TickBox* names() const { return _names; }
    TickBox* years() const { return _years; }
    QLineEdit* duration() const { return _duration; }
    QLabel* hint() const { return _hint; }
    int total() const { return _total; }

  signals:
    void submitted(const zorvik::Json& settings);

  private:
    TickBox* _names = nullptr;
    TickBox* _years = nullptr;
    QLineEdit* _duration = nullptr;
    QLabel* _hint = nullptr;
    int _total = 60;
};

// The period a story shows, its total length and the side of its date scale, with the finale's
// settings below.
class TimelineEditor : public EditorForm {
    Q_OBJECT
  public:
    static constexpr int DURATIONS[] = {30, 60, 90, 120};

    explicit TimelineEditor(QWidget* parent = nullptr);

    void setup(const StoryProject& project);
    void submit();
    QString snapshot() const override;

    // The year the start field opens with: the fixed start year, the start person's birth year, or
    // the earliest birth year; none for a story without people.
    static std::optional<int> initial_start_year(const StoryProject& project);

    QLineEdit* start_year() const { return _start_year; }
    // Ticked: the story starts with its earliest birth, whatever people are added later.
    QCheckBox* automatic_start() const { return _auto_start; }
    // A refusal of the service, put under the field it is about.
    void show_refusal(const QString& message);
    // The error line, moved under `field` (under the finale when none), with `message` on it.
    void show_error_near(const QString& message, QWidget* field);
    ChoiceBox* end_mode() const { return _end_mode; }
    QLineEdit* end_year() const { return _end_year; }
    ChoiceBox* duration() const { return _duration; }
    ChoiceBox* side() const { return _side; }
    FinaleEditor* finale() const { return _finale; }

  signals:
    void submitted(const zorvik::Json& timeline, const QString& side);

  public:
    // People with no day inside [start, end] (ISO dates): born after the end or dead before the start.
    static int people_outside(const StoryProject& project, const std::string& start, const std::string& end);
    // "N человек вне периода истории", with the word in the form the number takes.
    static QString outside_caption(int count);
    // Shows (count > 0) or hides the line about people outside the period.
    void show_outside_period(int count);
    QLabel* outside_line() const { return _outside; }

    // The last year the automatic end shows: the story's latest date plus two years.
    static std::optional<int> automatic_end_year(const StoryProject& project);

  private:
    void _follow_end_mode();
    std::optional<int> _automatic_end_year;
    QLabel* _outside = nullptr;

    void _follow_automatic_start();
    QLineEdit* _start_year = nullptr;
    QCheckBox* _auto_start = nullptr;
    std::optional<int> _earliest_year;
    // The start as stored, sent back unchanged while the start field is left alone.
    TimelineSettings _stored;
    QString _initial_start_text;
    ChoiceBox* _end_mode = nullptr;
    QLabel* _end_caption = nullptr;
    QLineEdit* _end_year = nullptr;
    ChoiceBox* _duration = nullptr;
    ChoiceBox* _side = nullptr;
    FinaleEditor* _finale = nullptr;
};

// A whole calendar year typed into a field, or nothing.
std::optional<int> typed_year(const QString& text);
// A whole number typed into a field (surrounding spaces allowed), or nothing.
std::optional<long long> typed_whole(const QString& text);

}  // namespace zorvik
