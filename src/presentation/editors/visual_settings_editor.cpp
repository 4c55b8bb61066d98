/*
 * Lets the user choose the theme, historical background and line sliders of the picture, with a
 * small painted sample that follows the first two choices. Setup fills the controls and records a
 * baseline of the values shown; submit compares the controls with it and emits just the keys that
 * differ. merge_baseline folds changes into that baseline, so later submits are measured from
 * them. The sample draws with colours and sizes taken from the render classes, so a change there
 * shows here as well.
 */
#include "presentation/editors/visual_settings_editor.hpp"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "domain/models/story_settings.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/settings_slider.hpp"
#include "render/gl_support.hpp"
#include "render/history_layer.hpp"
#include "render/life_renderer.hpp"
#include "render/seeded_star_sky.hpp"

namespace zorvik {

namespace {

QString caption_text(const VisualEditor::SliderSetting& setting, double value) {
    return QStringLiteral("%1 · %2").arg(QString::fromUtf8(setting.caption), QString::number(value, 'f', 1));
}

// The label size is stored as a whole number; the others as reals.
Json slider_json(const VisualEditor::SliderSetting& setting, double value) {
    if (setting.step >= 1.0) return static_cast<int>(value);
    return value;
}

}  // namespace

// One row describes one slider, ending with the value used when no number is stored. Setup appends
// to _sliders and _captions in this order, and the other methods pair them with the rows by index,
// so the order must stay the same in all three.
const std::vector<VisualEditor::SliderSetting> VisualEditor::SLIDERS = {
    {"Свечение", "glow_intensity", "Glow", 0.0, 2.5, 0.1, VisualSettings::DEFAULT_GLOW_INTENSITY},
    {"Толщина линии", "line_width", "LineWidth", 0.5, 3.5, 0.1, VisualSettings::DEFAULT_LINE_WIDTH},
    {"Размер точки", "point_size", "PointSize", 2.5, 5.5, 0.1, VisualSettings::DEFAULT_POINT_SIZE},
    {"Размер подписей", "label_font_size", "LabelFontSize", 12, 15, 1,
     VisualSettings::DEFAULT_LABEL_FONT_SIZE},
};

HistoricalSample::HistoricalSample(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HistoricalSample"));
    setMinimumHeight(88);
    // The width stretches with the form while the height stays at the 88 pixels of sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HistoricalSample::sizeHint() const {
    return {280, 88};
}

void HistoricalSample::show_look(bool light, const std::string& set) {
    // An unchanged look returns early, which saves a repaint.
    if (light == _light && set == _set) return;
    _light = light;
    // Must be stored before the description is built, because caption() reads it.
    _set = set;
    setAccessibleDescription(
        _set.empty() ? QStringLiteral("Пример: без исторического фона")
                     : QStringLiteral("Пример: полоса периода у шкалы дат и подпись «%1»").arg(caption()));
    update();
}

QString HistoricalSample::caption() const {
    if (_set == "russia") return QStringLiteral("Великая Отечественная война");
    if (_set == "world") return QStringLiteral("Вторая мировая война");
    return {};
}

// Later steps paint over earlier ones: background, period bands, date scale, life lines, and the
// caption plate on top.
void HistoricalSample::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor background = _light ? LifeRenderer::LIGHT_BACKGROUND : SeededStarSky::BASE;
    const QColor subdued = _light ? LifeRenderer::LIGHT_SUBDUED : LifeRenderer::DARK_SUBDUED;
    const QColor foreground = _light ? LifeRenderer::LIGHT_FOREGROUND : LifeRenderer::DARK_FOREGROUND;
    painter.setPen(QPen(subdued, 1.0));
    painter.setBrush(background);
    painter.drawRoundedRect(area, 8.0, 8.0);
    painter.setClipRect(area.adjusted(1.0, 1.0, -1.0, -1.0));

