#pragma once

#include <QMap>
#include <QString>

#include <memory>

#include "presentation/editors/editor_form.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik {

class TickBox;
class ZorvikNotifications;

// Which reminders the reminder module gives and at what local time, in a dark panel of its own.
// Its save checks the time, stores the settings and then announces `submitted`.
class NotificationEditor : public EditorForm {
    Q_OBJECT
  public:
    static inline const QColor PANEL_COLOR{0x1f, 0x26, 0x33};
    static inline const QColor PANEL_TEXT{0xf3, 0xf4, 0xf6};

    explicit NotificationEditor(QWidget* parent = nullptr);
    ~NotificationEditor() override;

    void setup();
    // The save action; the settings screen also runs it for automatic saving.
    void _save();
    void refresh_permission();
    QString snapshot() const override;

    QMap<QString, TickBox*> checks;
    QLineEdit* hours = nullptr;
    QLineEdit* minutes = nullptr;
    QLabel* permission_label = nullptr;
    QPushButton* permission_button = nullptr;

  signals:
    void submitted();

  private:
    ZorvikNotifications* _module = nullptr;
    int _permission_listener = 0;
};

}  // namespace zorvik
