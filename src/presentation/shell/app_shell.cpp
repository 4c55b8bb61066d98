#include "presentation/shell/app_shell.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QScroller>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "application/ports/project_repository.hpp"
#include "application/projects/project_service.hpp"
#include "application/timeline/timeline_player.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/models/story_chronology.hpp"
#include "presentation/device/data_folders.hpp"
#include "presentation/device/device.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/screens/stories_screen.hpp"
#include "presentation/shell/life_cycle.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/brand_art.hpp"
#include "presentation/theme/safe_area.hpp"

namespace zorvik {

namespace {

const QString STORIES = QStringLiteral("stories");
const QString PEOPLE = QStringLiteral("people");
const QString EVENTS = QStringLiteral("events");
const QString TREE = QStringLiteral("tree");
const QString PREVIEW = QStringLiteral("preview");
const QString SETTINGS = QStringLiteral("settings");
const QString HELP = QStringLiteral("help");

const QString UNSAVED_TITLE = QStringLiteral("Несохранённые изменения");

// What a confirmed action came to, for the review dialog.
template <class T>
Status status_of(const Result<T>& result) {
    if (!result.ok()) return Status::failed(result);
    Status done;
    done.warnings = result.warnings;
    return done;
}

bool back_mode_route(const QString& route) {
    return route == SETTINGS || route == HELP;
}

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

std::string std_of(const QString& text) {
    return text.toStdString();
}

// Takes a widget out of view and discards it once control is back in the event loop: it may be the
// one whose signal is running right now.
void discard(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setObjectName(QString());
    widget->setParent(nullptr);
    widget->deleteLater();
}

QPixmap tinted(const QPixmap& source, const QColor& tint) {
    QPixmap result(source.size());
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), tint);
    painter.end();
    return result;
}

// An icon drawn scaled to fit its box and centred.
class FittedIcon final : public QLabel {
  public:
    using QLabel::QLabel;
    void set_icon(const QPixmap& icon) {
        _icon = icon;
        update();
    }
    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return {22, 22}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (_icon.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int side = std::min(width(), height());
        const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawPixmap(box, _icon);
    }

  private:
    QPixmap _icon;
};

// The dim veil behind the app's modal dialogs.
class Scrim final : public QWidget {
  public:
    explicit Scrim(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("Scrim"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(2, 6, 14, 150));
    }
};

// The app's mark in the top bar.
class BrandMark final : public QWidget {
  public:
    explicit BrandMark(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("BrandMark"));
        setFixedSize(34, 34);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        BrandArt::draw_mark(painter, QRectF(rect()));
    }
};

// The dialog's buttons share its width, as on a phone, instead of gathering at one end.
void fill_button_row(QDialogButtonBox* box) {
    QLayout* row = box->layout();
    if (!row) return;
    for (int i = row->count() - 1; i >= 0; --i) {
        if (row->itemAt(i)->spacerItem()) delete row->takeAt(i);
    }
    for (QAbstractButton* button : box->buttons()) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QLabel* wrapped_label(const QString& object_name, int pixels, const QColor& colour) {
    auto* label = new QLabel;
    label->setObjectName(object_name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    if (colour.isValid()) label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(colour)));
    return label;
}

}  // namespace

// ---- NavigationButton

NavigationButton::NavigationButton(const QString& route, const QString& caption, const QString& icon,
                                   QWidget* parent)
    : QPushButton(parent), _route(route), _icon_key(icon) {
    setObjectName(QStringLiteral("Nav_") + route);
    setToolTip(caption);
    setAccessibleName(caption);
    setMinimumHeight(std::max(AppShell::NAV_MIN_HEIGHT, AppTheme::touch_height()));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The theme's backgrounds in every state, with 4 units inside on the left and right (2 of them
    // the focus frame's border).
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px 2px; }"));

    _stack = new QWidget(this);
    _stack->setObjectName(QStringLiteral("Caption"));
    _stack->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* list = new QVBoxLayout(_stack);
    list->setContentsMargins(0, 7, 0, 7);
    list->setSpacing(3);
    auto* picture = new FittedIcon;
    picture->setObjectName(QStringLiteral("Icon"));
    picture->setMinimumSize(22, 22);
    picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    _icon = picture;
    list->addWidget(_icon, 1);
    _caption = new QLabel(caption);
    _caption->setObjectName(QStringLiteral("CaptionText"));
    _caption->setAlignment(Qt::AlignCenter);
    _caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    _caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont font = _caption->font();
    font.setPixelSize(AppTheme::NAV_FONT);
    _caption->setFont(font);
    list->addWidget(_caption);
    set_tint(AppShell::NAV_OTHER);
}

void NavigationButton::set_tint(const QColor& tint) {
    _tint = tint;
    static_cast<FittedIcon*>(_icon)->set_icon(tinted(AppTheme::icon(_icon_key), tint));
    _caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(tint)));
}

void NavigationButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    _stack->setGeometry(rect());
    _fit_caption();
}

int NavigationButton::fitting_caption_size() const {
    // Below the usual smallest size only when a caption would otherwise lose letters (a 360-wide
    // phone): a whole word at 11 reads better than "Просм…" at 13.
    constexpr int TIGHT_FONT = 11;
    const QString caption = accessibleName();
    QFont font = _caption->font();
    int size = AppTheme::NAV_FONT;
    font.setPixelSize(size);
    while (size > TIGHT_FONT && QFontMetrics(font).horizontalAdvance(caption) > width() - 4) {
        font.setPixelSize(--size);
    }
    return size;
}

void NavigationButton::set_caption_size(int pixels) {
    QFont font = _caption->font();
    font.setPixelSize(pixels);
    _caption->setFont(font);
    const QString caption = accessibleName();
    const QString shown = QFontMetrics(font).elidedText(caption, Qt::ElideRight, std::max(0, width() - 4));
    _caption->setText(shown);
}

