/*
 * Replaces the shown screen on each navigation and remembers what is needed to come back from
 * settings or help. Entering a route first records the return route and the preview's time, then
 * discards the old screen, makes the new one, wires it to the shell and binds it to the service.
 * Only then can a remembered preview time be applied. The host layout and the shell must be set
 * before the first entry.
 */
#include "presentation/shell/screen_router.hpp"

#include <QVBoxLayout>

#include "application/projects/project_service.hpp"
#include "application/timeline/timeline_player.hpp"
#include "presentation/screens/screen_roles.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/screens/stories_screen.hpp"
#include "presentation/shell/shell_support.hpp"

namespace zorvik {

const QString ScreenRouter::STORIES = QStringLiteral("stories");
const QString ScreenRouter::PEOPLE = QStringLiteral("people");
const QString ScreenRouter::EVENTS = QStringLiteral("events");
const QString ScreenRouter::TREE = QStringLiteral("tree");
const QString ScreenRouter::PREVIEW = QStringLiteral("preview");
const QString ScreenRouter::SETTINGS = QStringLiteral("settings");
const QString ScreenRouter::HELP = QStringLiteral("help");

namespace {

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ScreenRouter::ScreenRouter(ScreenRoutes routes,
                           std::optional<Result<std::vector<ProjectListRow>>> first_listing,
                           std::function<void(StageScreen*)> wire)
    : _routes(std::move(routes)), _first_listing(std::move(first_listing)), _wire(std::move(wire)) {}

ScreenRouter::~ScreenRouter() {
    drop_screen();
}

bool ScreenRouter::back_mode_route(const QString& route) {
    return route == SETTINGS || route == HELP;
}

void ScreenRouter::drop_screen() {
    // Deletes at once, where enter hands the old screen to shell::discard. The guarded pointer
    // clears itself, so a second call, such as the one from the destructor, does nothing.
    delete _screen.data();
}

QString ScreenRouter::back_route() const {
    if (back_mode_route(_current_route)) return _settings_return_route;
    if (_current_route == TREE) return _tree_return_route;
    if (_current_route != STORIES) return STORIES;
    return {};
}

void ScreenRouter::enter(const QString& route, ProjectService& service) {
    const QString from = _current_route;
    // Going from settings to help skips this block, so the first return route and preview time
    // survive: preview, settings, help and then back leads to the preview. The time must be read
    // here, while the old screen still exists.
    if (back_mode_route(route) && !back_mode_route(from)) {
        _settings_return_route = from;
        const auto* playing = from == PREVIEW ? dynamic_cast<const PlaybackScreen*>(_screen.data()) : nullptr;
        const TimelinePlayer* player = playing ? playing->player() : nullptr;
        _remembered_preview_time = player ? player->elapsed() : 0.0;
        const StoryProject* active = service.active_project();
        _remembered_story_id = active ? text_of(active->project_id) : QString();
    }
    const bool restoring_preview =
        route == PREVIEW && back_mode_route(from) && _settings_return_route == PREVIEW;
    if (route == TREE && from != TREE) {
        _tree_return_route = back_mode_route(from) ? _settings_return_route : from;
    }

    _current_route = route;
    if (_screen) {
        // Cuts the old screen's signals to the shell before it is discarded, so nothing it emits
        // from then on reaches the shell.
        _screen->disconnect(_shell);
        _host->removeWidget(_screen);
        shell::discard(_screen);
    }
    while (QLayoutItem* item = _host->takeAt(0)) delete item;

    StageScreen* screen = _routes.make(route);
    if (!screen) screen = ScreenRoutes::standard().make(route);
    _screen = screen;
    const bool full_height = route == PREVIEW || route == TREE;
    screen->setSizePolicy(QSizePolicy::Preferred,
                          full_height ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    _host->addWidget(screen, full_height ? 1 : 0);
    // The stretch takes the spare height, so a screen of its own height stays at the top. The loop
    // above clears it on the next entry.
    if (!full_height) _host->addStretch(1);
    screen->show();
    // Wired before binding, so signals sent while the screen binds already reach the shell.
    if (_wire) _wire(screen);
    if (route == STORIES && _first_listing) {
        if (auto* stories = qobject_cast<StoriesScreen*>(screen))
            stories->use_listing_once(std::move(*_first_listing));
        // A moved-from optional still counts as filled, so without the reset a later visit to the
        // stories would be given an emptied listing.
        _first_listing.reset();
    }
    screen->bind_context(&service);

    const StoryProject* active = service.active_project();
    const QString active_id = active ? text_of(active->project_id) : QString();
    auto* playback = dynamic_cast<PlaybackScreen*>(screen);
    // The story may have been changed in the meantime, and the time means nothing in another one.
    // A preview left at 12.5 returns to 12.5 only if the story ids match and the new screen has a
    // player.
    if (restoring_preview && active_id == _remembered_story_id && playback && playback->player()) {
        playback->_seek(_remembered_preview_time);
    }
}

}  // namespace zorvik
