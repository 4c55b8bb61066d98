/*
 * Builds the app's main window and keeps what it shows in step with the project service. Requests
 * from screens arrive in handle_action, which passes moves to ShellNavigation and confirmations to
 * ShellDialogs; an allowed move ends in _show_route, where the router swaps the screen. Changes of
 * the service come back through one listener to refresh(), which updates the top bar and then the
 * screen unless a hold counter is above zero. Bar visibility, the dismissed notice and the
 * keyboard height are shared state, so bars are shown and hidden through _apply_bar_visibility.
 * The constructor's order matters: router before layout, service before dialogs, and all of them
 * before the first navigate.
 */
#include "presentation/shell/app_shell.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

#include <algorithm>

#include "application/ports/project_repository.hpp"
#include "application/projects/project_service.hpp"
#include "presentation/device/data_folders.hpp"
#include "presentation/device/device.hpp"
#include "presentation/screens/screen_roles.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/shell/life_cycle.hpp"
#include "presentation/shell/shell_support.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/brand_art.hpp"
#include "presentation/theme/safe_area.hpp"

namespace zorvik {

namespace {

const QString& STORIES = ScreenRouter::STORIES;
const QString& PEOPLE = ScreenRouter::PEOPLE;
const QString& EVENTS = ScreenRouter::EVENTS;
const QString& HELP = ScreenRouter::HELP;

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

std::string std_of(const QString& text) {
    return text.toStdString();
}

// The dim veil behind the app's modal dialogs.
class Scrim final : public QWidget {
  public:
    // The veil only paints: it lets clicks through, since blocking input is the work of the modal
    // dialog itself. It starts hidden, and _update_scrim decides when it shows.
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

}  // namespace

// ---- AppShell: start-up

AppShell::AppShell(QWidget* parent) : AppShell(Options{}, parent) {}

// The steps depend on each other: _build_layout hands its host to the router, the event filter
// calls into _moves, and the first navigate reads the service's notice and fills the widgets of
// the layout.
AppShell::AppShell(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("AppShell"));
    Device& device = _device();
    // iOS counts as a phone for touch input and scrolling only; the margins and the keyboard
    // polling ask is_android() instead.
    _desktop = !device.is_android() && device.os_name() != QStringLiteral("iOS");
    // The routes and the first listing are moved out of _options here, so later code has to ask
    // the router for them, as _open_information does with routes(). The callback wires a screen's
    // requests to handle_action.
    _router = std::make_unique<ScreenRouter>(
        std::move(_options.routes), std::move(_options.first_listing), [this](StageScreen* screen) {
            connect(screen, &StageScreen::action_requested, this, &AppShell::handle_action);
        });
    _moves = std::make_unique<ShellNavigation>(*this, _desktop);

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
        // Setting an application style sheet restyles every widget, so an app already wearing the
        // same sheet is left alone.
        if (app->styleSheet() != AppTheme::build().style_sheet) AppTheme::apply(*app);
    }

    // The back request is ours from now on (it never quits by itself).
    qApp->installEventFilter(this);

    // Three sources in order: a service handed in, which stays the caller's; one handed over in
    // owned_service; or a new one over the stories folder. _own_service stays null in the first
    // case, so the shell never deletes a service it was only lent.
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
    // A new look is written behind the window; a write that fails says so on the status line.
    _service->write_behind(LifeCycle::ui_poster(this), [this](const Error& error) {
        _set_status(QString::fromStdString(error.message));
    });
    // The folder reported by the repository is the one kept, even when it differs from
    // stories_root in the options. A store without a folder leaves _stories_root empty. This has
    // to come before _reminders_initialize, which passes the value on.
    if (const std::filesystem::path folder = _service->repository().stories_folder(); !folder.empty()) {
        _stories_root = text_of(folder.string());
    }
    // The returned id is kept so that the destructor can take the listener off again; the lambda
    // holds a bare pointer to this shell.
    _changed_listener = _service->add_changed_listener([this] {
        refresh();
        _reminders_sync();
    });
    _reminders_initialize();

