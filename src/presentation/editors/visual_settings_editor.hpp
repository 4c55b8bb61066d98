#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "domain/support/json.hpp"
#include "presentation/editors/editor_form.hpp"

class QLabel;

namespace zorvik {

class ChoiceBox;
class SettingsSlider;

// A small picture of what the historical background adds, in the chosen theme: a stretch of the date
// scale with a period's band, a day's mark, a line passing over them and a caption beside the scale.
class HistoricalSample final : public QWidget {
  public:
    explicit HistoricalSample(QWidget* parent = nullptr);
    // `set`: "russia", "world", or empty for none (then only the scale and the line are drawn).
    void show_look(bool light, const std::string& set);
    bool light() const { return _light; }
    const std::string& set() const { return _set; }
    // The caption drawn for the set (empty for none).
    QString caption() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool _light = false;
    std::string _set;
};

// The look of the life lines: background theme, historical background, glow, line width, point size
// and label size. Its submit sends only what differs from the baseline, which moves forward with each
// saved change; a historical background set back to none is sent as null.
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
    // The current values of the six settings the form edits (the historical background as null when
    // none).
    Json current_values() const;
    const Json& baseline() const { return _baseline; }
    void merge_baseline(const Json& changes);
    QString snapshot() const override;

    ChoiceBox* theme_choice() const { return _theme; }
    ChoiceBox* history_choice() const { return _history; }
    HistoricalSample* history_sample() const { return _sample; }
    SettingsSlider* slider(const QString& key) const;
    QLabel* caption(const QString& key) const;

  signals:
    void submitted(const zorvik::Json& visual);

  private:
    ChoiceBox* _theme = nullptr;
    ChoiceBox* _history = nullptr;
    HistoricalSample* _sample = nullptr;
    std::vector<SettingsSlider*> _sliders;
    std::vector<QLabel*> _captions;
    Json _baseline = Json::object();
};

}  // namespace zorvik
