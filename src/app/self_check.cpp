/*
 * Drives the real shell through one short story and turns the outcome into a single verdict line
 * and exit code. From construction on, a message handler collects reported problems and a watchdog
 * limits the wait. run() acts on the shell in one go, then a timer gives the preview time to draw
 * before _after_preview() examines the files and the collected problems. Each verdict goes through
 * _finish(), which stops the watchdog and emits finished().
 */
#include "app/self_check.hpp"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <mutex>

#include "application/projects/project_service.hpp"
#include "domain/models/person.hpp"
#include "domain/models/story_project.hpp"
#include "presentation/shell/app_shell.hpp"
#include "render/asset_path.hpp"

namespace zorvik {

namespace {

// What the app reports while the check runs: errors, and the warning of a shader that cannot be
// read or built (it says so here and nowhere else). The toolkit's own warnings about the machine,
// such as a missing sound server, are not the installation's fault.
std::mutex log_mutex;
// Qt calls the handler on whichever thread logs the message, so this list is touched under
// log_mutex alone.
QStringList logged_problems;
QtMessageHandler previous_handler = nullptr;

void record_problem(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool shader = type == QtWarningMsg && message.startsWith(QStringLiteral("shader "));
    if (shader || type == QtCriticalMsg || type == QtFatalMsg) {
        const std::lock_guard lock(log_mutex);
        logged_problems << message;
    }
    if (previous_handler) previous_handler(type, context, message);
}

}  // namespace

const QStringList SelfCheck::ASSETS = {
    QStringLiteral("Music/background_music.mp3"), QStringLiteral("Sounds/sound_birth.wav"),
    QStringLiteral("Sounds/sound_death.wav"),     QStringLiteral("Sounds/sound_married.wav"),
    QStringLiteral("Sounds/sound_tick.wav"),      QStringLiteral("backgrounds/light_paper.webp"),
    QStringLiteral("Icons/Icon_192x192.png"),     QStringLiteral("shaders/life_line.glsl"),
    QStringLiteral("shaders/life_head.glsl"),     QStringLiteral("shaders/event_pulse.glsl"),
    QStringLiteral("shaders/memory_star.glsl"),   QStringLiteral("shaders/sky_stars.glsl"),
    QStringLiteral("shaders/sky_threads.glsl"),
};

SelfCheck::SelfCheck(qint64 main_epoch_ms, QObject* parent) : QObject(parent), _main_epoch_ms(main_epoch_ms) {
    // Installed here rather than in run(), so problems reported while the shell is still being
    // loaded count as well.
    previous_handler = qInstallMessageHandler(record_problem);
    _watchdog.setSingleShot(true);
    // Covers a load that never finishes too, because the countdown starts before there is a shell;
    // 120000 ms is reported as 120 s.
    connect(&_watchdog, &QTimer::timeout, this,
            [this] { _fail(QStringLiteral("приложение не ответило за %1 с").arg(TIMEOUT_MS / 1000)); });
    _watchdog.start(TIMEOUT_MS);
}

SelfCheck::~SelfCheck() {
    qInstallMessageHandler(previous_handler);
}

void SelfCheck::watch_first_paint(QWidget* window) {
    window->installEventFilter(this);
}

bool SelfCheck::eventFilter(QObject* watched, QEvent* event) {
    // Zero means no paint seen yet. The filter sees the event before the window does, so the time
    // marks the start of the first paint; it then removes itself.
    if (event->type() == QEvent::Paint && _first_paint_ms == 0) {
        _first_paint_ms = QDateTime::currentMSecsSinceEpoch();
        watched->removeEventFilter(this);
    }
    return QObject::eventFilter(watched, event);
}

void SelfCheck::run(AppShell* shell) {
    _shell_ready_ms = QDateTime::currentMSecsSinceEpoch();
    _shell = shell;
    ProjectService* service = shell ? shell->service() : nullptr;
    // A null shell, such as a failed cast in the caller, ends here with a verdict instead of a
    // crash.
    if (!service) return _fail(QStringLiteral("нет службы историй"));

    // The story is named the way a person names it: the shell's dialog and its "Сохранить".
    shell->handle_action(QStringLiteral("create"), {});
    QLineEdit* name = shell->project_name_field();
    auto* save = shell->project_dialog()
                     ? shell->project_dialog()->findChild<QPushButton*>(QStringLiteral("SaveProject"))
                     : nullptr;
    if (!name || !save || !shell->project_dialog()->isVisible())
        return _fail(QStringLiteral("окно новой истории не открылось"));
    name->setText(STORY_NAME);
    save->click();
    // Read right after click() returns, so the dialog has to create the story within that call for
    // the check to pass.
    const StoryProject* story = service->active_project();
    if (!story || QString::fromStdString(story->project_name) != STORY_NAME)
        return _fail(QStringLiteral("история не создана: %1").arg(shell->project_error_line()->text()));
    _story_file = QDir(shell->stories_root())
                      .filePath(QString::fromStdString(story->project_id) + QStringLiteral("/project.json"));

    Person person;
    person.name = "Анна";
    person.birth_date = "1950-03-14";
    const auto saved = service->save_person(person);
    if (!saved.ok())
        return _fail(QStringLiteral("человек не сохранён: %1").arg(QString::fromStdString(saved.message())));

    shell->navigate(QStringLiteral("preview"));
    if (shell->current_route() != QStringLiteral("preview"))
        return _fail(QStringLiteral("просмотр не открылся"));
    // Returning to the event loop lets the preview paint, which is when shader problems can reach
    // the log; 1500 ms later the results are examined.
    QTimer::singleShot(PREVIEW_MS, this, &SelfCheck::_after_preview);
}

void SelfCheck::_after_preview() {
    // The watchdog may have given its verdict during the delay, and a second one must not follow.
    if (_done) return;
    QStringList missing;
    for (const QString& asset : ASSETS) {
        QFile file(gl::asset_path(asset));
        // An empty file counts as missing, as a truncated copy would otherwise pass.
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0) missing << file.fileName();
    }
    if (!missing.isEmpty())
        return _fail(QStringLiteral("нет файлов: %1").arg(missing.join(QStringLiteral(", "))));
    {
        const std::lock_guard lock(log_mutex);
        if (!logged_problems.isEmpty())
            return _fail(
                QStringLiteral("в журнале ошибки: %1").arg(logged_problems.join(QStringLiteral(" | "))));
    }
    if (!QFileInfo(_story_file).isFile())
        return _fail(QStringLiteral("нет файла истории %1").arg(_story_file));
    _shell->navigate(QStringLiteral("stories"));
    std::printf(
        "ZORVIK_SELF_CHECK ok main_epoch_ms=%lld first_paint_epoch_ms=%lld shell_ready_epoch_ms=%lld "
        "assets=%s story=%s\n",
        _main_epoch_ms, _first_paint_ms, _shell_ready_ms, gl::asset_root().toUtf8().constData(),
        _story_file.toUtf8().constData());
    std::fflush(stdout);
    _finish(0);
}

void SelfCheck::_fail(const QString& reason) {
    // The first verdict stands; later failures are dropped without output.
    if (_done) return;
    std::fprintf(stderr, "ZORVIK_SELF_CHECK failed: %s\n", reason.toUtf8().constData());
    std::fflush(stderr);
    _finish(1);
}

void SelfCheck::_finish(int code) {
    // The state is complete before finished() goes out, because a listener reads exit_code() from
    // it.
    _done = true;
    _exit_code = code;
    _watchdog.stop();
    emit finished();
}

}  // namespace zorvik