    // As in the picture: the scale on the left, the present a third down, the past below it.
    const double scale_x = 30.0;
    const double top = area.top() + 6.0;
    const double bottom = area.bottom() - 6.0;
    // At a height of 88 the area is 87 high and starts at 0.5, so the present lies at about 30.
    const double now_y = area.top() + area.height() * 0.34;
    const bool on = !_set.empty();
    const QColor mark = gl::with_alpha(HistoryLayer::band_color(_light), HistoryLayer::mark_alpha(_light));
    if (on) {
        // A period still going on at the present, and a day of the past.
        painter.fillRect(QRectF(scale_x - HistoryLayer::LANE_WIDTH / 2.0, top + 4.0, HistoryLayer::LANE_WIDTH,
                                now_y + 22.0 - top - 4.0),
                         HistoryLayer::band_color(_light));
        // The mark starts two lane steps further left than the band and ends at the same right
        // edge, half a lane width past the scale.
        painter.fillRect(
            QRectF(scale_x - 2.0 * HistoryLayer::LANE_STEP - HistoryLayer::LANE_WIDTH / 2.0, bottom - 10.0,
                   2.0 * HistoryLayer::LANE_STEP + HistoryLayer::LANE_WIDTH, HistoryLayer::MOMENT_HEIGHT),
            mark);
    }
    painter.setPen(QPen(subdued, 1.0));
    painter.drawLine(QPointF(scale_x, top), QPointF(scale_x, bottom));
    // Starting 16 above the present with steps of 24 keeps the ticks off the present's own mark.
    // At a height of 88 they fall at about 14, 38 and 62, with the mark at 30.
    for (double y = now_y - 16.0; y < bottom; y += 24.0)
        painter.drawLine(QPointF(scale_x - 4.0, y), QPointF(scale_x + 4.0, y));
    painter.setPen(QPen(foreground, 2.0));
    painter.drawLine(QPointF(scale_x - 5.0, now_y), QPointF(scale_x + 5.0, now_y));

    // A few life lines rising to their heads at the present, over the band's time.
    const QColor colours[] = {QColor(0xe0, 0x9a, 0x5a), QColor(0x6c, 0xc4, 0xd8), QColor(0xc8, 0x8c, 0xd8)};
    for (int k = 0; k < 3; ++k) {
        // The heads stand at 58, 72 and 86 percent of the width, which leaves the left side to the
        // scale and the caption.
        const double x = area.left() + area.width() * (0.58 + 0.14 * k);
        QPainterPath line;
        line.moveTo(x - 10.0 + 6.0 * k, area.bottom());
        line.cubicTo(x - 14.0, now_y + 30.0, x + 8.0, now_y + 16.0, x, now_y);
        // The brush still holds the fill of the previous head; without clearing it, the next curve
        // would be painted as a filled shape.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colours[k], 2.0));
        painter.drawPath(line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours[k]);
        painter.drawEllipse(QPointF(x, now_y), 3.5, 3.5);
    }

    if (!on) return;
    QFont font = this->font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // What remains for the text between the plate's left edge and a margin of 8 on the right, less
    // the padding on both sides. In a narrow widget this can go below zero, hence the clamp in the
    // next statement.
    const double room =
        area.right() - 8.0 - (scale_x + HistoryLayer::CAPTION_GAP) - 2.0 * HistoryLayer::CAPTION_PAD_X;
    const QString text = metrics.elidedText(caption(), Qt::ElideRight, std::max(0.0, room));
    const QRectF plate(QPointF(scale_x + HistoryLayer::CAPTION_GAP, now_y + HistoryLayer::CAPTION_GAP),
                       HistoryLayer::plate_size(metrics, text));
    HistoryLayer::draw_plate(painter, metrics, plate, text, _light, 1.0);
}

VisualEditor::VisualEditor(QWidget* parent) : EditorForm(parent) {}

