/*
 * Shows a project's story as a moving picture with a slider, playback buttons, format choice, full
 * screen and export. Each _render() saves what can be reused, tears the old playback down, then
 * either shows a progress bar while StoryBuild prepares timeline and geometry, or builds player,
 * sound, picture and controls around them. The player's position is the one source of time:
 * controls change it, _update_frame() passes it to sound, slider, renderer and summary, and the
 * display timer draws the result. That timer runs while playing or while a visible picture waits
 * to be drawn.
 */
#include "presentation/playback/preview_screen.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "application/audio/story_audio_player.hpp"
#include "application/projects/json_text.hpp"
#include "application/projects/project_service.hpp"
#include "application/timeline/timeline_player.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/models/story_chronology.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "presentation/device/device.hpp"
#include "presentation/playback/fullscreen_playback.hpp"
#include "presentation/playback/live_audio_output.hpp"
#include "presentation/playback/preview_metrics.hpp"
#include "presentation/playback/story_build.hpp"
#include "presentation/playback/video_export_dialog.hpp"
#include "presentation/playback/video_export_host.hpp"
#include "presentation/screens/unseen_people.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/panel.hpp"
#include "render/gl_support.hpp"
#include "render/life_renderer.hpp"
#include "render/portrait_canvas.hpp"
#include "render/story_geometry.hpp"

namespace zorvik {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

void set_font_size(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

// A status other than the first two, an unknown one included, reads as not yet born. The text is
// UTF-8 and has to become a QString through fromUtf8().
const char* status_caption(const std::string& status) {
    if (status == "alive") return "жив";
    if (status == "dead") return "умер · память";
    return "ещё не родился";
}

// The fallback covers each state not named here, so a new state would be shown as still in force
// until it gets its own line.
const char* relationship_caption(const std::string& state) {
    if (state == "married") return "брак";
    if (state == "ended") return "завершены";
    if (state == "bereaved") return "память · участник умер";
    return "действуют";
}

// Milliseconds between display frames of the screen the widget is on (60 Hz when unknown),
// rounded up so the loop never runs faster than the display.
int frame_interval_ms(const QWidget* widget) {
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // 60 Hz gives 16.67 ms, rounded up to 17; 144 Hz gives 6.94, so 7. A reported rate of 1 Hz or
    // less counts as unknown.
    const double rate = screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : 60.0;
    return std::max(1, static_cast<int>(std::ceil(1000.0 / rate)));
}

}  // namespace

// ---- PortraitImage

PortraitImage::PortraitImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PortraitImage"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PortraitImage::set_image(QImage image) {
    _image = std::move(image);
    update();
}

