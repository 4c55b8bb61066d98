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
#include "presentation/shell/navigation_button.hpp"
#include "presentation/shell/screen_router.hpp"
#include "presentation/shell/screen_routes.hpp"
#include "presentation/shell/shell_dialogs.hpp"
#include "presentation/shell/shell_navigation.hpp"

class QVBoxLayout;

namespace zorvik {

class Device;
class LifeCycle;
class ProjectRepository;
class ProjectService;

// The root of the running app: the one project service, one screen at a time in a scrolling host,
// the top bar, the navigation bar, the status line and the information page. Its parts: moving
// between screens and the back request with its fixed order of precedence (ShellNavigation), which
// screen is shown and where the ways back lead (ScreenRouter), and the app-wide dialogs
// (ShellDialogs).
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
    QString current_route() const { return _router->current_route(); }
    StageScreen* current_screen() const { return _router->screen(); }
    QString settings_return_route() const { return _router->settings_return_route(); }
    QString tree_return_route() const { return _router->tree_return_route(); }
    double remembered_preview_time() const { return _router->remembered_preview_time(); }
    QString remembered_story_id() const { return _router->remembered_story_id(); }
    int keyboard_height() const { return _keyboard_height; }
    QWidget* information_page() const { return _information; }
    LifeCycle* life_cycle() const { return _life_cycle; }

    // A named part by its path, such as "Margin/Layout/Status".
    QWidget* part(const QString& path) const;
    QDialog* project_dialog() const { return _dialogs->project_dialog(); }
    QLineEdit* project_name_field() const { return _dialogs->project_name_field(); }
    QLabel* project_error_line() const { return _dialogs->project_error_line(); }
    QString project_dialog_mode() const { return _dialogs->project_dialog_mode(); }
    QDialog* review_dialog() const { return _dialogs->review_dialog(); }
    QLabel* review_text() const { return _dialogs->review_text(); }
    QPushButton* review_confirm_button() const { return _dialogs->review_confirm_button(); }
    QPushButton* review_cancel_button() const { return _dialogs->review_cancel_button(); }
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
    friend class ShellNavigation;

    void _build_layout();
    void _build_navigation(QWidget* bar);
    void _setup_scrolling();

    // Leaves the current screen for a new one of `route` (no questions asked).
    void _show_route(const QString& route);
    void _refresh_top_bar();
    void _apply_bar_visibility();
    void _tint_navigation();
    void _set_status(const QString& text);
    void _restore_pressed();

    void _pin_editor_actions(QObject* form);
    void _clear_editor_actions();
    void _open_information(const QString& page);
    void _close_information();

    // Reminder hookup (the reminder module's two entry points).
    void _reminders_initialize();
    void _reminders_sync();

    void _update_scrim();
    qint64 _now() const;
    Device& _device() const;

    Options _options;
    std::unique_ptr<ProjectService> _own_service;
    ProjectService* _service = nullptr;
    QString _stories_root;
    int _changed_listener = 0;

    std::unique_ptr<ScreenRouter> _router;
    std::unique_ptr<ShellNavigation> _moves;
    std::unique_ptr<ShellDialogs> _dialogs;
    int _keyboard_height = 0;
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

    QTimer _frame_timer;
};

}  // namespace zorvik