void NavigationButton::_fit_caption() {
    // Every caption of the bar takes the same size: the one at which all of them fit.
    QWidget* bar = parentWidget();
    const QList<NavigationButton*> row =
        bar ? bar->findChildren<NavigationButton*>(QString(), Qt::FindDirectChildrenOnly)
            : QList<NavigationButton*>{this};
    int size = AppTheme::NAV_FONT;
    for (const NavigationButton* button : row) size = std::min(size, button->fitting_caption_size());
    for (NavigationButton* button : row) button->set_caption_size(size);
}

// ---- AppShell: start-up

AppShell::AppShell(QWidget* parent) : AppShell(Options{}, parent) {}

AppShell::AppShell(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("AppShell"));
    Device& device = _device();
    _desktop = !device.is_android() && device.os_name() != QStringLiteral("iOS");

    _build_layout();
    _setup_scrolling();

    // Mouse input acts as touch on desktop builds, as on the phone; put back as found at the end.
    if (_desktop) {
        _touch_was_synthesized =
            QCoreApplication::testAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents);
        QCoreApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents, true);
    }
    // Any window shape is filled; the canvas never gets smaller than the base size.
    setMinimumSize(BASE_WIDTH, BASE_HEIGHT);

    // The theme, unless the app already wears it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (app->styleSheet() != AppTheme::build().style_sheet) AppTheme::apply(*app);
    }

    // The back request is ours from now on (it never quits by itself).
    qApp->installEventFilter(this);

    if (_options.service) {
        _service = _options.service;
    } else {
        _own_service = std::move(_options.owned_service);
        if (!_own_service) {
            const QString root =
                _options.stories_root.isEmpty() ? default_stories_root() : _options.stories_root;
            // Without a way to open a store the shell still runs: every story operation says so.
            std::shared_ptr<ProjectRepository> store =
                _options.open_store ? _options.open_store(std::filesystem::path(root.toStdString()))
                                    : std::make_shared<ProjectRepository>();
            _own_service = std::make_unique<ProjectService>(std::move(store));
        }
        _service = _own_service.get();
    }
    if (const std::filesystem::path folder = _service->repository().stories_folder(); !folder.empty()) {
        _stories_root = text_of(folder.string());
    }
    _changed_listener = _service->add_changed_listener([this] {
        refresh();
        _reminders_sync();
    });
    _reminders_initialize();

    _build_project_dialog();
    _build_review_dialog();
    _scrim = new Scrim(this);

    apply_safe_area();
    if (device.is_android()) {
        connect(&_frame_timer, &QTimer::timeout, this, &AppShell::check_keyboard);
        _frame_timer.start(16);
    }
    navigate(STORIES);
    _life_cycle = new LifeCycle(*this, _options.state_file);
    // Focus starts on the shell itself: no control shows a focus frame until the keyboard moves it.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
}

AppShell::~AppShell() {
    _frame_timer.stop();
    qApp->removeEventFilter(this);
    if (_service && _changed_listener) _service->remove_changed_listener(_changed_listener);
    if (_desktop) {
        QCoreApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents, _touch_was_synthesized);
    }
    // Screens and dialogs go before the service they point to.
    delete _screen.data();
    delete _project_dialog;
    delete _review_dialog;
}

QString AppShell::default_stories_root() {
    return stories_folder();
}

Device& AppShell::_device() const {
    return Device::current();
}

qint64 AppShell::_now() const {
    if (_options.clock) return _options.clock();
    static QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    // Far from the initial "last request" (-1000), so the first request always counts.
    return steady.elapsed() + 1000000;
}

void AppShell::_reminders_initialize() {
    if (_options.reminders_initialize) _options.reminders_initialize(_stories_root);
}

void AppShell::_reminders_sync() {
    if (_options.reminders_sync) _options.reminders_sync();
}

