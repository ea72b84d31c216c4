#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A current OpenGL compatibility context that needs no display: EGL on the
// Mesa surfaceless platform (or the default EGL display), with a 1 x 1 pbuffer
// as its surface and a framebuffer object of any size as the drawing target.

namespace tolm {

class OffscreenGl {
public:
    OffscreenGl();
    ~OffscreenGl();
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    // Creates the context and makes it current. False with the reason when no
    // EGL display or no desktop GL context can be had.
    bool create(std::string& reason);

    // Makes a width x height RGBA framebuffer object the drawing target (the
    // previous one is deleted) and sets the map view's drawing state: viewport
    // and orthographic projection over 0..width x 0..height (y up), cleared to
    // clearColour; texturing on; alpha blending on when blend is set. False
    // with the reason when the size exceeds what the GL allows. The
    // framebuffer is kept when the size is that of the previous frame.
    bool beginFrame(std::uint32_t width, std::uint32_t height, const float clearColour[4],
                    bool blend, std::string& reason);
    // Hands the queued drawing to the GL (glFlush).
    void flush();
    // The framebuffer's pixels, top row first: RGBA, or RGB when channels
    // is 3.
    std::vector<std::uint8_t> readPixels(std::uint32_t channels = 4);
    // count rows of RGBA pixels starting at row first counted from the
    // bottom of the framebuffer, bottom row first (as the GL gives them).
    std::vector<std::uint8_t> readRows(std::uint32_t first, std::uint32_t count);

private:
    bool setUpView(std::uint32_t width, std::uint32_t height, const float clearColour[4],
                   bool blend);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tolm
