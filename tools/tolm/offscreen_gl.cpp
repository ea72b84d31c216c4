/*
 * Gives tolm an OpenGL context with no window. create opens an EGL display, preferring Mesa's
 * surfaceless platform and falling back to the default display, then makes a desktop GL context
 * current on a 1x1 pbuffer and looks up the framebuffer-object functions by name. beginFrame draws
 * into a framebuffer backed by a renderbuffer of the picture's size, reusing it while the size
 * stays the same, and readRows and readPixels copy the pixels back. Impl holds the EGL handles,
 * the GL object names and the looked-up function pointers. Calls go create, then beginFrame, then
 * the reads; the destructor releases the framebuffer, context and surface.
 */
#include "tolm_commands/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "foundation_gl/view_state.h"

#ifndef GL_FRAMEBUFFER
// Defined here only when the system's gl.h does not declare these framebuffer tokens.
#define GL_FRAMEBUFFER 0x8D40
#define GL_RENDERBUFFER 0x8D41
#define GL_COLOR_ATTACHMENT0 0x8CE0
#define GL_FRAMEBUFFER_COMPLETE 0x8CD5
#define GL_MAX_RENDERBUFFER_SIZE 0x84E8
#endif
#ifndef GL_RGBA8
#define GL_RGBA8 0x8058
#endif
#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Likewise defined only when eglext.h lacks the surfaceless platform token.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace tolm {

namespace {

using GenFramebuffers = void (*)(GLsizei, GLuint*);
using DeleteFramebuffers = void (*)(GLsizei, const GLuint*);
using BindFramebuffer = void (*)(GLenum, GLuint);
using FramebufferRenderbuffer = void (*)(GLenum, GLenum, GLenum, GLuint);
using CheckFramebufferStatus = GLenum (*)(GLenum);
using GenRenderbuffers = void (*)(GLsizei, GLuint*);
using DeleteRenderbuffers = void (*)(GLsizei, const GLuint*);
using BindRenderbuffer = void (*)(GLenum, GLuint);
using RenderbufferStorage = void (*)(GLenum, GLenum, GLsizei, GLsizei);

// Tries the core name first and then the EXT-suffixed one, for example glGenFramebuffers and then
// glGenFramebuffersEXT; the result is null when neither exists.
template <class Function> Function lookUp(const char* name) {
    auto address = reinterpret_cast<Function>(eglGetProcAddress(name));
    if (address == nullptr) {
        const std::string extension = std::string(name) + "EXT";
        address = reinterpret_cast<Function>(eglGetProcAddress(extension.c_str()));
    }
    return address;
}

} // namespace

struct OffscreenGl::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    // Size of the current framebuffer, 0 while there is none; the reads size their buffers and row
    // ranges from it.
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    GenFramebuffers genFramebuffers = nullptr;
    DeleteFramebuffers deleteFramebuffers = nullptr;
    BindFramebuffer bindFramebuffer = nullptr;
    FramebufferRenderbuffer framebufferRenderbuffer = nullptr;
    CheckFramebufferStatus checkFramebufferStatus = nullptr;
    GenRenderbuffers genRenderbuffers = nullptr;
    DeleteRenderbuffers deleteRenderbuffers = nullptr;
    BindRenderbuffer bindRenderbuffer = nullptr;
    RenderbufferStorage renderbufferStorage = nullptr;

    // display is recorded only after eglInitialize succeeds, so a failed candidate leaves it at
    // EGL_NO_DISPLAY and create's fallback test still works.
    bool openDisplay(EGLDisplay candidate) {
        if (candidate == EGL_NO_DISPLAY)
            return false;
        EGLint major = 0;
        EGLint minor = 0;
        if (!eglInitialize(candidate, &major, &minor))
            return false;
        display = candidate;
        return true;
    }

    // Binds framebuffer 0 before deleting so nothing stays bound to a dead name; zeroing the names
    // makes a repeated call do nothing, as when the destructor follows a failed beginFrame.
    void deleteFramebuffer() {
        if (framebuffer != 0) {
            bindFramebuffer(GL_FRAMEBUFFER, 0);
            deleteFramebuffers(1, &framebuffer);
            framebuffer = 0;
        }
        if (renderbuffer != 0) {
            deleteRenderbuffers(1, &renderbuffer);
            renderbuffer = 0;
        }
    }
};

