/*
 * Builds a caption and a 0 to 100 slider for each volume level and writes changes straight to the
 * audio preferences. Moving a slider updates its caption at once, while saving waits for the end
 * of a drag. When a save fails, slider and caption go back to the stored level and the error line
 * says so.
 */
#include "presentation/editors/audio_settings_editor.hpp"

#include <QLabel>
#include <QSignalBlocker>

#include <cmath>

#include "application/audio/audio_preferences.hpp"
#include "presentation/editors/settings_slider.hpp"

namespace zorvik {

namespace {

// A key other than music or events yields the ticks level, so a new entry in LEVELS needs its own
// branch here.
double level_of(const AudioLevels& levels, const std::string& key) {
    if (key == "music") return levels.music;
    if (key == "events") return levels.events;
    return levels.ticks;
}

// Rounds instead of truncating: 0.29 * 100.0 is slightly below 29 in binary and would otherwise
// show as 28.
int percent(double level) {
    return static_cast<int>(std::lround(level * 100.0));
}

}  // namespace

const AudioEditor::Level AudioEditor::LEVELS[3] = {
    {"music", "Фоновая музыка"}, {"events", "Звуки событий"}, {"ticks", "Пульс времени"}};

QString volume_caption(const char* caption, int value) {
    return QStringLiteral("%1 · %2%").arg(QString::fromUtf8(caption)).arg(value);
}

AudioEditor::AudioEditor(QWidget* parent) : EditorForm(parent) {}

void AudioEditor::setup() {
    add_row(settings_heading(QStringLiteral("Звук")));
    const AudioLevels levels = AudioPreferences::values();
    for (const Level& level : LEVELS) {
        const QString key = QString::fromLatin1(level.key);
        QLabel* line = label(volume_caption(level.caption, percent(level_of(levels, level.key))));
        auto* slider = new SettingsSlider(0, 100, 1);
        slider->setObjectName(QStringLiteral("Volume_") + key);
        slider->setAccessibleName(QString::fromUtf8(level.caption));
        slider->setMinimumHeight(56);
        // Set before the signals are connected, so filling the form saves nothing.
        slider->setValue(percent(level_of(levels, level.key)));
        add_row(slider);
        sliders.insert(key, slider);
        _captions.insert(key, line);

        // Capturing level by reference is sound because it refers to an element of the static
        // LEVELS array, which outlives the slider.
        connect(slider, &QSlider::valueChanged, this, [this, &level, slider, line](int value) {
            line->setText(volume_caption(level.caption, value));
            // During a drag the slider is down and the release handler saves; a change made
            // without dragging, such as by key, is saved here.
            if (!slider->isSliderDown()) _save_level(level, slider, line);
        });
        connect(slider, &QSlider::sliderPressed, slider,
                [slider] { slider->setProperty("zorvik_press_value", slider->value()); });
        // Compares with the value noted at the press: a drag from 35 to 60 and back to 35 writes
        // nothing.
        connect(slider, &QSlider::sliderReleased, this, [this, &level, slider, line] {
            if (slider->property("zorvik_press_value").toInt() != slider->value())
                _save_level(level, slider, line);
        });
    }
    // Only the error line of the button row is used; the settings screen turns the row into its
    // reset button.
    actions({});
    if (QWidget* row = actions_row()) row->hide();
}

void AudioEditor::_save_level(const Level& level, SettingsSlider* slider, QLabel* caption) {
    const Status saved = AudioPreferences::set_level(level.key, slider->value() / 100.0);
    if (saved) {
        if (error_label()) error_label()->clear();
        return;
    }
    const int stored = percent(level_of(AudioPreferences::values(), level.key));
    {
        // Without the blocker, setValue would run the valueChanged handler and start another save
        // from inside the failed one. The caption is therefore set by hand below.
        const QSignalBlocker quiet(slider);
        slider->setValue(stored);
    }
    caption->setText(volume_caption(level.caption, stored));
    show_error(QStringLiteral("Не удалось сохранить настройки звука."));
}

}  // namespace zorvik
