// A developer's tool in the shape of a test: renders a story file at chosen seconds to PNG.
//   ZORVIK_STORY=story.json ZORVIK_SECONDS=0,12.5,40 [ZORVIK_FORMATS=9:16,16:9] [ZORVIK_THEMES=dark,light]
// and run tools/render_frames.sh (or this test under xvfb-run). Without ZORVIK_STORY it does nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "domain/validation/project_validator.hpp"
#include "render/life_renderer.hpp"
#include "support/gl_test_support.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

// An unset variable gives the fallback, but one set to an empty string gives an empty list, and
// the loop over it then draws nothing. Empty parts are dropped, so "0,,40" gives 0 and 40.
QStringList list_from(const char* name, const QString& fallback) {
    const QString text = qEnvironmentVariable(name, fallback);
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

TEST(RenderStoryFile, WritesTheChosenSeconds) {
    const QString path = qEnvironmentVariable("ZORVIK_STORY");
    // The skip leaves the test before OpenGL is asked for, so an ordinary run needs no graphics
    // here.
    if (path.isEmpty()) GTEST_SKIP() << "set ZORVIK_STORY to a story file";
    ASSERT_TRUE(render_testing::gl_available());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // With exceptions turned off, text that is not JSON comes back as a discarded value, which the
    // next check reports.
    const Json data = Json::parse(file.readAll().toStdString(), nullptr, false);
    ASSERT_FALSE(data.is_discarded()) << "not JSON";
    const Status valid = ProjectValidator::validate(data);
    ASSERT_TRUE(valid.ok()) << valid.message();
    const auto story = render_testing::build_story(StoryProject::from_validated_dict(data));
    ASSERT_TRUE(story.geometry) << "the story has no timeline";
    const QString stem = QFileInfo(path).completeBaseName();
    for (const QString& theme : list_from("ZORVIK_THEMES", QStringLiteral("dark,light")))
        for (const QString& format : list_from("ZORVIK_FORMATS", QStringLiteral("9:16,1:1,16:9"))) {
            // Each picture format starts from a fresh copy of the story's own settings, so only
            // the theme and the format are overridden.
            Json visual = story.project.visual_settings;
            visual["theme"] = theme.toStdString();
            visual["video_format"] = format.toStdString();
            // One viewport serves all the seconds of its theme and format.
            auto viewport = frames::create_viewport(*story.geometry, visual);
            ASSERT_TRUE(viewport->valid());
            for (const QString& second : list_from("ZORVIK_SECONDS", QStringLiteral("0"))) {
                ASSERT_TRUE(viewport->render(second.toDouble()));
                // The second goes into the name as it was typed: story.json at 12.5 gives
                // "story_dark_9x16_12.5s".
                render_testing::save_frame(viewport->image(),
                                           QStringLiteral("%1_%2_%3_%4s")
                                               .arg(stem, theme, QString(format).replace(':', 'x'), second));
            }
        }
}

}  // namespace
}  // namespace zorvik
