#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "application/ports/project_repository.hpp"
#include "domain/models/person.hpp"
#include "domain/support/result.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/shell/screen_routes.hpp"

class QVBoxLayout;

namespace zorvik {

class Device;
class LifeCycle;
class ProjectRepository;
class ProjectService;

// A navigation bar button: the route's icon above its caption, the caption's font shrinking (down
// to NAV_MIN_FONT) until it fits the button's width.
class NavigationButton : public QPushButton {
    Q_OBJECT
  public:
    NavigationButton(const QString& route, const QString& caption, const QString& icon,
                     QWidget* parent = nullptr);
    QString route() const { return _route; }
    QWidget* caption_stack() const { return _stack; }
    QLabel* caption_label() const { return _caption; }
    QColor tint() const { return _tint; }
    void set_tint(const QColor& tint);

  protected:
    void resizeEvent(QResizeEvent* event) override;

    // The largest caption size, from NAV_FONT down, at which this caption fits the button.
    int fitting_caption_size() const;
    void set_caption_size(int pixels);

  private:
    void _fit_caption();

    QString _route;
    QString _icon_key;
    QWidget* _stack = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _caption = nullptr;
    QColor _tint;
};

// The root of the running app: the one project service, one screen at a time in a scrolling host,
// the top bar, the navigation bar, the app-wide dialogs (naming a story, reviewing a deletion or
// the loss of unsaved edits), the status line, and the back request with its fixed order of
// precedence.
//
// Named parts: Margin, Margin/Layout, Margin/Layout/Brand (with Settings and Help),
// Margin/Layout/Context, Margin/Layout/Restore, Margin/Layout/Scroll/ScreenHost,
// Margin/Layout/EditorActions, Margin/Layout/Status, Margin/Layout/Navigation (Nav_<route>), and
// the dialogs ProjectDialog and ReviewDialog.
//
// Screens found by name: "FullscreenPlayback" among the shell's children (its close() ends it),
// "Mp4Export" in the current screen (its request_close() slot or Q_INVOKABLE asks it to close) and
// "PortraitPreview" in the current screen (discarded).
class AppShell : public QWidget {
    Q_OBJECT
  public:
    static constexpr int NAV_MIN_HEIGHT = 76;
    static constexpr qint64 BACK_FILTER_MS = 100;
    static constexpr int DRAG_START_PIXELS = 12;
    static constexpr int BASE_WIDTH = 360;
    static constexpr int BASE_HEIGHT = 640;
    static inline const QColor NAV_CURRENT{0x70, 0xdd, 0xce};
    static inline const QColor NAV_OTHER{0x9c, 0xae, 0xc7};

    struct Options {
        // A service handed in (not owned); otherwise the shell uses `owned_service` or makes its
        // own over the stories folder.
        ProjectService* service = nullptr;
        std::unique_ptr<ProjectService> owned_service;
        // Where the shell's own service keeps stories; empty: default_stories_root().
        QString stories_root;
        // Opens the store of the shell's own service over that folder (the app hands in its story
        // files).
        std::function<std::shared_ptr<ProjectRepository>(const std::filesystem::path& stories_root)>
            open_store;
        ScreenRoutes routes = ScreenRoutes::standard();
        // The story list read while the splash showed; the first stories screen shows it.
        std::optional<Result<std::vector<ProjectListRow>>> first_listing;
        // Monotonic milliseconds; the default is a steady clock.
        std::function<qint64()> clock;
        // Reminder hookup: told the stories folder once at start, and told of every change.
        std::function<void(const QString& stories_folder)> reminders_initialize;
        std::function<void()> reminders_sync;
        // Where the shell keeps what it needs to come back after the system ended the app in the
        // background (see LifeCycle); empty: nowhere.
        QString state_file;
    };

    explicit AppShell(QWidget* parent = nullptr);
    explicit AppShell(Options options, QWidget* parent = nullptr);
    ~AppShell() override;

    // The "projects" folder of the platform's application-data location.
    static QString default_stories_root();

    ProjectService* service() const { return _service; }
    QString stories_root() const { return _stories_root; }
    QString current_route() const { return _current_route; }
    StageScreen* current_screen() const { return _screen; }
    QString settings_return_route() const { return _settings_return_route; }
    QString tree_return_route() const { return _tree_return_route; }
    double remembered_preview_time() const { return _remembered_preview_time; }
    QString remembered_story_id() const { return _remembered_story_id; }
    int keyboard_height() const { return _keyboard_height; }
    QWidget* information_page() const { return _information; }
    LifeCycle* life_cycle() const { return _life_cycle; }

