/*
 * Previews cutting the open image into a grid of frames before any are added. The constructor
 * builds spin boxes for counts, cell size, margin and spacing, plus radio buttons and a skip box,
 * and wires every change to update. update recomputes the layout with sliceLayout, marks the cells
 * cellIsEmpty reports as skipped when asked, turns the rest into frames with cellFrame, rewrites
 * the summary and enables OK. The preview widget repaints from previewPicture, which scales the
 * sheet and outlines each cell, and grid reads the chosen settings back.
 */
#include "image_handler_gui/slice_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The preview's largest side in pixels.
constexpr int kPreviewSide = 320;

// The image's decoded pixels (BGRA, rows bottom-up) as a picture, top row
// first (the colour key transparent).
QImage sheetOf(const Image& image) {
    // A null or zero-sized image gives a null picture, and previewPicture then paints only its
    // grey background.
    if (image.pixels == nullptr || image.pixelWidth == 0 || image.pixelHeight == 0)
        return {};
    // Wraps the image's buffer without copying it, with a stride of four bytes per texel.
    const QImage pixels(image.pixels, int(image.pixelWidth), int(image.pixelHeight),
                        int(image.pixelWidth) * 4, QImage::Format_ARGB32);
    // The vertical mirror puts the bottom-up rows top row first and returns a new image, so the
    // result no longer points into image.pixels.
    return pixels.mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Holds a reference to the dialog and asks it for a fresh picture on every paint; as a child of
// the dialog it is deleted along with it.
class PreviewWidget : public QWidget {
public:
    explicit PreviewWidget(const SliceDialog& dialog, QWidget* parent)
        : QWidget(parent), dialog_(dialog) {
        // Reserves the preview's largest side in both directions, so the scaled sheet fits
        // whichever of its sides is longer.
        setMinimumSize(kPreviewSide, kPreviewSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(64, 64, 64));
        // Drawn unscaled at the top-left, because previewPicture has already scaled it; the dark
        // fill shows around a sheet that is not square.
        painter.drawImage(0, 0, dialog_.previewPicture());
    }

private:
    const SliceDialog& dialog_;
};

// The box is created without a parent; the grid layout reparents it when it is added.
QSpinBox* spinBox(int minimum, int maximum, int value) {
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

SliceDialog::SliceDialog(const Image& image, int room, const SliceGrid& initial, QWidget* parent)
    : QDialog(parent), image_(image), sheet_(sheetOf(image)), room_(room) {
    setWindowTitle("Slice by Grid");
    // Including 1 keeps every range at least [1, 1] for a zero-sized image.
    const int most = int(std::max<std::uint32_t>({image.pixelWidth, image.pixelHeight, 1}));
    byCount = new QRadioButton("&Columns and rows:");
    bySize = new QRadioButton("Cell &size in texels:");
    // Earlier settings are clamped into the current image's range; on a 64x32 image, initial
    // columns of 100 become 64.
    columns = spinBox(1, most, int(std::clamp<std::uint32_t>(initial.columns, 1, most)));
    rows = spinBox(1, most, int(std::clamp<std::uint32_t>(initial.rows, 1, most)));
    cellWidth = spinBox(1, most, int(std::clamp<std::uint32_t>(initial.cellWidth, 1, most)));
    cellHeight = spinBox(1, most, int(std::clamp<std::uint32_t>(initial.cellHeight, 1, most)));
    margin = spinBox(0, most, int(std::min<std::uint32_t>(initial.margin, most)));
    spacing = spinBox(0, most, int(std::min<std::uint32_t>(initial.spacing, most)));
    skipEmpty = new QCheckBox("S&kip empty cells (wholly of the colour key)");
    skipEmpty->setChecked(initial.skipEmpty);
    (initial.by == SliceGrid::By::size ? bySize : byCount)->setChecked(true);
    summary = new QLabel;
    summary->setWordWrap(true);
    summary->setObjectName("summary");
    preview = new PreviewWidget(*this, this);
    preview->setObjectName("preview");

    auto* settings = new QGridLayout;
    settings->addWidget(byCount, 0, 0);
    settings->addWidget(columns, 0, 1);
    settings->addWidget(new QLabel("x"), 0, 2);
    settings->addWidget(rows, 0, 3);
    settings->addWidget(bySize, 1, 0);
    settings->addWidget(cellWidth, 1, 1);
    settings->addWidget(new QLabel("x"), 1, 2);
    settings->addWidget(cellHeight, 1, 3);
    settings->addWidget(new QLabel("&Margin:"), 2, 0);
    settings->addWidget(margin, 2, 1);
    settings->addWidget(new QLabel("S&pacing:"), 3, 0);
    settings->addWidget(spacing, 3, 1);
    // Rows 2 and 3 of column 0 hold the Margin and Spacing labels added above; the buddy makes
    // their & mnemonic move focus to the spin box beside them.
    for (int row : {2, 3}) {
        auto* label = static_cast<QLabel*>(settings->itemAtPosition(row, 0)->widget());
        label->setBuddy(settings->itemAtPosition(row, 1)->widget());
    }
    settings->addWidget(skipEmpty, 4, 0, 1, 4);
    settings->addWidget(summary, 5, 0, 1, 4);
    // The stretch on the empty row 6 keeps the settings packed at the top.
    settings->setRowStretch(6, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Kept so update can enable or disable OK.
    ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addLayout(settings);
    top->addWidget(preview, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(buttons);

    // Every value change reruns update, so the summary, OK and preview follow the settings as they
    // are typed.
    for (QSpinBox* box : {columns, rows, cellWidth, cellHeight, margin, spacing})
        connect(box, &QSpinBox::valueChanged, this, [this] { update(); });
    // The cast to the common base lets one list hold both radio buttons and the check box.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(byCount), static_cast<QAbstractButton*>(bySize),
          static_cast<QAbstractButton*>(skipEmpty)})
        connect(button, &QAbstractButton::toggled, this, [this] { update(); });
    // Fills the layout, frames, summary and OK state before the dialog is first shown.
    update();
}

// Reads all the boxes, including the pair disabled by the other mode, so both pairs are carried
// back.
SliceGrid SliceDialog::grid() const {
    SliceGrid grid;
    grid.by = bySize->isChecked() ? SliceGrid::By::size : SliceGrid::By::count;
    grid.columns = std::uint32_t(columns->value());
    grid.rows = std::uint32_t(rows->value());
    grid.cellWidth = std::uint32_t(cellWidth->value());
    grid.cellHeight = std::uint32_t(cellHeight->value());
    grid.margin = std::uint32_t(margin->value());
    grid.spacing = std::uint32_t(spacing->value());
    grid.skipEmpty = skipEmpty->isChecked();
    return grid;
}

// Fits the longer side to kPreviewSide: 640x160 gives 0.5 and a 320x80 preview, while 32x16 gives
// 10 and scales up.
double SliceDialog::previewScale() const {
    if (image_.pixelWidth == 0 || image_.pixelHeight == 0)
        return 1.0;
    return double(kPreviewSide) / double(std::max(image_.pixelWidth, image_.pixelHeight));
}

QImage SliceDialog::previewPicture() const {
    const double scale = previewScale();
    const QSize size(int(std::lround(image_.pixelWidth * scale)),
                     int(std::lround(image_.pixelHeight * scale)));
    // An empty size is replaced by 1x1, so the painter always has a surface to draw on.
    QImage picture(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(96, 96, 96));
    QPainter painter(&picture);
    if (!sheet_.isNull())
        painter.drawImage(QRect(QPoint(0, 0), size), sheet_);
    for (std::size_t i = 0; i < layout_.cells.size(); ++i) {
        const SliceCell& cell = layout_.cells[i];
        // Cells are in texels; at scale 0.5, a cell at x 64 that is 32 wide shows from 32 to 48.
        const QRectF shown(cell.x * scale, cell.y * scale, cell.width * scale, cell.height * scale);
        // The bounds check tolerates a skipped_ shorter than the cells.
        const bool skipped = i < skipped_.size() && skipped_[i];
        painter.setPen(QPen(skipped ? QColor(230, 40, 40) : QColor(255, 220, 0), 1));
        // Pulling the right and bottom edges in by one pixel keeps the outlines of neighbouring
        // cells apart.
        painter.drawRect(shown.adjusted(0, 0, -1, -1));
        if (skipped) {
            painter.drawLine(shown.topLeft(), shown.bottomRight());
            painter.drawLine(shown.topRight(), shown.bottomLeft());
        }
    }
    return picture;
}

// Enables only the pair of boxes that belongs to the chosen mode.
void SliceDialog::update() {
    const bool counting = byCount->isChecked();
    columns->setEnabled(counting);
    rows->setEnabled(counting);
    cellWidth->setEnabled(!counting);
    cellHeight->setEnabled(!counting);
    const SliceGrid settings = grid();
    // A non-empty reason from sliceLayout means the settings yield no cells.
    layout_ = sliceLayout(settings, image_.pixelWidth, image_.pixelHeight);
    frames_.clear();
    // skipped_ runs parallel to the layout's cells, while frames_ holds only the kept cells, so
    // kept plus skipped equals the cell count.
    skipped_.assign(layout_.cells.size(), false);
    for (std::size_t i = 0; i < layout_.cells.size(); ++i) {
        const SliceCell& cell = layout_.cells[i];
        if (settings.skipEmpty &&
            cellIsEmpty(image_.pixels, image_.pixelWidth, image_.pixelHeight, cell))
            skipped_[i] = true;
        else
            frames_.push_back(cellFrame(cell, image_.pixelWidth, image_.pixelHeight));
    }
    QString text;
    if (!layout_.reason.empty()) {
        text = QString("No frames: %1.").arg(QString::fromStdString(layout_.reason));
    } else {
        text = QString("%1 frames: %2 x %3 cells of %4 x %5 texels")
                   .arg(frames_.size())
                   .arg(layout_.columns)
                   .arg(layout_.rows)
                   .arg(layout_.cellWidth)
                   .arg(layout_.cellHeight);
        // For example, 16 cells with 12 frames reports 4 left out.
        const std::size_t skipped = layout_.cells.size() - frames_.size();
        if (skipped > 0)
            text += QString(", %1 empty left out").arg(skipped);
        text += ".";
        // room_ is how many more frames the image can take; with a room of 3 and 4 frames, the
        // note reads "room for 3 more". A negative room is shown as 0.
        if (int(frames_.size()) > room_)
            text += QString("\nThe image has room for %1 more (%2 frames at most).")
                        .arg(std::max(room_, 0))
                        .arg(kMaxFrames);
    }
    summary->setText(text);
    // OK needs at least one frame and no more than room_.
    ok->setEnabled(!frames_.empty() && int(frames_.size()) <= room_);
    preview->update();
}
