#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>

#include "family_tree_test_support.hpp"
#include "presentation/device/fake_device.hpp"
#include "presentation/tree/family_tree_canvas.hpp"
#include "presentation/tree/family_tree_png.hpp"

namespace zorvik {
namespace {

using testing::small_tree;

// Runs a capture to its end (or gives up after a few seconds).
Result<QImage> capture_now(QWidget* parent, const FamilyTreeLayoutRecord& layout, bool light,
                           bool* synchronous, const QString& title = {}) {
    std::optional<Result<QImage>> result;
    FamilyTreePng::capture(parent, layout, light, title, [&](Result<QImage> r) { result = std::move(r); });
    if (synchronous) *synchronous = result.has_value();
    for (int i = 0; i < 300 && !result; ++i) QTest::qWait(10);
    return result ? *result : Result<QImage>::failure("timeout", "");
}

// An image held whole in memory (the capture) keeps the old limits.
TEST(FamilyTreePng, LargeTreesAreScaledDownToTheLegibilityFloor) {
    struct Case {
        double width, height;
        bool android;
        double scale;  // 0: refused
    };
    const Case cases[] = {
        {5000, 2000, false, 1.0},          {8192, 1953, false, 1.0},   {4096, 3906, true, 1.0},
        {5000, 2000, true, 4096 / 5000.0},                            // too wide for a phone
        {4000, 4100, false, 0.98},         {4000, 4100, true, 0.98},  // more than 16000000 pixels
        {8193, 100, false, 8192 / 8193.0}, {8200, 8200, true, 0.4995}, {20000, 2000, true, 0},
        {16385, 100, false, 0.49997},      {100, 1e9, false, 0},
    };
    for (const auto& c : cases) {
        const auto result = FamilyTreePng::image_size({c.width, c.height}, c.android, false, true);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.android ? " phone" : ""));
        const bool expect_ok = c.scale >= FamilyTreePng::MIN_SCALE;
        ASSERT_EQ(result.ok(), expect_ok);
        if (!result.ok()) {
            EXPECT_EQ(result.code(), "image_too_large");
            EXPECT_EQ(result.message(), FamilyTreePng::TOO_LARGE_MESSAGE);
            continue;
        }
        const auto fit = *result;
        const int side = c.android ? 4096 : 8192;
        EXPECT_LE(fit.size.width(), side);
        EXPECT_LE(fit.size.height(), side);
        EXPECT_LE(double(fit.size.width()) * fit.size.height(), 16000000.0);
        EXPECT_NEAR(fit.scale, c.scale, 0.01);
        EXPECT_EQ(fit.size.width(), int(std::ceil(c.width * fit.scale)));
    }
    // Written in bands, a PNG may have up to 32767 pixels a side, on a phone as well, with no limit on
    // its area; only a tree wider than that at half size is refused, and the message offers the PDF.
    const Case banded[] = {
        {17480, 3000, true, 1.0},     {32767, 32767, false, 1.0}, {40000, 3000, true, 32767 / 40000.0},
        {65534, 100, false, 0.49999}, {65540, 100, true, 0},      {100, 70000, false, 0},
    };
    for (const auto& c : banded) {
        const auto result = FamilyTreePng::image_size({c.width, c.height}, c.android, false);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_EQ(result.ok(), c.scale > 0);
        if (!result.ok()) {
            EXPECT_EQ(result.code(), "image_too_large");
            EXPECT_EQ(result.message(),
                      "Древо слишком велико для PNG: даже вдвое меньше его сторона длиннее 32 767 точек. "
                      "Сохрани его в PDF — плакат вмещает древо любого размера.");
            continue;
        }
        const auto fit = *result;
        EXPECT_LE(fit.size.width(), 32767);
        EXPECT_LE(fit.size.height(), 32767);
        EXPECT_NEAR(fit.scale, c.scale, 0.001);
    }
    const auto rounded = FamilyTreePng::image_size({680.25, 500.01}, false, false);
    EXPECT_EQ(rounded->size, QSize(681, 501));
    // The title band is part of the image.
    const auto titled = FamilyTreePng::image_size({680, 500}, false);
    EXPECT_EQ(titled->size, QSize(680, 600));
}

TEST(FamilyTreePng, CaptureGivesTheWholeTreeAtFullSize) {
    QWidget parent;
    const auto layout = small_tree();
    bool synchronous = true;
    const auto result = capture_now(&parent, layout, false, &synchronous);
    EXPECT_FALSE(synchronous);  // it waits for the display first
    ASSERT_TRUE(result.ok()) << result.code();
    const QImage image = *result;
    EXPECT_EQ(image.size(), QSize(680, 500));

    // Written as PNG and read back: the same picture.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    const QImage decoded = reader.read();
    EXPECT_EQ(decoded.size(), QSize(680, 500));
    EXPECT_EQ(decoded.pixelColor(10, 10), FamilyTreePalette::of(false).background);
    const TreeRect a = *layout.card("a");
    EXPECT_EQ(decoded.pixelColor(int(a.x) + 30, int(a.y) + 60), FamilyTreePalette::of(false).card_fill);

    QTest::qWait(50);  // the drawing canvas is removed afterwards
    EXPECT_TRUE(parent.findChildren<FamilyTreeCanvas*>().isEmpty());
}

