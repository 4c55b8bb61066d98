/*
 * Shows the chosen person on a button and opens a scrolling list to pick another. The items live
 * in parallel lists of captions, ids, titles and details; the popup is created once and kept, but
 * its rows are rebuilt from these lists at each opening and carry their index as a property.
 * Pressing a row clears `_dragged`, scrolling sets it, and a release chooses only while it is
 * clear. With enough people the popup also offers a search, which hides rows and leaves the items
 * alone.
 */
#include "presentation/editors/person_picker.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/editors/editor_control_style.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

constexpr int LEFT_PADDING = 14;
constexpr int RIGHT_PADDING = 40;
constexpr int MARK_INSET = 28;
constexpr int POPUP_MARGIN = 10;  // above and below the rows: the list is n × 56 + 20 tall
constexpr double DRAG_DEAD_ZONE = 12.0;
// Ties a row to its item. The event filter also tells rows from other widgets by the presence of
// this property.
const char* ROW_INDEX = "zorvik_row_index";

QString row_sheet() {
    return QStringLiteral(
               "QPushButton { text-align: left; background-color: transparent; color: %1;"
               " border: 2px solid transparent; border-radius: 10px; padding: 8px 12px; font-size: %2px; }\n"
               "QPushButton:hover { background-color: %3; }\n"
               "QPushButton:pressed { background-color: %4; }\n"
               "QPushButton:disabled { color: %5; background-color: transparent; }\n")
        .arg(AppTheme::css(ThemeColors::TEXT))
        .arg(EditorControlStyle::FONT_SIZE)
        .arg(AppTheme::css(ThemeColors::BUTTON), AppTheme::css(ThemeColors::BUTTON_PRESSED),
             AppTheme::css(ThemeColors::TEXT_DISABLED));
}

}  // namespace

PersonPicker::PersonPicker(QWidget* parent) : QPushButton(parent) {
    setFont(EditorControlStyle::font(font()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(std::max(ROW_HEIGHT, AppTheme::touch_height()));
    setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 8px %1px 8px %2px; font-size: %3px; }")
            .arg(RIGHT_PADDING - 2)
            .arg(LEFT_PADDING - 2)
            .arg(EditorControlStyle::FONT_SIZE));
    _mark = new QLabel(QStringLiteral("⌄"), this);
    _mark->setObjectName(QStringLiteral("PickerMark"));
    _mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    _mark->setAlignment(Qt::AlignCenter);
    _mark->setFont(font());
    _mark->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
    // The labels let the mouse through, so a tap on them still presses the button. Plain text
    // format keeps a name containing "<" from being read as markup.
    for (QLabel** line : {&_title_line, &_detail_line}) {
        *line = new QLabel(this);
        (*line)->setAttribute(Qt::WA_TransparentForMouseEvents);
        (*line)->setTextFormat(Qt::PlainText);
        (*line)->hide();
    }
    _title_line->setObjectName(QStringLiteral("PickerTitle"));
    _title_line->setFont(font());
    _detail_line->setObjectName(QStringLiteral("PickerDetail"));
    QFont detail_font = font();
    detail_font.setPixelSize(DETAIL_FONT);
    _detail_line->setFont(detail_font);
    _detail_line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
    connect(this, &QPushButton::clicked, this, &PersonPicker::show_popup);
}

// The popup's parent is the window and not the picker, so it would outlive the picker. If the
// window has already deleted it, the pointer is null and this does nothing.
PersonPicker::~PersonPicker() {
    delete _popup.data();
}

// The four lists grow together, which keeps one index valid for all of them. The first item of an
// empty picker becomes the selection, without a signal.
void PersonPicker::add_item(const QString& caption) {
    _captions.push_back(caption);
    _ids.emplace_back();
    _titles.push_back(caption);
    _details.emplace_back();
    if (_selected < 0) select(0);
}

void PersonPicker::clear() {
    _captions.clear();
    _ids.clear();
    _titles.clear();
    _details.clear();
    // The marks are kept by index, so left behind they would fall on whatever items are added
    // next.
    _disabled.clear();
    _selected = -1;
    setText(QString());
    setToolTip(QString());
}

