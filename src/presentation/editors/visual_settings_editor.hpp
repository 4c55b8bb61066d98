#pragma once

#include <QString>

#include <vector>

#include "domain/support/json.hpp"
#include "presentation/editors/editor_form.hpp"

class QLabel;

namespace zorvik {

class ChoiceBox;
class SettingsSlider;

// The look of the life lines: background theme, glow, line width, point size and label size. Its
// submit sends only what differs from the baseline, which moves forward with each saved change.
class VisualEditor : public EditorForm {
    Q_OBJECT
  public:
    struct SliderSetting {
        const char* caption;
        const char* key;
        const char* node_name;
        double minimum;
        double maximum;
        double step;
        double absent;
    };
    static const std::vector<SliderSetting> SLIDERS;

    explicit VisualEditor(QWidget* parent = nullptr);

    void setup(const Json& visual);
    void submit();
    // The current values of the five settings the form edits.
    Json current_values() const;
    const Json& baseline() const { return _baseline; }
    void merge_baseline(const Json& changes);
    QString snapshot() const override;

    ChoiceBox* theme_choice() const { return _theme; }
    SettingsSlider* slider(const QString& key) const;
    QLabel* caption(const QString& key) const;

  signals:
    void submitted(const zorvik::Json& visual);

  private:
    ChoiceBox* _theme = nullptr;
    std::vector<SettingsSlider*> _sliders;
    std::vector<QLabel*> _captions;
    Json _baseline = Json::object();
};

}  // namespace zorvik
