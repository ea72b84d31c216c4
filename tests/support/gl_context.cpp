/*
 * Gives GL tests an offscreen OpenGL 2.1 compatibility context drawing into an RGBA framebuffer
 * object, with the views' 2D state set, and reads single pixels back. The constructor creates the
 * QApplication, surface, context and framebuffer in that order; valid reports whether the context
 * and framebuffer came up.
 */
#include "gl_context.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include "foundation_gl/view_state.h"

void ensureGuiApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // QApplication keeps references to argc and argv, so they are static to outlive it.
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the whole test run
    }
}

struct TestGlContext::Impl {
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
};

TestGlContext::TestGlContext(int width, int height) : width_(width), height_(height) {
    ensureGuiApplication();
    impl_ = std::make_unique<Impl>();
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    impl_->surface.setFormat(format);
    impl_->surface.create();
    impl_->context.setFormat(format);
    // On failure no framebuffer is made, so valid returns false.
    if (!impl_->context.create())
        return;
    makeCurrent();
    impl_->framebuffer = std::make_unique<QOpenGLFramebufferObject>(width, height);
    impl_->framebuffer->bind();
    // The views' state, one view unit per pixel.
    setUpViewState(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   ViewExtent{double(width), double(height)});
    clear();
}

TestGlContext::~TestGlContext() {
    if (impl_ && impl_->context.isValid()) {
        // The framebuffer is released while its context is current, and only then is the context
        // let go.
        makeCurrent();
        impl_->framebuffer.reset();
        impl_->context.doneCurrent();
    }
}

bool TestGlContext::valid() const {
    return impl_ && impl_->context.isValid() && impl_->framebuffer && impl_->framebuffer->isValid();
}

void TestGlContext::makeCurrent() {
    impl_->context.makeCurrent(&impl_->surface);
    if (impl_->framebuffer)
        impl_->framebuffer->bind();
}

void TestGlContext::clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

TestGlContext::Rgba TestGlContext::rgba(int x, int y) {
    // glFinish makes all pending drawing land before the read.
    glFinish();
    std::uint8_t value[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, value);
    return {value[0], value[1], value[2], value[3]};
}

std::uint32_t TestGlContext::pixel(int x, int y) {
    Rgba c = rgba(x, y);
    // Packs r into the high byte: opaque red gives 0xFF0000FF.
    return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) |
           c.a;
}
