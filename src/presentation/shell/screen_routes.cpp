/*
 * Holds the fixed tables of routes and navigation-bar entries and the standard set of factories
 * that turn a route name into a screen. standard() only stores the factories; make() looks a route
 * up and calls its factory, so a new screen is built on each call and none exists before that.
 */
#include "presentation/shell/screen_routes.hpp"

#include "presentation/playback/preview_screen.hpp"
#include "presentation/screens/events_screen.hpp"
#include "presentation/screens/information_page.hpp"
#include "presentation/screens/people_screen.hpp"
#include "presentation/screens/settings_screen.hpp"
#include "presentation/screens/stories_screen.hpp"
#include "presentation/screens/tree_screen.hpp"
#include "presentation/tree/family_tree_canvas.hpp"  // TreeScreen holds a QPointer to it

namespace zorvik {

const QStringList ScreenRoutes::ROUTES{"stories", "people", "events", "tree", "preview", "settings", "help"};

// "settings" and "help" are routes without a bar entry: ROUTES has seven names, BAR five.
const QList<ScreenRoutes::BarEntry> ScreenRoutes::BAR{
    {"stories", "Истории", "stories"}, {"people", "Люди", "people"},       {"events", "События", "events"},
    {"tree", "Древо", "tree"},         {"preview", "Просмотр", "preview"},
};

ScreenRoutes ScreenRoutes::standard() {
    ScreenRoutes routes;
    // One line per section: a section that is still being built shows a friendly placeholder.
    routes.screens = {
        {"stories", [] { return new StoriesScreen; }}, {"people", [] { return new PeopleScreen; }},
        {"events", [] { return new EventsScreen; }},   {"tree", [] { return new TreeScreen; }},
        {"preview", [] { return new PreviewScreen; }}, {"settings", [] { return new SettingsScreen; }},
        {"help", [] { return new HelpScreen; }},
    };
    routes.information_page = [](const QString& page) -> QWidget* {
        return InformationPage::PAGES.contains(page) ? new InformationPage(page) : nullptr;
    };
    return routes;
}

StageScreen* ScreenRoutes::make(const QString& route) const {
    const auto found = screens.constFind(route);
    // Calling an empty std::function throws, so a route listed without a factory gives null just
    // like an unknown one.
    if (found == screens.constEnd() || !*found) return nullptr;
    return (*found)();
}

}  // namespace zorvik