    ShellDialogs::Hooks hooks;
    hooks.show_message = [this](const QString& text) { _set_status(text); };
    hooks.story_created = [this] {
        // Set before navigate, because _show_route reads the flag and clears it: the notice about
        // the new story then stays readable on the people screen.
        _notice_follows = true;
        navigate(PEOPLE);
    };
    // A counter rather than a flag, so that holds may overlap: two holds give 2, and the screen
    // refreshes again only after both are released. Every hold therefore needs its release.
    hooks.hold_screen_refresh = [this](bool hold) { _suspend_screen_refresh += hold ? 1 : -1; };
    hooks.close_editor = [this] {
        if (StageScreen* screen = _router->screen()) screen->close_editor();
    };
    _dialogs = std::make_unique<ShellDialogs>(*this, *_service, std::move(hooks));
    _scrim = new Scrim(this);

    apply_safe_area();
    if (device.is_android()) {
        connect(&_frame_timer, &QTimer::timeout, this, &AppShell::check_keyboard);
        // About sixty looks a second: the keyboard's height is polled, and check_keyboard does its
        // costly part only when the height has changed.
        _frame_timer.start(16);
    }
    navigate(STORIES);
    _life_cycle = new LifeCycle(*this, _options.state_file);
    // Focus starts on the shell itself: no control shows a focus frame until the keyboard moves it.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
}

AppShell::~AppShell() {
    // Nothing is handed back to this shell once it goes: a look still being written is waited for.
    if (_service) _service->flush();
    _frame_timer.stop();
    // The filter uses _moves, which is destroyed with the other members right after this body.
    // Child widgets go later still, and events sent while they are being destroyed must not reach
    // the filter.
    qApp->removeEventFilter(this);
    // An id of 0 means that no listener was registered.
    if (_service && _changed_listener) _service->remove_changed_listener(_changed_listener);
    if (_desktop) {
        // The attribute belongs to the whole application, so the value found at start is put back
        // instead of simply being switched off.
        QCoreApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents, _touch_was_synthesized);
    }
    // Screens and dialogs go before the service they point to.
    _router->drop_screen();
    _dialogs.reset();
}

QString AppShell::default_stories_root() {
    return stories_folder();
}

Device& AppShell::_device() const {
    return Device::current();
}

// The default timer starts at the first call, so readings begin near 1000000 and are not moved by
// changes of the system time. A clock from the options replaces it entirely, without the added
// million.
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

// Both reminder hooks are optional; an unset one is skipped.
void AppShell::_reminders_initialize() {
    if (_options.reminders_initialize) _options.reminders_initialize(_stories_root);
}

void AppShell::_reminders_sync() {
    if (_options.reminders_sync) _options.reminders_sync();
}

// Widgets are added from top to bottom as they appear. Only the scroll area has a stretch, so it
// takes the room that the bars leave, and a hidden bar gives its height back to the screen. The
// object names are what part() looks up, so renaming one breaks its path.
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
    QLabel* name = shell::wrapped_label(QStringLiteral("BrandName"), 22, ThemeColors::TEXT);
    name->setText(QStringLiteral("Zorvik"));
    name->setWordWrap(false);
    QFont name_font = name->font();
    // 100 is the font's normal spacing; 104 adds four per cent of each letter's width after it.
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
        // Tab still reaches these buttons, but a click does not move the focus to them, so a field
        // being edited keeps it.
        button->setFocusPolicy(Qt::TabFocus);
    }
    // One button serves as both settings and back, depending on the route (see _refresh_top_bar),
    // so the press goes to ShellNavigation instead of straight to a route.
    connect(_settings, &QPushButton::clicked, this, [this] { _moves->settings_pressed(); });
    connect(_help, &QPushButton::clicked, this, [this] { navigate(HELP); });
    stack->addWidget(_brand);

    _context = shell::wrapped_label(QStringLiteral("Context"), AppTheme::SECONDARY_FONT, ThemeColors::MUTED);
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
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    _host = new QWidget;
    _host->setObjectName(QStringLiteral("ScreenHost"));
    _host_list = new QVBoxLayout(_host);
    _host_list->setContentsMargins(0, 0, 0, 0);
    _host_list->setSpacing(0);
    _router->set_host(_host_list, this);
    _scroll->setWidget(_host);
    stack->addWidget(_scroll, 1);

    _editor_actions = new QWidget(_layout);
    _editor_actions->setObjectName(QStringLiteral("EditorActions"));
    _editor_actions_list = new QVBoxLayout(_editor_actions);
    _editor_actions_list->setContentsMargins(0, 0, 0, 0);
    _editor_actions->hide();
    stack->addWidget(_editor_actions);

    _status = shell::wrapped_label(QStringLiteral("Status"), AppTheme::SECONDARY_FONT, QColor());
    // The selector names the label's object name; under another name the label would lose its
    // panel look.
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
        // Captured by value: the lambda lives as long as the button, while the loop variable is
        // gone after the pass. The equal stretch below gives the buttons equal shares of the
        // width.
        const QString route = entry.route;
        connect(button, &QPushButton::clicked, this, [this, route] { navigate(route); });
        row->addWidget(button, 1);
        _nav_buttons << button;
    }
}