// An open popup is not touched: its rows take the mark over at the next rebuild.
void PersonPicker::set_item_disabled(int index, bool disabled) {
    if (index < 0 || index >= item_count()) return;
    _disabled[index] = disabled;
}

// An index that was never marked counts as enabled.
bool PersonPicker::is_item_disabled(int index) const {
    const auto found = _disabled.find(index);
    return found != _disabled.end() && found->second;
}

QString PersonPicker::get_item_text(int index) const {
    return index >= 0 && index < item_count() ? _captions[index] : QString();
}

// A non-empty detail turns the item into a two-line one. The caption still serves as the tooltip
// and for the popup's width, while the search looks in the title.
void PersonPicker::set_item_lines(int index, const QString& title, const QString& detail) {
    if (index < 0 || index >= item_count()) return;
    _titles[index] = title;
    _details[index] = detail;
    if (index == _selected) _show_caption();
}

QString PersonPicker::get_item_detail(int index) const {
    return index >= 0 && index < item_count() ? _details[index] : QString();
}

int PersonPicker::_row_height(int index) const {
    return get_item_detail(index).isEmpty() ? ROW_HEIGHT : TWO_LINE_HEIGHT;
}

// Items without an id and the row for adding a person are not people, so they do not count towards
// the number at which the search appears.
int PersonPicker::_people_count() const {
    int people = 0;
    for (const QString& id : _ids)
        if (!id.isEmpty() && id != ADD_PERSON_ID) ++people;
    return people;
}

void PersonPicker::set_item_metadata(int index, const QString& id) {
    if (index >= 0 && index < item_count()) _ids[index] = id;
}

QString PersonPicker::get_item_metadata(int index) const {
    return index >= 0 && index < item_count() ? _ids[index] : QString();
}

QString PersonPicker::get_selected_metadata() const {
    return get_item_metadata(_selected);
}

// Gives the first match or -1. An empty id finds the first item that has none.
int PersonPicker::index_of(const QString& id) const {
    const auto found = std::find(_ids.begin(), _ids.end(), id);
    return found == _ids.end() ? -1 : static_cast<int>(found - _ids.begin());
}

// A disabled item can be selected here too, and nothing is emitted: `item_selected` comes only
// from a row the user releases. An index out of range keeps the old selection.
void PersonPicker::select(int index) {
    if (index < 0 || index >= item_count()) return;
    _selected = index;
    setToolTip(_captions[index]);
    _show_caption();
}

// Runs again when the selection, its lines or the button's size change, since the texts are cut to
// the current width. With nothing selected both texts are empty, and the one-line branch clears
// the button.
void PersonPicker::_show_caption() {
    const QString caption = get_item_text(_selected);
    const QString detail = get_item_detail(_selected);
    // A button 300 wide leaves 300 - 14 - 40 = 246 for the text.
    const int room = std::max(0, width() - LEFT_PADDING - RIGHT_PADDING);
    const bool two_lines = !detail.isEmpty();
    _title_line->setVisible(two_lines);
    _detail_line->setVisible(two_lines);
    // This can resize the button and so come back here through resizeEvent(). The second pass sets
    // the same minimum, so it goes no deeper.
    setMinimumHeight(std::max(two_lines ? TWO_LINE_HEIGHT : ROW_HEIGHT, AppTheme::touch_height()));
    if (!two_lines) {
        setText(
            fontMetrics().elidedText(EditorControlStyle::displayable(caption, font()), Qt::ElideRight, room));
        return;
    }
    // The name over its life years: the part that tells people apart is never cut away.
    setText(QString());
    const QString title = _titles[_selected];
    _title_line->setText(_title_line->fontMetrics().elidedText(title, Qt::ElideRight, room));
    _detail_line->setText(_detail_line->fontMetrics().elidedText(detail, Qt::ElideRight, room));
    const int title_height = _title_line->fontMetrics().height();
    const int detail_height = _detail_line->fontMetrics().height();
    // At a height of 72 with lines of 28 and 18, top is (72 - 28 - 18 - 2) / 2 = 12, and the
    // detail starts at 12 + 28 + 2 = 42.
    const int top = std::max(0, (height() - title_height - detail_height - 2) / 2);
    _title_line->setGeometry(LEFT_PADDING, top, room, title_height);
    _detail_line->setGeometry(LEFT_PADDING, top + title_height + 2, room, detail_height);
}

