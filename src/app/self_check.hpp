#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

namespace zorvik {

class AppShell;

// `zorvik --self-check`: proves that an installed copy works end to end. Once the shell is up it
// names a new story through the shell's own dialog (so the service writes it to the stories folder),
// gives it one person, opens its preview (shaders and textures are read from the asset folder),
// checks that every asset the app reads is there, and quits. The verdict is one line:
// "ZORVIK_SELF_CHECK ok main_epoch_ms=... first_paint_epoch_ms=... shell_ready_epoch_ms=...
// assets=... story=..." on the standard output, or "ZORVIK_SELF_CHECK failed: ..." on the error
// output, and the exit code (0 or 1). The wall-clock moments let a launcher time the start.
class SelfCheck final : public QObject {
    Q_OBJECT
  public:
    static inline const QString STORY_NAME = QStringLiteral("Проверка установки");
    static constexpr int PREVIEW_MS = 1500;
    static constexpr int TIMEOUT_MS = 120000;
    // Every asset the app reads at run time, relative to assets/.
    static const QStringList ASSETS;

    // `main_epoch_ms`: the wall-clock moment main() began, reported with the verdict.
    explicit SelfCheck(qint64 main_epoch_ms, QObject* parent = nullptr);
    ~SelfCheck() override;

    // Notes when `window` is first painted (the splash the person sees).
    void watch_first_paint(QWidget* window);
    // Starts the check on a shell that has just opened.
    void run(AppShell* shell);
    int exit_code() const { return _exit_code; }

  signals:
    // The check has its verdict; the app should quit with `exit_code()`.
    void finished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _after_preview();
    void _fail(const QString& reason);
    void _finish(int code);

    AppShell* _shell = nullptr;
    QString _story_file;
    QTimer _watchdog;
    qint64 _main_epoch_ms = 0;
    qint64 _first_paint_ms = 0;
    qint64 _shell_ready_ms = 0;
    int _exit_code = 1;
    bool _done = false;
};

}  // namespace zorvik
