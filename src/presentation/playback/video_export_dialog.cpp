/*
 * Runs the MP4 export of the active story from a modal dialog that shows itself on construction
 * and deletes itself when closed. _start() hands the story and its geometry to the VideoExport
 * job, whose two callbacks drive the rest: _on_progress() moves the bar and the status text,
 * _on_finished() turns the controls to the result. Success leaves a _uri, without which the open
 * and share buttons and the status poll do nothing. request_close() cancels an active job first
 * and closes only once none is active. Changes of visible content go through _fit(), which sizes
 * the dialog later, from the event loop.
 */
#include "presentation/playback/video_export_dialog.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

#include "application/projects/project_service.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/panel.hpp"
#include "render/export_frames.hpp"
#include "render/portrait_frame.hpp"

namespace zorvik {

namespace {

// Period of _poll, which starts after a successful export and stops at the next _start() or on
// closing.
constexpr int STATUS_POLL_MS = 16;

// Plain text matters here: a story name or an error message with characters like < or & is shown
// literally instead of being read as rich text.
QLabel* wrapped_label(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(AppTheme::SECONDARY_FONT);
    label->setFont(font);
    return label;
}

// Auto-default is turned off because QDialog would otherwise let Enter press one of these buttons,
// starting or cancelling an export by accident.
QPushButton* action(const QString& name, const QString& text, const QString& kind) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(AppTheme::touch_height());
    button->setAutoDefault(false);
    AppTheme::accessible_button(button, text);
    AppTheme::action_dialog_button(button, false, kind);
    return button;
}

// Changes the accessible name along with the text, since the same button means "close" at one time
// and "cancel the export" at another, and a screen reader must follow.
void set_caption(QPushButton* button, const QString& text) {
    button->setText(text);
    button->setAccessibleName(text);
}

}  // namespace

VideoExportDialog::VideoExportDialog(QWidget* parent, VideoExportPreview preview, VideoExport::Parts parts)
    : QDialog(parent), _preview(std::move(preview)), _job(std::make_unique<VideoExport>(std::move(parts))) {
    setObjectName(QStringLiteral("Mp4Export"));
    setWindowTitle(QStringLiteral("Экспорт MP4"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("Mp4ExportBody"));
    auto* body_list = new QVBoxLayout(_body);
    body_list->setContentsMargins(0, 0, 0, 0);
    body_list->setSpacing(12);
    layout->addWidget(_body);
    AppTheme::action_dialog(this, _body, QStringLiteral("Экспорт MP4"), false);

    QVBoxLayout* stack = AppTheme::dialog_scroll(_body);
    _scroll = _body->findChild<QScrollArea*>(QStringLiteral("DialogScroll"));
    _information = wrapped_label(QStringLiteral("Mp4ExportInformation"));
    _information->setText(_information_text());
    _status = wrapped_label(QStringLiteral("Mp4ExportStatus"));
    _status->hide();
    stack->addWidget(_information);
    stack->addWidget(_status);
    stack->addStretch(1);

    _bar = new QProgressBar;
    _bar->setObjectName(QStringLiteral("Mp4ExportProgress"));
    _bar->setRange(0, 100);
    _bar->setValue(0);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(10);
    _bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 5px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 5px; }")
            .arg(AppTheme::css(ThemeColors::DIALOG_CLOSE_DARK), AppTheme::css(ThemeColors::ACCENT)));
    _bar->hide();
    body_list->addWidget(_bar);

    auto* grid_holder = new QWidget;
    grid_holder->setObjectName(QStringLiteral("Mp4ExportButtons"));
    _grid = new QGridLayout(grid_holder);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setHorizontalSpacing(12);
    _grid->setVerticalSpacing(8);
    _create = action(QStringLiteral("CreateVideo"), QStringLiteral("Создать видео"), QStringLiteral("edit"));
    _cancel_button =
        action(QStringLiteral("CloseExport"), QStringLiteral("Закрыть"), QStringLiteral("close"));
    _open_button =
        action(QStringLiteral("OpenVideo"), QStringLiteral("Открыть видео"), QStringLiteral("edit"));
    _share_button =
        action(QStringLiteral("ShareVideo"), QStringLiteral("Поделиться"), QStringLiteral("edit"));
    _open_button->hide();
    _share_button->hide();
    body_list->addWidget(grid_holder);
    // This first placement also gives the buttons their parent, the grid's holder; the fit queued
    // at the end of the constructor places them again for the real width.
    _place_buttons(2);

    connect(_create, &QPushButton::clicked, this, [this] { _start(); });
    connect(_cancel_button, &QPushButton::clicked, this, [this] { request_close(); });
    connect(_open_button, &QPushButton::clicked, this, [this] {
        if (auto* module = _job->backend(); module && !_uri.isEmpty())
            module->openVideo(_uri.toStdString(), false);
    });
    connect(_share_button, &QPushButton::clicked, this, [this] {
        if (auto* module = _job->backend(); module && !_uri.isEmpty())
            module->openVideo(_uri.toStdString(), true);
    });

    // Both callbacks capture the dialog itself, so the destructor has to clear them.
    _job->on_progress = [this](const Json& state) { _on_progress(state); };
    _job->on_finished = [this](const Json& state) { _on_finished(state); };

    // Going to the background ends the export; losing focus to another desktop window does not.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) _job->on_background();
    });

    _poll = new QTimer(this);
    _poll->setInterval(STATUS_POLL_MS);
    connect(_poll, &QTimer::timeout, this, [this] { _poll_module(); });

    if (QWidget* top = parent ? parent->window() : nullptr) {
        // The top-level window is watched because the dialog's bounds have to be worked out again
        // when that window is resized, for instance on rotation.
        _watched = top;
        top->installEventFilter(this);
    }
    resize(WIDTH, sizeHint().height());
    show();
    _fit();
}

