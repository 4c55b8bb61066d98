#include "presentation/editors/visual_settings_editor.hpp"

#include <QLabel>

#include "domain/models/story_settings.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/settings_slider.hpp"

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

const std::vector<VisualEditor::SliderSetting> VisualEditor::SLIDERS = {
    {"Свечение", "glow_intensity", "Glow", 0.0, 2.5, 0.1, VisualSettings::DEFAULT_GLOW_INTENSITY},
    {"Толщина линии", "line_width", "LineWidth", 0.5, 3.5, 0.1, VisualSettings::DEFAULT_LINE_WIDTH},
    {"Размер точки", "point_size", "PointSize", 2.5, 5.5, 0.1, VisualSettings::DEFAULT_POINT_SIZE},
    {"Размер подписей", "label_font_size", "LabelFontSize", 12, 15, 1,
     VisualSettings::DEFAULT_LABEL_FONT_SIZE},
};

VisualEditor::VisualEditor(QWidget* parent) : EditorForm(parent) {}

void VisualEditor::setup(const Json& visual) {
    add_row(settings_heading(QStringLiteral("Изображение линий жизни")));
    label(QStringLiteral("Однотонный фон изображения"));
    _theme = choice(QStringLiteral("VisualTheme"));
    _theme->addItem(QStringLiteral("Тёмный"), QStringLiteral("dark"));
    _theme->addItem(QStringLiteral("Светлый"), QStringLiteral("light"));
    EditorControlStyle::event_option(_theme);
    _theme->setCurrentIndex(VisualSettings::from_json(visual).theme == "dark" ? 0 : 1);

    _baseline = visual.is_object() ? visual : Json::object();
    for (const SliderSetting& setting : SLIDERS) {
        QLabel* line = label(QString());
        auto* slider = new SettingsSlider(setting.minimum, setting.maximum, setting.step);
        slider->setObjectName(QString::fromUtf8(setting.node_name));
        slider->setAccessibleName(QString::fromUtf8(setting.caption));
        const Json stored = visual.value(setting.key, Json());
        slider->set_real_value(stored.is_number() ? stored.get<double>() : setting.absent);
        line->setText(caption_text(setting, slider->real_value()));
        connect(slider, &QSlider::valueChanged, line,
                [line, slider, setting] { line->setText(caption_text(setting, slider->real_value())); });
        add_row(slider);
        _sliders.push_back(slider);
        _captions.push_back(line);
        _baseline[setting.key] = slider_json(setting, slider->real_value());
    }
    actions([this] { submit(); });
    seal_initial();
}

Json VisualEditor::current_values() const {
    Json values = {{"theme", _theme->currentIndex() == 0 ? "dark" : "light"}};
    for (std::size_t i = 0; i < SLIDERS.size(); ++i) {
        values[SLIDERS[i].key] = slider_json(SLIDERS[i], _sliders[i]->real_value());
    }
    return values;
}

void VisualEditor::submit() {
    Json changes = Json::object();
    const Json current = current_values();
    for (const auto& [key, value] : current.items()) {
        if (!_baseline.contains(key) || _baseline[key] != value) changes[key] = value;
    }
    emit submitted(changes);
}

void VisualEditor::merge_baseline(const Json& changes) {
    for (const auto& [key, value] : changes.items()) _baseline[key] = value;
}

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
    if (!_theme) return {};
    Json raw = {_theme->currentIndex()};
    for (const SettingsSlider* slider : _sliders) raw.push_back(slider->real_value());
    return QString::fromStdString(raw.dump());
}

}  // namespace zorvik
