/*
 * Builds the common frame of a screen: a title above a content list, tappable cards and buttons to
 * fill it, one details dialog and one editor form that can stand in place of the list. A refresh
 * empties the list and lets the virtual _render fill it again, but does nothing while an editor is
 * mounted, so closing the editor ends with a refresh of its own. Taps run stored callbacks, and
 * these may rebuild the very list that holds the tapped widget, so widgets are hidden at once and
 * deleted later. The details dialog is returned empty to the caller and is measured and shown from
 * a timer after the caller has filled it. Requests to the shell leave through the action_requested
 * signal.
 */
#include "presentation/screens/stage_screen.hpp"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "application/projects/project_service.hpp"
#include "presentation/device/device.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

// Takes a widget out of its layout and discards it once control is back in the event loop: the
// widget may be the one whose signal is running right now (a tapped card that opened a story).
void discard(QWidget* widget) {
    if (!widget) return;
    // A widget without a parent is a top-level window, so it is hidden before it is detached. No
    // parent will free it from then on; deleteLater does.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Empties a layout from the front until takeAt returns null. A taken item belongs to the caller,
// and deleting it does not delete its widget, hence the separate discard. A nested layout is
// itself the item, so its own contents are cleared before it is deleted; a spacer is simply
// deleted.
void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) discard(widget);
        if (QLayout* inner = item->layout()) clear_layout(inner);
        delete item;
    }
}

}  // namespace

// ---- TapCard

TapCard::TapCard(const PanelStyle& style, std::function<void()> callback, QWidget* parent)
    : Panel(style, parent), _callback(std::move(callback)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(std::max(64, AppTheme::touch_height()));
}

void TapCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        Panel::mousePressEvent(event);
        return;
    }
    _pressed = true;
    _press_position = event->position();
    _watch_scrolling();
    event->accept();
}

void TapCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        Panel::mouseReleaseEvent(event);
        return;
    }
    // The flag is copied because _drop_press clears it. The press is dropped before the tap runs,
    // so the scroll connections are gone by the time the callback may replace the card. A move of
    // (6, 8) is 10 units and counts as a tap; (9, 8) is about 12.04 and does not.
    const bool was_pressed = _pressed;
    const QPointF moved = event->position() - _press_position;
    _drop_press();
    if (was_pressed && std::hypot(moved.x(), moved.y()) < TAP_SLOP) {
        event->accept();
        _tap();
        return;
    }
    event->ignore();
}

void TapCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Select:
            // Keys need no press record: the key press itself is the tap, without waiting for the
            // release.
            event->accept();
            _tap();
            return;
        default:
            Panel::keyPressEvent(event);
    }
}

// While a press is held, any scrolling of the nearest scroll area (a drag of the kinetic scroller,
// the wheel, the scroll bar) turns the press into a swipe.
void TapCard::_watch_scrolling() {
    // Connections left from an earlier press are removed first, so they never pile up.
    for (const auto& connection : _scroll_watch) disconnect(connection);
    _scroll_watch.clear();
    QAbstractScrollArea* area = nullptr;
    for (QWidget* up = parentWidget(); up && !area; up = up->parentWidget()) {
        area = qobject_cast<QAbstractScrollArea*>(up);
    }
    // With no scroll area around the card, only the distance moved decides whether it was a tap.
    if (!area) return;
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        _scroll_watch << connect(bar, &QScrollBar::valueChanged, this, &TapCard::_drop_press);
    }
    // QScroller::scroller would create a scroller for a viewport that has none, so its presence is
    // tested first.
    if (QScroller::hasScroller(area->viewport())) {
        _scroll_watch << connect(QScroller::scroller(area->viewport()), &QScroller::stateChanged, this,
                                 [this](QScroller::State state) {
                                     // The scroller's Pressed state is left out: it comes with an
                                     // ordinary touch, which may still become a tap.
                                     if (state == QScroller::Dragging || state == QScroller::Scrolling)
                                         _drop_press();
                                 });
    }
}

void TapCard::_drop_press() {
    _pressed = false;
    for (const auto& connection : _scroll_watch) disconnect(connection);
    _scroll_watch.clear();
}

void TapCard::_tap() {
    // Listeners of the signal run before the callback. Either may clear the list holding this
    // card; the card outlives the call because discard defers its deletion.
    emit tapped();
    if (_callback) _callback();
}

// ---- ElidingButton

ElidingButton::ElidingButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), _full_text(text) {
    setToolTip(text);
}

QSize ElidingButton::minimumSizeHint() const {
    // Any width will do: the caption is trimmed to fit.
    return {0, QPushButton::minimumSizeHint().height()};
}

void ElidingButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    _elide();
}

// Trims from the full text each time, not from the caption on show, so a button that grows gets
// its words back. A width of 120 leaves 100 for the text. The caption is set only when it differs,
// which avoids needless layout updates.
void ElidingButton::_elide() {
    // The panel's side margins (8 each) and the 2-unit focus frame around them.
    const int room = std::max(0, width() - 2 * 10);
    const QString shown = fontMetrics().elidedText(_full_text, Qt::ElideRight, room);
    if (shown != text()) setText(shown);
}

// ---- StageScreen

StageScreen::StageScreen(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::SPACING);

    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("Title"));
    _title->setWordWrap(true);
    QFont font = _title->font();
    font.setPixelSize(TITLE_FONT);
    _title->setFont(font);
    layout->addWidget(_title);

    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("Content"));
    _content_list = new QVBoxLayout(_content);
    _content_list->setContentsMargins(0, 0, 0, 0);
    _content_list->setSpacing(AppTheme::SPACING);
    layout->addWidget(_content);
    // The stretch takes the spare height, keeping title and content at the top of a tall screen.
    layout->addStretch(1);
}

StageScreen::~StageScreen() {
    if (_watched_window) _watched_window->removeEventFilter(this);
}

QString StageScreen::screen_title() const {
    return _title->text();
}

void StageScreen::set_screen_title(const QString& title) {
    _title->setText(title);
}

void StageScreen::request(const QString& action, const QVariantMap& payload) {
    emit action_requested(action, payload);
}

void StageScreen::bind_context(ProjectService* context) {
    // Stored before the refresh because _render draws from it. A null service counts as having no
    // active story in require_project.
    _service = context;
    refresh();
}

void StageScreen::refresh() {
    if (has_open_editor()) return;
    _clear_content();
    _render();
}

void StageScreen::_clear_content() {
    clear_layout(_content_list);
}

bool StageScreen::require_project() {
    // When this test fails, the hint and the button are added to the content list, and false tells
    // the caller that the story's own content cannot be drawn.
    if (_service && _service->active_project()) return true;
    paragraph(QStringLiteral("Сначала создай или открой историю."));
    action_button(QStringLiteral("К моим историям"), [this] {
        request(StageActions::NAVIGATE, {{QStringLiteral("screen"), QStringLiteral("stories")}});
    });
    return false;
}

QLabel* StageScreen::paragraph(const QString& text, QLayout* parent, bool muted) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // The width is the list's to give: a long unbreakable word is cut rather than widening the screen.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label lets the mouse through, so a tap on the text of a card reaches the card beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (muted) label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
    (parent ? parent : _content_list)->addWidget(label);
    return label;
}

QPushButton* StageScreen::action_button(const QString& text, std::function<void()> callback,
                                        QLayout* parent) {
    // False for a null parent too, so a button in the content list is a plain one that keeps its
    // full caption.
    const bool dialog_button = in_details(parent);
    QPushButton* button = dialog_button ? new ElidingButton(text) : new QPushButton(text);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(std::max(button->minimumHeight(), AppTheme::touch_height()));
    if (text == QStringLiteral("↤")) {
        button->setAccessibleName(QStringLiteral("В начало истории"));
    } else if (text == QStringLiteral("↦")) {
        button->setAccessibleName(QStringLiteral("В конец истории"));
    } else {
        // The name is the full caption, so a screen reader still gets all the words when the
        // dialog button shows a trimmed one.
        button->setAccessibleName(text);
    }
    if (dialog_button) {
        // The caption's first word picks the style: "Удалить событие" is styled as "delete",
        // "Изменить" as "edit". Rewording a caption can therefore change the look of its button.
        const bool removes =
            text.startsWith(QStringLiteral("Удалить")) || text.startsWith(QStringLiteral("Убрать"));
        AppTheme::action_dialog_button(button, false,
                                       removes ? QStringLiteral("delete") : QStringLiteral("edit"));
    }
    // Calling an empty std::function throws, so a button without a callback is allowed and does
    // nothing.
    connect(button, &QPushButton::clicked, this, [callback = std::move(callback)] {
        if (callback) callback();
    });
    (parent ? parent : _content_list)->addWidget(button);
    return button;
}

QVBoxLayout* StageScreen::card() {
    auto* panel = new Panel(AppTheme::panel());
    _content_list->addWidget(panel);
    // The returned layout belongs to the panel and lasts only until the content is next cleared;
    // callers should not keep it across a refresh.
    return panel->list();
}

QVBoxLayout* StageScreen::active_card(std::function<void()> callback) {
    auto* panel = new TapCard(AppTheme::panel(), std::move(callback));
    _content_list->addWidget(panel);
    return panel->list();
}

