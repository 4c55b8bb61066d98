#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "application/ports/project_repository.hpp"
#include "domain/support/result.hpp"
#include "presentation/shell/screen_routes.hpp"

class QObject;
class QVBoxLayout;

namespace zorvik {

class ProjectService;
class StageScreen;

// Which screen is shown, and where the ways back lead. Every navigation makes its screen anew from
// the route table (the old one is discarded), so a screen never shows what an earlier visit left.
// Settings and help are opened over another screen and lead back to it; the tree leads back to the
// screen it was opened from; every other screen leads back to the stories.
class ScreenRouter final {
  public:
    static const QString STORIES;
    static const QString PEOPLE;
    static const QString EVENTS;
    static const QString TREE;
    static const QString PREVIEW;
    static const QString SETTINGS;
    static const QString HELP;

    // `wire` connects a new screen to the shell before it is bound to the service.
    ScreenRouter(ScreenRoutes routes, std::optional<Result<std::vector<ProjectListRow>>> first_listing,
                 std::function<void(StageScreen*)> wire);
    ~ScreenRouter();

    // Settings and help: opened over another screen, with "Назад" in the top bar.
    static bool back_mode_route(const QString& route);
    static bool known(const QString& route) { return ScreenRoutes::ROUTES.contains(route); }

    const ScreenRoutes& routes() const { return _routes; }
    const QString& current_route() const { return _current_route; }
    StageScreen* screen() const { return _screen; }
    QString settings_return_route() const { return _settings_return_route; }
    QString tree_return_route() const { return _tree_return_route; }
    double remembered_preview_time() const { return _remembered_preview_time; }
    QString remembered_story_id() const { return _remembered_story_id; }

    // Puts the screens into this list of the shell's scrolling host; a screen left is cut off from
    // `shell` (what `wire` connected it to).
    void set_host(QVBoxLayout* host, QObject* shell) {
        _host = host;
        _shell = shell;
    }
    // Leaves the current screen (discarding it) for a new one of a known `route`, bound to `service`;
    // a preview left for settings or help comes back at the second it showed.
    void enter(const QString& route, ProjectService& service);
    // Where the back request leads from the current screen; empty on the stories screen.
    QString back_route() const;
    // Deletes the current screen at once (before the service it points to goes).
    void drop_screen();

  private:
    ScreenRoutes _routes;
    std::optional<Result<std::vector<ProjectListRow>>> _first_listing;
    std::function<void(StageScreen*)> _wire;
    QVBoxLayout* _host = nullptr;
    QObject* _shell = nullptr;

    QString _current_route = STORIES;
    QString _settings_return_route = STORIES;
    QString _tree_return_route = STORIES;
    double _remembered_preview_time = 0.0;
    QString _remembered_story_id;
    QPointer<StageScreen> _screen;
};

}  // namespace zorvik
