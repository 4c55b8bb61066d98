#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

#include "domain/models/person.hpp"
#include "presentation/editors/editor_form.hpp"
#include "presentation/editors/person_metatype.hpp"

class QPushButton;

namespace zorvik {

class DateInput;
class TickBox;

// The form of a person's card: name, main-character mark, birth date, optional death date and line
// colour. It checks its own inputs and hands the person over; the screen saves it.
class PersonEditor : public EditorForm {
    Q_OBJECT
  public:
    static inline const QString DEFAULT_COLOR = QStringLiteral("#70ddce");
    // Longest name the form takes, in characters: enough for a full name with patronymic and a
    // maiden name, short enough to be read on a line and a label.
    static constexpr int MAX_NAME = 80;
    static const QStringList PALETTE;

    explicit PersonEditor(QWidget* parent = nullptr);

    void setup(const Person* person = nullptr);

    const std::optional<Person>& original() const { return _original; }
    QLineEdit* name_input() const { return _name; }
    TickBox* main_enabled() const { return _main; }
    DateInput* birth() const { return _birth; }
    TickBox* death_enabled() const { return _death_enabled; }
    DateInput* death() const { return _death; }
    QWidget* swatch() const { return _swatch; }
    const std::vector<QPushButton*>& palette_buttons() const { return _palette; }
    QString selected_color() const { return _color; }

    // A colour of 3, 4, 6 or 8 hexadecimal digits, alpha last; invalid for anything else.
    static QColor parse_color(const QString& text);
    // Takes `text` as the line colour when it is a hexadecimal colour of 3, 4, 6 or 8 digits.
    void select_color(const QString& text);
    // The save action: checks the inputs and announces `submitted`.
    void submit();

    QString snapshot() const override;

  signals:
    void submitted(const zorvik::Person& person);

  private:
    std::optional<Person> _original;
    QLineEdit* _name = nullptr;
    TickBox* _main = nullptr;
    DateInput* _birth = nullptr;
    TickBox* _death_enabled = nullptr;
    DateInput* _death = nullptr;
    QWidget* _swatch = nullptr;
    std::vector<QPushButton*> _palette;
    QString _color = DEFAULT_COLOR;
};

}  // namespace zorvik