void PersonPicker::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    const QSize mark = _mark->sizeHint();
    // MARK_INSET reaches to the middle of the mark: with a width of 300 and a mark of 20, its left
    // edge is 300 - 28 - 10 = 262.
    _mark->setGeometry(width() - MARK_INSET - mark.width() / 2, (height() - mark.height()) / 2, mark.width(),
                       mark.height());
    _show_caption();
}

// Puts the list under the button, or over it when only the space above is enough. If neither side
// fits, it stays below and is pushed up into the bounds, covering part of the button.
QRectF PersonPicker::menu_rect(const QRectF& anchor, const QSizeF& viewport_size, const QRectF& safe,
                               double requested_width, double requested_height) {
    QRectF bounds = safe.intersected(QRectF(QPointF(0, 0), viewport_size));
    // Taken from the full safe height, before the margins below are cut off.
    const double height_limit = 0.45 * bounds.height();
    // A safe area filling a 400 × 800 window gives bounds of 368 × 704 from (16, 16), ending at
    // 720, and a height limit of 360. A button from 600 to 656 asking for 500 gets 360; 656 + 360
    // passes 720 and 600 - 360 = 240 fits, so the list opens upwards at 240.
    bounds = QRectF(bounds.left() + 16, bounds.top() + 16, bounds.width() - 32,
                    bounds.height() - 16 - std::max(16.0, 0.1 * viewport_size.height()));
    const double width = std::min(requested_width, bounds.width());
    const double height = std::min({requested_height, height_limit, bounds.height()});
    double y = anchor.bottom();
    if (y + height > bounds.bottom() && anchor.top() - height >= bounds.top()) y = anchor.top() - height;
    // std::clamp needs its lower limit not above the upper one, which the inner max guarantees
    // when the list fills the bounds.
    const double x =
        std::clamp(anchor.left(), bounds.left(), std::max(bounds.left(), bounds.right() - width));
    y = std::clamp(y, bounds.top(), std::max(bounds.top(), bounds.bottom() - height));
    return {x, y, width, height};
}

