#include <gtest/gtest.h>

#include <QOpenGLContext>

#include "gl_test_support.hpp"

namespace zorvik {
namespace {

// A run with `--gles` draws with OpenGL ES 3.0 itself, not a later version that would accept calls
// and shader text a phone's ES 3.0 refuses.
TEST(GlesContextTest, TheRunDrawsWithTheGlItAskedFor) {
    ASSERT_TRUE(render_testing::gl_available());
    gl::OffscreenContext* shared = gl::OffscreenContext::instance();
    ASSERT_TRUE(shared->make_current());
    const QOpenGLContext* context = shared->context();
    EXPECT_EQ(context->isOpenGLES(), render_testing::gles_run());
    if (render_testing::gles_run()) {
        EXPECT_EQ(context->format().majorVersion(), 3);
        EXPECT_EQ(context->format().minorVersion(), 0)
            << "the tests' main holds Mesa to ES 3.0 with MESA_GLES_VERSION_OVERRIDE";
    }
}

}  // namespace
}  // namespace zorvik
