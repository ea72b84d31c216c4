#pragma once

#include <cstdint>
#include <memory>

// A current OpenGL compatibility context on an offscreen surface, rendering
// into a width x height RGBA framebuffer, for tests that draw and read back
// pixels. Creates the QApplication on first use (needs an X display: the tests
// run under Xvfb). Sets up the views' 2D state: viewport, orthographic
// projection 0..width x 0..height (y up), texturing, alpha blending, cleared
// to black.
class TestGlContext {
public:
    TestGlContext(int width = 64, int height = 64);
    ~TestGlContext();

    bool valid() const;
    void makeCurrent();
    void clear(float r = 0, float g = 0, float b = 0, float a = 1);
    // RGBA of the pixel at framebuffer x, y (y counted from the bottom).
    std::uint32_t pixel(int x, int y);
    struct Rgba {
        std::uint8_t r, g, b, a;
    };
    Rgba rgba(int x, int y);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_;
    int height_;
};

// Ensures a QApplication exists (for GUI and GL tests).
void ensureGuiApplication();