void AppShell::_build_layout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    _margin = new QWidget(this);
    _margin->setObjectName(QStringLiteral("Margin"));
    root->addWidget(_margin);
    _margin_list = new QVBoxLayout(_margin);
    _margin_list->setSpacing(0);

    _layout = new QWidget(_margin);
    _layout->setObjectName(QStringLiteral("Layout"));
    _margin_list->addWidget(_layout);
    auto* stack = new QVBoxLayout(_layout);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    // Top bar: the app's mark and name, then help and settings at the end.
    _brand = new QWidget(_layout);
    _brand->setObjectName(QStringLiteral("Brand"));
    _brand->setMinimumHeight(std::max(56, AppTheme::touch_height()));
    auto* brand = new QHBoxLayout(_brand);
    brand->setContentsMargins(0, 0, 0, 0);
    brand->setSpacing(AppTheme::SPACING);
    brand->addWidget(new BrandMark);
    QLabel* name = wrapped_label(QStringLiteral("BrandName"), 22, ThemeColors::TEXT);
    name->setText(QStringLiteral("Zorvik"));
    name->setWordWrap(false);
    QFont name_font = name->font();
    name_font.setLetterSpacing(QFont::PercentageSpacing, 104);
    name_font.setWeight(QFont::DemiBold);
    name->setFont(name_font);
    brand->addWidget(name);
    brand->addStretch(1);
    _help = new QPushButton(_brand);
    _help->setObjectName(QStringLiteral("Help"));
    AppTheme::accessible_button(_help, QStringLiteral("Справка"));
    _help->setIcon(QIcon(AppTheme::icon(QStringLiteral("info"))));
    brand->addWidget(_help);
    _settings = new QPushButton(_brand);
    _settings->setObjectName(QStringLiteral("Settings"));
    brand->addWidget(_settings);
    for (QPushButton* button : {_help, _settings}) {
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
        button->setFocusPolicy(Qt::TabFocus);
    }
    connect(_settings, &QPushButton::clicked, this, &AppShell::_settings_pressed);
    connect(_help, &QPushButton::clicked, this, [this] { navigate(HELP); });
    stack->addWidget(_brand);

    _context = wrapped_label(QStringLiteral("Context"), AppTheme::SECONDARY_FONT, ThemeColors::MUTED);
    _context->hide();
    stack->addWidget(_context);

    _restore = new QPushButton(QStringLiteral("Восстановить из сохранённой копии"), _layout);
    _restore->setObjectName(QStringLiteral("Restore"));
    _restore->setMinimumHeight(AppTheme::touch_height());
    AppTheme::primary(_restore);
    _restore->hide();
    connect(_restore, &QPushButton::clicked, this, &AppShell::_restore_pressed);
    stack->addWidget(_restore);

    _scroll = new QScrollArea(_layout);
    _scroll->setObjectName(QStringLiteral("Scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _host = new QWidget;
    _host->setObjectName(QStringLiteral("ScreenHost"));
    _host_list = new QVBoxLayout(_host);
    _host_list->setContentsMargins(0, 0, 0, 0);
    _host_list->setSpacing(0);
    _scroll->setWidget(_host);
    stack->addWidget(_scroll, 1);

    _editor_actions = new QWidget(_layout);
    _editor_actions->setObjectName(QStringLiteral("EditorActions"));
    _editor_actions_list = new QVBoxLayout(_editor_actions);
    _editor_actions_list->setContentsMargins(0, 0, 0, 0);
    _editor_actions->hide();
    stack->addWidget(_editor_actions);

    _status = wrapped_label(QStringLiteral("Status"), AppTheme::SECONDARY_FONT, QColor());
    _status->setStyleSheet(
        QStringLiteral("QLabel#Status { color: %1; background-color: %2; border-radius: 12px;"
                       " padding: 10px 12px; }")
            .arg(AppTheme::css(ThemeColors::TEXT), AppTheme::css(ThemeColors::PANEL)));
    _status->hide();
    stack->addWidget(_status);

    _navigation = new QWidget(_layout);
    _navigation->setObjectName(QStringLiteral("Navigation"));
    _build_navigation(_navigation);
    stack->addWidget(_navigation);
}

void AppShell::_build_navigation(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // Tighter than the theme's rows: five captions share a phone's width.
    row->setSpacing(4);
    for (const ScreenRoutes::BarEntry& entry : ScreenRoutes::BAR) {
        auto* button = new NavigationButton(entry.route, entry.caption, entry.icon, bar);
        const QString route = entry.route;
        connect(button, &QPushButton::clicked, this, [this, route] { navigate(route); });
        row->addWidget(button, 1);
        _nav_buttons << button;
    }
}

void AppShell::_setup_scrolling() {
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* viewport = _scroll->viewport();
    QScroller::grabGesture(viewport, _desktop ? QScroller::LeftMouseButtonGesture : QScroller::TouchGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    const QScreen* display = QWidget::screen() ? QWidget::screen() : QGuiApplication::primaryScreen();
    const double dpi = display ? std::max(1.0, display->physicalDotsPerInchY()) : 96.0;
    // The drag distance is given in metres of the display.
    properties.setScrollMetric(QScrollerProperties::DragStartDistance, DRAG_START_PIXELS / dpi * 0.0254);
    // A press reaches the card at once; the scroller takes over only once the drag has begun.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootWhenScrollable));
    scroller->setScrollerProperties(properties);
}

QWidget* AppShell::part(const QString& path) const {
    const QObject* at = this;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at = at->findChild<QWidget*>(name);
        if (!at) return nullptr;
    }
    return const_cast<QWidget*>(qobject_cast<const QWidget*>(at));
}

NavigationButton* AppShell::navigation_button(const QString& route) const {
    for (NavigationButton* button : _nav_buttons) {
        if (button->route() == route) return button;
    }
    return nullptr;
}

// ---- Navigation

void AppShell::navigate(const QString& route, bool discard_edits) {
    _navigate(route, discard_edits, nullptr);
}

void AppShell::_navigate(const QString& route, bool discard_edits, std::function<void()> then) {
    if (!ScreenRoutes::ROUTES.contains(route)) return;
    if (!discard_edits && _screen && _screen->has_pending_edits()) {
        show_review(
            UNSAVED_TITLE, QStringLiteral("Выйти из редактора без сохранения?"),
            [this, route, then] {
                _navigate(route, true, then);
                return Status();
            },
            QStringLiteral("Выйти без сохранения"), QStringLiteral("Остаться"));
        return;
    }

    const QString from = _current_route;
    if (back_mode_route(route) && !back_mode_route(from)) {
        _settings_return_route = from;
        const TimelinePlayer* player = from == PREVIEW && _screen ? _screen->player() : nullptr;
        _remembered_preview_time = player ? player->elapsed() : 0.0;
        const StoryProject* active = _service->active_project();
        _remembered_story_id = active ? text_of(active->project_id) : QString();
    }
    const bool restoring_preview =
        route == PREVIEW && back_mode_route(from) && _settings_return_route == PREVIEW;
    if (route == TREE && from != TREE) {
        _tree_return_route = back_mode_route(from) ? _settings_return_route : from;
    }

    if (!_notice_follows) _dismissed_notice = text_of(_service->notice());
    _notice_follows = false;
    _current_route = route;
    _clear_editor_actions();
    if (_screen) {
        _screen->disconnect(this);
        _host_list->removeWidget(_screen);
        discard(_screen);
    }
    while (QLayoutItem* item = _host_list->takeAt(0)) delete item;

    StageScreen* screen = _options.routes.make(route);
    if (!screen) screen = ScreenRoutes::standard().make(route);
    _screen = screen;
    const bool full_height = route == PREVIEW || route == TREE;
    screen->setSizePolicy(QSizePolicy::Preferred,
                          full_height ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    _host_list->addWidget(screen, full_height ? 1 : 0);
    if (!full_height) _host_list->addStretch(1);
    screen->show();
    connect(screen, &StageScreen::action_requested, this, &AppShell::handle_action);
    if (route == STORIES && _options.first_listing) {
        if (auto* stories = qobject_cast<StoriesScreen*>(screen))
            stories->use_listing_once(std::move(*_options.first_listing));
        _options.first_listing.reset();
    }
    screen->bind_context(_service);

    const StoryProject* active = _service->active_project();
    const QString active_id = active ? text_of(active->project_id) : QString();
    if (restoring_preview && active_id == _remembered_story_id && screen->player()) {
        screen->_seek(_remembered_preview_time);
    }

    _scroll->verticalScrollBar()->setValue(0);
    _refresh_top_bar();
    _tint_navigation();
    if (then) then();
}

void AppShell::_tint_navigation() {
    for (NavigationButton* button : _nav_buttons) {
        button->set_tint(button->route() == _current_route ? NAV_CURRENT : NAV_OTHER);
    }
}

void AppShell::_settings_pressed() {
    if (back_mode_route(_current_route)) {
        // One "Назад" on settings, as the back key: an open form closes first (saving it), and only
        // the category list leads back to where settings were opened from.
        if (_screen && _screen->has_open_editor()) {
            _close_editor();
            return;
        }
        navigate(_settings_return_route);
    } else {
        navigate(SETTINGS);
    }
}

void AppShell::refresh() {
    _refresh_top_bar();
    if (_screen && _suspend_screen_refresh == 0) _screen->refresh();
}

void AppShell::_refresh_top_bar() {
    const bool back_mode = back_mode_route(_current_route);
    _help->setVisible(!back_mode);
    const int side = AppTheme::touch_height();
    if (back_mode) {
        _settings->setIcon(QIcon());
        _settings->setText(QStringLiteral("Назад"));
        _settings->setToolTip(QStringLiteral("Назад"));
        _settings->setAccessibleName(QStringLiteral("Назад"));
        _settings->setMinimumSize(0, 0);
        _settings->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        _settings->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px; }"));
        AppTheme::back_button(_settings);
    } else {
        _settings->setText(QString());
        _settings->setIcon(QIcon(AppTheme::icon(QStringLiteral("settings"))));
        _settings->setToolTip(QStringLiteral("Настройки"));
        _settings->setAccessibleName(QStringLiteral("Настройки"));
        _settings->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
        _settings->setFixedSize(side, side);
        QFont font = _settings->font();
        font.setPixelSize(AppTheme::BODY_FONT);
        _settings->setFont(font);
    }
    // The icons fill their square buttons, short of the rounded corners.
    const int icon_side = std::max(16, side - 24);
    _settings->setIconSize(QSize(icon_side, icon_side));
    _help->setIconSize(QSize(icon_side, icon_side));

    const StoryProject* active = _service->active_project();
    _context->setText(active ? text_of(active->project_name) : QString());
    _restore->setVisible(_service->recovery_required());
    const QString notice = text_of(_service->notice());
    if (notice != _dismissed_notice) _dismissed_notice.clear();
    _status->setText(notice == _dismissed_notice ? QString() : notice);
    _apply_bar_visibility();
}

void AppShell::_apply_bar_visibility() {
    const bool keyboard_up = _device().is_android() && _keyboard_height != 0;
    _brand->setVisible(!keyboard_up);
    _navigation->setVisible(!keyboard_up);
    const bool story_screen = _current_route == PEOPLE || _current_route == EVENTS;
    _context->setVisible(!keyboard_up && story_screen && _service->active_project());
    _status->setVisible(!keyboard_up && !_status->text().isEmpty());
}

void AppShell::_set_status(const QString& text) {
    _status->setText(text);
    _apply_bar_visibility();
}

void AppShell::_restore_pressed() {
    const auto result = _service->restore_active();
    if (!result.ok()) _set_status(text_of(result.message()));
}

// ---- Actions of the screens

void AppShell::handle_action(const QString& action, const QVariantMap& payload) {
    const QString id = payload.value(QStringLiteral("id")).toString();
    if (action == StageActions::PIN_EDITOR_ACTIONS) {
        _pin_editor_actions(payload.value(QStringLiteral("form")).value<QObject*>());
    } else if (action == StageActions::CLEAR_EDITOR_ACTIONS) {
        _clear_editor_actions();
    } else if (action == StageActions::INFORMATION) {
        _open_information(payload.value(QStringLiteral("page")).toString());
    } else if (action == StageActions::NAVIGATE) {
        navigate(payload.value(QStringLiteral("screen")).toString());
    } else if (action == StageActions::TREE_BACK) {
        navigate(_tree_return_route);
    } else if (action == StageActions::CREATE) {
        open_project_dialog(QStringLiteral("create"));
    } else if (action == StageActions::RENAME) {
        open_project_dialog(QStringLiteral("rename"), id);
    } else if (action == StageActions::OPEN) {
        // The list is left at once; rebuilding it first would only cost time.
        ++_suspend_screen_refresh;
        const auto result = _service->open_project(std_of(id));
        --_suspend_screen_refresh;
        if (result.ok()) {
            _notice_follows = true;
            navigate(PEOPLE);
        } else {
            _set_status(text_of(result.message()));
        }
    } else if (action == StageActions::CLOSE_EDITOR) {
        _close_editor();
    } else if (action == StageActions::EDIT_PERSON) {
        _navigate(PEOPLE, false, [this, id] {
            if (_screen && _current_route == PEOPLE) _screen->edit_person(id);
        });
    } else if (action == StageActions::DELETE_PERSON) {
        _confirm_delete_person(id);
    } else if (action == StageActions::DELETE_EVENT) {
        _confirm_delete_event(id);
    } else if (action == StageActions::DELETE_PROJECT) {
        _confirm_delete_project(id);
    } else if (action == StageActions::CLEAR_DEATH) {
        _confirm_clear_death(id);
    } else if (action == StageActions::CONFIRM_CLEAR_DEATH_EDIT) {
        const QVariant person = payload.value(QStringLiteral("person"));
        if (!person.canConvert<Person>()) return;
        _confirm_clear_death_edit(person.value<Person>(),
                                  payload.value(QStringLiteral("revision")).toString());
    } else if (action == StageActions::FULLSCREEN) {
        if (_screen) _screen->enter_fullscreen(_margin);
    }
}

void AppShell::_pin_editor_actions(QObject* form) {
    _clear_editor_actions();
    // An editor needs the room: a notice read on the list is put away (unless the story is still
    // read-only, which the restore button keeps saying).
    if (!_service->recovery_required() && !_status->text().isEmpty() &&
        _status->text() == text_of(_service->notice())) {
        _dismissed_notice = _status->text();
        _status->clear();
        _apply_bar_visibility();
    }
    auto* widget = qobject_cast<QWidget*>(form);
    if (!widget) return;
    QWidget* save = nullptr;
    const QVariant property = widget->property("save_button");
    if (property.isValid()) save = qobject_cast<QWidget*>(property.value<QObject*>());
    if (!save) save = widget->findChild<QAbstractButton*>(QStringLiteral("SaveEditor"));
    QWidget* row = save ? save->parentWidget() : nullptr;
    if (!row || row == widget) return;
    if (QWidget* holder = row->parentWidget(); holder && holder->layout())
        holder->layout()->removeWidget(row);
    row->setParent(_editor_actions);
    row->setSizePolicy(QSizePolicy::Expanding, row->sizePolicy().verticalPolicy());
    _editor_actions_list->addWidget(row);
    row->show();
    _editor_actions->show();
}

void AppShell::_clear_editor_actions() {
    while (QLayoutItem* item = _editor_actions_list->takeAt(0)) {
        discard(item->widget());
        delete item;
    }
    for (QWidget* child : _editor_actions->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        discard(child);
    }
    _editor_actions->hide();
}

void AppShell::_open_information(const QString& page) {
    if (_information || !_options.routes.information_page) return;
    QWidget* view = _options.routes.information_page(page);
    if (!view) return;
    _information = view;
    _layout->hide();
    view->setParent(_margin);
    _margin_list->addWidget(view);
    view->show();
    if (view->metaObject()->indexOfSignal("back_requested()") >= 0) {
        connect(view, SIGNAL(back_requested()), this, SLOT(_close_information_slot()));
    }
}

void AppShell::_close_information() {
    if (!_information) return;
    QWidget* view = _information;
    _information = nullptr;
    _margin_list->removeWidget(view);
    discard(view);
    _layout->show();
}

void AppShell::_close_editor() {
    if (!_screen) return;
    if (_screen->has_pending_current_edits()) {
        QPointer<StageScreen> screen = _screen;
        show_review(
            UNSAVED_TITLE, QStringLiteral("Закрыть редактор без сохранения?"),
            [screen] {
                if (screen) screen->close_editor();
                return Status();
            },
            QStringLiteral("Закрыть без сохранения"), QStringLiteral("Остаться"));
        return;
    }
    _screen->close_editor();
}

// ---- Confirmations

QString AppShell::_event_summary(const std::vector<std::string>& ids) const {
    QString summary;
    const StoryProject* active = _service->active_project();
    if (!active) return summary;
    for (const std::string& id : ids) {
        const StoryEvent* event = active->find_event(id);
        if (!event) continue;
        const auto name = StoryChronology::NAMES.find(event->event_type);
        summary +=
            QStringLiteral("\n• ") + text_of(CalendarDate::russian(event->event_date)) +
            QStringLiteral(" · ") +
            (name != StoryChronology::NAMES.end() ? text_of(name->second) : text_of(event->event_type));
    }
    return summary;
}

void AppShell::_confirm_delete_person(const QString& id) {
    const auto planned = _service->person_delete_plan(std_of(id));
    if (!planned.ok()) {
        _set_status(text_of(planned.message()));
        return;
    }
    const PersonDeletePlan* plan = &*planned;
    const Person* person = _service->person_by_id(std_of(id));
    QString text = QStringLiteral(
                       "Удалить «%1»?\nБудут удалены связанные события: %2.%3\nОстальные люди останутся. При "
                       "удалении последнего родителя у ребёнка останется обычное рождение из карточки.")
                       .arg(person ? text_of(person->name) : QString())
                       .arg(plan->event_ids.size())
                       .arg(_event_summary(plan->event_ids));
    if (!plan->retained_event_ids.empty()) {
        text += QStringLiteral(
                    "\nСохранятся с одним оставшимся родителем: %1.%2\nID и дата этих событий не изменятся.")
                    .arg(plan->retained_event_ids.size())
                    .arg(_event_summary(plan->retained_event_ids));
    }
    if (plan->reset_start) text += QStringLiteral("\nНачало истории переключится на автоматическое.");
    const std::string token = plan->revision;
    show_review(
        QStringLiteral("Удаление человека"), text,
        [this, id, token] { return status_of(_service->delete_person(std_of(id), token)); },
        QStringLiteral("Удалить человека"), QStringLiteral("Не удалять"));
}

void AppShell::_confirm_delete_event(const QString& id) {
    const auto planned = _service->event_delete_plan(std_of(id));
    if (!planned.ok()) {
        _set_status(text_of(planned.message()));
        return;
    }
    const EventDeletePlan* plan = &*planned;
    QString text = QStringLiteral("Удалить событие?\nЗаписей к удалению: %1.%2")
                       .arg(plan->event_ids.size())
                       .arg(_event_summary(plan->event_ids));
    const StoryEvent* event = _service->event_by_id(std_of(id));
    if (event && event->is_childbirth()) {
        text += QStringLiteral(
            "\nБудет убрана только связь родителей. Ребёнок и его рождение останутся в истории.");
    }
    if (plan->event_ids.size() > 1) {
        text += QStringLiteral(
            "\nСледующие изменения этой связи тоже удалятся, чтобы не нарушить последовательность. Другие "
            "категории отношений сохранятся.");
    }
    const std::string token = plan->revision;
    const bool parenthood = event && event->is_childbirth();
    show_review(
        QStringLiteral("Удаление события"), text,
        [this, id, token] { return status_of(_service->delete_event(std_of(id), token)); },
        parenthood ? QStringLiteral("Убрать связь") : QStringLiteral("Удалить событие"),
        QStringLiteral("Не удалять"));
}

void AppShell::_confirm_delete_project(const QString& id) {
    const auto planned = _service->project_delete_plan(std_of(id));
    if (!planned.ok()) {
        _set_status(text_of(planned.message()));
        return;
    }
    const StoryDeletePlan* plan = &*planned;
    const QString text =
        plan->unfinished
            ? QStringLiteral(
                  "Удалить папку истории, первое сохранение которой не завершилось? В ней нет "
                  "ни одной читаемой копии, восстанавливать нечего. Другие истории останутся.")
            : QStringLiteral(
                  "Удалить «%1» вместе с людьми, событиями и сохранёнными копиями? Восстановить её "
                  "через приложение будет нельзя. Другие истории останутся.")
                  .arg(text_of(plan->title));
    const std::string token = plan->revision;
    show_review(
        QStringLiteral("Удаление истории"), text,
        [this, id, token] { return _service->delete_project(std_of(id), token); },
        QStringLiteral("Удалить историю"), QStringLiteral("Не удалять"));
}

void AppShell::_confirm_clear_death(const QString& id) {
    const Person* person = _service->person_by_id(std_of(id));
    if (!person) return;
    const std::string token = _service->revision();
    show_review(
        QStringLiteral("Убрать дату смерти"),
        QStringLiteral("Убрать дату смерти у «%1»? Человек останется в истории. Событие смерти и его "
                       "звезда памяти исчезнут.")
            .arg(text_of(person->name)),
        [this, id, token] { return status_of(_service->clear_death_date(std_of(id), token)); },
        QStringLiteral("Убрать дату"), QStringLiteral("Оставить"));
}

void AppShell::_confirm_clear_death_edit(const Person& person, const QString& revision) {
    show_review(
        QStringLiteral("Убрать дату смерти"),
        QStringLiteral("Сохранить карточку «%1» без даты смерти? Событие смерти и звезда памяти исчезнут.")
            .arg(text_of(person.name)),
        [this, person, revision] {
            if (text_of(_service->revision()) != revision)
                return Status(Error{"stale_confirmation", "История изменилась. Проверь карточку заново."});
            const auto saved = _service->save_person(person);
            if (saved.ok() && _screen) _screen->close_editor();
            return status_of(saved);
        },
        QStringLiteral("Сохранить без даты"), QStringLiteral("Вернуться"));
}

// ---- The project dialog

void AppShell::_build_project_dialog() {
    _project_dialog = new QDialog(this);
    _project_dialog->setObjectName(QStringLiteral("ProjectDialog"));
    _project_dialog->setModal(true);
    _project_dialog->setWindowTitle(QStringLiteral("Новая история"));
    auto* layout = new QVBoxLayout(_project_dialog);
    _project_body = new QWidget;
    _project_body->setObjectName(QStringLiteral("ProjectBody"));
    auto* body = new QVBoxLayout(_project_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    _project_name = new QLineEdit;
    _project_name->setObjectName(QStringLiteral("ProjectName"));
    _project_name->setPlaceholderText(QStringLiteral("Например, «История нашей семьи»"));
    _project_name->setMinimumHeight(58);
    // A size at which the example name fits a phone-wide field.
    QFont name_font = _project_name->font();
    name_font.setPixelSize(AppTheme::SECONDARY_FONT);
    _project_name->setFont(name_font);
    body->addWidget(_project_name);
    _project_error = new QLabel;
    _project_error->setObjectName(QStringLiteral("ProjectError"));
    _project_error->setWordWrap(true);
    _project_error->setTextFormat(Qt::PlainText);
    _project_error->setMinimumSize(410, 56);
    _project_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _project_error->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(AppTheme::css(ThemeColors::ERROR_TEXT)));
    body->addWidget(_project_error);
    layout->addWidget(_project_body);

    auto* buttons = new QDialogButtonBox(_project_dialog);
    QPushButton* save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("SaveProject"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelProject"));
    layout->addWidget(buttons);
    AppTheme::action_dialog(_project_dialog, _project_body, QStringLiteral("Новая история"), false);
    for (QPushButton* button : {save, cancel}) {
        // Enter belongs to the name field alone; a default button would submit a second time.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Confirming keeps the dialog open until the service agrees.
    fill_button_row(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &AppShell::submit_project_dialog);
    connect(buttons, &QDialogButtonBox::rejected, _project_dialog, &QDialog::reject);
    connect(_project_name, &QLineEdit::returnPressed, this, &AppShell::submit_project_dialog);
    connect(_project_name, &QLineEdit::textChanged, _project_error, [this] { _project_error->clear(); });
}

void AppShell::open_project_dialog(const QString& mode, const QString& id) {
    const bool rename = mode == QStringLiteral("rename");
    const QString title = rename ? QStringLiteral("Название истории") : QStringLiteral("Новая история");
    QString name;
    if (rename) {
        const auto listed = _service->list_projects();
        if (!listed.ok()) {
            _set_status(text_of(listed.message()));
            return;
        }
        for (const ProjectListRow& row : *listed) {
            if (text_of(row.id) == id && row.project) name = text_of(row.project->project_name);
        }
    }
    _dialog_mode = rename ? QStringLiteral("rename") : QStringLiteral("create");
    _dialog_story_id = rename ? id : QString();
    _project_dialog->setWindowTitle(title);
    AppTheme::action_dialog(_project_dialog, _project_body, title, false);
    for (QAbstractButton* button : _project_dialog->findChildren<QPushButton*>()) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    {
        const QSignalBlocker quiet(_project_name);
        _project_name->setText(name);
    }
    _project_error->clear();
    _dialog_keyboard_height = -1;
    const int visible_width = width();
    _project_error->setMinimumWidth(std::max(0, std::min(410, visible_width - 112)));

    const int dialog_width = std::max(0, std::min(480, visible_width - 32));
    QLayout* layout = _project_dialog->layout();
    const int needed = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog_width)
                                                             : _project_dialog->sizeHint().height();
    const QSize preferred(dialog_width, std::max(230, needed));
    _project_dialog->resize(preferred);
    _project_dialog->show();
    _project_dialog->raise();
    _project_dialog->activateWindow();
    // Restyling lays the button box out again, with its stretch.
    fill_button_row(_project_dialog->findChild<QDialogButtonBox*>());
    AppTheme::fit_dialog(_project_dialog, preferred);
    _project_name->setFocus(Qt::OtherFocusReason);
    _project_name->selectAll();
}

void AppShell::submit_project_dialog() {
    if (!_project_dialog->isVisible()) return;
    const std::string text = std_of(_project_name->text());
    const bool create = _dialog_mode == QStringLiteral("create");
    // A new story is left for its people screen at once; the list need not be rebuilt first.
    if (create) ++_suspend_screen_refresh;
    const auto result =
        create ? _service->create_project(text) : _service->rename_project(text, std_of(_dialog_story_id));
    if (create) --_suspend_screen_refresh;
    if (!result.ok()) {
        _project_error->setText(text_of(result.message()));
        // The name is what has to change: the next key the user presses goes there.
        _project_name->setFocus(Qt::OtherFocusReason);
        _project_name->selectAll();
        return;
    }
    _project_dialog->accept();
    if (create) {
        _notice_follows = true;
        navigate(PEOPLE);
    }
}

// ---- The review dialog

void AppShell::_build_review_dialog() {
    _review_dialog = new QDialog(this);
    _review_dialog->setObjectName(QStringLiteral("ReviewDialog"));
    _review_dialog->setModal(true);
    _review_dialog->setWindowTitle(QStringLiteral("Подтверждение"));
    auto* layout = new QVBoxLayout(_review_dialog);
    _review_body = new QWidget;
    _review_body->setObjectName(QStringLiteral("ReviewBody"));
    auto* body = new QVBoxLayout(_review_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    _review_scroll = new QScrollArea;
    _review_scroll->setObjectName(QStringLiteral("ReviewScroll"));
    AppTheme::touch_scrolling(_review_scroll);
    _review_scroll->setWidgetResizable(true);
    _review_scroll->setFrameShape(QFrame::NoFrame);
    _review_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _review_scroll->setMinimumSize(440, 200);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("ReviewContent"));
    auto* holder_list = new QVBoxLayout(holder);
    holder_list->setContentsMargins(0, 0, 0, 0);
    _review_text = new QLabel;
    _review_text->setObjectName(QStringLiteral("ReviewText"));
    _review_text->setWordWrap(true);
    _review_text->setTextFormat(Qt::PlainText);
    _review_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _review_text->setMinimumWidth(410);
    holder_list->addWidget(_review_text);
    holder_list->addStretch(1);
    _review_scroll->setWidget(holder);
    body->addWidget(_review_scroll, 1);
    layout->addWidget(_review_body);

    auto* buttons = new QDialogButtonBox(_review_dialog);
    _review_confirm = buttons->addButton(QStringLiteral("Подтвердить"), QDialogButtonBox::AcceptRole);
    _review_confirm->setObjectName(QStringLiteral("ConfirmReview"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelReview"));
    _review_cancel = cancel;
    layout->addWidget(buttons);
    AppTheme::action_dialog(_review_dialog, _review_body, QStringLiteral("Подтверждение"), false);
    for (QPushButton* button : {_review_confirm, cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    fill_button_row(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &AppShell::confirm_review);
    connect(buttons, &QDialogButtonBox::rejected, _review_dialog, &QDialog::reject);
    connect(_review_dialog, &QDialog::finished, this, [this] { _review_action = nullptr; });
}

void AppShell::show_review(const QString& title, const QString& text, std::function<Status()> action,
                           const QString& confirm, const QString& keep) {
    Device& device = _device();
    if (device.is_android()) device.hide_keyboard();
    ++_review_generation;
    _review_dialog->setWindowTitle(title);
    AppTheme::action_dialog(_review_dialog, _review_body, title, false);
    const int visible_width = width();
    const QRectF bounds = AppTheme::dialog_bounds(_review_dialog);
    _review_scroll->setMinimumSize(std::max(0, std::min(440, visible_width - 112)),
                                   std::max(0, static_cast<int>(std::min(200.0, 0.4 * bounds.height()))));
    _review_text->setMinimumWidth(std::max(0, std::min(410, visible_width - 128)));
    _review_text->setText(text);
    _review_action = std::move(action);

    _review_confirm->setText(confirm);
    _review_confirm->setAccessibleName(confirm);
    _review_cancel->setText(keep);
    _review_cancel->setAccessibleName(keep);
    // Whatever removes something is red, here as on every other delete button.
    const bool removes = title.contains(QStringLiteral("Удал")) || title.startsWith(QStringLiteral("Убрать"));
    AppTheme::action_dialog_button(_review_confirm, false,
                                   removes ? QStringLiteral("delete") : QStringLiteral("edit"));
    _review_confirm->setProperty("review_kind", removes ? QStringLiteral("delete") : QStringLiteral("edit"));

    const int dialog_width = std::max(0, std::min(480, visible_width - 32));
    QLayout* layout = _review_dialog->layout();
    const int needed = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog_width)
                                                             : _review_dialog->sizeHint().height();
    const QSize preferred(dialog_width, std::max(290, needed));
    _review_dialog->resize(preferred);
    _review_dialog->show();
    _review_dialog->raise();
    _review_dialog->activateWindow();
    auto* box = _review_dialog->findChild<QDialogButtonBox*>();
    // Two named buttons side by side while they fit; one above the other on a narrow screen.
    const int inner = dialog_width - 2 * (10 + 16);
    const auto caption_width = [](const QPushButton* button) {
        return button->fontMetrics().horizontalAdvance(button->text()) + 2 * 10;
    };
    const int row = caption_width(_review_confirm) + caption_width(_review_cancel) + 12;
    const bool stacked = row > inner;
    box->setOrientation(stacked ? Qt::Vertical : Qt::Horizontal);
    fill_button_row(box);
    for (QPushButton* button : {_review_confirm, _review_cancel})
        button->setMinimumWidth(stacked ? std::max(0, inner) : 0);
    AppTheme::fit_dialog(_review_dialog, preferred);
    // The way back has the focus and is the default: Enter or Space keeps everything as it was.
    _review_confirm->setDefault(false);
    _review_cancel->setDefault(true);
    _review_cancel->setFocus(Qt::OtherFocusReason);
}

void AppShell::confirm_review() {
    if (!_review_dialog->isVisible() || !_review_action) return;
    const int generation = _review_generation;
    // A copy: the action may open another review, which replaces the stored one.
    const std::function<Status()> action = _review_action;
    const Status result = action();
    if (generation != _review_generation) return;
    if (!result.ok()) {
        _review_text->setText(text_of(result.message()));
        return;
    }
    _review_dialog->accept();
}

// ---- The back request

void AppShell::back_request() {
    const qint64 now = _now();
    if (now - _last_back_request < BACK_FILTER_MS) return;
    _last_back_request = now;
    if (_device().is_development_build()) {
        std::printf("ZORVIK_BACK route=%s auto_quit=false\n", _current_route.toUtf8().constData());
        std::fflush(stdout);
    }

    if (_information) {
        _close_information();
        return;
    }
    if (_screen) {
        QWidget* exporting = _screen->findChild<QWidget*>(QStringLiteral("Mp4Export"));
        // A dialog that cannot be asked is passed over rather than swallowing the press.
        if (exporting && exporting->isVisible() && QMetaObject::invokeMethod(exporting, "request_close"))
            return;
    }
    QWidget* fullscreen = findChild<QWidget*>(QStringLiteral("FullscreenPlayback"));
    if (fullscreen && fullscreen->isVisible()) {
        QMetaObject::invokeMethod(fullscreen, "close");
        return;
    }
    if (_review_dialog->isVisible()) {
        _review_dialog->reject();
        return;
    }
    if (_project_dialog->isVisible()) {
        _project_dialog->reject();
        return;
    }
    if (_screen) {
        if (QWidget* portrait = _screen->findChild<QWidget*>(QStringLiteral("PortraitPreview"))) {
            discard(portrait);
            return;
        }
        if (_screen->close_top_dialog()) return;
        if (_screen->has_open_editor()) {
            _close_editor();
            return;
        }
    }
    if (back_mode_route(_current_route)) {
        navigate(_settings_return_route);
    } else if (_current_route == TREE) {
        navigate(_tree_return_route);
    } else if (_current_route != STORIES) {
        navigate(STORIES);
    } else {
        emit quit_requested();
    }
}

bool AppShell::_owns(const QObject* object) const {
    for (const QObject* at = object; at; at = at->parent()) {
        if (at == this) return true;
    }
    return false;
}

// A window the back request does not know about (a file picker, a drop-down list) keeps its own Escape.
bool AppShell::_foreign_modal_open() const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == _review_dialog || modal == _project_dialog) return false;
    if (_screen &&
        (modal == _screen->details_dialog() || modal->objectName() == QStringLiteral("Mp4Export") ||
         modal->objectName() == QStringLiteral("PortraitPreview"))) {
        return false;
    }
    return true;
}

bool AppShell::_back_key(const QEvent* event) const {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->isAutoRepeat()) return false;
        if (key->key() == Qt::Key_Back) return true;
        if (!_desktop) return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) return true;
        return key->key() == Qt::Key_Left && modifiers == Qt::AltModifier;
    }
    if (_desktop && event->type() == QEvent::MouseButtonPress) {
        return static_cast<const QMouseEvent*>(event)->button() == Qt::BackButton;
    }
    return false;
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            if (watched->isWidgetType() && _back_key(event) && _owns(watched)) {
                const bool system_back = event->type() == QEvent::KeyPress &&
                                         static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back;
                // An open drop-down list or menu, or a dialog the app does not know (a file picker),
                // closes itself on Escape; the system back closes it here, since a back request
                // left unanswered would end the app.
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    if (!system_back) return false;
                    popup->close();
                    return true;
                }
                if (_foreign_modal_open()) {
                    if (!system_back) return false;
                    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                        dialog->reject();
                    } else {
                        QApplication::activeModalWidget()->close();
                    }
                    return true;
                }
                back_request();
                return true;
            }
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (qobject_cast<QDialog*>(watched) && _owns(watched)) {
                QTimer::singleShot(0, this, [this] { _update_scrim(); });
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void AppShell::_update_scrim() {
    bool modal = false;
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->isModal()) modal = true;
    }
    _scrim->setGeometry(rect());
    _scrim->setVisible(modal);
    if (modal) _scrim->raise();
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _scrim->setGeometry(rect());
    apply_safe_area();
}