OffscreenGl::OffscreenGl() : impl_(std::make_unique<Impl>()) {}

OffscreenGl::~OffscreenGl() {
    // GL objects can only be deleted while their context is current, so the framebuffer goes
    // first, then the context is released and destroyed.
    if (impl_->context != EGL_NO_CONTEXT) {
        impl_->deleteFramebuffer();
        eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(impl_->display, impl_->context);
    }
    if (impl_->surface != EGL_NO_SURFACE)
        eglDestroySurface(impl_->display, impl_->surface);
    // The display is not terminated: that unloads the driver, and the memory
    // the driver keeps until exit would then show as leaks of no known module.
}

// On any failure, whatever was already made is released by the destructor, and reason says which
// step failed.
bool OffscreenGl::create(std::string& reason) {
    // The surfaceless platform needs neither a display server nor a device.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions != nullptr &&
        std::strstr(extensions, "EGL_MESA_platform_surfaceless") != nullptr) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr)
            impl_->openDisplay(
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    }
    // Falls back to the default display when the surfaceless platform is absent or fails to
    // initialize.
    if (impl_->display == EGL_NO_DISPLAY &&
        !impl_->openDisplay(eglGetDisplay(EGL_DEFAULT_DISPLAY))) {
        reason = "no EGL display (Mesa's EGL with its surfaceless platform is needed)";
        return false;
    }
    // Chooses desktop OpenGL over OpenGL ES for the eglCreateContext below.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        reason = "the EGL display offers no desktop OpenGL";
        return false;
    }
    // Asks for a pbuffer-capable desktop GL configuration with 8 bits for each of red, green, blue
    // and alpha; only the first match is taken.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(impl_->display, configAttributes, &config, 1, &configCount) ||
        configCount < 1) {
        reason = "no EGL configuration for OpenGL with pbuffers";
        return false;
    }
    // The 1x1 pbuffer only lets the context be made current; pictures are drawn into the
    // framebuffer object, not here.
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    impl_->surface = eglCreatePbufferSurface(impl_->display, config, surfaceAttributes);
    // No attributes: the default, a compatibility context with the fixed
    // function pipeline.
    impl_->context = eglCreateContext(impl_->display, config, EGL_NO_CONTEXT, nullptr);
    if (impl_->context == EGL_NO_CONTEXT || impl_->surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context)) {
        reason =
            "cannot create an OpenGL context (EGL error " + std::to_string(eglGetError()) + ")";
        return false;
    }
    Impl& gl = *impl_;
    gl.genFramebuffers = lookUp<GenFramebuffers>("glGenFramebuffers");
    gl.deleteFramebuffers = lookUp<DeleteFramebuffers>("glDeleteFramebuffers");
    gl.bindFramebuffer = lookUp<BindFramebuffer>("glBindFramebuffer");
    gl.framebufferRenderbuffer = lookUp<FramebufferRenderbuffer>("glFramebufferRenderbuffer");
    gl.checkFramebufferStatus = lookUp<CheckFramebufferStatus>("glCheckFramebufferStatus");
    gl.genRenderbuffers = lookUp<GenRenderbuffers>("glGenRenderbuffers");
    gl.deleteRenderbuffers = lookUp<DeleteRenderbuffers>("glDeleteRenderbuffers");
    gl.bindRenderbuffer = lookUp<BindRenderbuffer>("glBindRenderbuffer");
    gl.renderbufferStorage = lookUp<RenderbufferStorage>("glRenderbufferStorage");
    // Every one of these nine functions is called later, so a single missing one makes the context
    // unusable.
    if (!gl.genFramebuffers || !gl.deleteFramebuffers || !gl.bindFramebuffer ||
        !gl.framebufferRenderbuffer || !gl.checkFramebufferStatus || !gl.genRenderbuffers ||
        !gl.deleteRenderbuffers || !gl.bindRenderbuffer || !gl.renderbufferStorage) {
        reason = "the OpenGL context has no framebuffer objects";
        return false;
    }
    return true;
}