QRectF PortraitImage::picture_rect() const {
    // Without a set aspect, as in the still-frame dialog, the image's own proportions are used;
    // with neither there is no rectangle to draw in.
    const QSizeF aspect = _aspect.isEmpty() ? QSizeF(_image.size()) : _aspect;
    if (aspect.isEmpty()) return {};
    const QSizeF size = aspect.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    // Centred in the free space: a 9:16 picture in a 400 × 400 widget becomes 225 × 400 and starts
    // at x = 87.5.
    return {(width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(), size.height()};
}

QSize PortraitImage::picture_pixels() const {
    // Device pixels, not widget units: a 225 × 400 rectangle asks for 450 × 800 pixels on a screen
    // with ratio 2, so the picture stays sharp without being rendered larger than it is shown.
    return (picture_rect().size() * devicePixelRatioF()).toSize();
}

void PortraitImage::paintEvent(QPaintEvent*) {
    if (_image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(picture_rect(), _image);
}

// ---- SeekDateInput

SeekDateInput::SeekDateInput(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _day = new QLineEdit(this);
    _month = new QLineEdit(this);
    _year = new QLineEdit(this);
    _day->setObjectName(QStringLiteral("Day"));
    _month->setObjectName(QStringLiteral("Month"));
    _year->setObjectName(QStringLiteral("Year"));
    for (QLineEdit* field : {_day, _month, _year}) {
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        row->addWidget(field);
    }
}

void SeekDateInput::set_iso(const QString& iso) {
    const QStringList parts = iso.split(QLatin1Char('-'));
    // Text that does not split into year, month and day leaves the fields as they were.
    if (parts.size() != 3) return;
    // Filling the fields from code must not look like typing to whoever listens to them.
    const QSignalBlocker a(_day), b(_month), c(_year);
    _year->setText(parts[0]);
    _month->setText(parts[1]);
    _day->setText(parts[2]);
}

// ---- PreviewScreen

bool& PreviewScreen::silent_output_told() {
    static bool told = false;
    return told;
}

// Replaceable through the reference. An empty factory, or one that returns null, leaves the screen
// without a soundtrack, and playback goes on by the clock.
PreviewScreen::AudioFactory& PreviewScreen::audio_factory() {
    static AudioFactory factory = [] { return make_live_audio_player(); };
    return factory;
}

PreviewScreen::ExportOpener& PreviewScreen::export_opener() {
    static ExportOpener opener = [](PreviewScreen& preview) -> QDialog* {
        // The callback given to the dialog could outlive the screen, hence a guarded pointer and
        // not a plain reference.
        QPointer<PreviewScreen> screen(&preview);
        VideoExportPreview source{preview.service(), preview.geometry(), [screen] {
                                      if (screen) screen->pause();
                                  }};
        // The dialog is also the context object of the timer below, so deleting it within that one
        // frame cancels the start instead of calling into a dead object.
        auto* dialog = new VideoExportDialog(&preview, std::move(source), desktop_video_parts());
        // The export starts on the display frame after the dialog opens.
        QTimer::singleShot(frame_interval_ms(&preview), dialog, [dialog] { dialog->_start(); });
        return dialog;
    };
    return opener;
}

PreviewScreen::PreviewScreen(QWidget* parent) : StageScreen(parent), _clock(&PreviewMetrics::monotonic_usec) {
    setObjectName(QStringLiteral("PreviewScreen"));
    // The picture takes the free height: the content stretches instead of the spacer below it.
    if (auto* list = qobject_cast<QVBoxLayout*>(layout())) {
        // Backwards, because takeAt() shifts the items behind the removed one. It also hands over
        // ownership, so the spacer has to be deleted here.
        for (int i = list->count() - 1; i >= 0; --i) {
            if (list->itemAt(i)->spacerItem()) delete list->takeAt(i);
        }
        list->setStretchFactor(content(), 1);
    }
    // The title is cut to the width of its label, so each resize has to cut it again (see
    // eventFilter()).
    if (title_label()) title_label()->installEventFilter(this);
    _display = new QTimer(this);
    // A coarse timer may be off by some five percent, which would show as uneven motion at
    // intervals this short.
    _display->setTimerType(Qt::PreciseTimer);
    connect(_display, &QTimer::timeout, this, &PreviewScreen::_display_frame);
    // Leaving the app pauses the story; coming back does not resume it.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) pause();
    });
    _build = new StoryBuild(this);
    connect(_build, &StoryBuild::progressed, this, [this](double share) {
        if (_build_progress) _build_progress->setValue(static_cast<int>(std::lround(share * 100.0)));
    });
    // The refresh leads back to _render(), which now finds the engines ready and takes them.
    connect(_build, &StoryBuild::finished, this, [this] {
        refresh();
        // The new picture widget shows itself on a later turn of the event loop; draw once it has.
        QTimer::singleShot(0, this, [this] {
            if (_player) _request_redraw();
        });
    });
}

PreviewScreen::~PreviewScreen() {
    // Full screen over the shell goes with the screen it plays from.
    delete _fullscreen.data();
    _discard_playback();
}

FullscreenPlayback* PreviewScreen::fullscreen() const {
    return _fullscreen.data();
}

LifeRenderer* PreviewScreen::life_renderer() const {
    return _canvas ? &_canvas->renderer() : nullptr;
}

// The order matters: the sound stops first, and the canvas goes before the geometry it draws from.
// The timeline is shared, so the copy held in a Kept survives the reset.
void PreviewScreen::_discard_playback() {
    if (_soundtrack) _soundtrack->stop();
    _soundtrack.reset();
    if (_display) _display->stop();
    _canvas.reset();
    _shared_lines.reset();
    _geometry.reset();
    _player.reset();
    _timeline.reset();
}

void PreviewScreen::_show_building() {
    QLabel* state = paragraph(QStringLiteral("Готовим историю…"));
    state->setObjectName(QStringLiteral("StoryBuildState"));
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("StoryBuildProgress"));
    bar->setRange(0, 100);
    // A render in the middle of a build starts the bar where the build stands, not at zero.
    bar->setValue(static_cast<int>(std::lround(_build->progress() * 100.0)));
    bar->setTextVisible(false);
    bar->setAccessibleName(QStringLiteral("Готовим историю"));
    content_list()->addWidget(bar);
    content_list()->addStretch(1);
    _build_progress = bar;
}

