#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "render/asset_path.hpp"

using zorvik::gl::choose_asset_root;

namespace {

void make_assets(const QString& root) {
    ASSERT_TRUE(QDir().mkpath(root + "/assets/shaders"));
}

}  // namespace

// The installed layout wins over a copy beside the executable, which wins over the source tree;
// with nothing anywhere, the installed place is named so a missing asset says where it was looked for.
TEST(AssetRoot, PrefersTheInstalledFolderThenBesideThenTheSourceTree) {
    struct Case {
        const char* name;
        bool installed, beside, source;
        const char* expected;  // relative to the scratch folder
    };
    const Case cases[] = {
        {"everything", true, true, true, "usr/share/zorvik"},
        {"beside and source", false, true, true, "usr/bin"},
        {"source only", false, false, true, "src"},
        {"nothing", false, false, false, "usr/share/zorvik"},
    };
    for (const Case& c : cases) {
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        const QString base = scratch.path();
        ASSERT_TRUE(QDir().mkpath(base + "/usr/bin"));
        if (c.installed) make_assets(base + "/usr/share/zorvik");
        if (c.beside) make_assets(base + "/usr/bin");
        if (c.source) make_assets(base + "/src");
        EXPECT_EQ(choose_asset_root(base + "/usr/bin", base + "/src"), base + "/" + c.expected) << c.name;
    }
}

TEST(AssetRoot, APlainFileNamedAssetsIsNotAnAssetFolder) {
    QTemporaryDir scratch;
    const QString base = scratch.path();
    ASSERT_TRUE(QDir().mkpath(base + "/usr/bin"));
    ASSERT_TRUE(QDir().mkpath(base + "/usr/share/zorvik"));
    QFile file(base + "/usr/share/zorvik/assets");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    make_assets(base + "/src");
    EXPECT_EQ(choose_asset_root(base + "/usr/bin", base + "/src"), base + "/src");
    // Without a development fallback the installed place is named.
    EXPECT_EQ(choose_asset_root(base + "/usr/bin", QString()), base + "/usr/share/zorvik");
}

// A development build running from its build tree reads the source tree's assets.
TEST(AssetRoot, DevelopmentBuildsFindTheSourceTree) {
    EXPECT_TRUE(QFile::exists(zorvik::gl::asset_path("shaders/life_line.glsl")))
        << zorvik::gl::asset_path("shaders/life_line.glsl").toStdString();
}