bool OffscreenGl::beginFrame(std::uint32_t width, std::uint32_t height, const float clearColour[4],
                             bool blend, std::string& reason) {
    Impl& gl = *impl_;
    GLint maxSize = 0;
    // The limit is the smaller of the largest renderbuffer and the smallest viewport dimension:
    // with 16384 for both, a picture 20000 pixels wide is refused.
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // Kept in 64 bits so comparing it with the unsigned width and height is plain arithmetic; a
    // failed query leaves 0, which refuses every size.
    const std::int64_t limit = std::min<std::int64_t>(maxSize, std::min(viewport[0], viewport[1]));
    if (width == 0 || height == 0 || width > limit || height > limit) {
        reason = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels is beyond this OpenGL's limit of " + std::to_string(limit);
        return false;
    }
    // For a repeated size the existing framebuffer is kept and only cleared again.
    if (gl.framebuffer != 0 && width == gl.width && height == gl.height)
        return setUpView(width, height, clearColour, blend);
    // For a new size the old objects are thrown away before the new ones are made.
    gl.deleteFramebuffer();
    gl.genRenderbuffers(1, &gl.renderbuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, gl.renderbuffer);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height));
    gl.genFramebuffers(1, &gl.framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               gl.renderbuffer);
    // An incomplete framebuffer is deleted so the next beginFrame starts fresh; width and height
    // are only recorded on success.
    if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        reason = "cannot make a framebuffer of " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels";
        gl.deleteFramebuffer();
        return false;
    }
    gl.width = width;
    gl.height = height;
    return setUpView(width, height, clearColour, blend);
}

bool OffscreenGl::setUpView(std::uint32_t width, std::uint32_t height, const float clearColour[4],
                            bool blend) {
    // The map view's state with the projection over the drawn extent, one
    // view unit per pixel.
    setUpViewState(width, height, ViewExtent{double(width), double(height)});
    // Blending is only ever turned off here; when blend is true, the blend state that
    // setUpViewState leaves is kept.
    if (!blend)
        glDisable(GL_BLEND);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    // Each frame starts cleared to the given colour, including on a reused framebuffer.
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void OffscreenGl::flush() {
    glFlush();
}

// Rows are counted from the bottom, as GL stores them, and come back bottom row first as 4-byte
// RGBA; a zero count or a range past the height gives an empty vector.
std::vector<std::uint8_t> OffscreenGl::readRows(std::uint32_t first, std::uint32_t count) {
    if (count == 0 || first + count > impl_->height)
        return {};
    std::vector<std::uint8_t> pixels(std::size_t(impl_->width) * 4 * count);
    // Alignment 1 packs the rows tightly: a 3-pixel RGB row is 9 bytes, not padded to 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, static_cast<GLint>(first), static_cast<GLsizei>(impl_->width),
                 static_cast<GLsizei>(count), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Reads the whole picture with 3 (RGB) or 4 (RGBA) bytes per pixel and returns it top row first.
std::vector<std::uint8_t> OffscreenGl::readPixels(std::uint32_t channels) {
    const std::size_t rowBytes = std::size_t(impl_->width) * channels;
    std::vector<std::uint8_t> pixels(rowBytes * impl_->height);
    // Waits for all drawing to finish before reading the pixels back.
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(impl_->width), static_cast<GLsizei>(impl_->height),
                 channels == 3 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL reads bottom-up; swap the rows in place.
    for (std::uint32_t top = 0, bottom = impl_->height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + std::ptrdiff_t(top * rowBytes),
                         pixels.begin() + std::ptrdiff_t((top + 1) * rowBytes),
                         pixels.begin() + std::ptrdiff_t(bottom * rowBytes));
    return pixels;
}

} // namespace tolm