void AppShell::_setup_scrolling() {
    // The bars are hidden but still hold the position: _show_route resets the view through the
    // vertical bar's value.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* viewport = _scroll->viewport();
    QScroller::grabGesture(viewport, _desktop ? QScroller::LeftMouseButtonGesture : QScroller::TouchGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    const QScreen* display = QWidget::screen() ? QWidget::screen() : QGuiApplication::primaryScreen();
    // Without a display 96 dpi is assumed, and the floor of 1 keeps the division below valid. At
    // 96 dpi the 12 pixels become 12 / 96 * 0.0254 = 0.003175 metres, a little over 3 mm.
    const double dpi = display ? std::max(1.0, display->physicalDotsPerInchY()) : 96.0;
    // The drag distance is given in metres of the display.
    properties.setScrollMetric(QScrollerProperties::DragStartDistance, DRAG_START_PIXELS / dpi * 0.0254);
    // A press reaches the card at once; the scroller takes over only once the drag has begun.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootWhenScrollable));
    // scrollerProperties() returned a copy, so nothing set above takes effect until it is written
    // back.
    scroller->setScrollerProperties(properties);
}

// Each name is searched through all descendants of the part found before it, not just its direct
// children. That is why "Scroll/ScreenHost" works although the scroll area's viewport lies between
// the two. An empty path gives the shell itself, and a name not found gives null.
QWidget* AppShell::part(const QString& path) const {
    const QObject* at = this;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at = at->findChild<QWidget*>(name);
        if (!at) return nullptr;
    }
    return const_cast<QWidget*>(qobject_cast<const QWidget*>(at));
}

// Gives null for a route that has no button in the bar.
NavigationButton* AppShell::navigation_button(const QString& route) const {
    for (NavigationButton* button : _nav_buttons) {
        if (button->route() == route) return button;
    }
    return nullptr;
}

// ---- Navigation

void AppShell::navigate(const QString& route, bool discard_edits) {
    // The last argument is a step to run once the move is made; a plain move has none, while
    // EDIT_PERSON uses it to open the editor.
    _moves->navigate(route, discard_edits, nullptr);
}

void AppShell::back_request() {
    _moves->back_request();
}

void AppShell::_show_route(const QString& route) {
    // The notice on show is marked as read before the top bar is refreshed, because that refresh
    // compares against the mark. When _notice_follows is set the mark is left alone, so the notice
    // travels along, but for this one move only.
    if (!_notice_follows) _dismissed_notice = text_of(_service->notice());
    _notice_follows = false;
    // A pinned button row has been moved out of its screen, so it would not go away with that
    // screen by itself.
    _clear_editor_actions();
    _router->enter(route, *_service);
    // All screens share one scroll area; without this a new screen would open at the position of
    // the last one.
    _scroll->verticalScrollBar()->setValue(0);
    _refresh_top_bar();
    _tint_navigation();
}

void AppShell::_tint_navigation() {
    for (NavigationButton* button : _nav_buttons) {
        button->set_tint(button->route() == current_route() ? NAV_CURRENT : NAV_OTHER);
    }
}

