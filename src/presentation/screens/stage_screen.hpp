#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

#include "domain/models/person.hpp"
#include "presentation/editors/person_metatype.hpp"
#include "presentation/theme/panel.hpp"

class QAbstractScrollArea;
class QDialog;
class QLayout;
class QVBoxLayout;

namespace zorvik {

class ProjectService;
class TimelinePlayer;

// The requests a screen sends to the shell through `action_requested`: the whole vocabulary
// between screens and shell. Payload keys are given beside each.
namespace StageActions {
inline const QString NAVIGATE = QStringLiteral("navigate");                          // "screen": route
inline const QString CREATE = QStringLiteral("create");                              // none
inline const QString OPEN = QStringLiteral("open");                                  // "id"
inline const QString RENAME = QStringLiteral("rename");                              // "id"
inline const QString DELETE_PROJECT = QStringLiteral("delete_project");              // "id"
inline const QString CLOSE_EDITOR = QStringLiteral("close_editor");                  // none
inline const QString PIN_EDITOR_ACTIONS = QStringLiteral("pin_editor_actions");      // "form": QObject*
inline const QString CLEAR_EDITOR_ACTIONS = QStringLiteral("clear_editor_actions");  // none
inline const QString EDIT_PERSON = QStringLiteral("edit_person");                    // "id"
inline const QString DELETE_PERSON = QStringLiteral("delete_person");                // "id"
inline const QString DELETE_EVENT = QStringLiteral("delete_event");                  // "id"
inline const QString CLEAR_DEATH = QStringLiteral("clear_death");                    // "id": person id
// "person": the edited Person, "revision": the story's revision when the form was submitted
inline const QString CONFIRM_CLEAR_DEATH_EDIT = QStringLiteral("confirm_clear_death_edit");
inline const QString INFORMATION = QStringLiteral("information");  // "page": "about" or "instructions"
inline const QString FULLSCREEN = QStringLiteral("fullscreen");    // none
inline const QString TREE_BACK = QStringLiteral("tree_back");      // none
}  // namespace StageActions

// A card that reacts to a tap: a press and release less than TAP_SLOP units apart, unless the
// enclosing scroll area scrolled in between (a swipe over the list never opens a card), or the
// keyboard's accept key while it has focus. Wheel and drag input go on to the scroll area.
class TapCard : public Panel {
    Q_OBJECT
  public:
    static constexpr double TAP_SLOP = 12.0;

    TapCard(const PanelStyle& style, std::function<void()> callback, QWidget* parent = nullptr);
    bool press_recorded() const { return _pressed; }

  signals:
    void tapped();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _watch_scrolling();
    void _drop_press();
    void _tap();

    std::function<void()> _callback;
    bool _pressed = false;
    QPointF _press_position;
    QList<QMetaObject::Connection> _scroll_watch;
};

// A button that trims its caption with an ellipsis to its width and keeps the full text as tooltip.
class ElidingButton : public QPushButton {
    Q_OBJECT
  public:
    explicit ElidingButton(const QString& text, QWidget* parent = nullptr);
    QString full_text() const { return _full_text; }
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _elide();
    QString _full_text;
};

// The base of every screen: a title line above a content list that the screen rebuilds from the
// project service on each refresh, the building blocks screens compose their content from, a
// details dialog, and the mounting of one editor form in place of the content.
//
// An editor form is any widget with a `cancelled()` signal and a `Q_INVOKABLE bool is_dirty() const`.
class StageScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int TITLE_FONT = 26;

    explicit StageScreen(QWidget* parent = nullptr);
    ~StageScreen() override;

    QString screen_title() const;
    void set_screen_title(const QString& title);
    QWidget* content() const { return _content; }
    QVBoxLayout* content_list() const { return _content_list; }
    QLabel* title_label() const { return _title; }
    ProjectService* service() const { return _service; }
    QWidget* editor() const { return _editor; }
    QDialog* details_dialog() const { return _details; }

    // Stores the service and refreshes; the shell calls it right after it shows the screen.
    void bind_context(ProjectService* context);
    // Rebuilds the content, unless an editor is open (a form is never rebuilt under the user).
    void refresh();
    // True when there is an active story; otherwise shows the hint and the way to the stories.
    bool require_project();

    QLabel* paragraph(const QString& text, QLayout* parent = nullptr, bool muted = false);
    QPushButton* action_button(const QString& text, std::function<void()> callback,
                               QLayout* parent = nullptr);
    QVBoxLayout* card();
    QVBoxLayout* active_card(std::function<void()> callback);
    QVBoxLayout* details(const QString& title, bool compact = false);
    bool close_top_dialog();

    bool has_open_editor() const;
    virtual bool has_pending_edits() const;
    virtual bool has_pending_current_edits() const;
    virtual void mount_editor(QWidget* form);
    virtual void close_editor();

    // ---- What the shell asks of particular screens; every other screen keeps these defaults.
    // The people screen opens the editor of that person.
    virtual void edit_person(const QString& id) { Q_UNUSED(id); }
    // The preview screen's playback cursor, or null.
    virtual const TimelinePlayer* player() const { return nullptr; }
    // The preview screen moves playback there, paused.
    virtual void _seek(double seconds) { Q_UNUSED(seconds); }
    // The preview screen starts full-screen playback inside `root`.
    virtual void enter_fullscreen(QWidget* root) { Q_UNUSED(root); }

    // Runs the details dialog's fitting now (it also runs by itself on the next frames and on
    // every change of the window's size).
    void fit_details();

  signals:
    void action_requested(const QString& action, const QVariantMap& payload);

  protected:
    // The screen's own content; the base renders nothing.
    virtual void _render() {}
    void request(const QString& action, const QVariantMap& payload = {});
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether a list belongs to the open details dialog.
    bool in_details(const QLayout* list) const;

  private slots:
    void _request_close_editor() { request(StageActions::CLOSE_EDITOR); }

  private:
    void _clear_content();
    void _discard_details();
    static bool _form_dirty(QWidget* form);

    QLabel* _title = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _content_list = nullptr;
    ProjectService* _service = nullptr;
    QPointer<QWidget> _editor;
    QPointer<QDialog> _details;
    QPointer<QWidget> _details_body;
    QPointer<QWidget> _watched_window;
    int _details_preferred_width = 0;
    bool _details_shown = false;
};

}  // namespace zorvik