// Meant to run once per editor: a second call would append another set of sliders, while the
// lookups by index would go on using the first.
void VisualEditor::setup(const Json& visual) {
    add_row(settings_heading(QStringLiteral("Изображение линий жизни")));
    label(QStringLiteral("Однотонный фон изображения"));
    _theme = choice(QStringLiteral("VisualTheme"));
    _theme->addItem(QStringLiteral("Тёмный"), QStringLiteral("dark"));
    _theme->addItem(QStringLiteral("Светлый"), QStringLiteral("light"));
    EditorControlStyle::event_option(_theme);
    const VisualSettings stored_look = VisualSettings::from_json(visual);
    // Any stored theme other than "dark" opens as light.
    _theme->setCurrentIndex(stored_look.theme == "dark" ? 0 : 1);

    // The times the story is read against: bands along the date scale and titles as the clock passes.
    label(QStringLiteral("Исторический фон"));
    _history = choice(QStringLiteral("HistoricalBackground"));
    _history->setAccessibleName(QStringLiteral("Исторический фон"));
    _history->addItem(QStringLiteral("Нет"), QString());
    _history->addItem(QStringLiteral("История России"), QStringLiteral("russia"));
    _history->addItem(QStringLiteral("Мировая история"), QStringLiteral("world"));
    EditorControlStyle::event_option(_history);
    const int stored_set =
        _history->findData(QString::fromStdString(stored_look.historical_background.value_or(std::string())));
    // An unknown set gives -1 from findData, which becomes the first entry, "Нет".
    _history->setCurrentIndex(std::max(0, stored_set));
    _sample = new HistoricalSample;
    add_row(_sample);
    auto show_sample = [this] {
        _sample->show_look(_theme->currentIndex() == 1, _history->currentData().toString().toStdString());
    };
    // The initial choices were made before the signals are connected, so the sample needs this
    // first call to get its look.
    show_sample();
    connect(_theme, &QComboBox::currentIndexChanged, this, show_sample);
    connect(_history, &QComboBox::currentIndexChanged, this, show_sample);

    _baseline = visual.is_object() ? visual : Json::object();
    // Stored or not, the form starts from what it shows (an unknown set shows as none).
    _baseline["historical_background"] = stored_set > 0 ? Json(*stored_look.historical_background) : Json();
    for (const SliderSetting& setting : SLIDERS) {
        QLabel* line = label(QString());
        auto* slider = new SettingsSlider(setting.minimum, setting.maximum, setting.step);
        slider->setObjectName(QString::fromUtf8(setting.node_name));
        slider->setAccessibleName(QString::fromUtf8(setting.caption));
        const Json stored = visual.value(setting.key, Json());
        // A missing value, or one that is not a number, falls back to the row's default.
        slider->set_real_value(stored.is_number() ? stored.get<double>() : setting.absent);
        line->setText(caption_text(setting, slider->real_value()));
        // The label is the connection's context, so the handler goes away with it. The row is
        // captured by value and does not depend on the loop variable.
        connect(slider, &QSlider::valueChanged, line,
                [line, slider, setting] { line->setText(caption_text(setting, slider->real_value())); });
        add_row(slider);
        _sliders.push_back(slider);
        _captions.push_back(line);
        // Read back from the slider rather than copied from the stored number, so any adjustment
        // the slider makes to it does not count as a change by the user.
        _baseline[setting.key] = slider_json(setting, slider->real_value());
    }
    actions([this] { submit(); });
    seal_initial();
}

Json VisualEditor::current_values() const {
    Json values = {{"theme", _theme->currentIndex() == 0 ? "dark" : "light"}};
    const QString set = _history->currentData().toString();
    // No background is written as null, the same form the baseline uses, so the two compare equal.
    values["historical_background"] = set.isEmpty() ? Json() : Json(set.toStdString());
    for (std::size_t i = 0; i < SLIDERS.size(); ++i) {
        values[SLIDERS[i].key] = slider_json(SLIDERS[i], _sliders[i]->real_value());
    }
    return values;
}

// If only the glow moved from 1.0 to 1.2, just "glow_intensity" is sent. With nothing changed the
// signal still goes out, carrying an empty object.
void VisualEditor::submit() {
    Json changes = Json::object();
    const Json current = current_values();
    for (const auto& [key, value] : current.items()) {
        // contains() has to come first: indexing a missing key would insert a null entry into the
        // baseline.
        if (!_baseline.contains(key) || _baseline[key] != value) changes[key] = value;
    }
    emit submitted(changes);
}

// Keys absent from `changes` keep their old baseline. Until this is called, submitting again sends
// the same differences again.
void VisualEditor::merge_baseline(const Json& changes) {
    for (const auto& [key, value] : changes.items()) _baseline[key] = value;
}

// Finds the slider through its row's position in SLIDERS, so setup must have run. An unknown key
// gives null.
SettingsSlider* VisualEditor::slider(const QString& key) const {
    for (std::size_t i = 0; i < SLIDERS.size(); ++i)
        if (key == QLatin1String(SLIDERS[i].key)) return _sliders[i];
    return nullptr;
}

QLabel* VisualEditor::caption(const QString& key) const {
    for (std::size_t i = 0; i < SLIDERS.size(); ++i)
        if (key == QLatin1String(SLIDERS[i].key)) return _captions[i];
    return nullptr;
}

QString VisualEditor::snapshot() const {
    // The theme box is the first control setup creates; without it there is nothing to record and
    // the snapshot is empty.
    if (!_theme) return {};
    Json raw = {_theme->currentIndex(), _history->currentIndex()};
    for (const SettingsSlider* slider : _sliders) raw.push_back(slider->real_value());
    return QString::fromStdString(raw.dump());
}

}  // namespace zorvik
