#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "application/projects/project_service.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/shell/app_shell.hpp"
#include "presentation/theme/app_theme.hpp"
#include "support/temp_dir.hpp"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zorvik::shell_testing {

// Types text the way a keyboard does, letter by letter (QTest's own typing knows Latin letters only).
inline void type_text(QWidget* widget, const QString& text) {
    for (const QChar letter : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(widget, &release);
    }
}

// Stories written straight into a stories folder, as an earlier run of the app left them.
class StoryShelf {
  public:
    explicit StoryShelf(std::filesystem::path root) : _root(std::move(root)), _store(_root) {}

    const std::filesystem::path& root() const { return _root; }

    // A stored story; `saves` > 1 leaves the previous version as the backup.
    StoryProject put(const std::string& name, const std::string& updated_at = {}, int saves = 1) {
        StoryProject story;
        story.project_name = name;
        if (!updated_at.empty()) story.created_at = story.updated_at = updated_at;
        for (int i = 0; i < saves; ++i) {
            const auto saved = _store.save_project(story);
            EXPECT_TRUE(saved.ok()) << saved.message();
        }
        return story;
    }
    StoryProject put(StoryProject story) {
        const auto saved = _store.save_project(story);
        EXPECT_TRUE(saved.ok()) << saved.message();
        return story;
    }

    // A story whose main file is broken: readable from its backup only.
    StoryProject put_damaged(const std::string& name) {
        StoryProject story = put(name, {}, 2);
        test::write_bytes(_root / story.project_id / JsonProjectRepository::MAIN_FILE, "{ \"broken\": ");
        return story;
    }

    // A story folder with nothing readable in it.
    std::string put_unreadable(const std::string& id = "6d1f7c2a-3b4e-4f50-9a61-7b8c9d0e1f23") {
        std::filesystem::create_directories(_root / id);
        test::write_bytes(_root / id / JsonProjectRepository::MAIN_FILE, "not a story");
        return id;
    }

  private:
    std::filesystem::path _root;
    JsonProjectRepository _store;
};

// A phone-sized window holding a shell over a temporary stories folder, with a clock the test moves.
class ShellHarness {
  public:
    static constexpr int WIDTH = 420;
    static constexpr int HEIGHT = 860;

    ShellHarness() : shelf(folder / "projects") { AppTheme::apply(*qApp); }
    ~ShellHarness() {
        // Dialogs and screens go with the shell, before the folder.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppShell& start(ScreenRoutes routes = ScreenRoutes::standard(), int width = WIDTH, int height = HEIGHT) {
        AppShell::Options options;
        options.stories_root = QString::fromStdString(shelf.root().string());
        options.open_store = open_store ? open_store : [](const std::filesystem::path& root) {
            return std::shared_ptr<ProjectRepository>(std::make_shared<JsonProjectRepository>(root));
        };
        options.routes = std::move(routes);
        options.clock = [this] { return now_ms; };
        options.state_file = state_file;
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("Root"));
        window->setAutoFillBackground(true);
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new AppShell(std::move(options), window.get());
        layout->addWidget(shell);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) ADD_FAILURE() << "the window did not show";
        QApplication::setActiveWindow(window.get());
        settle();
        return *shell;
    }

    ProjectService& service() { return *shell->service(); }
    // How the shell opens its store; empty: a plain store of the folder.
    std::function<std::shared_ptr<ProjectRepository>(const std::filesystem::path&)> open_store;

    // Lets posted work (fitting of dialogs, deferred deletions, layouts) run.
    static void settle(int ms = 30) {
        QTest::qWait(ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The back request, far enough after the previous one to count.
    void back() {
        now_ms += 500;
        shell->back_request();
        settle();
    }

    template <class T>
    T* find(const QString& name) const {
        return shell->findChild<T*>(name);
    }

    // The window with every visible dialog of the shell drawn over it where it stands.
    QImage picture() const {
        QImage shot = window->grab().toImage();
        QPainter painter(&shot);
        for (QDialog* dialog : shell->findChildren<QDialog*>()) {
            if (!dialog->isVisible()) continue;
            painter.drawImage(window->mapFromGlobal(dialog->pos()), dialog->grab().toImage());
        }
        painter.end();
        return shot;
    }

    test::TempDir folder;
    StoryShelf shelf;
    qint64 now_ms = 10000;
    // Handed to the shell (empty: it keeps no state for a restart).
    QString state_file;
    std::unique_ptr<QWidget> window;
    AppShell* shell = nullptr;
};

}  // namespace zorvik::shell_testing
