#include "presentation/shell/screen_routes.hpp"

#include "presentation/screens/placeholder_screen.hpp"
#include "presentation/screens/stories_screen.hpp"

namespace zorvik {

namespace {

ScreenFactory placeholder(const QString& title, const QString& promise) {
    return [title, promise] { return new PlaceholderScreen(title, promise); };
}

}  // namespace

const QStringList ScreenRoutes::ROUTES{"stories", "people", "events", "tree", "preview", "settings", "help"};

const QList<ScreenRoutes::BarEntry> ScreenRoutes::BAR{
    {"stories", "Истории", "stories"}, {"people", "Люди", "people"},       {"events", "События", "events"},
    {"tree", "Древо", "tree"},         {"preview", "Просмотр", "preview"},
};

ScreenRoutes ScreenRoutes::standard() {
    ScreenRoutes routes;
    // One line per section: a section that is still being built shows a friendly placeholder.
    routes.screens = {
        {"stories", [] { return new StoriesScreen; }},
        {"people", placeholder("Люди", "Скоро здесь появятся карточки людей твоей истории.")},
        {"events",
         placeholder("События", "Скоро здесь можно будет отмечать знакомства, свадьбы и рождения.")},
        {"tree", placeholder("Древо", "Скоро здесь вырастет родословное древо твоей семьи.")},
        {"preview", placeholder("Просмотр", "Скоро здесь твоя история оживёт линиями жизни.")},
        {"settings", placeholder("Настройки", "Скоро здесь можно будет настроить историю и приложение.")},
        {"help", placeholder("Справка", "Скоро здесь появятся подсказки, как собрать историю семьи.")},
    };
    // Information pages are not part of the app yet.
    routes.information_page = nullptr;
    return routes;
}

StageScreen* ScreenRoutes::make(const QString& route) const {
    const auto found = screens.constFind(route);
    if (found == screens.constEnd() || !*found) return nullptr;
    return (*found)();
}

}  // namespace zorvik
