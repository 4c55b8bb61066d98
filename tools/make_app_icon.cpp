// Writes the app icon (Icon_192x192.png) drawn by the app's own brand art.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "presentation/theme/brand_art.hpp"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_app_icon OUTPUT.png\n");
        return 2;
    }
    const QImage icon = zorvik::BrandArt::app_icon(192).convertToFormat(QImage::Format_ARGB32);
    if (!icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make_app_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
