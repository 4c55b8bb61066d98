/*
 * Draws a sample of the theme into one picture and saves it for a person to look at. The test
 * fills a window with a card, buttons and fields, grabs it, has dialog_picture() render both
 * dialogs, and pastes everything onto one sheet. Its own checks are few: that the picture was
 * saved when artifacts are asked for, and that one pixel of the focused button has the focus
 * colour. Focus has to be set and events processed before each grab.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "presentation/theme/app_theme.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

// With pixels at 0 the theme's font size stays, and a default QColor is invalid, so no style is
// set. The label has no parent until the caller adds it to a layout.
QLabel* label(const QString& text, int pixels = 0, const QColor& colour = {}) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    if (pixels > 0) {
        QFont font = l->font();
        font.setPixelSize(pixels);
        l->setFont(font);
    }
    if (colour.isValid()) l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(colour)));
    return l;
}

// One dialog of each variant, drawn the way the app shows them.
QImage dialog_picture(QWidget* parent, bool light) {
    // Lives on the stack and is never shown, as grab() renders it anyway; it is gone before its
    // parent.
    QDialog dialog(parent);
    auto* layout = new QVBoxLayout(&dialog);
    auto* body = new QWidget;
    auto* body_list = new QVBoxLayout(body);
    body_list->addWidget(
        label(QStringLiteral("Удалить историю «Семья Орловых»? Это действие нельзя отменить.")));
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Подтвердить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    AppTheme::action_dialog(
        &dialog, body, light ? QStringLiteral("Светлый диалог") : QStringLiteral("Подтверждение"), light);
    // The text wraps, so the height depends on the width. heightForWidth() gives -1 when a layout
    // has no such dependence, and then the size hint is used.
    const int height = dialog.heightForWidth(388);
    dialog.resize(388, height > 0 ? height : dialog.sizeHint().height());
    return dialog.grab().toImage();
}

// Writes what the theme looks like: a card with text, buttons and fields in their states, and a
// dark and a light dialog, over the window colour.
TEST(ThemeScreenshot, SamplePanelAndDialogs) {
    AppTheme::apply(*qApp);
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(420, 860);
    auto* page = new QVBoxLayout(&window);
    page->setContentsMargins(16, 16, 16, 16);

    auto* card = new Panel(AppTheme::panel());
    page->addWidget(card);
    card->list()->addWidget(label(QStringLiteral("Семья Орловых"), 21));
    card->list()->addWidget(label(QStringLiteral("Изменена: 5 марта 2025, 09:07"), 0, ThemeColors::MUTED));

    auto* create = new QPushButton(QStringLiteral("+  Новая история"));
    AppTheme::primary(create);
    page->addWidget(create);
    auto* normal = new QPushButton(QStringLiteral("Обычная кнопка"));
    auto* pressed = new QPushButton(QStringLiteral("Нажатая кнопка"));
    // Keeps the pressed look without a mouse.
    pressed->setDown(true);
    auto* disabled = new QPushButton(QStringLiteral("Недоступная кнопка"));
    disabled->setEnabled(false);
    auto* focused = new QPushButton(QStringLiteral("Кнопка в фокусе"));
    for (QPushButton* b : {normal, pressed, disabled, focused}) {
        b->setMinimumHeight(AppTheme::touch_height());
        page->addWidget(b);
    }
    auto* empty = new QLineEdit;
    empty->setPlaceholderText(QStringLiteral("Название истории"));
    auto* filled = new QLineEdit(QStringLiteral("Анна Петровна Орлова"));
    auto* field_focus = new QLineEdit(QStringLiteral("Поле в фокусе"));
    auto* field_off = new QLineEdit(QStringLiteral("Недоступное поле"));
    field_off->setEnabled(false);
    for (QLineEdit* f : {empty, filled, field_focus, field_off}) {
        f->setMinimumHeight(AppTheme::touch_height());
        page->addWidget(f);
    }
    // Takes up the spare height, so the controls stay together at the top.
    page->addStretch(1);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A widget gets the keyboard focus, and so its frame, only in the active window.
    QApplication::setActiveWindow(&window);
    focused->setFocus();
    QApplication::processEvents();
    // Taken while the button has the focus; the pixel check at the end reads this image.
    QImage controls = window.grab().toImage();

    // The field in focus is drawn separately: one widget has the focus at a time.
    field_focus->setFocus();
    QApplication::processEvents();
    const QImage field_shot = field_focus->grab().toImage();

    const QImage dark = dialog_picture(&window, false);
    const QImage light = dialog_picture(&window, true);

    // Two columns of 420 with a gap of 16 between them, 856 wide.
    QImage sheet(420 * 2 + 16, 860, QImage::Format_ARGB32);
    sheet.fill(ThemeColors::WINDOW);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, controls);
    // Covers the unfocused field at its own place, so the sheet shows both focused controls.
    painter.drawImage(field_focus->mapTo(&window, QPoint(0, 0)), field_shot);
    painter.drawImage(436, 16, dark);
    // 16 above the dark dialog and 16 below it: if that is 200 high, the light one starts at 232.
    painter.drawImage(436, 32 + dark.height(), light);
    painter.end();
    // An empty result fails the test only when ZORVIK_ARTIFACTS is set.
    EXPECT_FALSE(testing_artifacts::save_artifact(sheet, QStringLiteral("theme_sample.png")).isEmpty() &&
                 std::getenv("ZORVIK_ARTIFACTS"));

    // The focused button carries the focus frame at its edge.
    const QPoint frame = focused->mapTo(&window, QPoint(focused->width() / 2, 1));
    EXPECT_EQ(controls.pixelColor(frame).name(), ThemeColors::FOCUS.name());
}

}  // namespace
}  // namespace zorvik