// ---- Safe area and keyboard (phones)

void AppShell::apply_safe_area() {
    Device& device = _device();
    if (!device.is_android()) {
        _margin_list->setContentsMargins(16, 12, 16, 12);
        return;
    }
    const QSize pixels = device.window_pixel_size();
    const QSizeF logical(width(), height());
    if (pixels.width() <= 0 || pixels.height() <= 0) return;
    const QRectF safe =
        safe_area_for(pixels, device.display_safe_area(), device.display_cutouts(), device.window_position());
    const double fx = logical.width() / pixels.width();
    const double fy = logical.height() / pixels.height();
    const auto at_least_zero = [](double value) { return std::max(0.0, value); };
    const int left = static_cast<int>(16 + at_least_zero(safe.left()) * fx);
    const int top = static_cast<int>(16 + at_least_zero(safe.top()) * fy);
    const int right = static_cast<int>(16 + at_least_zero(pixels.width() - (safe.x() + safe.width())) * fx);
    const double bottom_pixels = std::max(at_least_zero(_keyboard_height),
                                          at_least_zero(pixels.height() - (safe.y() + safe.height())));
    const int bottom = static_cast<int>(12 + bottom_pixels * fy);
    _margin_list->setContentsMargins(left, top, right, bottom);
    _apply_bar_visibility();
}

void AppShell::check_keyboard() {
    Device& device = _device();
    const int height = device.keyboard_height();
    if (_project_dialog->isVisible() && height != _dialog_keyboard_height) {
        _dialog_keyboard_height = height;
        const int window_pixels = device.window_pixel_size().height();
        if (window_pixels > 0) {
            const double keyboard_logical = height * static_cast<double>(this->height()) / window_pixels;
            const int top = std::max(
                _margin_list->contentsMargins().top() + 12,
                static_cast<int>(
                    std::floor((this->height() - keyboard_logical - _project_dialog->height()) / 2.0)));
            const QPoint at(_project_dialog->x(), mapToGlobal(QPoint(0, top)).y());
            _project_dialog->move(at);
            AppTheme::fit_dialog(_project_dialog, _project_dialog->size());
        }
    }
    if (height != _keyboard_height) {
        _keyboard_height = height;
        apply_safe_area();
        QTimer::singleShot(16, this, [this] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && _host->isAncestorOf(focus)) _scroll->ensureWidgetVisible(focus);
        });
    }
}

}  // namespace zorvik
