/*
 * Gives combo boxes and check boxes the editor's look and keeps their texts readable on narrow
 * screens. Styling a combo box sets its style sheet, list view and row delegate; a ChoiceBox also
 * gets a self-drawn arrow, a height that follows its text, and handlers around the opening of its
 * list. Those handlers limit the list's size before it shows and move it inside the window's
 * usable area afterwards. Row measuring and painting share the same fonts, text substitution and
 * wrapping, so a change to one side has to be carried to the other.
 */
#include "presentation/editors/editor_control_style.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "presentation/device/device.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/safe_area.hpp"

namespace zorvik {

namespace {

const QColor LIST_BACKGROUND{0x13, 0x21, 0x38};
const QColor MARK_OUTLINE{0x98, 0xab, 0xc4};
const QColor MARK_FILL{0x70, 0xdd, 0xce};
const QColor MARK_TICK{0x0b, 0x17, 0x27};

// Rows of a styled list: about 56 tall whatever the font, the chosen entry marked with a tick. An
// entry with a second line (EditorControlStyle::DETAIL_ROLE) shows it muted under its title, and an
// entry too long for one line wraps onto a second instead of losing its end.
class EventOptionDelegate final : public QStyledItemDelegate {
  public:
    // The combo is the delegate's parent and so deletes it. The QPointer covers the time when the
    // combo is already going away, which is why the methods test _combo.
    EventOptionDelegate(QComboBox* combo) : QStyledItemDelegate(combo), _combo(combo) {}

    static QFont detail_font(const QFont& base) {
        QFont font = EditorControlStyle::font(base);
        font.setPixelSize(EditorControlStyle::DETAIL_FONT);
        return font;
    }

    // Height of a text wrapped at word boundaries into `width`, at most two lines.
    static int wrapped_height(const QFontMetrics& metrics, int width, const QString& text) {
        // The rectangle is 10000 tall so that the measured height is that of the whole wrapped
        // text. With lines of 20, a three-line text measures 60 and is cut to 40; the lower bound
        // grants an empty text one line.
        const int wrapped =
            metrics.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text).height();
        return std::clamp(wrapped, metrics.height(), 2 * metrics.height());
    }

