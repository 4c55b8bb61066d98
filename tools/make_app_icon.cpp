// Writes the app icon drawn by the app's own brand art: OUTPUT.png at SIZE pixels (192 by default).
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "presentation/theme/brand_art.hpp"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_app_icon OUTPUT.png [SIZE]\n");
        return 2;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 192;
    if (size < 8 || size > 2048) {
        std::fprintf(stderr, "make_app_icon: SIZE must be 8 to 2048 pixels\n");
        return 2;
    }
    const QImage icon = zorvik::BrandArt::app_icon(size).convertToFormat(QImage::Format_ARGB32);
    if (!icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make_app_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