// Rebuilds the screen from scratch. _keep_for() has to come before _leave_controls(), which
// destroys whatever was not moved out by then. _update_frame() comes last, because it fills the
// widgets that the steps before it create.
void PreviewScreen::_render() {
    const StoryProject* project = service() ? service()->active_project() : nullptr;
    Kept kept = _keep_for(project);
    _leave_controls();
    if (!require_project()) {
        _build->cancel();
        _built_key.clear();
        set_screen_title(QStringLiteral("Просмотр"));
        return;
    }
    _take_story(*project);
    if (!kept.geometry && !_take_built_engines(*project, kept)) return;
    _timeline = std::move(kept.timeline);
    // Set only once the engines are in hand, as a matching key lets the next render reuse them.
    _built_key = kept.key;

    _start_playback(*project, kept.second, kept.playing);
    _build_picture(kept);
    _build_transport();
    _build_playback_row();
    _build_tools_row();
    _build_notes(*project);
    _build_seek_and_state();
    _update_frame();
}

// Two separate tests decide what survives: the content key for the engines, the project id for
// position and playing state. A change of format passes both, so playback goes on from the same
// second in a restyled picture.
PreviewScreen::Kept PreviewScreen::_keep_for(const StoryProject* project) {
    // The position and playing state are kept only for the same story; the engines while the story
    // they were built from stays the same.
    Kept kept;
    const bool same_story = project && project->project_id == _preview_project_id;
    // What the clock and the geometry are built from: the story without its look and its time of
    // change, so a new format or theme keeps them.
    kept.key = project ? service()->content_revision() : std::string();
    if (project && kept.key == _built_key && _timeline && _geometry) {
        kept.timeline = _timeline;
        kept.lines = std::move(_shared_lines);
        kept.canvas = std::move(_canvas);
        // Moving the pointer leaves the geometry object at its address, so a canvas built on it
        // stays valid.
        kept.geometry = std::move(_geometry);
    }
    if (same_story && _player) {
        kept.second = _player->elapsed();
        kept.playing = _player->playing();
    }
    // The measurement of a story that is still playing goes on across the rebuild; otherwise the
    // run is closed here.
    if (_metrics && !kept.playing) _metrics->finish();
    if (!kept.playing) _metrics.reset();
    return kept;
}

// The overlay goes first, since it draws on this screen's geometry. The pointers are cleared
// because their widgets belong to the old layout, and the methods that run between two layouts
// test them for null.
void PreviewScreen::_leave_controls() {
    delete _fullscreen.data();
    _discard_playback();
    // Forgetting the date makes the next _update_frame() write the summary into the new label even
    // if the date is the same.
    _last_date.clear();
    _transport = nullptr;
    _play_button = nullptr;
    _state_label = nullptr;
    _seek_error = nullptr;
    _seek_date = nullptr;
    _image = nullptr;
    _formats = nullptr;
    _fullscreen_button = nullptr;
    _build_progress = nullptr;
}

void PreviewScreen::_take_story(const StoryProject& project) {
    // The next _keep_for() tells by this id whether the same story is still shown.
    _preview_project_id = project.project_id;
    _set_title(q(project.project_name));
    _visual = project.visual_settings;
    _theme = project.visual().light() ? QStringLiteral("light") : QStringLiteral("dark");
    _people = static_cast<int>(project.persons.size());
}

bool PreviewScreen::_take_built_engines(const StoryProject& project, Kept& kept) {
    // The clock and the geometry come from a worker thread; until they are there the screen says
    // so, and a changed story starts a new build.
    _built_key.clear();
    if (!_build->ready(kept.key)) _build->start(kept.key, project);
    // The second check lets a key that is ready go straight on to playback, without the waiting
    // state.
    if (!_build->ready(kept.key)) {
        _show_building();
        // While the story builds, the GL's scaling is made ready (once), on a turn of its own after
        // the waiting state is drawn, so the first picture does not pay for it.
        QTimer::singleShot(WARM_UP_DELAY_MS, this, [] { PortraitCanvas::warm_up(); });
        return false;
    }
    const std::unique_ptr<StoryBuild::Engines> engines = _build->take();
    // A build can also end in an error. Its message is then shown with a button to the settings,
    // and no player or controls are made.
    if (!engines->timeline_result.ok()) {
        paragraph(q(engines->timeline_result.message()));
        action_button(QStringLiteral("Настроить период"), [this] {
            request(StageActions::NAVIGATE, {{QStringLiteral("screen"), "settings"}});
        });
        return false;
    }
    kept.timeline = engines->timeline;
    kept.geometry = std::move(engines->geometry);
    // Refers to kept.geometry, so it has to follow the move above.
    if (engines->lines) kept.lines = std::make_unique<SharedLineMesh>(*kept.geometry, engines->lines);
    return true;
}

// The player is new after each render, so the kept second is put back before playing resumes:
// _play_from_anchor() reads the position and would otherwise count from the start.
void PreviewScreen::_start_playback(const StoryProject& project, double second, bool playing) {
    _player = std::make_unique<TimelinePlayer>(_timeline);
    if (audio_factory()) _soundtrack = audio_factory()();
    if (_soundtrack) _soundtrack->setup(project, *_timeline);
    _player->seek(second);
    if (playing) {
        _player->play();
        _play_from_anchor();
    }
}