    // Entries without a TITLE_ROLE value show their ordinary display text.
    static QString title_of(const QModelIndex& index) {
        const QVariant title = index.data(EditorControlStyle::TITLE_ROLE);
        return title.isValid() ? title.toString() : index.data().toString();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFont font = EditorControlStyle::font(option.font);
        const QFontMetrics metrics(font);
        const int line = metrics.height();
        const QString title = EditorControlStyle::displayable(title_of(index), font);
        const QString detail = index.data(EditorControlStyle::DETAIL_ROLE).toString();
        // The widest a title may get inside the menu: the usable window width less both side
        // frames, the tick column with its gap, and 8 spare pixels. Without a combo there is no
        // window to measure, so the limit is practically absent.
        const int room =
            _combo ? std::max(1, EditorControlStyle::event_menu_bounds(_combo).width() -
                                     2 * EditorControlStyle::FRAME_HORIZONTAL -
                                     EditorControlStyle::MARK_WIDTH - EditorControlStyle::MARK_GAP - 8)
                   : 10000;
        const int natural = metrics.horizontalAdvance(title);
        // The row's width follows the title, capped at room, so one long title cannot push the
        // list beyond the window.
        const int width = EditorControlStyle::FRAME_HORIZONTAL * 2 + EditorControlStyle::MARK_WIDTH +
                          EditorControlStyle::MARK_GAP + std::min(natural, room);
        int text_height = line;
        if (!detail.isEmpty()) {
            // The 2 is the gap between title and detail. paint adds the same 2 when it centres the
            // block, so change both together.
            text_height = wrapped_height(metrics, room, title) + 2 +
                          wrapped_height(QFontMetrics(detail_font(option.font)), room, detail);
        } else if (natural > room) {
            text_height = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, title).height();
            text_height = std::min(text_height, 2 * line);
        }
        return {width, text_height + std::max(16, EditorControlStyle::ROW_HEIGHT - line)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view paints its rows with this same painter, so pen, brush, font and render hint are
        // restored at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = index.flags() & Qt::ItemIsEnabled;
        // Selected counts as hovered because keyboard movement in the list marks rows that way.
        // The entry actually chosen is found separately, from the combo's current index.
        const bool hovered = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
        if (hovered && enabled) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ThemeColors::BUTTON_PRESSED);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 2, -4, -2), 10, 10);
        }
        const bool current = _combo && index.row() == _combo->currentIndex();
        QRect text_rect = option.rect.adjusted(EditorControlStyle::FRAME_HORIZONTAL, 0,
                                               -EditorControlStyle::FRAME_HORIZONTAL, 0);
        if (current) {
            const QRectF mark(text_rect.left(), text_rect.center().y() - 6, EditorControlStyle::MARK_WIDTH,
                              12);
            QPen pen(ThemeColors::ACCENT, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(pen);
            QPainterPath tick;
            tick.moveTo(mark.left() + 2, mark.center().y());
            tick.lineTo(mark.left() + 8, mark.bottom());
            tick.lineTo(mark.right() - 2, mark.top());
            painter->drawPath(tick);
        }
        // The tick column is skipped for unticked rows too, which keeps the titles aligned.
        text_rect.setLeft(text_rect.left() + EditorControlStyle::MARK_WIDTH + EditorControlStyle::MARK_GAP);
        const QFont font = EditorControlStyle::font(option.font);
        const QFontMetrics metrics(font);
        painter->setFont(font);
        const QColor text_colour = !enabled  ? ThemeColors::TEXT_DISABLED
                                   : current ? ThemeColors::PRIMARY_TEXT
                                             : ThemeColors::TEXT;
        painter->setPen(text_colour);
        const QString title = EditorControlStyle::displayable(title_of(index), font);
        const QString detail = index.data(EditorControlStyle::DETAIL_ROLE).toString();
        if (!detail.isEmpty()) {
            const QFont small = detail_font(option.font);
            const QFontMetrics small_metrics(small);
            const int title_height = wrapped_height(metrics, text_rect.width(), title);
            const int detail_height = wrapped_height(small_metrics, text_rect.width(), detail);
            const int block = title_height + 2 + detail_height;
            // Centres title and detail as one block: in a row 80 tall, 22 + 2 + 18 = 42 leaves 38,
            // so the title starts 19 below the top.
            const int top = text_rect.top() + (text_rect.height() - block) / 2;
            painter->drawText(QRect(text_rect.left(), top, text_rect.width(), title_height),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, title);
            painter->setFont(small);
            painter->setPen(enabled ? ThemeColors::MUTED : ThemeColors::TEXT_DISABLED);
            painter->drawText(
                QRect(text_rect.left(), top + title_height + 2, text_rect.width(), detail_height),
                Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, detail);
        } else if (metrics.horizontalAdvance(title) > text_rect.width()) {
            painter->drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, title);
        } else {
            painter->drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft, title);
        }
        painter->restore();
    }

  private:
    QPointer<QComboBox> _combo;
};

// Draws the box at screen resolution. At ratio 2 the pixmap holds twice MARK pixels a side, yet
// the drawing below stays in units of 0 to MARK because the ratio is set before the painter opens.
QPixmap draw_mark(bool ticked) {
    const qreal ratio = std::max<qreal>(1.0, qApp ? qApp->devicePixelRatio() : 1.0);
    QPixmap pixmap(QSize(TickBox::MARK, TickBox::MARK) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the rounded box leaves its
    // corners uncovered.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 2 wide pen falls outside the box: an inset of 1.5 puts the outer edge at 0.5,
    // inside the pixmap.
    const QRectF box(1.5, 1.5, TickBox::MARK - 3, TickBox::MARK - 3);
    if (ticked) {
        painter.setPen(QPen(MARK_FILL, 2));
        painter.setBrush(MARK_FILL);
        painter.drawRoundedRect(box, 6, 6);
        QPen pen(MARK_TICK, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath tick;
        // These points are fixed numbers and do not follow MARK, unlike the box; a new MARK needs
        // a new tick.
        tick.moveTo(7.5, 14.5);
        tick.lineTo(12, 19);
        tick.lineTo(20.5, 9.5);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(MARK_OUTLINE, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 6, 6);
    }
    return pixmap;
}

}  // namespace

// ---- ChoiceBox

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    // Another entry may need one line where the last needed two, so the height is worked out
    // again.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { _fit_height(); });
}

