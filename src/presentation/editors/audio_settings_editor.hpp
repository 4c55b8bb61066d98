#pragma once

#include <QMap>
#include <QString>

#include "presentation/editors/editor_form.hpp"

class QLabel;

namespace zorvik {

class SettingsSlider;

// The three volume levels of the soundtrack. Each level is saved as it changes (a drag saves once,
// when it ends), so the form never holds unsaved changes.
class AudioEditor : public EditorForm {
    Q_OBJECT
  public:
    struct Level {
        const char* key;
        const char* caption;
    };
    static const Level LEVELS[3];

    explicit AudioEditor(QWidget* parent = nullptr);

    void setup();

    QMap<QString, SettingsSlider*> sliders;
    QLabel* caption(const QString& key) const { return _captions.value(key); }

  private:
    void _save_level(const Level& level, SettingsSlider* slider, QLabel* caption);

    QMap<QString, QLabel*> _captions;
};

// "Фоновая музыка · 35%"
QString volume_caption(const char* caption, int percent);

}  // namespace zorvik