// The picture at the full output resolution, shown scaled.
void PreviewScreen::_build_picture(Kept& kept) {
    PanelStyle style = AppTheme::panel(ANIMATION_BACKGROUND);
    style.content_margins = QMargins(4, 4, 4, 4);
    auto* animation = new Panel(style);
    animation->setObjectName(QStringLiteral("Animation"));
    animation->setMinimumHeight(MIN_ANIMATION_HEIGHT);
    animation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content_list()->addWidget(animation, 1);
    // The geometry reaches its member before the canvas is made or restyled, as both take it by
    // reference and it has to live as long as the canvas.
    _geometry = std::move(kept.geometry);
    _shared_lines = std::move(kept.lines);
    if (kept.canvas) {
        _canvas = std::move(kept.canvas);
        // A kept canvas only needs the new look, which spares creating another one for a change of
        // format or theme.
        _canvas->restyle(*_geometry, _visual);
    } else {
        _canvas = std::make_unique<PortraitCanvas>(*_geometry, _visual);
    }
    _image = new PortraitImage;
    _image->set_aspect(PortraitFrame::logical_size(_visual));
    _image->setProperty("canvas", QStringLiteral("PortraitCanvas"));
    animation->list()->addWidget(_image, 1);
}

void PreviewScreen::_build_transport() {
    auto* transport = new QSlider(Qt::Horizontal);
    transport->setObjectName(QStringLiteral("Transport"));
    // The slider counts milliseconds: a story of 12.345 s gets the range 0 to 12345.
    transport->setRange(0, static_cast<int>(std::llround(_timeline->total_seconds * 1000.0)));
    transport->setSingleStep(1);
    transport->setFixedHeight(TRANSPORT_HEIGHT);
    content_list()->addWidget(transport);
    connect(transport, &QSlider::sliderPressed, this, &PreviewScreen::pause);
    connect(transport, &QSlider::valueChanged, this, [this](int value) {
        // _update_frame() moves the slider too. Without the flag that movement would come back as
        // a seek, and because _seek() pauses, playing would stop as soon as the slider moved.
        if (!_setting_transport) _seek(value / 1000.0);
    });
    _transport = transport;
}

void PreviewScreen::_build_playback_row() {
    auto* row = new QHBoxLayout;
    row->setSpacing(AppTheme::SPACING);
    content_list()->addLayout(row);
    // Read at the moment of the click, so a step counts from the current second. No limit is
    // applied here: at 3 s the back step passes −2 on to the player.
    const auto elapsed = [this] { return _player ? _player->elapsed() : 0.0; };
    action_button(
        QStringLiteral("↤"), [this] { _seek(0.0); }, row)
        ->setObjectName(QStringLiteral("Rewind"));
    action_button(
        QStringLiteral("−5 с"), [this, elapsed] { _seek(elapsed() - 5.0); }, row);
    QPushButton* play = action_button(
        QStringLiteral("▶"), [this] { _toggle_play(); }, row);
    play->setObjectName(QStringLiteral("PlayPause"));
    AppTheme::accessible_button(play, QStringLiteral("Воспроизвести или приостановить"));
    AppTheme::primary(play);
    _play_button = play;
    action_button(
        QStringLiteral("+5 с"), [this, elapsed] { _seek(elapsed() + 5.0); }, row);
    action_button(
        QStringLiteral("↦"), [this] { _seek(_timeline ? _timeline->total_seconds : 0.0); }, row)
        ->setObjectName(QStringLiteral("ToEnd"));
}

