#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>

#include <string>
#include <vector>

#include "foundation/image.h"

class QUndoStack;

// One row of the frame list: the frame's numbers, which are what is kept and
// saved, and the text the list shows for them (made when the row was made:
// six decimals after a load, four digits in folder mode, the corner boxes'
// texts for Add and Alter). The text is never read back.
struct FrameRow {
    Frame frame;
    std::string text;
};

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
class FrameModel : public QAbstractListModel {
public:
    // Row data besides the shown text (Qt::DisplayRole): the frame's four
    // numbers, left, bottom, right, top (QList<double>).
    static constexpr int kFrameRole = Qt::UserRole + 1;

    explicit FrameModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int count() const { return int(rows_.size()); }
    const std::vector<FrameRow>& rows() const { return rows_; }
    const FrameRow& row(int row) const { return rows_.at(std::size_t(row)); }
    // The frames in order.
    std::vector<Frame> frames() const;
    // The shown texts in order.
    std::vector<std::string> texts() const;

    void reset(std::vector<FrameRow> rows);

    void setHistory(QUndoStack* history) { history_ = history; }
    // Rows inserted before row (count(): at the end). False, with nothing
    // done, when row is outside 0 .. count() or the table would hold more
    // than kMaxFrames frames.
    bool insertFrames(int row, std::vector<FrameRow> rows, const QString& step);
    // count rows from row on. False (nothing done) when they are not all there.
    bool removeFrames(int row, int count, const QString& step);
    // The row at from moves to index to (its index afterwards). False when
    // either is outside the rows or they are the same.
    bool moveFrame(int from, int to, const QString& step);
    // The row at row becomes replacement. False when row is outside the rows.
    bool replaceFrame(int row, FrameRow replacement, const QString& step);

    // The changes themselves, as the history's steps make them.
    void placeRows(int row, const std::vector<FrameRow>& rows);
    std::vector<FrameRow> takeRows(int row, int count);
    void shiftRow(int from, int to);
    FrameRow swapRow(int row, FrameRow replacement);

private:
    void edit(class FrameStep* step);

    std::vector<FrameRow> rows_;
    QUndoStack* history_ = nullptr;
};

// The list view of the frame model, with the row calls of a list box.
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
};
