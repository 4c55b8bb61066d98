#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zorvik {

class StageScreen;

// Makes the screen of a route; the shell owns what it returns.
using ScreenFactory = std::function<StageScreen*()>;
// Makes the information page ("about", "instructions"); null for a page that does not exist. The
// page announces `back_requested()` when the user leaves it.
using InformationPageFactory = std::function<QWidget*(const QString& page)>;

// Which screen serves which route. A section joins the app by replacing its line in standard().
struct ScreenRoutes {
    QHash<QString, ScreenFactory> screens;
    InformationPageFactory information_page;

    // Every route the shell knows, the navigation bar's first.
    static const QStringList ROUTES;
    // The routes of the navigation bar, in its order, with their captions and icons.
    struct BarEntry {
        QString route;
        QString caption;
        QString icon;
    };
    static const QList<BarEntry> BAR;

    static ScreenRoutes standard();
    StageScreen* make(const QString& route) const;
};

}  // namespace zorvik