// The formats, full screen and the export.
void PreviewScreen::_build_tools_row() {
    auto* tools_widget = new QWidget;
    tools_widget->setObjectName(QStringLiteral("PreviewActions"));
    auto* tools = new QHBoxLayout(tools_widget);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(4);
    content_list()->addWidget(tools_widget);
    auto* formats = new QButtonGroup(tools_widget);
    formats->setExclusive(true);
    _formats = formats;
    // The captions are also the format names: they are saved as chosen and compared in
    // _set_format_buttons(), so translating or decorating them would break both.
    const std::pair<const char*, const char*> format_buttons[] = {
        {"9:16", "FormatPortrait"}, {"1:1", "FormatSquare"}, {"16:9", "FormatLandscape"}};
    const bool recovery = service()->recovery_required();
    for (const auto& [format, name] : format_buttons) {
        QToolButton* button = _tool_button(QString::fromUtf8(format), QString::fromUtf8(name));
        button->setCheckable(true);
        // Choosing a format saves to the project, so the buttons are locked while recovery is
        // required.
        button->setEnabled(!recovery);
        formats->addButton(button);
        // A stretch of 20 stands for one share, which keeps the fractional shares below whole
        // numbers.
        tools->addWidget(button, 20);
        const QString chosen = QString::fromUtf8(format);
        connect(button, &QToolButton::clicked, this, [this, chosen] { _select_format(chosen); });
    }
    const std::string current_format = PortraitFrame::format_of(_visual);
    _set_format_buttons(current_format);

    QToolButton* full = _tool_button(QString(), QStringLiteral("Fullscreen"));
    full->setToolButtonStyle(Qt::ToolButtonIconOnly);
    full->setIcon(AppTheme::icon(QStringLiteral("fullscreen")));
    full->setIconSize(QSize(20, 20));
    AppTheme::accessible_button(full, QStringLiteral("Полный экран · ") + q(current_format));
    full->setMinimumSize(TOOL_MIN_WIDTH, TOOL_MIN_HEIGHT);
    // The overlay needs the editor's root widget, which this screen does not hold. So only a
    // request goes out here, and enter_fullscreen() gets the root from its caller.
    connect(full, &QToolButton::clicked, this, [this] { request(StageActions::FULLSCREEN); });
    tools->addWidget(full, 15);  // 0.75 of a share
    _fullscreen_button = full;
    QToolButton* export_button = _tool_button(QStringLiteral("Экспорт"), QStringLiteral("ExportMp4"));
    connect(export_button, &QToolButton::clicked, this, [this] { _show_export(); });
    tools->addWidget(export_button, 28);  // 1.4 shares
}

// Who the film leaves out, and that it will be silent, are said below the controls.
void PreviewScreen::_build_notes(const StoryProject& project) {
    const std::vector<UnseenPerson> unseen = unseen_people(project);
    if (!unseen.empty()) {
        QLabel* note = paragraph(unseen_summary(unseen), nullptr, true);
        note->setObjectName(QStringLiteral("UnseenPeople"));
    }
    if (_soundtrack && !_soundtrack->has_output() && !silent_output_told()) {
        // Remembered outside the screen, so the next refresh leaves the notice out as well.
        silent_output_told() = true;
        paragraph(QStringLiteral(
                      "Звук недоступен: нет устройства вывода. История идёт без звука, в видео звук будет."),
                  nullptr, true)
            ->setObjectName(QStringLiteral("NoAudioDevice"));
    }
}

// The hidden month input, the error line and the state summary.
void PreviewScreen::_build_seek_and_state() {
    auto* seek = new SeekDateInput;
    seek->setObjectName(QStringLiteral("InternalSeekDate"));
    seek->set_iso(q(_timeline->start_date));
    {
        // The day is fixed at 01, because seek_date() builds the first of the month from the month
        // and year fields alone.
        const QSignalBlocker blocker(seek->day());
        seek->day()->setText(QStringLiteral("01"));
    }
    seek->day()->setReadOnly(true);
    seek->hide();
    content_list()->addWidget(seek);
    _seek_date = seek;
    _seek_error = paragraph(QString(), nullptr, true);
    _seek_error->setObjectName(QStringLiteral("PreviewError"));
    _seek_error->hide();
    // Starts empty; the _update_frame() at the end of _render() fills it.
    _state_label = paragraph(QString());
    _state_label->setObjectName(QStringLiteral("InternalHistoryState"));
    _state_label->hide();
}

// The button comes back without a parent; the caller has to put it into a widget's layout, which
// gives it an owner.
QToolButton* PreviewScreen::_tool_button(const QString& caption, const QString& name) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumSize(TOOL_MIN_WIDTH, TOOL_MIN_HEIGHT);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    set_font_size(button, TOOL_FONT);
    const QString base = AppTheme::css(ThemeColors::BUTTON);
    button->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border: none;"
                       " border-radius: 10px; padding-left: 4px; padding-right: 4px; }"
                       "QToolButton:hover { background: %3; }"
                       "QToolButton:pressed, QToolButton:checked { background: %4; color: %5; }"
                       "QToolButton:disabled { color: %6; }")
            .arg(base, AppTheme::css(ThemeColors::TEXT),
                 AppTheme::css(AppTheme::lightened(ThemeColors::BUTTON, 0.05)), AppTheme::css(FORMAT_PRESSED),
                 AppTheme::css(FORMAT_PRESSED_TEXT), AppTheme::css(ThemeColors::TEXT_DISABLED)));
    return button;
}

void PreviewScreen::_set_title(const QString& name) {
    _full_title = name;
    set_screen_title(name);
    if (QLabel* title = title_label()) {
        // The font has to be set before _elide_title(), which measures with it.
        set_font_size(title, TITLE_FONT);
        title->setWordWrap(true);
    }
    _elide_title();
}