void AppShell::refresh() {
    _refresh_top_bar();
    // A hold stops only the screen's part, so the top bar stays current. A refresh skipped during
    // a hold is not made up for when the hold ends.
    if (StageScreen* screen = _router->screen(); screen && _suspend_screen_refresh == 0) screen->refresh();
}

void AppShell::_refresh_top_bar() {
    const bool back_mode = ScreenRouter::back_mode_route(current_route());
    _help->setVisible(!back_mode);
    const int side = AppTheme::touch_height();
    if (back_mode) {
        _settings->setIcon(QIcon());
        _settings->setText(QStringLiteral("Назад"));
        _settings->setToolTip(QStringLiteral("Назад"));
        _settings->setAccessibleName(QStringLiteral("Назад"));
        // The settings look fixes both the minimum and the maximum size to a square. Both have to
        // be released here, or the caption would be squeezed into that square.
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
    // With a touch height of 56 the icon is 32 pixels wide; at 40 or less it stays at 16.
    _settings->setIconSize(QSize(icon_side, icon_side));
    _help->setIconSize(QSize(icon_side, icon_side));

    const StoryProject* active = _service->active_project();
    _context->setText(active ? text_of(active->project_name) : QString());
    _restore->setVisible(_service->recovery_required());
    const QString notice = text_of(_service->notice());
    // Say "A" was dismissed: while the service still reports "A" the line stays empty. When "B"
    // arrives the mark is cleared and "B" is shown, and a later "A" would be shown again too,
    // since it counts as new.
    if (notice != _dismissed_notice) _dismissed_notice.clear();
    _status->setText(notice == _dismissed_notice ? QString() : notice);
    _apply_bar_visibility();
}

// The brand, navigation, story name and status line give way to the on-screen keyboard, leaving
// its height to the field being edited. It reads the texts of the labels, so callers set the text
// first. The restore button is not handled here.
void AppShell::_apply_bar_visibility() {
    const bool keyboard_up = _device().is_android() && _keyboard_height != 0;
    _brand->setVisible(!keyboard_up);
    _navigation->setVisible(!keyboard_up);
    const bool story_screen = current_route() == PEOPLE || current_route() == EVENTS;
    _context->setVisible(!keyboard_up && story_screen && _service->active_project());
    _status->setVisible(!keyboard_up && !_status->text().isEmpty());
}

// The text is short-lived: the next _refresh_top_bar replaces it with the service's notice, or
// with nothing. It does not touch _dismissed_notice.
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
    // A payload without an id gives an empty string, which actions that need no id ignore. An
    // action that matches no branch does nothing.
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
        navigate(_router->tree_return_route());
    } else if (action == StageActions::CREATE) {
        open_project_dialog(QStringLiteral("create"));
    } else if (action == StageActions::RENAME) {
        open_project_dialog(QStringLiteral("rename"), id);
    } else if (action == StageActions::OPEN) {
        // The list is left at once; rebuilding it first would only cost time.
        ++_suspend_screen_refresh;
        // Opening may report a change while it runs; with the counter raised, refresh() then
        // updates the top bar only. The counter is lowered before the result is looked at, so a
        // failed open does not leave the screen on hold.
        const auto result = _service->open_project(std_of(id));
        --_suspend_screen_refresh;
        if (result.ok()) {
            _notice_follows = true;
            navigate(PEOPLE);
        } else {
            _set_status(text_of(result.message()));
        }
    } else if (action == StageActions::CLOSE_EDITOR) {
        _moves->close_editor();
    } else if (action == StageActions::EDIT_PERSON) {
        // The move may first have to ask about unsaved edits, so the id is captured by value. The
        // step also checks the screen and the route afresh instead of relying on what was shown
        // when the request came.
        _moves->navigate(PEOPLE, false, [this, id] {
            auto* people = dynamic_cast<PersonEditingScreen*>(_router->screen());
            if (people && current_route() == PEOPLE) people->edit_person(id);
        });
    } else if (action == StageActions::DELETE_PERSON) {
        _dialogs->confirm_delete_person(id);
    } else if (action == StageActions::DELETE_EVENT) {
        _dialogs->confirm_delete_event(id);
    } else if (action == StageActions::DELETE_PROJECT) {
        _dialogs->confirm_delete_project(id);
    } else if (action == StageActions::CLEAR_DEATH) {
        _dialogs->confirm_clear_death(id);
    } else if (action == StageActions::CONFIRM_CLEAR_DEATH_EDIT) {
        const QVariant person = payload.value(QStringLiteral("person"));
        // A payload without a person ends the request here, before a default-made person could
        // reach the dialog.
        if (!person.canConvert<Person>()) return;
        _dialogs->confirm_clear_death_edit(person.value<Person>(),
                                           payload.value(QStringLiteral("revision")).toString());
    } else if (action == StageActions::FULLSCREEN) {
        if (auto* playback = dynamic_cast<PlaybackScreen*>(_router->screen()))
            playback->enter_fullscreen(_margin);
    }
}