// Members are destroyed after this body, _job among them, so the callbacks must already be empty
// when it ends.
VideoExportDialog::~VideoExportDialog() {
    if (_watched) _watched->removeEventFilter(this);
    // The job may still be active: it cancels itself without reporting back to a half-gone dialog.
    _job->on_progress = nullptr;
    _job->on_finished = nullptr;
}

// Copes with a missing story or geometry: the name stays empty, the format and resolution come
// from an empty settings object, and the length reads 0. Seconds are rounded to the nearest whole,
// so 61.5 is shown as 62.
QString VideoExportDialog::_information_text() const {
    const StoryProject* story = _preview.service ? _preview.service->active_project() : nullptr;
    const Json visual = story ? story->visual_settings : Json::object();
    const QSize size = PortraitFrame::resolution(visual);
    const double seconds = _preview.geometry ? playback_seconds(*_preview.geometry) : 0.0;
    return QStringLiteral(
               "%1\n%2 · %3 × %4 · %5 с · 30 FPS\nФинал включён. Во время создания видео оставь "
               "приложение открытым.")
        .arg(story ? QString::fromStdString(story->project_name) : QString())
        .arg(QString::fromStdString(PortraitFrame::format_of(visual)))
        .arg(size.width())
        .arg(size.height())
        .arg(static_cast<long long>(std::lround(seconds)));
}

// Any phase not named here, including the empty string used when the state has none, gets the
// general caption.
QString VideoExportDialog::caption_of(const std::string& phase) {
    if (phase == VideoPhase::STARTING) return QStringLiteral("Подготовка кодировщика…");
    if (phase == VideoPhase::FINALIZING) return QStringLiteral("Завершение MP4…");
    if (phase == VideoPhase::SAVING) return QStringLiteral("Сохранение в медиатеку…");
    return QStringLiteral("Создание видео");
}