// Cuts from _full_title and not from the shown text, so a label that gets wider shows more of the
// name again.
void PreviewScreen::_elide_title() {
    QLabel* title = title_label();
    if (!title || _full_title.isEmpty()) return;
    const QFontMetrics metrics(title->font());
    // Before the first layout the label may have no width yet; at least 1 keeps the measuring
    // rectangle valid.
    const int width = std::max(1, title->contentsRect().width());
    // At most two lines: a longer name is cut with an ellipsis.
    const QRect two_lines(0, 0, width, metrics.lineSpacing() * 2);
    QString text = _full_title;
    const auto fits = [&](const QString& candidate) {
        // The tall rectangle lets the text wrap freely, and the resulting height tells how many
        // lines it took: a name that wraps to three lines is higher than two line spacings and
        // fails.
        return metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, candidate).height() <=
               two_lines.height();
    };
    if (!fits(text)) {
        int keep = static_cast<int>(text.size());
        while (keep > 0 && !fits(_full_title.left(keep).trimmed() + QStringLiteral("…"))) --keep;
        // Shortened by one character at a time from the end; if nothing fits, the ellipsis stands
        // alone. Trimming avoids a gap before it.
        text = _full_title.left(keep).trimmed() + QStringLiteral("…");
    }
    // Setting only a changed text avoids needless layout passes, which could resize the label and
    // call this method again.
    if (title->text() != text) title->setText(text);
    title->setMaximumHeight(metrics.lineSpacing() * 2 + 4);
}

bool PreviewScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_label() && event->type() == QEvent::Resize) _elide_title();
    return StageScreen::eventFilter(watched, event);
}

void PreviewScreen::_set_format_buttons(const std::string& format) {
    if (!_formats) return;
    for (QAbstractButton* button : _formats->buttons()) {
        const QSignalBlocker blocker(button);
        // An exclusive group refuses to uncheck its checked button, so the change comes from
        // checking the match. A format without a match leaves the choice as it is.
        button->setChecked(button->text().toStdString() == format);
    }
}

// Story time is computed from this pair, not summed frame by frame. With an anchor of 12.0 s, a
// frame 250000 µs later shows 12.25 s, however many frames lay between. Each start of playing has
// to set it anew, or the paused time would count as played.
void PreviewScreen::_play_from_anchor() {
    _play_anchor_seconds = _player ? _player->elapsed() : 0.0;
    _play_anchor_usec = _clock();
}

void PreviewScreen::_toggle_play() {
    if (!_player) return;
    if (_player->playing()) {
        _player->pause();
        if (_metrics) _metrics->finish();
    } else {
        _player->play();
        _play_from_anchor();
        // A new object for each start, because its constructor takes the starting time of the run.
        _metrics = std::make_unique<PreviewMetrics>(_people, _theme, QStringLiteral("stage61"));
    }
    _update_frame();
}

void PreviewScreen::pause() {
    if (!_player) return;
    _player->pause();
    _update_frame();
}

// A jump by slider, button or date ends playing. The anchor therefore needs no change here: the
// next start sets it again.
void PreviewScreen::_seek(double seconds) {
    if (!_player) return;
    _player->pause();
    _player->seek(seconds);
    _update_frame();
}

// An empty message hides the line, so this also clears an earlier error.
void PreviewScreen::_show_error(const QString& message) {
    if (!_seek_error) return;
    _seek_error->setText(message);
    _seek_error->setVisible(!message.isEmpty());
}

// Has to follow each change of position or playing state. The drawing itself waits for the display
// loop, so several calls within one frame cost one picture.
void PreviewScreen::_update_frame() {
    if (!_player) return;
    const double elapsed = _player->elapsed();
    if (_soundtrack) {
        _soundtrack->sync(elapsed, _player->playing());
        // A sound error does not replace a message already shown, such as one about a wrong date.
        if (!_soundtrack->error.empty() && _seek_error && _seek_error->text().isEmpty())
            _show_error(q(_soundtrack->error));
    }
    const TimelineFrame frame = _player->frame();
    if (_transport) {
        _setting_transport = true;
        _transport->setValue(static_cast<int>(std::llround(elapsed * 1000.0)));
        _setting_transport = false;
    }
    if (_play_button) _play_button->setText(_player->playing() ? QStringLiteral("Ⅱ") : QStringLiteral("▶"));
    if (LifeRenderer* renderer = life_renderer()) renderer->show_time(elapsed);
    _request_redraw();
    // Consecutive frames can share a date, so the summary text is rebuilt only when the date
    // changes.
    if (frame.date != _last_date) {
        _last_date = frame.date;
        _update_state_summary(frame);
    }
}