    // A named part by its path, such as "Margin/Layout/Status".
    QWidget* part(const QString& path) const;
    QDialog* project_dialog() const { return _project_dialog; }
    QLineEdit* project_name_field() const { return _project_name; }
    QLabel* project_error_line() const { return _project_error; }
    QString project_dialog_mode() const { return _dialog_mode; }
    QDialog* review_dialog() const { return _review_dialog; }
    QLabel* review_text() const { return _review_text; }
    QPushButton* review_confirm_button() const { return _review_confirm; }
    QPushButton* review_cancel_button() const { return _review_cancel; }
    QLabel* status_line() const { return _status; }
    QPushButton* restore_button() const { return _restore; }
    NavigationButton* navigation_button(const QString& route) const;

    // Shows another screen; asks first when the current one holds unsaved edits, unless `discard`.
    void navigate(const QString& route, bool discard = false);
    // Carries out a screen's request.
    void handle_action(const QString& action, const QVariantMap& payload);
    // The system back request (on desktop: Escape, the mouse's back button, Alt+Left).
    void back_request();
    // On every change of the service: the top bar, then the screen.
    void refresh();

    // "create", or "rename" with the story's id.
    void open_project_dialog(const QString& mode, const QString& id = {});
    void submit_project_dialog();
    // The buttons say what they do: `confirm` names the action ("Удалить историю"), `keep` the way
    // back ("Не удалять"). The way back has the focus, so Enter never confirms by accident.
    void show_review(const QString& title, const QString& text, std::function<Status()> action,
                     const QString& confirm = QStringLiteral("Подтвердить"),
                     const QString& keep = QStringLiteral("Отмена"));
    void confirm_review();

    // Margins clear of cut-outs and the keyboard (Android); the layout's own margins elsewhere.
    void apply_safe_area();
    // The once-per-frame look at the on-screen keyboard (Android).
    void check_keyboard();

  signals:
    // Back on the stories screen: the app should end.
    void quit_requested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private slots:
    void _close_information_slot() { _close_information(); }

  private:
    void _build_layout();
    void _build_navigation(QWidget* bar);
    void _build_project_dialog();
    void _build_review_dialog();
    void _setup_scrolling();

    void _navigate(const QString& route, bool discard, std::function<void()> then);
    void _refresh_top_bar();
    void _apply_bar_visibility();
    void _tint_navigation();
    void _settings_pressed();
    void _set_status(const QString& text);
    void _restore_pressed();

    void _pin_editor_actions(QObject* form);
    void _clear_editor_actions();
    void _open_information(const QString& page);
    void _close_information();
    void _close_editor();

    void _confirm_delete_person(const QString& id);
    void _confirm_delete_event(const QString& id);
    void _confirm_delete_project(const QString& id);
    void _confirm_clear_death(const QString& id);
    void _confirm_clear_death_edit(const Person& person, const QString& revision);
    QString _event_summary(const std::vector<std::string>& ids) const;

    // Reminder hookup (the reminder module's two entry points).
    void _reminders_initialize();
    void _reminders_sync();

    bool _owns(const QObject* object) const;
    bool _back_key(const QEvent* event) const;
    bool _foreign_modal_open() const;
    void _update_scrim();
    qint64 _now() const;
    Device& _device() const;

    Options _options;
    std::unique_ptr<ProjectService> _own_service;
    ProjectService* _service = nullptr;
    QString _stories_root;
    int _changed_listener = 0;

    QString _current_route = QStringLiteral("stories");
    QString _settings_return_route = QStringLiteral("stories");
    QString _tree_return_route = QStringLiteral("stories");
    double _remembered_preview_time = 0.0;
    QString _remembered_story_id;
    QPointer<StageScreen> _screen;
    QString _dialog_mode = QStringLiteral("create");
    QString _dialog_story_id;
    int _dialog_keyboard_height = -1;
    int _keyboard_height = 0;
    qint64 _last_back_request = -1000;
    std::function<Status()> _review_action;
    int _review_generation = 0;
    QPointer<QWidget> _information;
    LifeCycle* _life_cycle = nullptr;
    int _suspend_screen_refresh = 0;
    bool _touch_was_synthesized = false;
    bool _desktop = true;

    QWidget* _margin = nullptr;
    QVBoxLayout* _margin_list = nullptr;
    QWidget* _layout = nullptr;
    QWidget* _brand = nullptr;
    QPushButton* _settings = nullptr;
    QPushButton* _help = nullptr;
    QLabel* _context = nullptr;
    QPushButton* _restore = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _host = nullptr;
    QVBoxLayout* _host_list = nullptr;
    QWidget* _editor_actions = nullptr;
    QVBoxLayout* _editor_actions_list = nullptr;
    QLabel* _status = nullptr;
    // A notice of the service is read where it arrives (and on the screen an open or a create leads
    // to); leaving that screen puts it away until another notice comes.
    QString _dismissed_notice;
    bool _notice_follows = false;
    QWidget* _navigation = nullptr;
    QList<NavigationButton*> _nav_buttons;
    QWidget* _scrim = nullptr;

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

    QTimer _frame_timer;
};

}  // namespace zorvik