// An empty refusal means that the job has started. On a refusal the method returns before it
// touches the buttons, the bar or _uri, so an earlier result stays usable under the new message.
void VideoExportDialog::_start() {
    if (_job->active()) return;
    if (_preview.pause) _preview.pause();
    _poll->stop();
    std::string refusal;
    if (!_preview.service || !_preview.geometry)
        refusal = VideoExport::REFUSED_NO_STORY;
    else
        refusal = _job->start(*_preview.service, *_preview.geometry);
    if (!refusal.empty()) {
        _set_status(QString::fromStdString(refusal));
        _fit();
        return;
    }
    // The previous result is forgotten before the new run: with _uri empty the poll has nothing to
    // report on, and _succeeded returns the buttons to their usual order.
    _uri.clear();
    _succeeded = false;
    // Time is measured from here for the remaining-time estimate.
    _clock.start();
    _information->hide();
    _bar->setValue(0);
    _bar->show();
    _create->hide();
    _open_button->hide();
    _share_button->hide();
    set_caption(_cancel_button, QStringLiteral("Отменить экспорт"));
    _cancel_button->setEnabled(true);
    _set_status(QString());
    _fit();
}

void VideoExportDialog::_on_progress(const Json& state) {
    const double frames = state.value("frames", 0.0);
    const double total = state.value("total", 0.0);
    // Capped at 99 so that only _on_finished() fills the bar: 450 of 1800 frames give 25, while
    // 1800 of 1800 give 99. The divisor is at least 1, so a total that is missing or zero does no
    // harm.
    const int percent = static_cast<int>(std::min(99.0, std::floor(frames * 100.0 / std::max(1.0, total))));
    _bar->setValue(std::max(0, percent));
    // A cancel in progress keeps its caption until the end.
    if (!_cancel_button->isEnabled()) return;
    QString text = caption_of(state.value("phase", "")) + QStringLiteral("\n%1 / %2 кадров")
                                                              .arg(static_cast<long long>(frames))
                                                              .arg(static_cast<long long>(total));
    // Without a valid clock the elapsed time is 0, which is below the threshold of
    // remaining_caption(), so no estimate appears.
    const QString remaining = remaining_caption(frames, total, _clock.isValid() ? _clock.elapsed() : 0);
    if (!remaining.isEmpty()) text += u'\n' + remaining;
    _set_status(text);
}

// Assumes that the remaining frames take as long on average as those done. With 300 of 1800 frames
// after 20 s, 1500 × 20 / 300 gives 100 s, rounded up to 2 minutes. Too few frames or too short a
// time gives no text, as the average would jump about; the frame limit also keeps the divisor
// above zero.
QString VideoExportDialog::remaining_caption(double frames, double total, qint64 elapsed_ms) {
    if (frames < 30 || elapsed_ms < 1500 || total <= frames) return {};
    const double seconds = (total - frames) * (static_cast<double>(elapsed_ms) / 1000.0) / frames;
    if (seconds < 60) return QStringLiteral("Осталось меньше минуты");
    return QStringLiteral("Осталось около %1 мин").arg(static_cast<long long>(std::ceil(seconds / 60.0)));
}