void PreviewScreen::_update_state_summary(const TimelineFrame& frame) {
    if (!_state_label) return;
    // Relationships and parenthood refer to people by id, so the names are looked up in the same
    // frame; an id without a person gives an empty name.
    std::map<std::string, std::string> names;
    for (const PersonState& person : frame.persons) names[person.person_id] = person.name;
    const auto name_of = [&](const std::string& id) {
        const auto it = names.find(id);
        return it == names.end() ? QString() : q(it->second);
    };
    QString text = QStringLiteral("Состояние на ") + q(CalendarDate::russian(frame.date));
    for (const PersonState& person : frame.persons)
        text +=
            QStringLiteral("\n%1 — %2").arg(q(person.name), QString::fromUtf8(status_caption(person.status)));
    text += QStringLiteral("\n\nОтношения на дату:");
    bool listed = false;
    for (const RelationshipState& relationship : frame.relationships) {
        // Relationships marked absent on this date are left out and do not count as listed, so a
        // frame with nothing else ends in the "none yet" line.
        if (relationship.history_state == "absent") continue;
        const QString a =
            relationship.participants.size() > 0 ? name_of(relationship.participants[0]) : QString();
        const QString b =
            relationship.participants.size() > 1 ? name_of(relationship.participants[1]) : QString();
        const auto category = StoryChronology::CATEGORIES.find(relationship.category);
        // A category without a caption is shown by its raw key.
        const QString category_name =
            category == StoryChronology::CATEGORIES.end() ? q(relationship.category) : q(category->second);
        // One arg() call fills the four places in a single pass; chained calls would put a later
        // value into a name that itself contains "%2".
        text += QStringLiteral("\n%1 / %2 · %3 · %4")
                    .arg(a, b, category_name, QString::fromUtf8(relationship_caption(relationship.state)));
        listed = true;
    }
    for (const ParenthoodEntry& entry : frame.parenthood) {
        QStringList parents;
        for (const std::string& id : entry.parent_ids) parents << name_of(id);
        text += QStringLiteral("\nРодители: %1 → %2")
                    .arg(parents.join(QStringLiteral(", ")), name_of(entry.child_id));
        listed = true;
    }
    if (!listed) text += QStringLiteral("\nПока нет");
    _state_label->setText(text);
}

// ---- The display loop

void PreviewScreen::_request_redraw() {
    _picture_dirty = true;
    if (_display && !_display->isActive() && _player) {
        _display->setInterval(frame_interval_ms(this));
        _display->start();
    }
}

bool PreviewScreen::display_loop_running() const {
    return _display && _display->isActive();
}

// One turn of the loop: advance the time if playing, draw if something changed, then stop if
// nothing is left to do.
void PreviewScreen::_display_frame() {
    if (!_player) {
        _display->stop();
        return;
    }
    if (_player->playing()) {
        // Time follows the wall clock from the anchor: a slow frame skips story time.
        _player->seek(_play_anchor_seconds + static_cast<double>(_clock() - _play_anchor_usec) / 1e6);
        _update_frame();
        if (_metrics) _metrics->tick();
    }
    // Nothing is drawn while the picture is not on the display (full screen draws its own).
    if (_picture_dirty && _canvas && _image && _image->isVisible()) {
        // Cleared before drawing, so a redraw requested in the meantime is not lost.
        _picture_dirty = false;
        QImage picture = _canvas->draw(_image->picture_pixels());
        // A null result leaves the last picture in place and is not counted as a rendered frame.
        if (!picture.isNull()) {
            _image->set_image(std::move(picture));
            ++_rendered_frames;
        }
    }
    // While playing, the loop goes on even with the picture hidden, since full screen takes its
    // time from this player. When paused and hidden it stops with the flag still set, and
    // showEvent() starts it again.
    if (!_player->playing() && (!_picture_dirty || !_image || !_image->isVisible())) _display->stop();
}

void PreviewScreen::showEvent(QShowEvent* event) {
    StageScreen::showEvent(event);
    if (_player) _request_redraw();
}

void PreviewScreen::hideEvent(QHideEvent* event) {
    StageScreen::hideEvent(event);
}

// ---- Formats, export, still frame, full screen, months

void PreviewScreen::_select_format(const QString& format) {
    const StoryProject* project = service() ? service()->active_project() : nullptr;
    if (!project) return;
    const std::string wanted = format.toStdString();
    const std::string current = PortraitFrame::format_of(project->visual_settings);
    if (wanted == current) {
        _set_format_buttons(current);
        return;
    }
    // On success the service announces the change and the refresh rebuilds the screen.
    const auto saved = service()->save_visual_settings(Json{{"video_format", wanted}});
    if (!saved.ok()) {
        const StoryProject* still = service()->active_project();
        // The click has already checked the new button, so a failed save has to put the stored
        // format back. It is read from the project again, with an empty Json if there is none.
        _set_format_buttons(PortraitFrame::format_of(still ? still->visual_settings : Json()));
        _show_error(q(saved.message()));
    }
}