bool StageScreen::in_details(const QLayout* list) const {
    QWidget* holder = list ? list->parentWidget() : nullptr;
    // isAncestorOf is false for the widget itself, so the dialog is compared separately. A layout
    // not yet attached to a widget has no holder and gives false.
    return holder && _details && (_details.data() == holder || _details->isAncestorOf(holder));
}

QVBoxLayout* StageScreen::details(const QString& title, bool compact) {
    // The previous dialog must go before _details is overwritten, since that pointer is the only
    // record of it.
    close_top_dialog();

    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("Details"));
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("DetailsBody"));
    auto* body_list = new QVBoxLayout(body);
    body_list->setContentsMargins(0, 0, 0, 0);
    body_list->setSpacing(12);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("CloseDetails"));
    buttons->setCenterButtons(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);

    AppTheme::action_dialog(dialog, body, title, false);
    // The close button fills the row like the other dialog buttons.
    close->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    const double visible_width = window()->width();
    // Leaves 112 units of the window free: a window 500 wide gives 388, or 360 when compact. Below
    // 112 the result is negative, and the next line raises it to 0.
    const int minimum = static_cast<int>(std::min(compact ? 360.0 : 400.0, visible_width - 112.0));
    body->setMinimumWidth(std::max(0, minimum));
    QVBoxLayout* stack = AppTheme::dialog_scroll(body);

    _details = dialog;
    _details_body = body;
    // Tells the first fit_details that this dialog still has to be sized and shown.
    _details_shown = false;
    // The dialog's window is its body plus the panel's margins on both sides.
    const auto* panel = dialog->findChild<Panel*>(QStringLiteral("DialogPanel"));
    const QMargins margins = panel ? panel->panel_style().layout_margins() : QMargins();
    _details_preferred_width = (compact ? 360 : 400) + margins.left() + margins.right();

    // Closing by the button or by dismissing (Escape) discards it.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // The comparison keeps a dialog that finishes late from discarding its successor.
        if (_details == dialog) _discard_details();
    });

    // The filter is installed once per window and stays after the dialog closes; eventFilter
    // checks _details before acting. If the screen has moved to another window, the old one is
    // released first.
    if (QWidget* top = window(); top && top != _watched_window) {
        if (_watched_window) _watched_window->removeEventFilter(this);
        _watched_window = top;
        top->installEventFilter(this);
    }
    // Fitted once the caller has filled it, and twice more as it settles.
    QPointer<QDialog> guard(dialog);
    for (int delay : {0, AppTheme::SPACING * 2, AppTheme::SPACING * 4}) {
        // The dialog as context cancels the timer once it is deleted. The guard covers the time
        // before that, when a closed dialog is hidden but still waiting for deletion and must not
        // be shown again.
        QTimer::singleShot(delay, dialog, [this, guard] {
            if (guard && guard == _details) fit_details();
        });
    }
    return stack;
}