// Asks the style for the text area, so padding and the drop-down part from the style sheet are
// already taken off.
QRect ChoiceBox::_text_field() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

// Two lines are used only when the text is too wide and has a space to break at. A single long
// word stays on one line and is trimmed with an ellipsis.
bool ChoiceBox::_wraps() const {
    if (!_own_mark) return false;
    const QString text = EditorControlStyle::displayable(currentText(), font());
    return fontMetrics().horizontalAdvance(text) > std::max(1, _text_field().width()) && text.contains(u' ');
}

void ChoiceBox::_fit_height() {
    if (!_own_mark) return;
    // A choice whose text does not fit one line grows to show it on two rather than cut its end.
    const int line = fontMetrics().height();
    const int base = std::max(EditorControlStyle::ROW_HEIGHT, AppTheme::touch_height());
    const int wanted =
        _wraps() ? std::max(base, 2 * line + 2 * EditorControlStyle::FRAME_VERTICAL + 4) : base;
    // A new minimum can resize the box and so lead back here through resizeEvent; the comparison
    // makes that second pass end without another change.
    if (minimumHeight() != wanted) setMinimumHeight(wanted);
}

// An ignored wheel event goes on to the parent, so scrolling a form over a choice moves the form
// and does not alter the value.
void ChoiceBox::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

// The width decides whether the text wraps, so the height is checked again after a resize.
void ChoiceBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    _fit_height();
}

void ChoiceBox::paintEvent(QPaintEvent*) {
    // As the base draws it, but with the text trimmed to the field with an ellipsis, or, for a
    // styled choice whose words do not fit one line, wrapped onto two.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QString text = EditorControlStyle::displayable(option.currentText, font());
    if (_wraps()) {
        painter.setPen(isEnabled() ? ThemeColors::TEXT : ThemeColors::TEXT_DISABLED);
        painter.setFont(font());
        // Uses the height of the whole control less the vertical frame, the same frame _fit_height
        // reserves for two lines.
        const QRect box(field.left(), EditorControlStyle::FRAME_VERTICAL, field.width(),
                        height() - 2 * EditorControlStyle::FRAME_VERTICAL);
        const QRect needed = fontMetrics().boundingRect(box, Qt::TextWordWrap, text);
        // The box may be shorter than the text needs, for instance when it would take three lines.
        // One trimmed line is drawn then.
        if (needed.height() <= box.height()) {
            painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text);
        } else {
            painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                             fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, field.width())));
        }
    } else {
        // The trimmed text is put into the option, so the style itself draws the label with its
        // own colours and position.
        option.currentText = fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, field.width()));
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
    // Only a choice styled by event_option gets this arrow, because its style sheet removes the
    // native one.
    if (!_own_mark) return;
    painter.setFont(EditorControlStyle::font(font()));
    painter.setPen(isEnabled() ? ThemeColors::MUTED : ThemeColors::TEXT_DISABLED);
    // The arrow's cell is 28 wide and ends 14 before the right edge: in a box 300 wide it runs
    // from 258 to 286.
    const QRect mark(width() - 28 - 14, 0, 28, height());
    painter.drawText(mark, Qt::AlignCenter, QStringLiteral("⌄"));
}

// The two signals bracket the opening: the first comes while the list's size can still be limited,
// the second once it has a position to correct.
void ChoiceBox::showPopup() {
    emit popup_about_to_show();
    QComboBox::showPopup();
    emit popup_shown();
}

// ---- TickBox

TickBox::TickBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    setFont(EditorControlStyle::font(font()));
    // A caption too long for a narrow phone wraps onto more lines instead of being cut.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Layouts ask heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(EditorControlStyle::ROW_HEIGHT);
    setCursor(Qt::PointingHandCursor);
}

bool TickBox::hasHeightForWidth() const {
    return true;
}

// Measures the caption in the width left beside the mark, the same width paintEvent draws into.
// Three lines of 22 need 66 + 8 = 74, unless ROW_HEIGHT is larger.
int TickBox::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    const int caption = std::max(1, width - MARK - GAP);
    const int lines = metrics.boundingRect(QRect(0, 0, caption, 1 << 20), Qt::TextWordWrap, text()).height();
    return std::max(EditorControlStyle::ROW_HEIGHT, lines + 8);
}