void AppShell::_pin_editor_actions(QObject* form) {
    // Clearing comes first and in every case, so a call with no usable form still leaves the bar
    // empty and hidden.
    _clear_editor_actions();
    // An editor needs the room: a notice read on the list is put away (unless the story is still
    // read-only, which the restore button keeps saying).
    if (!_service->recovery_required() && !_status->text().isEmpty() &&
        _status->text() == text_of(_service->notice())) {
        // Recording the text as dismissed is what keeps it away; clearing the label alone would
        // last only until the next refresh. A message from _set_status that differs from the
        // notice is left standing.
        _dismissed_notice = _status->text();
        _status->clear();
        _apply_bar_visibility();
    }
    auto* widget = qobject_cast<QWidget*>(form);
    if (!widget) return;
    QWidget* save = nullptr;
    // The form may name its save button through a property; otherwise a button called "SaveEditor"
    // is looked for anywhere inside it. The whole row around that button is moved, so its
    // neighbours come along.
    const QVariant property = widget->property("save_button");
    if (property.isValid()) save = qobject_cast<QWidget*>(property.value<QObject*>());
    if (!save) save = widget->findChild<QAbstractButton*>(QStringLiteral("SaveEditor"));
    QWidget* row = save ? save->parentWidget() : nullptr;
    // A button lying directly in the form has the form itself as its parent, and pinning that
    // would drag the entire editor into the bar.
    if (!row || row == widget) return;
    if (QWidget* holder = row->parentWidget(); holder && holder->layout())
        holder->layout()->removeWidget(row);
    row->setParent(_editor_actions);
    row->setSizePolicy(QSizePolicy::Expanding, row->sizePolicy().verticalPolicy());
    _editor_actions_list->addWidget(row);
    // Changing a widget's parent hides it, so the row has to be shown again.
    row->show();
    _editor_actions->show();
}

void AppShell::_clear_editor_actions() {
    // takeAt gives up the layout item but does not delete the widget in it, so the two are
    // disposed of separately.
    while (QLayoutItem* item = _editor_actions_list->takeAt(0)) {
        shell::discard(item->widget());
        delete item;
    }
    // Also takes widgets that are children of the bar without being in its layout. Only direct
    // children are visited; anything deeper goes with its parent.
    for (QWidget* child : _editor_actions->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        shell::discard(child);
    }
    _editor_actions->hide();
}

void AppShell::_open_information(const QString& page) {
    // One page at a time: a second request while a page is open is ignored. _information is a
    // QPointer, so it becomes null if the page is destroyed elsewhere, and a new page can then be
    // opened.
    if (_information || !_router->routes().information_page) return;
    QWidget* view = _router->routes().information_page(page);
    if (!view) return;
    _information = view;
    // The page takes the place of the whole layout inside Margin, so the safe-area margins apply
    // to it as well, and the current screen stays alive underneath.
    _layout->hide();
    view->setParent(_margin);
    _margin_list->addWidget(view);
    view->show();
    // The page is known only as a QWidget, so its back signal is looked up by name. A page without
    // one is still shown, and the check spares a failed connection. The private slot exists
    // because SLOT() needs a named method.
    if (view->metaObject()->indexOfSignal("back_requested()") >= 0) {
        connect(view, SIGNAL(back_requested()), this, SLOT(_close_information_slot()));
    }
}