void VideoExportDialog::_on_finished(const Json& state) {
    std::cout << "ZORVIK_VIDEO " << state.dump() << std::endl;
    // Undoes both states the button may be in: the cancel caption set by _start() and the
    // disabling done by request_close().
    set_caption(_cancel_button, QStringLiteral("Закрыть"));
    _cancel_button->setEnabled(true);
    _information->hide();
    const std::string phase = state.value("phase", "");
    if (phase == VideoPhase::DONE) {
        _bar->setValue(100);
        _uri = QString::fromStdString(state.value("uri", ""));
        // A desktop names the real folder; a phone's library is "Movies/Zorvik/".
        const QUrl url(_uri);
        const QString where =
            url.isLocalFile()
                ? QDir::toNativeSeparators(QFileInfo(url.toLocalFile()).absolutePath()) + QDir::separator()
                : QStringLiteral("Movies/Zorvik/");
        // The file's own name too, so the video can be found among others in that folder.
        const QString name = url.isLocalFile()
                                 ? QFileInfo(url.toLocalFile()).fileName()
                                 : QUrl::fromPercentEncoding(url.path().section(u'/', -1).toUtf8());
        _set_status(QStringLiteral("Видео готово\n") + where + (name.isEmpty() ? QString() : u'\n' + name));
        _succeeded = true;
        _open_button->show();
        _share_button->show();
        // From now on the module is asked for errors, so that trouble after the export can still
        // reach the status.
        _poll->start();
    } else if (phase == VideoPhase::CANCELLED) {
        _set_status(QStringLiteral("Экспорт отменён."));
    } else {
        _set_status(QString::fromStdString(state.value("error", "")));
    }
    set_caption(_create, QStringLiteral("Создать ещё раз"));
    _create->show();
    // After success the video comes first: opening it is what the user came for.
    if (_succeeded) {
        AppTheme::action_dialog_button(_create, false, QStringLiteral("close"));
        _open_button->setFocus(Qt::OtherFocusReason);
    } else {
        // An earlier success may have left the button in the other style, so it is set back
        // explicitly.
        AppTheme::action_dialog_button(_create, false, QStringLiteral("edit"));
    }
    _fit();
}

// Shows an error the module reports while a finished video is on screen. An empty error leaves the
// present text alone, so the "ready" message stays until there is something to say.
void VideoExportDialog::_poll_module() {
    if (VideoExport::running() || _uri.isEmpty() || !_job->backend()) return;
    // Parsing without exceptions turns malformed text into a discarded value, which the
    // is_object() test below then rejects.
    const Json state = Json::parse(_job->backend()->videoStatus(), nullptr, false);
    // The order counts: the key is looked up only after contains() has confirmed it, because
    // operator[] on a const object must not be given a missing key.
    if (!state.is_object() || !state.contains("error") || !state["error"].is_string()) return;
    const QString error = QString::fromStdString(state["error"].get<std::string>());
    if (!error.isEmpty() && error != _status->text()) _set_status(error);
}

// During an export the first call only asks the job to cancel, and the dialog stays open until
// _on_finished() reports the end; a further call then closes it. The dialog is deleted through the
// event loop, so a caller must not keep a plain pointer to it afterwards.
void VideoExportDialog::request_close() {
    if (_job->active()) {
        _job->cancel();
        _set_status(QStringLiteral("Отмена экспорта…"));
        // The disabled button doubles as the mark of a cancel in progress: _on_progress() checks
        // it and leaves the status text alone.
        _cancel_button->setEnabled(false);
        _fit();
        return;
    }
    _poll->stop();
    hide();
    deleteLater();
}

// QDialog calls this on Escape. Going through request_close() makes Escape cancel a running export
// instead of hiding the dialog over it.
void VideoExportDialog::reject() {
    request_close();
}

// A window close during an export is ignored and the export goes on, unlike Escape or the button,
// which cancel it.
void VideoExportDialog::closeEvent(QCloseEvent* event) {
    if (_job->active()) {
        event->ignore();
        return;
    }
    event->accept();
    request_close();
}

// Only observes the resize: the event is passed on to the base class and not consumed.
bool VideoExportDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watched && event->type() == QEvent::Resize) _fit();
    return QDialog::eventFilter(watched, event);
}

// Asks for a new fit only when the wrapped height changes, so a frame counter that ticks within
// the same number of lines does not resize the dialog each time.
void VideoExportDialog::_set_status(const QString& text) {
    if (_status->text() == text) return;
    const int before = _status->heightForWidth(std::max(1, _status->width()));
    _status->setText(text);
    // An empty status takes no room.
    _status->setVisible(!text.isEmpty());
    if (_status->heightForWidth(std::max(1, _status->width())) != before) _fit();
}

// Merges several requests made in one turn of the event loop into a single fit. The flag is
// cleared before _fit_now() runs, so a request made during the fit queues another one instead of
// being lost.
void VideoExportDialog::_fit() {
    if (_fit_pending) return;
    _fit_pending = true;
    QTimer::singleShot(0, this, [this] {
        _fit_pending = false;
        _fit_now();
    });
}

