#include <gtest/gtest.h>

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "family_tree_test_support.hpp"
#include "presentation/device/fake_device.hpp"
#include "presentation/tree/family_tree_canvas.hpp"
#include "presentation/tree/family_tree_png.hpp"

namespace zorvik {
namespace {

using testing::small_tree;

// Runs a capture to its end (or gives up after a few seconds).
OperationResult capture_now(QWidget* parent, const FamilyTreeLayoutRecord& layout, bool light,
                            bool* synchronous) {
    std::optional<OperationResult> result;
    FamilyTreePng::capture(parent, layout, light, [&](OperationResult r) { result = std::move(r); });
    if (synchronous) *synchronous = result.has_value();
    for (int i = 0; i < 300 && !result; ++i) QTest::qWait(10);
    return result ? *result : OperationResult::failure("timeout", "");
}

TEST(FamilyTreePng, SizeLimits) {
    struct Case {
        double width, height;
        bool android;
        bool ok;
    };
    const Case cases[] = {
        {5000, 2000, true, false}, {5000, 2000, false, true}, {4000, 4100, false, false},
        {4000, 4100, true, false}, {8192, 1953, false, true}, {8193, 100, false, false},
        {4096, 3906, true, true},  {4096.2, 10, true, false}, {100, 8192.5, false, false},
    };
    for (const auto& c : cases) {
        const auto result = FamilyTreePng::image_size({c.width, c.height}, c.android);
        EXPECT_EQ(result.ok, c.ok) << c.width << " x " << c.height << (c.android ? " phone" : "");
        if (!result.ok) {
            EXPECT_EQ(result.code, "image_too_large");
            EXPECT_EQ(result.message,
                      "Древо слишком велико для одного PNG на этом устройстве. Размер не уменьшался.");
        }
    }
    const auto rounded = FamilyTreePng::image_size({680.25, 500.01}, false);
    EXPECT_EQ(*rounded.value_as<QSize>(), QSize(681, 501));
}

TEST(FamilyTreePng, CaptureGivesTheWholeTreeAtFullSize) {
    QWidget parent;
    const auto layout = small_tree();
    bool synchronous = true;
    const auto result = capture_now(&parent, layout, false, &synchronous);
    EXPECT_FALSE(synchronous);  // it waits for the display first
    ASSERT_TRUE(result.ok) << result.code;
    const QImage image = *result.value_as<QImage>();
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

TEST(FamilyTreePng, TooLargeTreeIsRefusedBeforeDrawing) {
    QWidget parent;
    auto layout = small_tree();
    layout.size = {5000, 2000};
    FakeDevice phone;
    phone.android = true;
    {
        ScopedDevice scoped(phone);
        bool synchronous = false;
        const auto refused = capture_now(&parent, layout, true, &synchronous);
        EXPECT_TRUE(synchronous);
        EXPECT_EQ(refused.code, "image_too_large");
        EXPECT_TRUE(parent.findChildren<FamilyTreeCanvas*>().isEmpty());
    }
    const auto saved = capture_now(&parent, layout, true, nullptr);  // a desktop takes it
    ASSERT_TRUE(saved.ok) << saved.code;
    EXPECT_EQ(saved.value_as<QImage>()->size(), QSize(5000, 2000));
}

TEST(FamilyTreePng, EmptyPictureFails) {
    QWidget parent;
    const auto result = capture_now(&parent, FamilyTreeLayoutRecord{}, false, nullptr);
    EXPECT_EQ(result.code, "capture_failed");
    EXPECT_EQ(result.message, "Не удалось получить изображение древа.");
}

TEST(FamilyTreePng, NothingHappensOnceTheParentIsGone) {
    bool called = false;
    {
        QWidget parent;
        FamilyTreePng::capture(&parent, small_tree(), false, [&](OperationResult) { called = true; });
    }
    QTest::qWait(100);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace zorvik