TEST(FamilyTreePng, TitleAboveAndALargeTreeDrawnSmaller) {
    QWidget parent;
    auto layout = testing::tree_layout_of(testing::two_clans().story());
    const double width = layout.size.width;
    const double height = layout.size.height;
    FakeDevice phone;
    phone.android = true;
    ScopedDevice scoped(phone);
    {
        // Wider than a phone takes (its picture is about 2400 wide): shrink the limits' victim by
        // stretching the layout's size, the drawing stays the same.
        layout.size = {width * 2, height};
        const auto saved = capture_now(&parent, layout, false, nullptr, QStringLiteral("Два рода"));
        ASSERT_TRUE(saved.ok()) << saved.code();
        const QImage image = *saved;
        const double scale = 4096.0 / (width * 2);
        EXPECT_EQ(image.width(), 4096);
        EXPECT_EQ(image.height(), int(std::ceil((height + FamilyTreeCanvas::TITLE_BAND) * scale)));
        testing::save_artifact(image, QStringLiteral("tree_png_scaled_title.png"));
        // The title's letters in the band above the tree, in the text colour.
        const QColor text = FamilyTreePalette::of(false).text;
        int dark = 0;
        for (int y = 0; y < int(FamilyTreeCanvas::TITLE_BAND * scale); ++y)
            for (int x = 0; x < image.width(); ++x) dark += image.pixelColor(x, y) == text ? 1 : 0;
        EXPECT_GT(dark, 20);
        // A card's fill at its scaled place below the band.
        const TreeRect a = *layout.card("xa");
        EXPECT_EQ(
            image.pixelColor(int((a.x + 30) * scale), int((a.y + 60 + FamilyTreeCanvas::TITLE_BAND) * scale)),
            FamilyTreePalette::of(false).card_fill);
    }
    // Below the legibility floor: refused at once, nothing drawn.
    layout.size = {width * 20, height};
    bool synchronous = false;
    const auto refused = capture_now(&parent, layout, true, &synchronous, QStringLiteral("Два рода"));
    EXPECT_TRUE(synchronous);
    EXPECT_EQ(refused.code(), "image_too_large");
    EXPECT_TRUE(parent.findChildren<FamilyTreeCanvas*>().isEmpty());
}

// The banded PNG is the same picture as the one drawn whole, pixel for pixel, band edges included.
TEST(FamilyTreePng, BandedPngMatchesTheWholeDrawingAndPdfIsOnePageSizedToTheTree) {
    const auto layout = testing::tree_layout_of(testing::two_clans().story());
    const QString title = QStringLiteral("Два рода");
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(FamilyTreePng::write_png(layout, true, title, png).ok());
    const QImage banded = QImage::fromData(png.data(), "PNG");
    const auto sized = FamilyTreePng::image_size(layout.size, false);
    const auto fit = *sized;
    ASSERT_GT(fit.size.height(), FamilyTreePng::BAND_ROWS);  // more than one band
    const QImage whole = FamilyTreePng::render(layout, true, fit.size, title);
    ASSERT_EQ(banded.size(), whole.size());
    EXPECT_EQ(banded.convertToFormat(QImage::Format_RGB32), whole.convertToFormat(QImage::Format_RGB32));

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(FamilyTreePng::write_pdf(layout, false, title, pdf).ok());
    const QByteArray bytes = pdf.data();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_EQ(bytes.count("/Type /Page\n"), 1) << "one page";
    // The page is the tree's size in points (one picture pixel a point) with the title band.
    const QString box = QStringLiteral("/MediaBox [0 0 %1 %2]")
                            .arg(layout.size.width, 0, 'f', 6)
                            .arg(layout.size.height + FamilyTreeCanvas::TITLE_BAND, 0, 'f', 6);
    EXPECT_TRUE(bytes.contains(box.toLatin1())) << box.toStdString();

    // Too wide for a PNG even at half size: refused before a byte is written; the PDF still works.
    auto huge = layout;
    huge.size.width = 70000;
    QBuffer refused;
    refused.open(QIODevice::WriteOnly);
    const Status no = FamilyTreePng::write_png(huge, false, title, refused);
    EXPECT_EQ(no.code(), "image_too_large");
    EXPECT_TRUE(refused.data().isEmpty());
    QBuffer poster;
    poster.open(QIODevice::WriteOnly);
    EXPECT_TRUE(FamilyTreePng::write_pdf(huge, false, title, poster).ok());
}

TEST(FamilyTreePng, EmptyPictureFails) {
    QWidget parent;
    const auto result = capture_now(&parent, FamilyTreeLayoutRecord{}, false, nullptr);
    EXPECT_EQ(result.code(), "capture_failed");
    EXPECT_EQ(result.message(), "Не удалось получить изображение древа.");
}

TEST(FamilyTreePng, NothingHappensOnceTheParentIsGone) {
    bool called = false;
    {
        QWidget parent;
        FamilyTreePng::capture(&parent, small_tree(), false, {}, [&](Result<QImage>) { called = true; });
    }
    QTest::qWait(100);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace zorvik
