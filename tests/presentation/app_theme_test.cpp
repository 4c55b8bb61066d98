/*
 * Checks AppTheme by its results: captions, touch heights, colour arithmetic, cached icons,
 * painted buttons and dialog geometry. ThemedTest applies the theme to the shared QApplication
 * first, so widgets grabbed into images show themed colours. Screen scale, cut-outs and keyboard
 * come from a FakeDevice, passed as an argument or, for calls that take none, installed through
 * ScopedDevice. SampleDialog supplies dialogs to style and then fit into a window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "presentation/device/fake_device.hpp"
#include "presentation/theme/app_theme.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using testing_artifacts::save_artifact;

class ThemedTest : public ::testing::Test {
  protected:
    void SetUp() override { AppTheme::apply(*qApp); }
};

// Compares red, green and blue separately with an inclusive limit and ignores alpha. With the
// default of 3, a red of 40 matches 37 but 41 does not.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(AppThemeCaptions, PlaybackCaption) {
    // Seconds are cut, not rounded, so 59.99 stays at 00:59, yet a value a hair below the next
    // second, like 59.9999995, counts as having reached it. Hours appear from 3600 on, without a
    // leading zero: 3725 is 1 h, 2 min and 5 s. Negative and NaN positions read as zero.
    const std::vector<std::pair<double, const char*>> cases{
        {0, "00:00"},        {59.99, "00:59"},       {59.9999995, "01:00"}, {61, "01:01"},
        {3599, "59:59"},     {3600, "1:00:00"},      {3725, "1:02:05"},     {-5, "00:00"},
        {36000, "10:00:00"}, {std::nan(""), "00:00"}};
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(AppTheme::playback_caption(seconds), QString::fromUtf8(expected)) << seconds;
    }
}

TEST(AppThemeCaptions, MonthCaption) {
    // The day is dropped and the year loses its leading zeros. Month 13 and text that is no date
    // give an empty caption.
    const std::vector<std::pair<const char*, const char*>> cases{{"1950-03-14", "Март 1950"},
                                                                 {"0950-12-01", "Декабрь 950"},
                                                                 {"2024-01-31", "Январь 2024"},
                                                                 {"0001-05-01", "Май 1"},
                                                                 {"2024-13-01", ""},
                                                                 {"garbage", ""}};
    for (const auto& [iso, expected] : cases) {
        EXPECT_EQ(AppTheme::month_caption(QString::fromUtf8(iso)), QString::fromUtf8(expected)) << iso;
    }
}

// The expected values follow 48 density-independent units turned into pixels by dpi / 160, then
// divided by the pixels per layout unit: 48 * 440 / 160 = 132, and 132 / 3.0 = 44.
TEST(AppThemeTouch, DensityIndependentHeight) {
    EXPECT_EQ(AppTheme::dp_touch_height(3.0, 440), 44);
    EXPECT_EQ(AppTheme::dp_touch_height(1.5, 440), 88);
    EXPECT_EQ(AppTheme::dp_touch_height(2.0, 120), 24);  // below 160 dpi counts as 160
    EXPECT_EQ(AppTheme::dp_touch_height(2.0, 161), 25);  // rounded up
    // A scale of zero must not divide by zero; 4800 is what 48 gives over a scale held at 0.01.
    EXPECT_EQ(AppTheme::dp_touch_height(0.0, 160), 4800);
}

// Pixels per unit is the device's pixels over its visible size, 1200 / 800 = 1.5. One device
// object is altered step by step, so each expectation depends on the assignments above it.
TEST(AppThemeTouch, TouchHeightFollowsTheDeviceOnAndroidOnly) {
    FakeDevice device;
    device.pixels = {1080, 1200};
    device.visible = {720, 800};  // 1.5 pixels per unit
    device.dpi = 440;
    EXPECT_EQ(AppTheme::touch_height(device), 54);  // not Android
    device.android = true;
    EXPECT_EQ(AppTheme::touch_height(device), 88);
    device.pixels = {2160, 2400};  // 3 pixels per unit: 44, so the floor of 54 holds
    EXPECT_EQ(AppTheme::touch_height(device), 54);
    device.visible = {0, 0};  // a visible height below 1 counts as 1
    EXPECT_EQ(AppTheme::touch_height(device), 54);

    // The call without arguments reads the installed device. The sizes change after installing, so
    // it must look at the live object and not at values taken earlier.
    ScopedDevice installed(device);
    device.pixels = {1080, 1200};
    device.visible = {720, 800};
    EXPECT_EQ(AppTheme::touch_height(), 88);
}

// Lightening moves a channel part of the way to 1, darkening scales it towards 0: red 0x25 is
// about 0.145 and becomes 0.145 + 0.855 * 0.05 = 0.188. The tolerance is finer than one 8-bit step
// of about 0.0039.
TEST(AppThemeColours, LightenAndDarkenPerChannel) {
    const QColor base(0x25, 0x63, 0xeb);
    const QColor hover = AppTheme::lightened(base, 0.05);
    EXPECT_NEAR(hover.redF(), base.redF() + (1 - base.redF()) * 0.05, 1e-3);
    EXPECT_NEAR(AppTheme::darkened(base, 0.12).blueF(), base.blueF() * 0.88, 1e-3);
    EXPECT_NEAR(AppTheme::darkened(base, 0.3).greenF(), base.greenF() * 0.7, 1e-3);
}

const QStringList ICON_KEYS{"edit",  "trash",   "bell",       "stories", "people", "events",
                            "tree",  "preview", "settings",   "time",    "visual", "star",
                            "sound", "info",    "fullscreen", "folder",  "file",   "up"};

TEST(AppThemeIcons, EveryKeyDrawsItsOwnLineDrawingOnce) {
    // Each icon takes 48 pixels plus a gap of 8, and the far margin 8 more: 18 * 56 + 8 = 1016.
    // The sheet is declared before its painter, so an early return from ASSERT_TRUE still destroys
    // the painter first.
    QImage sheet(ICON_KEYS.size() * 56 + 8, 64, QImage::Format_ARGB32);
    sheet.fill(ThemeColors::WINDOW);
    QPainter painter(&sheet);
    QSet<QByteArray> drawings;
    for (int i = 0; i < ICON_KEYS.size(); ++i) {
        const QString& key = ICON_KEYS[i];
        ASSERT_TRUE(AppTheme::has_icon(key)) << key.toStdString();
        const QPixmap icon = AppTheme::icon(key);
        EXPECT_EQ(icon.size(), QSize(48, 48)) << key.toStdString();
        // Equal cache keys mean both calls returned the same pixmap data, so the second did not
        // draw again.
        EXPECT_EQ(AppTheme::icon(key).cacheKey(), icon.cacheKey()) << key.toStdString();

        // One common format makes the bytes comparable between icons. At 4 bytes a pixel the rows
        // have no padding, so only pixels are compared.
        const QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
        int stroke = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Smoothed line edges are partly transparent, so only fully opaque pixels are
                // judged by colour.
                if (c.alpha() == 255) {
                    ++stroke;
                    EXPECT_TRUE(near(c, ThemeColors::ICON_STROKE, 2)) << key.toStdString();
                }
            }
        }
        EXPECT_GT(stroke, 60) << key.toStdString();  // lines, not an empty or filled square
        EXPECT_LT(stroke, 48 * 48 / 2) << key.toStdString();
        // The byte array copies the pixels, so they outlive the image. Two keys sharing a drawing
        // would leave the set with 17 entries instead of 18.
        drawings.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
        painter.drawPixmap(8 + i * 56, 8, icon);
    }
    painter.end();
    EXPECT_EQ(drawings.size(), ICON_KEYS.size());
    save_artifact(sheet, QStringLiteral("theme_icons.png"));
}

TEST(AppThemeIcons, UnknownKeyGivesTheInfoDrawing) {
    EXPECT_FALSE(AppTheme::has_icon(QStringLiteral("no-such-icon")));
    // The fallback is the very pixmap cached for info, so a caller that needs to notice an unknown
    // key has to ask has_icon.
    EXPECT_EQ(AppTheme::icon(QStringLiteral("no-such-icon")).cacheKey(),
              AppTheme::icon(QStringLiteral("info")).cacheKey());
    EXPECT_EQ(AppTheme::icon_svg(QStringLiteral("tree")).count(QStringLiteral("<rect")), 3);
}

TEST_F(ThemedTest, ButtonBackgroundsFollowTheirState) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* normal = new QPushButton(QStringLiteral("Обычная"));
    auto* pressed = new QPushButton(QStringLiteral("Нажата"));
    auto* disabled = new QPushButton(QStringLiteral("Выключена"));
    auto* primary = new QPushButton(QStringLiteral("Главная"));
    for (QPushButton* button : {normal, pressed, disabled, primary}) row->addWidget(button);
    pressed->setDown(true);
    disabled->setEnabled(false);
    AppTheme::primary(primary);
    // Colours are sampled only after the window is exposed, when the buttons have their final
    // style and size.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Sample the background beside the caption, not on it.
    auto background = [&](QPushButton* b) {
        const QImage image = b->grab().toImage();
        return image.pixelColor(6, image.height() / 2);
    };
    EXPECT_TRUE(near(background(normal), ThemeColors::BUTTON)) << background(normal).name().toStdString();
    EXPECT_TRUE(near(background(pressed), ThemeColors::BUTTON_PRESSED))
        << background(pressed).name().toStdString();
    EXPECT_TRUE(near(background(disabled), ThemeColors::BUTTON)) << background(disabled).name().toStdString();
    EXPECT_TRUE(near(background(primary), ThemeColors::PRIMARY)) << background(primary).name().toStdString();
    EXPECT_GE(normal->sizeHint().height(), 18 + 20);  // caption plus the panel's 10 above and below
}

TEST_F(ThemedTest, DialogButtonsTakeTheirKindsColours) {
    // The delete and close rows show one kind changing with the palette. Pressed and disabled
    // colours derive from base: a channel of 200 becomes 176 when 12 percent darker and 140 when
    // 30 percent darker.
    const struct {
        bool light;
        const char* kind;
        QColor base;
    } cases[] = {{false, "edit", ThemeColors::DIALOG_EDIT},
                 {false, "delete", ThemeColors::DIALOG_DELETE_DARK},
                 {true, "delete", ThemeColors::DIALOG_DELETE_LIGHT},
                 {false, "close", ThemeColors::DIALOG_CLOSE_DARK},
                 {true, "close", ThemeColors::DIALOG_CLOSE_LIGHT}};
    for (const auto& c : cases) {
        QPushButton button(QStringLiteral("Кнопка"));
        AppTheme::action_dialog_button(&button, c.light, QString::fromLatin1(c.kind));
        button.resize(160, 60);
        // grab renders the button without showing it. The point (5, 30) lies half-way down the
        // 60-high button, near its left edge and away from the caption.
        const QImage image = button.grab().toImage();
        EXPECT_TRUE(near(image.pixelColor(5, 30), c.base)) << c.kind << " " << c.light;
        button.setDown(true);
        EXPECT_TRUE(near(button.grab().toImage().pixelColor(5, 30), AppTheme::darkened(c.base, 0.12)))
            << c.kind << " pressed";
        button.setDown(false);
        button.setEnabled(false);
        EXPECT_TRUE(near(button.grab().toImage().pixelColor(5, 30), AppTheme::darkened(c.base, 0.3)))
            << c.kind << " disabled";
        EXPECT_GE(button.minimumHeight(), AppTheme::touch_height());
        EXPECT_EQ(button.font().pixelSize(), AppTheme::BODY_FONT);
    }
}

// A dialog the way the app's dialogs are built: a body and a row of buttons.
struct SampleDialog {
    // A value member with a Qt parent has to be destroyed before that parent, which would
    // otherwise try to delete it. The tests declare the window first, so it goes last.
    QDialog dialog;
    QWidget* body = new QWidget;
    QDialogButtonBox* buttons = new QDialogButtonBox;

    SampleDialog(QWidget* parent, bool with_cancel) : dialog(parent) {
        auto* layout = new QVBoxLayout(&dialog);
        auto* body_layout = new QVBoxLayout(body);
        body_layout->addWidget(new QLabel(QStringLiteral("Текст диалога")));
        layout->addWidget(body);
        buttons->setParent(&dialog);
        buttons->addButton(QStringLiteral("Подтвердить"), QDialogButtonBox::AcceptRole);
        if (with_cancel) buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
    }
    // Returns the first button with the role, or null when there is none, as for RejectRole in a
    // dialog built without cancel. The tests dereference the result at once, so they may ask only
    // for roles they built.
    QAbstractButton* button(QDialogButtonBox::ButtonRole role) const {
        for (QAbstractButton* b : buttons->buttons()) {
            if (buttons->buttonRole(b) == role) return b;
        }
        return nullptr;
    }
};

TEST_F(ThemedTest, ActionDialogAddsTheHeadingAndStylesItsButtons) {
    QWidget window;
    window.resize(420, 860);
    SampleDialog two(&window, true);
    AppTheme::action_dialog(&two.dialog, two.body, QStringLiteral("Подтверждение"), false);
    auto* heading = two.body->findChild<QLabel*>(QStringLiteral("DialogHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(two.body->layout()->itemAt(0)->widget(), heading);
    EXPECT_EQ(heading->text(), QStringLiteral("Подтверждение"));
    EXPECT_EQ(heading->font().pixelSize(), 24);
    EXPECT_TRUE(heading->wordWrap());
    EXPECT_EQ(heading->minimumWidth(), 308);  // 420 - 112
    EXPECT_EQ(two.body->property(AppTheme::LIGHT_PROPERTY).toBool(), false);
    EXPECT_TRUE(two.dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(two.dialog.styleSheet().contains("transparent"));
    EXPECT_TRUE(two.button(QDialogButtonBox::AcceptRole)
                    ->styleSheet()
                    .contains(AppTheme::css(ThemeColors::DIALOG_EDIT)));
    EXPECT_TRUE(two.button(QDialogButtonBox::RejectRole)
                    ->styleSheet()
                    .contains(AppTheme::css(ThemeColors::DIALOG_CLOSE_DARK)));

    // Styling again replaces the heading instead of adding a second one.
    AppTheme::action_dialog(&two.dialog, two.body, QStringLiteral("Другое"), false);
    EXPECT_EQ(two.body->findChildren<QLabel*>(QStringLiteral("DialogHeading")).size(), 1);
    // Read through the pointer found after the first call, so the same label has to survive the
    // second styling with only its text changed.
    EXPECT_EQ(heading->text(), QStringLiteral("Другое"));

    // With no reject button beside it, the accept button takes the close colour instead of the
    // edit colour, here from the light palette.
    SampleDialog one(&window, false);
    AppTheme::action_dialog(&one.dialog, one.body, QStringLiteral("Готово"), true);
    EXPECT_TRUE(one.button(QDialogButtonBox::AcceptRole)
                    ->styleSheet()
                    .contains(AppTheme::css(ThemeColors::DIALOG_CLOSE_LIGHT)));
    EXPECT_TRUE(one.button(QDialogButtonBox::AcceptRole)
                    ->styleSheet()
                    .contains(AppTheme::css(ThemeColors::DIALOG_TEXT_LIGHT)));
}

TEST_F(ThemedTest, DialogScrollHoldsAStackThatNeverScrollsSideways) {
    QWidget body;
    QVBoxLayout* stack = AppTheme::dialog_scroll(&body);
    ASSERT_NE(stack, nullptr);
    auto* scroll = body.findChild<QScrollArea*>(QStringLiteral("DialogScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(stack->spacing(), 12);
    // Widgets added to the stack must land in the scrolled content, not beside the scroll area.
    EXPECT_EQ(stack->parentWidget(), scroll->widget());
}

TEST_F(ThemedTest, DialogBoundsKeepClearOfCutOutsAndTheKeyboard) {
    QWidget window;
    window.resize(420, 860);
    QDialog dialog(&window);

    FakeDevice device;
    EXPECT_EQ(AppTheme::dialog_bounds(&dialog, device), QRectF(16, 16, 388, 828));  // desktop: the window

    device.android = true;
    device.pixels = {1260, 2580};  // 3 pixels per unit
    // Only the top 90 pixels are cut off, as 90 + 2490 = 2580: the top edge is 90 / 3 + 16 = 46.
    // The bottom stays at 860 - 16 = 844, leaving 844 - 46 = 798, and a keyboard of 300 units
    // lowers that to 498.
    device.safe_area = {0, 90, 1260, 2490};
    EXPECT_EQ(AppTheme::dialog_bounds(&dialog, device), QRectF(16, 46, 388, 798));
    device.keyboard = 900;  // 300 units
    EXPECT_EQ(AppTheme::dialog_bounds(&dialog, device), QRectF(16, 46, 388, 498));
    device.keyboard = 3000;  // taller than the window: nothing left, but never negative
    EXPECT_EQ(AppTheme::dialog_bounds(&dialog, device).height(), 0);
}

TEST_F(ThemedTest, FitDialogShrinksToTheBoundsAndCentres) {
    QWidget window;
    window.resize(420, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SampleDialog sample(&window, true);
    AppTheme::action_dialog(&sample.dialog, sample.body, QStringLiteral("Очень большой диалог"), false);

    FakeDevice device;
    device.android = true;
    device.pixels = {1260, 2580};
    device.visible = {420, 860};
    device.safe_area = {0, 90, 1260, 2490};
    device.keyboard = 900;
    // fit_dialog takes no device, so it has to find this one installed.
    ScopedDevice installed(device);

    // Each side is cut to the bounds: min(1000, 388) and min(2000, 498). The dialog is a window of
    // its own, so its position is compared in global coordinates.
    AppTheme::fit_dialog(&sample.dialog, QSize(1000, 2000));
    EXPECT_EQ(sample.dialog.size(), QSize(388, 498));
    EXPECT_EQ(sample.dialog.pos(), window.mapToGlobal(QPoint(16, 46)));

    // A small dialog keeps its size and is centred in the bounds.
    AppTheme::fit_dialog(&sample.dialog, QSize(300, 200));
    EXPECT_EQ(sample.dialog.size(), QSize(300, 200));
    // 16 + (388 - 300) / 2 = 60 and 46 + (498 - 200) / 2 = 195.
    EXPECT_EQ(sample.dialog.pos(), window.mapToGlobal(QPoint(60, 195)));
    QCoreApplication::processEvents();  // the settled second fitting
    EXPECT_EQ(sample.dialog.size(), QSize(300, 200));
    EXPECT_EQ(sample.dialog.pos(), window.mapToGlobal(QPoint(60, 195)));

    // Not attached to any window: left alone.
    QDialog loose;
    loose.resize(123, 45);
    AppTheme::fit_dialog(&loose, QSize(300, 200));
    EXPECT_EQ(loose.size(), QSize(123, 45));
}

TEST_F(ThemedTest, BackButtonShape) {
    QWidget row_holder;
    auto* row = new QHBoxLayout(&row_holder);
    auto* back = new QPushButton(QStringLiteral("Назад"));
    row->addWidget(new QLabel(QStringLiteral("Заголовок")), 1);
    row->addWidget(back);
    // The button is already in its row here, since the alignment checked below belongs to the
    // layout item and not to the button.
    AppTheme::back_button(back);
    EXPECT_GE(back->minimumWidth(), 104);
    EXPECT_GE(back->minimumHeight(), 56);
    EXPECT_EQ(back->font().pixelSize(), 18);
    EXPECT_EQ(row->itemAt(1)->alignment(), Qt::AlignRight | Qt::AlignVCenter);

    QPushButton settings;
    AppTheme::accessible_button(&settings, QStringLiteral("Настройки"));
    EXPECT_EQ(settings.accessibleName(), QStringLiteral("Настройки"));
    EXPECT_EQ(settings.toolTip(), QStringLiteral("Настройки"));
    EXPECT_GE(settings.minimumWidth(), 54);
    EXPECT_GE(settings.minimumHeight(), 54);
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

// A name with an emoji is drawn with the colour emoji font when the system has one.
TEST(AppThemeFonts, EmojiInNamesAreDrawnInColour) {
    // The outcome depends on the machine's fonts, so a missing family skips the test and does not
    // fail it.
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "no colour emoji font on this system";
    AppTheme::apply(*qApp);
    QLabel label(QStringLiteral("Анна 🌸"));
    label.setStyleSheet(QStringLiteral("QLabel { background: #0a1424; color: #e8eff8; }"));
    label.resize(label.sizeHint());
    const QImage image = label.grab().toImage();
    save_artifact(image, QStringLiteral("theme_emoji_name.png"));
    // Counts pixels that neither solid label colour explains: the text #e8eff8 has a saturation of
    // about 16 and fails the first limit, the background #0a1424 has a value of 36 and fails the
    // second.
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).hsvSaturation() > 60 && image.pixelColor(x, y).value() > 80)
                ++coloured;
    EXPECT_GT(coloured, 20);
}

}  // namespace
}  // namespace zorvik
