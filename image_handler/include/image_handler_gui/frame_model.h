#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>

#include <cstdint>

#include <string>
#include <vector>

#include "foundation/image.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QUndoStack;

// The frame table of the image the pane edits, as numbers: the model behind
// the pane's frame list and the one place frames are changed.
//
// reset() fills it anew (a load, an image shown) and is no edit. The edits
// (insert, remove, move and replace rows) are steps of the history given to
// setHistory, named as the caller says, undone and redone through it; with
// no history they are made directly. Every change, by an edit, an undo or a
// redo, is announced with the model's own signals (rowsInserted,
// rowsRemoved, rowsMoved, dataChanged, modelReset), which is how the
// programs follow it.
//
// A row shows its frame in texels of the image (setTexelSize; frameTexelText
// of frame_text.h) with the exact fractions as its tip. The text is made
// from the numbers each time it is shown and never read back. With
// setMovable on, rows are dragged to another place in the list (a moveFrame
// step named "Move Frame").
class FrameModel : public QAbstractListModel {
public:
    // Row data besides the shown text (Qt::DisplayRole) and the fractions
    // (Qt::ToolTipRole): the frame's four numbers, left, bottom, right, top
    // (QList<double>).
    static constexpr int kFrameRole = Qt::UserRole + 1;
    // What a dragged row carries: its row number as text.
    static constexpr char kRowMimeType[] = "application/x-tolm-frame-row";

    explicit FrameModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    int count() const { return int(frames_.size()); }
    const Frame& frame(int row) const { return frames_.at(std::size_t(row)); }
    // The frames in order.
    const std::vector<Frame>& frames() const { return frames_; }
    // The shown texts in order.
    std::vector<std::string> texts() const;

    // The size of the image in texels, which the rows are shown in (0: none;
    // the fractions are shown).
    void setTexelSize(std::uint32_t width, std::uint32_t height);
    std::uint32_t texelWidth() const { return texelWidth_; }
    std::uint32_t texelHeight() const { return texelHeight_; }

    void reset(std::vector<Frame> frames);

    void setHistory(QUndoStack* history) { history_ = history; }
    // Rows may be dragged (off by default).
    void setMovable(bool movable) { movable_ = movable; }
    bool movable() const { return movable_; }
    // Rows inserted before row (count(): at the end). False, with nothing
    // done, when row is outside 0 .. count() or the table would hold more
    // than kMaxFrames frames.
    bool insertFrames(int row, std::vector<Frame> frames, const QString& step);
    // count rows from row on. False (nothing done) when they are not all there.
    bool removeFrames(int row, int count, const QString& step);
    // The row at from moves to index to (its index afterwards). False when
    // either is outside the rows or they are the same.
    bool moveFrame(int from, int to, const QString& step);
    // The row at row becomes replacement. False when row is outside the rows.
    bool replaceFrame(int row, const Frame& replacement, const QString& step);

    // The changes themselves, as the history's steps make them.
    void placeRows(int row, const std::vector<Frame>& frames);
    std::vector<Frame> takeRows(int row, int count);
    void shiftRow(int from, int to);
    Frame swapRow(int row, const Frame& replacement);

private:
    void edit(class FrameStep* step);

    std::vector<Frame> frames_;
    std::uint32_t texelWidth_ = 0;
    std::uint32_t texelHeight_ = 0;
    QUndoStack* history_ = nullptr;
    bool movable_ = false;
};

// The list view of the frame model, with the row calls of a list box. A row
// of a movable model is dragged to its new place (dropped between rows: the
// row it is dropped on and the half of it say which gap); after the move it
// is the selected row.
class FrameListView : public QListView {
public:
    explicit FrameListView(QWidget* parent = nullptr);

    int count() const;
    // Selects row and makes it current; -1 selects nothing.
    void setCurrentRow(int row);
    // The selected row, or -1.
    int selectedRow() const;
    // The text the list shows in row.
    QString text(int row) const;
    // The row a drop at viewport point `at` puts a row before (count():
    // after the last).
    int dropRow(QPoint at) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
