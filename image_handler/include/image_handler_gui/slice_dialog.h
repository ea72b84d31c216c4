#pragma once

#include <QDialog>
#include <QImage>

#include <vector>

#include "foundation/image.h"
#include "image_handler_core/slice_grid.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Slice by Grid: asks for a grid (columns and rows, or the cell size in
// texels; margin and spacing; whether to skip cells wholly of the colour
// key) and shows its cells over the image as they are set, with the number
// of frames they make. OK is greyed while the grid makes no frame or more
// than the image has room for (room: kMaxFrames less the frames it holds).
// frames() are the frames in reading order (slice_grid.h).
class SliceDialog : public QDialog {
public:
    SliceDialog(const Image& image, int room, const SliceGrid& initial, QWidget* parent = nullptr);

    SliceGrid grid() const;
    const std::vector<Frame>& frames() const { return frames_; }
    const SliceLayout& layout() const { return layout_; }

    // The controls, for the tests.
    QRadioButton* byCount = nullptr;
    QRadioButton* bySize = nullptr;
    QSpinBox* columns = nullptr;
    QSpinBox* rows = nullptr;
    QSpinBox* cellWidth = nullptr;
    QSpinBox* cellHeight = nullptr;
    QSpinBox* margin = nullptr;
    QSpinBox* spacing = nullptr;
    QCheckBox* skipEmpty = nullptr;
    QLabel* summary = nullptr;
    QPushButton* ok = nullptr;
    QWidget* preview = nullptr;

    // The picture the preview shows: the image, previewScale() pixels a
    // texel, with the cells that become frames outlined in yellow and the
    // skipped ones crossed out in red.
    QImage previewPicture() const;
    double previewScale() const;

private:
    void update();

    const Image& image_;
    QImage sheet_;
    int room_;
    SliceLayout layout_;
    std::vector<Frame> frames_;
    std::vector<bool> skipped_;
};