void PreviewScreen::_show_export() {
    // One export at a time: while a dialog of that name exists, another click does nothing, not
    // even pause.
    if (findChild<QDialog*>(QStringLiteral("Mp4Export"))) return;
    pause();
    if (export_opener()) export_opener()(*this);
}

void PreviewScreen::_show_portrait() {
    if (!_player || !_geometry) return;
    // Paused first, so the still and the picture behind the dialog show the same second.
    pause();
    const QImage still = frames::capture(*_geometry, _visual, _player->elapsed());
    // On a hidden screen the frame is captured but no dialog opens.
    if (!isVisible()) return;
    delete findChild<QDialog*>(QStringLiteral("PortraitPreview"));

    const QSize pixels = PortraitFrame::resolution(_visual);
    const QSizeF logical = PortraitFrame::logical_size(_visual);
    const QString title = QStringLiteral("Кадр %1 · %2 × %3")
                              .arg(q(PortraitFrame::format_of(_visual)))
                              .arg(pixels.width())
                              .arg(pixels.height());
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("PortraitPreview"));
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* body = new QWidget;
    auto* body_list = new QVBoxLayout(body);
    body_list->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::AcceptRole);
    close->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    AppTheme::action_dialog(dialog, body, title, false);

    const double window_width = window() ? window()->width() : 400.0;
    const double window_height = window() ? window()->height() : 800.0;
    // Fitted by width, then by height. A 540 × 960 frame in a 400 × 600 window: min(0.5, 304 /
    // 540) gives 0.5, so 270 × 480. That is more than the 400 left in height, so it shrinks to 225
    // × 400. The limits at zero keep a tiny window from giving a negative size.
    const double scale = std::min(0.5, (window_width - 96.0) / logical.width());
    QSizeF shown = logical * std::max(0.0, scale);
    if (shown.height() > window_height - 200.0 && shown.height() > 0.0)
        shown *= std::max(0.0, window_height - 200.0) / shown.height();
    auto* picture = new PortraitImage;
    picture->setObjectName(QStringLiteral("PortraitStill"));
    picture->set_image(still);
    picture->setFixedSize(shown.toSize());
    body_list->addWidget(picture, 0, Qt::AlignCenter);
    dialog->resize(300, static_cast<int>(shown.height()) + 70);
    AppTheme::fit_dialog(dialog, QSize(300, static_cast<int>(shown.height()) + 70));
    // open() returns at once; the dialog deletes itself when it is closed.
    dialog->open();
}

void PreviewScreen::enter_fullscreen(QWidget* editor_root) {
    // Needs a player, a geometry and a parent above the root, as the overlay becomes the root's
    // sibling. A call while an overlay exists does nothing.
    if (!editor_root || !editor_root->parentWidget() || !_player || !_geometry || _fullscreen) return;
    auto* overlay = new FullscreenPlayback(this, editor_root, editor_root->parentWidget());
    _fullscreen = overlay;
    overlay->show();
}

void PreviewScreen::seek_date() {
    if (!_seek_date || !_timeline) return;
    bool month_ok = false;
    bool year_ok = false;
    const int month = _seek_date->month()->text().trimmed().toInt(&month_ok);
    const int year = _seek_date->year()->text().trimmed().toInt(&year_ok);
    if (!month_ok || !year_ok) {
        _show_error(QString::fromUtf8(SEEK_DATE_ERROR));
        return;
    }
    // Padded to the fixed ISO form: year 1987 and month 3 give 1987-03-01, year 87 gives
    // 0087-03-01. The width is only a minimum, so the range check below has to catch a year such
    // as 12345.
    const QString value =
        QStringLiteral("%1-%2-01").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
    if (year < 1 || year > 9999 || month < 1 || month > 12 || !CalendarDate::is_valid(value.toStdString())) {
        _show_error(QString::fromUtf8(SEEK_DATE_ERROR));
        return;
    }
    // A valid date can still be refused by the timeline; its message is then shown and the
    // position stays.
    const Result<double> second = _timeline->seconds_at(value.toStdString());
    if (!second) {
        _show_error(q(second.message()));
        return;
    }
    // An earlier error goes away only once the new date has been accepted.
    _show_error(QString());
    Device::current().hide_keyboard();
    // Focus is taken only from a widget inside this screen; one elsewhere in the app keeps it.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    _seek(*second);
}

}  // namespace zorvik