QFrame* PersonPicker::get_popup() {
    if (_popup) return _popup;
    // As a popup window it closes on a press outside it, and it is placed in screen coordinates,
    // which show_popup() has to supply.
    auto* popup = new QFrame(window(), Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("PeoplePopup"));
    popup->setAttribute(Qt::WA_StyledBackground);
    popup->setStyleSheet(
        QStringLiteral("#PeoplePopup { background-color: #132138; border: 1px solid #2b3d58; }"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, POPUP_MARGIN, 0, POPUP_MARGIN);
    _search = new QLineEdit(popup);
    _search->setObjectName(QStringLiteral("PeopleSearch"));
    _search->setPlaceholderText(QStringLiteral("Поиск по имени"));
    _search->setClearButtonEnabled(true);
    _search->setMinimumHeight(AppTheme::touch_height());
    _search->setFont(EditorControlStyle::font(font()));
    _search->setStyleSheet(QStringLiteral("QLineEdit { margin: 0px 10px; }"));
    layout->addWidget(_search);
    connect(_search, &QLineEdit::textChanged, this, &PersonPicker::_filter_rows);
    _scroll = new QScrollArea(popup);
    _scroll->setObjectName(QStringLiteral("PeopleScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(_scroll);

    // Lets the list be dragged with the left button, the same button that chooses a row. The
    // `_dragged` flag exists to tell the two apart.
    QScroller::grabGesture(_scroll->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(_scroll->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    const QScreen* screen = this->screen();
    // Without a screen 96 is assumed, and a reported density under 1 is raised so the division
    // below stays sensible.
    const double dpi = screen ? std::max(1.0, screen->physicalDotsPerInch()) : 96.0;
    // The scroller takes this distance in metres: 12 pixels at 96 dpi are 12 / 96 × 0.0254 =
    // 0.003175.
    properties.setScrollMetric(QScrollerProperties::DragStartDistance, DRAG_DEAD_ZONE / dpi * 0.0254);
    // Rows see their press at once, so a press always clears the drag flag before any scrolling.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QScrollerProperties::OvershootAlwaysOff);
    scroller->setScrollerProperties(properties);
    connect(scroller, &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Dragging || state == QScroller::Scrolling) _dragged = true;
    });
    // Catches movement by wheel or scroll bar, which does not pass through the scroller. It also
    // fires when code moves the bar, so show_popup() clears the flag after doing so.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _dragged = true; });
    _popup = popup;
    return popup;
}

bool PersonPicker::popup_open() const {
    return _popup && _popup->isVisible();
}

void PersonPicker::show_popup() {
    if (!isEnabled() || _captions.empty() || !isVisible()) return;
    QFrame* popup = get_popup();

    const QFont list_font = EditorControlStyle::font(font());
    const QFontMetrics metrics(list_font);
    double requested_width = width();
    // The list is at least as wide as the button and grows with the longest caption; menu_rect()
    // then cuts it to the window.
    for (const QString& caption : _captions)
        requested_width = std::max<double>(requested_width, metrics.horizontalAdvance(caption) + 64);
    const bool searching = _people_count() >= SEARCH_FROM;
    double requested_height = 2 * POPUP_MARGIN;
    for (int index = 0; index < item_count(); ++index) requested_height += _row_height(index);
    if (searching) requested_height += AppTheme::touch_height() + AppTheme::SPACING;

    QWidget* top = window();
    // menu_rect() takes 16 off the left, top and right and at least 16 off the bottom, so the
    // bounds are widened by 16 beforehand to offset that.
    const QRectF safe = QRectF(EditorControlStyle::event_menu_bounds(this)).adjusted(-16, -16, 16, 16);
    const QRectF anchor(QPointF(mapTo(top, QPoint(0, 0))), QSizeF(size()));
    const QRect rect =
        menu_rect(anchor, QSizeF(top->size()), safe, requested_width, requested_height).toRect();

    // Has to come before _rebuild_rows(), which reads this maximum width to cut the row texts.
    popup->setMaximumSize(rect.size());
    {
        // Without the blocker, clearing would filter the rows of the previous opening just before
        // they are replaced.
        const QSignalBlocker quiet(_search);
        _search->clear();
    }
    _search->setVisible(searching);
    _rebuild_rows();
    // The rectangle was worked out in window coordinates, while a popup is positioned on the
    // screen.
    popup->setGeometry(QRect(top->mapToGlobal(rect.topLeft()), rect.size()));
    popup->show();
    _scroll->verticalScrollBar()->setValue(0);
    // Cleared after the bar was moved, or the first tap on a row could be taken for the end of a
    // drag.
    _dragged = false;

    QPointer<PersonPicker> guard(this);
    // The rows get their final places once the layout has run, so scrolling to the selected one
    // waits for the next turn of the event loop. By then the picker may be gone or the popup
    // closed, hence the checks.
    QTimer::singleShot(0, this, [guard] {
        if (!guard || !guard->popup_open() || !guard->_scroll->widget()) return;
        const auto rows = guard->_scroll->widget()->findChildren<QPushButton*>();
        for (QPushButton* row : rows) {
            if (row->property(ROW_INDEX).toInt() == guard->_selected) {
                guard->_scroll->ensureWidgetVisible(row, 0, 0);
                // Bringing the row into view moves the scroll bar, which raises the flag again.
                guard->_dragged = false;
            }
        }
    });
}

void PersonPicker::_rebuild_rows() {
    auto* holder = new QWidget;
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QFont list_font = EditorControlStyle::font(font());
    // A popup at most 300 wide leaves 300 - 28 - 12 = 260 for the text.
    const int text_room = std::max(0, _popup->maximumWidth() - 2 * 14 - 12);
    const QFontMetrics metrics(list_font);
    for (int index = 0; index < item_count(); ++index) {
        const QString detail = _details[index];
        // With a detail the button's own text stays empty and the two labels inside it carry the
        // words.
        auto* row = new QPushButton(detail.isEmpty() ? metrics.elidedText(EditorControlStyle::displayable(
                                                                              _captions[index], list_font),
                                                                          Qt::ElideRight, text_room)
                                                     : QString());
        if (!detail.isEmpty()) {
            // Two lines: the whole name, and under it the life years that tell namesakes apart.
            auto* lines = new QVBoxLayout(row);
            lines->setContentsMargins(14, 6, 14, 6);
            lines->setSpacing(0);
            auto* title = new QLabel(metrics.elidedText(_titles[index], Qt::ElideRight, text_room));
            title->setObjectName(QStringLiteral("RowTitle"));
            title->setFont(list_font);
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            QFont detail_font = list_font;
            detail_font.setPixelSize(DETAIL_FONT);
            auto* under = new QLabel(QFontMetrics(detail_font).elidedText(detail, Qt::ElideRight, text_room));
            under->setObjectName(QStringLiteral("RowDetail"));
            under->setFont(detail_font);
            under->setAttribute(Qt::WA_TransparentForMouseEvents);
            const bool disabled = is_item_disabled(index);
            title->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(AppTheme::css(disabled             ? ThemeColors::TEXT_DISABLED
                                                        : index == _selected ? ThemeColors::PRIMARY_TEXT
                                                                             : ThemeColors::TEXT)));
            under->setStyleSheet(
                QStringLiteral("color: %1; background: transparent;")
                    .arg(AppTheme::css(disabled ? ThemeColors::TEXT_DISABLED : ThemeColors::MUTED)));
            lines->addWidget(title);
            lines->addWidget(under);
        }
        row->setObjectName(QStringLiteral("PersonRow_%1").arg(index));
        row->setProperty(ROW_INDEX, index);
        row->setToolTip(_captions[index]);
        row->setFont(list_font);
        // Pressing a row does not take the focus, so it stays in the search field while the user
        // scrolls or chooses.
        row->setFocusPolicy(Qt::NoFocus);
        row->setMinimumHeight(_row_height(index));
        row->setMaximumHeight(_row_height(index));
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (index == _selected || _ids[index] == ADD_PERSON_ID) {
            AppTheme::primary(row);
            // Appended after the primary style so that its alignment, corners and padding win over
            // equal rules before it.
            row->setStyleSheet(row->styleSheet() +
                               QStringLiteral("QAbstractButton { text-align: left; border-radius: 10px;"
                                              " padding: 8px 12px; font-size: %1px; }")
                                   .arg(EditorControlStyle::FONT_SIZE));
        } else {
            row->setStyleSheet(row_sheet());
        }
        // A disabled button emits no click, so such a row stays visible but cannot be chosen.
        row->setEnabled(!is_item_disabled(index));
        row->installEventFilter(this);
        connect(row, &QPushButton::clicked, this, [this, index] { _row_released(index); });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    // takeWidget() hands ownership back, so the old rows must be deleted here. deleteLater()
    // leaves them alive until control is back in the event loop, in case one is still handling an
    // event.
    if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
    _scroll->setWidget(holder);
}

// Only notes the press and passes it on, so the row still reacts as a button.
bool PersonPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched->property(ROW_INDEX).isValid()) _dragged = false;
    return QPushButton::eventFilter(watched, event);
}

void PersonPicker::_filter_rows(const QString& text) {
    if (!_scroll || !_scroll->widget()) return;
    const QString wanted = text.trimmed();
    for (QPushButton* row : _scroll->widget()->findChildren<QPushButton*>()) {
        const int index = row->property(ROW_INDEX).toInt();
        const QString id = get_item_metadata(index);
        // "Не указан" and "＋ Добавить человека" stay offered whatever is typed.
        const bool person = !id.isEmpty() && id != ADD_PERSON_ID;
        // Matches any part of the title regardless of case. The detail is not searched, and blank
        // input brings each row back.
        row->setVisible(!person || wanted.isEmpty() || _titles[index].contains(wanted, Qt::CaseInsensitive));
    }
}

void PersonPicker::_row_released(int index) {
    // A release that ends a drag over the list was scrolling, not choosing.
    if (_dragged) return;
    // The selection is set and the popup hidden before the signal, so a listener sees the new
    // choice and may open another window or refill the picker.
    select(index);
    if (_popup) _popup->hide();
    emit item_selected(index);
}

}  // namespace zorvik
