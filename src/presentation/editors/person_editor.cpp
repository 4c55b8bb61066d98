/*
 * Builds the card form for a new or an existing person, follows the chosen line colour and turns
 * valid input into a Person sent out with `submitted`. setup() creates and fills the controls, so
 * it has to run before submit() or a colour choice. Colours from the palette and from the stored
 * person both pass through select_color(), and `_color` keeps the accepted text until submit()
 * brings it to the one stored form.
 */
#include "presentation/editors/person_editor.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "domain/calendar/calendar_date.hpp"
#include "domain/support/json.hpp"
#include "presentation/editors/date_input.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

constexpr int GLYPH_FONT = 42;
constexpr int HEADING_FONT = 24;

// The "#" is optional: "abc" and "#70ddce" pass, while five or seven digits do not.
bool hex_color(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
    return pattern.match(text).hasMatch();
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

Json raw_json(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& text : texts) list.push_back(utf8(text));
    return list;
}

// A palette button: the glyph in its colour in every state, its height cut to 0.8 of its natural
// height when first shown, with the glyph centred in it.
class SwatchButton final : public QPushButton {
  public:
    SwatchButton(const QString& color) : QPushButton(QStringLiteral("●")), _color(color) {
        QFont glyph = font();
        glyph.setPixelSize(GLYPH_FONT);
        setFont(glyph);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Цвет линии %1").arg(color));
        setToolTip(color);
        _style(8);
    }

  protected:
    // The size hint is taken at the first showing, when the widget's style applies. `_fitted`
    // keeps this to one time, because a later hint would be measured from the already reduced
    // padding.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Show && !_fitted) {
            _fitted = true;
            // A natural height of 80 and a touch height of 56 give 64. A glyph line of 50 then
            // leaves (64 - 50) / 2 = 7 above and below it.
            const int natural = sizeHint().height();
            const int height =
                std::max(AppTheme::touch_height(), static_cast<int>(std::lround(0.8 * natural)));
            const int line = QFontMetrics(font()).height();
            const int inner = std::max(0, (height - line) / 2);
            _style(inner);
            setFixedHeight(height);
        }
        return QPushButton::event(event);
    }

  private:
    // The padding is 2 less than the space asked for, and not below zero: 7 gives 5, and 1 gives
    // 0.
    void _style(int vertical) {
        setStyleSheet(QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:focus"
                                     " { color: %1; font-size: %2px; padding: %3px 0px; }")
                          .arg(_color)
                          .arg(GLYPH_FONT)
                          .arg(std::max(0, vertical - 2)));
    }

    QString _color;
    bool _fitted = false;
};

class Swatch final : public QWidget {
  public:
    Swatch() {
        setObjectName(QStringLiteral("Swatch"));
        setFixedHeight(12);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground);
    }
    void set_color(const QColor& color) {
        setStyleSheet(QStringLiteral("background-color: %1; border-radius: 6px;").arg(AppTheme::css(color)));
    }
};

}  // namespace

QColor PersonEditor::parse_color(const QString& text) {
    if (!hex_color(text)) return {};
    QString digits = text.startsWith(u'#') ? text.mid(1) : text;
    if (digits.size() <= 4) {
        QString wide;
        // Short forms double each digit: "f80" becomes "ff8800" and "f80c" becomes "ff8800cc".
        for (QChar c : digits) wide += QString(2, c);
        digits = wide;
    }
    // Our colours carry their alpha last (#rrggbbaa), unlike Qt's own #aarrggbb.
    const auto part = [&](int i) { return digits.mid(i * 2, 2).toInt(nullptr, 16); };
    // "43a047" gives 67, 160, 71 with alpha 255, and "43a04780" the same colour with alpha 128.
    // The check at the top guarantees hexadecimal pairs, so the conversion cannot fail.
    return QColor(part(0), part(1), part(2), digits.size() == 8 ? part(3) : 255);
}

const QStringList PersonEditor::PALETTE = {
    QStringLiteral("#e53935"), QStringLiteral("#ff8f00"), QStringLiteral("#fdd835"),
    QStringLiteral("#43a047"), QStringLiteral("#00bfa5"), QStringLiteral("#00a8e8"),
    QStringLiteral("#3949db"), QStringLiteral("#8e24aa"), QStringLiteral("#ec407a"),
};

PersonEditor::PersonEditor(QWidget* parent) : EditorForm(parent) {}