QSize TickBox::sizeHint() const {
    const QFontMetrics metrics(font());
    return {MARK + GAP + metrics.horizontalAdvance(text()) + 4,
            std::max(EditorControlStyle::ROW_HEIGHT, metrics.height() + 8)};
}

// Counts no width for the caption, so a layout may narrow the box and let the text wrap.
QSize TickBox::minimumSizeHint() const {
    return {MARK + GAP, EditorControlStyle::ROW_HEIGHT};
}

// Makes the whole widget clickable, including the empty space after the caption.
bool TickBox::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void TickBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = (height() - MARK) / 2;
    painter.drawPixmap(QPoint(0, top),
                       isChecked() ? EditorControlStyle::ticked_mark() : EditorControlStyle::unticked_mark());
    if (hasFocus()) {
        painter.setPen(QPen(ThemeColors::FOCUS, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(-0.5, top - 3.5, MARK + 7, MARK + 7), 8, 8);
    }
    painter.setFont(font());
    painter.setPen(isEnabled() ? ThemeColors::TEXT : ThemeColors::TEXT_DISABLED);
    const QRect caption = rect().adjusted(MARK + GAP, 0, 0, 0);
    painter.drawText(caption, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
}

// ---- EditorControlStyle

QString EditorControlStyle::displayable(const QString& text, const QFont& font) {
    static const QChar wide_plus(0xff0b);
    if (!text.contains(wide_plus) || QFontMetrics(font).inFont(wide_plus)) return text;
    QString shown = text;
    shown.replace(wide_plus, QChar(u'+'));
    return shown;
}

// Works on a copy, so family and weight come from the base and only the pixel size is replaced.
QFont EditorControlStyle::font(const QFont& base) {
    QFont font = base;
    font.setPixelSize(FONT_SIZE);
    return font;
}

// Drawn on the first call, at the pixel ratio of that moment, then shared by the tick boxes. A
// pixmap needs the application object, so the first call has to come after its creation.
const QPixmap& EditorControlStyle::unticked_mark() {
    static const QPixmap mark = draw_mark(false);
    return mark;
}

const QPixmap& EditorControlStyle::ticked_mark() {
    static const QPixmap mark = draw_mark(true);
    return mark;
}

// The box is created without a parent; it belongs to the caller until it is placed in a widget or
// layout.
TickBox* EditorControlStyle::checkbox(const QString& node_name, const QString& caption) {
    auto* box = new TickBox(caption);
    box->setObjectName(node_name);
    return box;
}

// The result is in the coordinates of the control's top-level window and in logical units; callers
// that place something on screen must map it to global first. Without a control it is empty.
QRect EditorControlStyle::event_menu_bounds(const QWidget* control) {
    const QWidget* top = control ? control->window() : nullptr;
    if (!top) return {};
    QRectF area(QPointF(0, 0), QSizeF(top->size()));
    Device& device = Device::current();
    if (device.is_android()) {
        const QSize pixels = device.window_pixel_size();
        // Guards the divisions below; with no pixel size yet, the whole window counts as usable.
        if (pixels.width() > 0 && pixels.height() > 0) {
            const QRectF safe = safe_area_for(pixels, device.display_safe_area(), device.display_cutouts(),
                                              device.window_position());
            // Converts physical pixels to window units. A window 360 wide with 1080 pixels gives
            // 360 / 1080, so a safe area starting 90 pixels from the left starts at 30, and at 46
            // after the margin.
            const double fx = top->width() / double(pixels.width());
            const double fy = top->height() / double(pixels.height());
            area = QRectF(safe.left() * fx, safe.top() * fy, safe.width() * fx, safe.height() * fy);
        }
    }
    area.adjust(16, 16, -16, -16);
    const QRect bounds = area.toAlignedRect();
    // The margins take 32 from each dimension: a window 20 wide would end at -12, which is raised
    // to 0.
    return {bounds.topLeft(), bounds.size().expandedTo(QSize(0, 0))};
}

void EditorControlStyle::event_option(QComboBox* field) {
    if (!field) return;
    // Together with the length of 1, this keeps the longest entry from dictating the width; the
    // layout stretches the field instead.
    field->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    field->setMinimumContentsLength(1);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field->setFont(font(field->font()));
    field->setMinimumHeight(std::max(ROW_HEIGHT, AppTheme::touch_height()));
    // combobox-popup: 0 asks for a plain drop-down list. Each arg call fills the lowest
    // placeholders still open, so the order of the calls matters. The paddings are 2 smaller than
    // the frame constants because the border adds 2; it is transparent until focus, so focusing
    // does not shift the text.
    field->setStyleSheet(
        QStringLiteral(
            "QComboBox { combobox-popup: 0; background-color: %1; color: %2; border: 2px solid transparent;"
            " border-radius: 12px; padding: %3px %4px; font-size: %5px; }\n"
            "QComboBox:focus { border: 2px solid %6; }\n"
            "QComboBox:disabled { color: %7; }\n"
            "QComboBox::drop-down { border: none; width: 36px; }\n"
            "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }\n"
            "QComboBox QAbstractItemView { background-color: %8; color: %2; border: 1px solid #2b3d58;"
            " outline: none; padding: %3px 0px; font-size: %5px; }\n")
            .arg(AppTheme::css(ThemeColors::BUTTON), AppTheme::css(ThemeColors::TEXT))
            .arg(FRAME_VERTICAL - 2)
            .arg(FRAME_HORIZONTAL - 2)
            .arg(FONT_SIZE)
            .arg(AppTheme::css(ThemeColors::FOCUS), AppTheme::css(ThemeColors::TEXT_DISABLED),
                 AppTheme::css(LIST_BACKGROUND)));
    auto* view = new QListView(field);
    // Rows differ in height once a title wraps or has a detail, so the view must ask for each
    // row's size.
    view->setUniformItemSizes(false);
    view->setSpacing(0);
    view->setTextElideMode(Qt::ElideRight);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setView(view);
    // The combo passes the delegate to its current view, so the view has to be set first.
    field->setItemDelegate(new EventOptionDelegate(field));

    auto* choice = qobject_cast<ChoiceBox*>(field);
    // A plain QComboBox stops here with colours, view and delegate; what follows depends on
    // signals of ChoiceBox.
    if (!choice) return;
    choice->set_own_mark(true);
    QObject::connect(choice, &ChoiceBox::popup_about_to_show, choice, [choice] {
        // Runs at each opening, so entries added later are covered. A tooltip that is already set
        // stays; the others offer the full text, which the row may have to cut.
        for (int i = 0; i < choice->count(); ++i) {
            if (choice->itemData(i, Qt::ToolTipRole).toString().isEmpty())
                choice->setItemData(i, choice->itemText(i), Qt::ToolTipRole);
        }
        const QRect bounds = event_menu_bounds(choice);
        // The list lives in a popup window of its own. Comparing it with the choice's window keeps
        // the limit from being put on the app's main window.
        if (QWidget* container = choice->view()->window(); container && container != choice->window())
            container->setMaximumSize(bounds.size().expandedTo(QSize(1, 1)));
    });
    QObject::connect(choice, &ChoiceBox::popup_shown, choice, [choice] {
        QPointer<ChoiceBox> guard(choice);
        // A zero timer waits until control is back in the event loop, after the popup's own
        // placement. By then the choice may be gone or the list closed, so both are checked again.
        QTimer::singleShot(0, choice, [guard] {
            if (!guard) return;
            QWidget* container = guard->view()->window();
            if (!container || container == guard->window() || !container->isVisible()) return;
            const QRect local = event_menu_bounds(guard);
            const QRect area(guard->window()->mapToGlobal(local.topLeft()), local.size());
            const QPoint at = container->pos();
            // With an area from 16 and 328 wide, a list 300 wide may start at 44 at most, so one
            // at 100 moves to 44. For a list wider than the area, the inner max keeps the upper
            // bound from falling below the lower, which std::clamp requires, and the list starts
            // at the left edge.
            const int x = std::clamp(at.x(), area.left(),
                                     std::max(area.left(), area.left() + area.width() - container->width()));
            const int y = std::clamp(at.y(), area.top(),
                                     std::max(area.top(), area.top() + area.height() - container->height()));
            if (QPoint(x, y) != at) container->move(x, y);
        });
    });
}

}  // namespace zorvik
