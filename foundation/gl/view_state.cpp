/*
 * Sets up fixed-function OpenGL state for a 2D orthographic view. projectionExtent keeps the base
 * size along the client's shorter side and multiplies the longer side by the whole-number aspect
 * ratio. setUpViewState applies the viewport, projection and blend and texture state, and
 * setUpView does both after the texture owner deletes retired textures. beginViewContent clears to
 * opaque black for textured drawing, and beginViewOutlines then turns texturing and blending off.
 */
#include "foundation_gl/view_state.h"

#include <GL/gl.h>

#include "foundation_gl/textures.h"

ViewExtent projectionExtent(std::uint32_t clientWidth, std::uint32_t clientHeight,
                            std::uint32_t baseWidth, std::uint32_t baseHeight) {
    // A zero client size counts as 1, so the integer divisions below never divide by zero.
    const std::uint32_t width = clientWidth == 0 ? 1 : clientWidth;
    const std::uint32_t height = clientHeight == 0 ? 1 : clientHeight;
    const float baseRight = static_cast<float>(baseWidth);
    const float baseTop = static_cast<float>(baseHeight);
    ViewExtent extent;
    if (width > height) {
        // The ratio is truncated: a 1000x400 client with base 320x240 gives q = 2, so right = 640
        // and top = 240. A square client takes the else branch with q = 1.
        const std::uint32_t q = width / height;
        extent.right = static_cast<float>(q) * baseRight;
        extent.top = baseTop;
    } else {
        const std::uint32_t q = height / width;
        extent.right = baseRight;
        extent.top = static_cast<float>(q) * baseTop;
    }
    return extent;
}

void setUpViewState(std::uint32_t clientWidth, std::uint32_t clientHeight, ViewExtent extent) {
    glViewport(0, 0, static_cast<GLsizei>(clientWidth), static_cast<GLsizei>(clientHeight));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The depth range 0 to 3 is set, but depth testing is switched off below.
    glOrtho(0.0, extent.right, 0.0, extent.top, 0.0, 3.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
}

void setUpView(TextureOwner& textures, std::uint32_t clientWidth, std::uint32_t clientHeight,
               std::uint32_t baseWidth, std::uint32_t baseHeight) {
    // Retired textures are deleted before the new view state is applied.
    textures.deleteRetired();
    setUpViewState(clientWidth, clientHeight,
                   projectionExtent(clientWidth, clientHeight, baseWidth, baseHeight));
}

void beginViewContent() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
}

void beginViewOutlines() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
