#pragma once

#include <QString>

#include <functional>

#include "presentation/screens/stage_screen.hpp"

class QVBoxLayout;

namespace zorvik {

class EditorForm;

// Everything that can be set: the active story's period, length and look, and the app's sound,
// reminders and story files. Each category card opens its form in place of the list; the forms
// save every change at once and offer "По умолчанию" instead of Cancel/Save.
class SettingsScreen : public StageScreen {
    Q_OBJECT
  public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    void edit_settings();
    void edit_visuals();
    void edit_audio();
    void edit_notifications();
    void edit_story_data();

    // Leaving a settings form saves it first; only a refused save leaves unsaved edits behind.
    bool has_pending_edits() const override;
    bool has_pending_current_edits() const override;
    void mount_editor(QWidget* form) override;
    void close_editor() override;

    bool saving() const { return _saving; }

  protected:
    void _render() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void _group_caption(const QString& name, const QString& text);
    // A tappable card with icon, title, muted summary and "›"; a disabled card is dimmed and inert.
    QWidget* _category_card(const QString& name, const QString& icon, const QString& title,
                            const QString& summary, std::function<void()> callback, bool enabled = true);
    void _request_information(const QString& page);

  private:
    void _mount_auto(EditorForm* form, std::function<void()> submit, std::function<void()> reset);
    void _hook_controls(EditorForm* form);
    void _save_now();
    EditorForm* _form() const;
    void _show_failure(const QString& message);

    std::function<void()> _submit;
    bool _saving = false;
};

// The settings screen with two other cards: the instructions and the page about the app.
class HelpScreen : public SettingsScreen {
    Q_OBJECT
  public:
    explicit HelpScreen(QWidget* parent = nullptr);

  protected:
    void _render() override;
};

}  // namespace zorvik