void AppShell::_close_information() {
    if (!_information) return;
    QWidget* view = _information;
    // Forgotten before it is discarded, so anything asking for the page in the meantime finds
    // none.
    _information = nullptr;
    _margin_list->removeWidget(view);
    shell::discard(view);
    _layout->show();
}

// ---- The dialogs

void AppShell::open_project_dialog(const QString& mode, const QString& id) {
    _dialogs->open_project_dialog(mode, id);
}

void AppShell::submit_project_dialog() {
    _dialogs->submit_project_dialog();
}

void AppShell::show_review(const QString& title, const QString& text, std::function<Status()> action,
                           const QString& confirm, const QString& keep) {
    _dialogs->show_review(title, text, std::move(action), confirm, keep);
}

void AppShell::confirm_review() {
    _dialogs->confirm_review();
}

// ---- Events

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application, this sees the events of every object in it, so other event
    // types leave at once. Returning true keeps the event from its receiver.
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            if (_moves->filter(watched, event)) return true;
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (qobject_cast<QDialog*>(watched) && _moves->owns(watched)) {
                // Put off to the next turn of the event loop, when the dialog's visibility has
                // settled and can be read. With the shell as context, the call is dropped if the
                // shell is gone by then.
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
    // All dialogs are checked, not just the one that changed: closing one of two modal dialogs
    // must leave the veil up. Raising it covers the shell's own widgets, while dialogs are windows
    // of their own and stay above.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->isModal()) modal = true;
    }
    _scrim->setGeometry(rect());
    _scrim->setVisible(modal);
    if (modal) _scrim->raise();
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The veil is in no layout, so it has to be resized by hand.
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
    // A window that has no pixel size yet would mean dividing by zero below; the margins stay as
    // they were.
    if (pixels.width() <= 0 || pixels.height() <= 0) return;
    const QRectF safe =
        safe_area_for(pixels, device.display_safe_area(), device.display_cutouts(), device.window_position());
    // The device reports physical pixels while layouts use logical units. With 1080 pixels across
    // a width of 360 the factor is 1/3, so a 90 pixel inset on the left becomes 30 and the margin
    // 46.
    const double fx = logical.width() / pixels.width();
    const double fy = logical.height() / pixels.height();
    const auto at_least_zero = [](double value) { return std::max(0.0, value); };
    const int left = static_cast<int>(16 + at_least_zero(safe.left()) * fx);
    const int top = static_cast<int>(16 + at_least_zero(safe.top()) * fy);
    const int right = static_cast<int>(16 + at_least_zero(pixels.width() - (safe.x() + safe.width())) * fx);
    // The keyboard covers the lower inset too, so the larger of the two counts, not their sum.
    // With a keyboard of 900 pixels, an inset of 60 and a factor of 1/3, the bottom margin is 12 +
    // 300 = 312.
    const double bottom_pixels = std::max(at_least_zero(_keyboard_height),
                                          at_least_zero(pixels.height() - (safe.y() + safe.height())));
    const int bottom = static_cast<int>(12 + bottom_pixels * fy);
    _margin_list->setContentsMargins(left, top, right, bottom);
    _apply_bar_visibility();
}

void AppShell::check_keyboard() {
    Device& device = _device();
    const int height = device.keyboard_height();
    // Called on every tick, even at an unchanged height, because a dialog may open while the
    // keyboard is already up.
    _dialogs->follow_keyboard(height, device.window_pixel_size().height(),
                              _margin_list->contentsMargins().top() + 12);
    if (height != _keyboard_height) {
        // Stored before apply_safe_area, which takes the bottom margin from it and then hides or
        // shows the bars by it.
        _keyboard_height = height;
        apply_safe_area();
        // Waits about one frame so that the new margins have reached the scroll area; scrolling at
        // once would aim at the old viewport. Only a focused widget inside the screen host is
        // brought into view.
        QTimer::singleShot(16, this, [this] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && _host->isAncestorOf(focus)) _scroll->ensureWidgetVisible(focus);
        });
    }
}

}  // namespace zorvik