// Each button is taken out of the grid before being added again, so none is held by two cells.
// Only visible buttons advance the position, which leaves no gaps: after a success with two
// columns, open and share fill the first row, create and close the second.
void VideoExportDialog::_place_buttons(int columns) {
    for (QPushButton* button : {_create, _cancel_button, _open_button, _share_button})
        _grid->removeWidget(button);
    int at = 0;
    using Order = std::array<QPushButton*, 4>;
    const Order order = _succeeded ? Order{_open_button, _share_button, _create, _cancel_button}
                                   : Order{_create, _cancel_button, _open_button, _share_button};
    for (QPushButton* button : order) {
        if (button->isHidden()) {
            _grid->addWidget(button, 99, 0);  // out of the way; hidden widgets take no room
            continue;
        }
        _grid->addWidget(button, at / columns, at % columns);
        ++at;
    }
    // An unused second column gets no stretch, so that a single column takes the full width.
    for (int c = 0; c < 2; ++c) _grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// Heading, bar and buttons keep their full height, and the scroll area takes what is left. Widths
// are settled first, because the heights of wrapped text and of the button rows follow from them.
void VideoExportDialog::_fit_now() {
    const QRectF area = AppTheme::dialog_bounds(this);
    const auto* panel = findChild<Panel*>(QStringLiteral("DialogPanel"));
    const QMargins margins = panel ? panel->panel_style().layout_margins() : QMargins();
    const int width = std::max(0, std::min(WIDTH, static_cast<int>(std::floor(area.width()))));
    const int inner = std::max(1, width - margins.left() - margins.right());

    int visible = 0;
    for (QPushButton* button : {_create, _cancel_button, _open_button, _share_button})
        if (!button->isHidden()) ++visible;
    // Never more columns than visible buttons, so the lone cancel button spans the row during an
    // export; at least one, because _place_buttons() divides by this number.
    _columns = std::max(1, std::min(inner >= TWO_COLUMNS ? 2 : 1, visible));
    _place_buttons(_columns);

    // The scroll bar's width is set aside even when no bar is needed, so the text does not wrap
    // into more lines than were measured once the bar appears.
    const int bar_width = _scroll ? _scroll->verticalScrollBar()->sizeHint().width() : 0;
    const int text_width = std::max(1, inner - bar_width);
    QWidget* content = _scroll ? _scroll->widget() : nullptr;
    QLayout* content_layout = content ? content->layout() : nullptr;
    const int content_height = content_layout && content_layout->hasHeightForWidth()
                                   ? content_layout->totalHeightForWidth(text_width)
                                   : (content ? content->sizeHint().height() : 0);

    // Each visible part other than the scroll area adds one spacing, which matches the gaps:
    // heading, scroll area, bar and buttons are four items with three gaps.
    const int spacing = _body->layout() ? _body->layout()->spacing() : 0;
    int others = 0;
    auto* heading = _body->findChild<QLabel*>(QStringLiteral("DialogHeading"));
    if (heading) others += std::max(heading->heightForWidth(inner), heading->sizeHint().height()) + spacing;
    if (!_bar->isHidden()) others += _bar->height() + spacing;
    // Drops cached sizes, so that the holder's size hint below counts the buttons as just placed.
    _grid->invalidate();
    others += _grid->parentWidget()->sizeHint().height() + spacing;
    const int chrome = margins.top() + margins.bottom();
    const int room = std::max(0, static_cast<int>(std::floor(area.height())) - others - chrome);
    // With 600 px of height, 200 for the other parts and 40 for the margins, 360 remain: content
    // of 500 is cut to 360 and scrolls, while content of 100 keeps its height and the dialog
    // shrinks to 340.
    const int scroll_height = std::min(content_height, room);
    if (_scroll) _scroll->setFixedHeight(std::max(0, scroll_height));
    AppTheme::fit_dialog(this, QSize(width, others + scroll_height + chrome));
}

}  // namespace zorvik
