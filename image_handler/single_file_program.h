#pragma once

#include <string>

#include "handler_window.h"
#include "image.h"

// image_handler: one open image, cut into frames with the mouse and the
// editor pane, saved as a .teif file.
//
// Load Image releases the open image, reads the chosen .bmp or .teif, fills
// the pane (frames with six decimals), rebuilds the frame table from the
// list and shows the whole texture. Save writes a .teif whose id, flag,
// parameters, frame size and frames come from the pane and whose pixels are
// the open image's; the open image keeps its own values. Both ask before
// edits not yet saved would be lost.
class SingleFileProgram : public HandlerProgram {
public:
    explicit SingleFileProgram(HandlerWindow& window);
    ~SingleFileProgram() override;

    // The steps after the file dialogs, callable directly (tests).
    // loadImageFile: true when the file was read; on failure the person is
    // told why and the pane shows the released, empty image.
    bool loadImageFile(const std::string& path);
    // Atomic write of the pane's values with the open image's pixels; on
    // failure the previous file stays, a debug.txt line and a message box
    // say which file and why.
    bool saveImageFile(const std::string& path);

    const Image& image() const { return image_; }
    Image& image() { return image_; }
    int viewMode() const { return viewMode_; }
    bool dragging() const { return dragging_; }
    // Snap to Pixels (View menu): dragged corners land on texel edges. On
    // unless turned off; remembered between runs.
    bool snapsToPixels() const { return snapToPixels_; }

    std::int64_t drawContent(std::int64_t tick) override;
    void drawOutlines() override;
    void mousePressed(QMouseEvent& event) override;
    void mouseMoved(QMouseEvent& event) override;
    void mouseReleased(QMouseEvent& event) override;
    void command(int id) override;
    bool hasUnsavedEdits() const override;
    bool saveEdits() override;
    QString unsavedQuestion() const override;
    void shutDown() override;

private:
    void load();
    bool save();
    void setCorner(int xBox, int yBox, QMouseEvent& event);
    bool imageOpen() const;

    HandlerWindow& window_;
    Image image_;
    std::int32_t viewMode_ = 0;
    bool dragging_ = false;
    bool edited_ = false;
    bool snapToPixels_ = true;
};
