#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "application/video/video_export.hpp"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace zorvik {

class LifeTrajectoryEngine;
class Panel;
class ProjectService;

// What the dialog exports: the preview's story service and geometry, and how to pause it.
struct VideoExportPreview {
    ProjectService* service = nullptr;
    const LifeTrajectoryEngine* geometry = nullptr;
    std::function<void()> pause;
};

// The modal "Экспорт MP4" dialog: says what will be exported, runs the export with its progress,
// lets the user cancel, and offers the finished video.
class VideoExportDialog final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int WIDTH = 448;
    static constexpr int TWO_COLUMNS = 380;

    VideoExportDialog(QWidget* parent, VideoExportPreview preview, VideoExport::Parts parts);
    ~VideoExportDialog() override;

    // Starts (or restarts) the export.
    void _start();
    // The close / cancel button, dismissing, and the back request (which finds it by name).
    Q_INVOKABLE void request_close();

    VideoExport& job() { return *_job; }
    const QString& uri() const { return _uri; }
    QLabel* status() const { return _status; }
    QLabel* information() const { return _information; }
    QProgressBar* bar() const { return _bar; }
    QPushButton* create() const { return _create; }
    QPushButton* cancel_button() const { return _cancel_button; }
    QPushButton* open_button() const { return _open_button; }
    QPushButton* share_button() const { return _share_button; }
    // Columns of the button grid after the last fit.
    int columns() const { return _columns; }

    static QString caption_of(const std::string& phase);
    // "Осталось около 3 мин" from the pace so far; empty until the pace can be told (a second and
    // a half and thirty frames in) and once every frame is in.
    static QString remaining_caption(double frames, double total, qint64 elapsed_ms);

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _on_progress(const Json& state);
    void _on_finished(const Json& state);
    void _poll_module();
    void _set_status(const QString& text);
    void _fit();
    void _fit_now();
    void _place_buttons(int columns);
    QString _information_text() const;

    VideoExportPreview _preview;
    std::unique_ptr<VideoExport> _job;
    QString _uri;

    QWidget* _body = nullptr;
    QScrollArea* _scroll = nullptr;
    QLabel* _information = nullptr;
    QLabel* _status = nullptr;
    QProgressBar* _bar = nullptr;
    QGridLayout* _grid = nullptr;
    QPushButton* _create = nullptr;
    QPushButton* _cancel_button = nullptr;
    QPushButton* _open_button = nullptr;
    QPushButton* _share_button = nullptr;
    QTimer* _poll = nullptr;
    QPointer<QWidget> _watched;
    bool _fit_pending = false;
    bool _succeeded = false;
    QElapsedTimer _clock;
    int _columns = 2;
};

}  // namespace zorvik
