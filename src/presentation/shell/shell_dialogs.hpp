#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "domain/models/person.hpp"
#include "domain/support/result.hpp"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace zorvik {

class ProjectService;

// The app-wide dialogs over the shell: naming a story (ProjectDialog), reviewing what an action
// will do before it is done (ReviewDialog: deletions, the loss of unsaved edits, clearing a death
// date), and the messages of the actions that fail before a dialog opens.
class ShellDialogs final : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        // A message for the status line.
        std::function<void(const QString&)> show_message;
        // A story was created: its people screen opens.
        std::function<void()> story_created;
        // Held while a story is created, so the list is not rebuilt just before it is left.
        std::function<void(bool hold)> hold_screen_refresh;
        // The current screen closes its editor (after a confirmed save).
        std::function<void()> close_editor;
    };

    // The dialogs are children of `shell` and take their sizes from its width.
    ShellDialogs(QWidget& shell, ProjectService& service, Hooks hooks);
    ~ShellDialogs() override;

    QDialog* project_dialog() const { return _project_dialog; }
    QLineEdit* project_name_field() const { return _project_name; }
    QLabel* project_error_line() const { return _project_error; }
    QString project_dialog_mode() const { return _dialog_mode; }
    QDialog* review_dialog() const { return _review_dialog; }
    QLabel* review_text() const { return _review_text; }
    QPushButton* review_confirm_button() const { return _review_confirm; }
    QPushButton* review_cancel_button() const { return _review_cancel; }
    // Either dialog is one of these two.
    bool owns_dialog(const QWidget* widget) const;

    // "create", or "rename" with the story's id.
    void open_project_dialog(const QString& mode, const QString& id = {});
    void submit_project_dialog();
    void show_review(const QString& title, const QString& text, std::function<Status()> action,
                     const QString& confirm, const QString& keep);
    void confirm_review();
    // The question before unsaved edits are left behind; `leave` leaves them.
    void ask_to_leave_edits(const QString& question, const QString& confirm, std::function<void()> leave);

    // The reviews of the screens' requests.
    void confirm_delete_person(const QString& id);
    void confirm_delete_event(const QString& id);
    void confirm_delete_project(const QString& id);
    void confirm_clear_death(const QString& id);
    void confirm_clear_death_edit(const Person& person, const QString& revision);

    // The naming dialog stays clear of an on-screen keyboard of this height (pixels of the window),
    // no higher than `top` (logical units of the shell).
    void follow_keyboard(int keyboard_pixels, int window_pixels, int top);

  private:
    void _build_project_dialog();
    void _build_review_dialog();
    QString _event_summary(const std::vector<std::string>& ids) const;

    QWidget& _shell;
    ProjectService& _service;
    Hooks _hooks;

    QString _dialog_mode = QStringLiteral("create");
    QString _dialog_story_id;
    int _dialog_keyboard_height = -1;
    std::function<Status()> _review_action;
    int _review_generation = 0;

    QDialog* _project_dialog = nullptr;
    QWidget* _project_body = nullptr;
    QLineEdit* _project_name = nullptr;
    QLabel* _project_error = nullptr;
    QDialog* _review_dialog = nullptr;
    QWidget* _review_body = nullptr;
    QScrollArea* _review_scroll = nullptr;
    QLabel* _review_text = nullptr;
    QPushButton* _review_confirm = nullptr;
    QPushButton* _review_cancel = nullptr;
};

}  // namespace zorvik
