#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display server, Qt would abort with a long plugin message; say it plainly instead.
bool display_available() {
#if defined(Q_OS_LINUX)
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (!display_available()) {
        std::fputs("Zorvik: no display found (DISPLAY and WAYLAND_DISPLAY are empty). "
                   "Start it in a desktop session or under xvfb-run.\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zorvik");
    QApplication::setOrganizationName("Zorvik");

    QMainWindow window;
    window.setWindowTitle("Zorvik");
    auto* label = new QLabel(QStringLiteral("Зорвик"));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(420, 800);
    window.show();
    return QApplication::exec();
}