// Settles the width first, then measures heights for that width, because wrapped text grows taller
// as it gets narrower. Only the scrolled part gives way when space is short; heading, margins and
// buttons keep their full height.
void StageScreen::fit_details() {
    if (!_details || !_details_body) return;
    QDialog* dialog = _details;
    const QRectF available = AppTheme::dialog_bounds(dialog);
    const auto* panel = dialog->findChild<Panel*>(QStringLiteral("DialogPanel"));
    const QMargins margins = panel ? panel->panel_style().layout_margins() : QMargins();
    auto* scroll = _details_body->findChild<QScrollArea*>(QStringLiteral("DialogScroll"));
    auto* heading = _details_body->findChild<QLabel*>(QStringLiteral("DialogHeading"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!scroll || !scroll->widget()) return;

    const int width =
        std::max(0, std::min(_details_preferred_width, static_cast<int>(std::floor(available.width()))));
    const int inner = std::max(1, width - margins.left() - margins.right());
    // The scroll bar's width is set aside even when no bar is needed, so the text wraps the same
    // either way. With a width of 400, margins of 20 on each side and a bar of 10, the content is
    // measured at 350.
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    const int content_width = std::max(1, inner - bar);
    QLayout* content_layout = scroll->widget()->layout();
    const int content_height = content_layout && content_layout->hasHeightForWidth()
                                   ? content_layout->totalHeightForWidth(content_width)
                                   : scroll->widget()->sizeHint().height();
    const int spacing = _details_body->layout() ? _details_body->layout()->spacing() : 0;
    int heading_height = 0;
    if (heading) {
        const int for_width = heading->heightForWidth(inner);
        heading_height = (for_width > 0 ? for_width : heading->sizeHint().height()) + spacing;
    }
    const int gap = panel ? panel->list()->spacing() : 0;
    const int chrome = margins.top() + margins.bottom() + (buttons ? buttons->sizeHint().height() : 0) + gap;
    // With 600 available, a heading of 40 and chrome of 100, the room is 460. Content of 700 is
    // cut to 460 and scrolls, making the dialog 600 high; content of 200 fits, making it 340.
    const int room = std::max(0, static_cast<int>(std::floor(available.height())) - heading_height - chrome);
    const int scroll_height = std::min(content_height, room);

    // The minimum set when the dialog was built may exceed what a narrowed window allows, and
    // would then hold the body wider than the dialog's inner width. It is only ever lowered here.
    _details_body->setMinimumWidth(std::min(_details_body->minimumWidth(), inner));
    scroll->setFixedHeight(scroll_height);
    const int height = heading_height + scroll_height + chrome;
    if (!_details_shown) {
        _details_shown = true;
        dialog->resize(width, height);
        dialog->show();
    }
    AppTheme::fit_dialog(dialog, QSize(width, height), true);
}

bool StageScreen::eventFilter(QObject* watched, QEvent* event) {
    // The event is observed, not consumed: the base filter returns false, so the window still
    // handles its own resize.
    if (watched == _watched_window && event->type() == QEvent::Resize && _details) fit_details();
    return QWidget::eventFilter(watched, event);
}

void StageScreen::_discard_details() {
    QDialog* dialog = _details;
    // The pointers are cleared before the dialog is hidden, so code run by the hiding already
    // finds no open dialog. Deletion waits because this runs inside the dialog's own finished
    // signal.
    _details = nullptr;
    _details_body = nullptr;
    if (!dialog) return;
    dialog->hide();
    dialog->deleteLater();
}

bool StageScreen::close_top_dialog() {
    if (!_details) return false;
    QDialog* dialog = _details;
    _details = nullptr;
    _details_body = nullptr;
    // Cuts the finished handler, so this way of closing does not also run _discard_details.
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
    return true;
}

bool StageScreen::has_open_editor() const {
    // The pointer becomes null by itself when the form is deleted, and a form moved out of this
    // screen no longer counts as open.
    return _editor && isAncestorOf(_editor);
}

bool StageScreen::_form_dirty(QWidget* form) {
    bool dirty = false;
    // Looked up by name in the meta-object, so forms need no common base class. A form without the
    // method counts as having no edits. The direct call is what makes the answer available on
    // return.
    if (form && form->metaObject()->indexOfMethod("is_dirty()") >= 0) {
        QMetaObject::invokeMethod(form, "is_dirty", Qt::DirectConnection, Q_RETURN_ARG(bool, dirty));
    }
    return dirty;
}

bool StageScreen::has_pending_edits() const {
    return has_open_editor() && _form_dirty(_editor);
}

bool StageScreen::has_pending_current_edits() const {
    return has_pending_edits();
}

void StageScreen::mount_editor(QWidget* form) {
    if (!form) return;
    // Clears the list, including a form mounted earlier, before the new form is recorded and
    // added.
    _clear_content();
    _editor = form;
    _content_list->addWidget(form);
    form->show();
    _title->hide();
    // The string-based connection is made only for a form that has the signal. Cancelling does not
    // close the form here: it sends CLOSE_EDITOR, and the shell decides.
    if (form->metaObject()->indexOfSignal("cancelled()") >= 0) {
        connect(form, SIGNAL(cancelled()), this, SLOT(_request_close_editor()));
    }
    // A form opens at its heading, wherever the list it replaced was scrolled to. Once now and once
    // after the layout has settled (the list's height goes only then).
    QPointer<QWidget> guard(form);
    const auto to_top = [this, guard] {
        // By the time the delayed call runs, the form may have been closed or replaced; the scroll
        // position is then left alone.
        if (!guard || guard != _editor) return;
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->verticalScrollBar()->setValue(0);
                return;
            }
        }
    };
    to_top();
    QTimer::singleShot(0, this, to_top);
}

void StageScreen::close_editor() {
    if (_editor) {
        QWidget* form = _editor;
        // Cleared before the refresh below, which would otherwise return early and leave the
        // screen without its list.
        _editor = nullptr;
        _content_list->removeWidget(form);
        discard(form);
    }
    _editor = nullptr;
    _title->show();
    Device& device = Device::current();
    if (device.is_android()) device.hide_keyboard();
    // Comes last, and also runs when no form was mounted. It makes up for refreshes skipped while
    // the editor was open.
    refresh();
}

}  // namespace zorvik