void PersonEditor::setup(const Person* person) {
    // A copy is kept, so the caller's person need not outlive this call. Null leaves `_original`
    // empty, which makes this the form of a new person.
    if (person) _original = *person;

    QLabel* heading =
        label(_original ? QStringLiteral("Изменение карточки") : QStringLiteral("Новый человек"));
    heading->setObjectName(QStringLiteral("Heading"));
    QFont heading_font = heading->font();
    heading_font.setPixelSize(HEADING_FONT);
    heading->setFont(heading_font);

    label(QStringLiteral("Имя · до %1 знаков").arg(MAX_NAME));
    _name = input(QStringLiteral("PersonName"), QStringLiteral("Как показывать имя"));

    _main = EditorControlStyle::checkbox(QStringLiteral("MainPerson"), QStringLiteral("Основной персонаж"));
    add_row(_main);

    label(QStringLiteral("Дата рождения · день / месяц / год"));
    _birth = new DateInput;
    _birth->setObjectName(QStringLiteral("BirthDate"));
    add_row(_birth);

    _death_enabled =
        EditorControlStyle::checkbox(QStringLiteral("DeathEnabled"), QStringLiteral("Указать дату смерти"));
    add_row(_death_enabled);
    _death = new DateInput;
    _death->setObjectName(QStringLiteral("DeathDate"));
    _death->hide();
    add_row(_death);
    // Connected before the fields are filled, so ticking the box for a person with a death date
    // also reveals the hidden field.
    connect(_death_enabled, &QCheckBox::toggled, _death, &QWidget::setVisible);

    label(QStringLiteral("Цвет линии"));
    auto* grid_holder = new QWidget;
    grid_holder->setObjectName(QStringLiteral("Palette"));
    auto* grid = new QGridLayout(grid_holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(AppTheme::SPACING);
    grid->setVerticalSpacing(AppTheme::SPACING);
    for (int i = 0; i < PALETTE.size(); ++i) {
        auto* button = new SwatchButton(PALETTE[i]);
        button->setObjectName(QStringLiteral("Color_%1").arg(i));
        const QString color = PALETTE[i];
        connect(button, &QPushButton::clicked, this, [this, color] { select_color(color); });
        // Three buttons to a row: index 5 lands in row 1, column 2.
        grid->addWidget(button, i / 3, i % 3);
        _palette.push_back(button);
    }
    for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
    add_row(grid_holder);

    _swatch = new Swatch;
    add_row(_swatch);

    actions([this] { submit(); });

    if (_original) {
        _name->setText(QString::fromStdString(_original->name));
        _name->setCursorPosition(0);  // a long name shows its start
        _main->setChecked(_original->is_main);
        _birth->set_iso(QString::fromStdString(_original->birth_date));
        if (_original->death_date) {
            _death_enabled->setChecked(true);
            _death->set_iso(QString::fromStdString(*_original->death_date));
        }
    }
    // select_color() ignores text it cannot read, so an empty `_color` afterwards tells that the
    // stored colour was refused and the default is needed. Without the clearing, the member's
    // initial value would hide this and the swatch would stay unpainted.
    _color.clear();
    select_color(_original ? QString::fromStdString(_original->line_color) : DEFAULT_COLOR);
    if (_color.isEmpty()) select_color(DEFAULT_COLOR);
    seal_initial();
}

// Refused text leaves both the colour and the swatch as they were. Accepted text is kept as given,
// and the cast relies on setup() having put a Swatch there.
void PersonEditor::select_color(const QString& text) {
    if (!hex_color(text)) return;
    _color = text;
    static_cast<Swatch*>(_swatch)->set_color(parse_color(text));
}

QString PersonEditor::snapshot() const {
    if (!_name) return {};
    // The death date is included even while its box is off, so editing the hidden field's content
    // still changes the snapshot.
    Json state = Json::array({utf8(_name->text()), raw_json(_birth->raw()), _death_enabled->isChecked(),
                              raw_json(_death->raw()), utf8(_color), _main->isChecked()});
    return QString::fromStdString(state.dump());
}

// Checks run from the top of the form down and stop at the first failure, so one message shows at
// a time and nothing is sent out until all have passed.
void PersonEditor::submit() {
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        show_error(QStringLiteral("Введи имя человека."), _name);
        return;
    }
    // Measured after trimming, in UTF-16 units, so a character outside the basic plane counts as
    // two.
    if (name.size() > MAX_NAME) {
        show_error(
            QStringLiteral("Имя длиннее %1 знаков (сейчас %2). Сократи его.").arg(MAX_NAME).arg(name.size()),
            _name);
        return;
    }
    const QString birth = _birth->get_iso();
    if (!CalendarDate::is_valid(birth.toStdString())) {
        show_error(QStringLiteral("Проверь дату рождения: день, месяц и год."), _birth->first_faulty());
        return;
    }
    const bool has_death = _death_enabled->isChecked();
    const QString death = _death->get_iso();
    // Checked only while the box is ticked, so an unfinished date in the hidden field cannot block
    // the save.
    if (has_death && !CalendarDate::is_valid(death.toStdString())) {
        show_error(QStringLiteral("Проверь дату смерти или отключи её указание."), _death->first_faulty());
        return;
    }
    const QString color = _color.trimmed();
    // Narrower than select_color(): only "#" with six or eight digits goes on, so the alpha can
    // simply be appended below.
    if (!color.startsWith(u'#') || (color.size() != 7 && color.size() != 9) || !hex_color(color)) {
        show_error(QStringLiteral("Выбери цвет из палитры."));
        return;
    }

    // Starting from the original carries over whatever the form does not edit.
    Person person = _original ? *_original : Person();
    person.name = name.toStdString();
    person.is_main = _main->isChecked();
    person.birth_date = birth.toStdString();
    // Unticking the box removes a death date the person had before.
    person.death_date = has_death ? std::optional<std::string>(death.toStdString()) : std::nullopt;
    QString stored = color.toLower();
    // A colour without alpha becomes opaque: "#E53935" is stored as "#e53935ff". Stored colours
    // therefore have nine characters.
    if (stored.size() == 7) stored += QStringLiteral("ff");
    person.line_color = stored.toStdString();
    emit submitted(person);
}

}  // namespace zorvik
