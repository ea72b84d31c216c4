/*
 * Holds a list of frames as a Qt list model whose edits can be undone, plus a list view that
 * reorders the rows by dragging them. The public edit methods check their arguments and wrap the
 * change in a FrameStep subclass. edit() then pushes that step onto the undo stack, whose push
 * runs its redo, or runs the step once and deletes it. Steps change rows only through placeRows,
 * takeRows, shiftRow and swapRow, which send Qt's begin/end or dataChanged signals. A drag carries
 * its row number under kRowMimeType, and the view's dropEvent calls moveFrame itself.
 */
#include "image_handler_gui/frame_model.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUndoCommand>
#include <QUndoStack>

#include <utility>

#include "image_handler_core/frame_text.h"

// One edit of the frame model: made by redo (also when first pushed), taken
// back by undo.
class FrameStep : public QUndoCommand {
public:
    // Holds the model by reference, so the model must outlive every step, including those kept in
    // the history.
    FrameStep(FrameModel& model, const QString& name) : QUndoCommand(name), model_(model) {}

protected:
    FrameModel& model_;
};

namespace {

// Owns the inserted frames. Undo takes back the same number of rows at the same place.
class InsertStep : public FrameStep {
public:
    InsertStep(FrameModel& model, const QString& name, int row, std::vector<Frame> rows)
        : FrameStep(model, name), row_(row), rows_(std::move(rows)) {}
    void redo() override { model_.placeRows(row_, rows_); }
    void undo() override { model_.takeRows(row_, int(rows_.size())); }

private:
    int row_;
    std::vector<Frame> rows_;
};

class RemoveStep : public FrameStep {
public:
    RemoveStep(FrameModel& model, const QString& name, int row, int count)
        : FrameStep(model, name), row_(row), count_(count) {}
    // The first redo fills taken_, which undo puts back. Each later redo takes the rows again.
    void redo() override { taken_ = model_.takeRows(row_, count_); }
    void undo() override { model_.placeRows(row_, taken_); }

private:
    int row_;
    int count_;
    std::vector<Frame> taken_;
};

// Here to is the moved row's final index, so undo is the same move with from and to swapped.
class MoveStep : public FrameStep {
public:
    MoveStep(FrameModel& model, const QString& name, int from, int to)
        : FrameStep(model, name), from_(from), to_(to) {}
    void redo() override { model_.shiftRow(from_, to_); }
    void undo() override { model_.shiftRow(to_, from_); }

private:
    int from_;
    int to_;
};

class ReplaceStep : public FrameStep {
public:
    // other_ starts as the replacement. After redo it holds the old frame, and after undo the
    // replacement again.
    ReplaceStep(FrameModel& model, const QString& name, int row, const Frame& replacement)
        : FrameStep(model, name), row_(row), other_(replacement) {}
    // Each way the row and the kept one change places.
    void redo() override { other_ = model_.swapRow(row_, other_); }
    void undo() override { other_ = model_.swapRow(row_, other_); }

private:
    int row_;
    Frame other_;
};

} // namespace

FrameModel::FrameModel(QObject* parent) : QAbstractListModel(parent) {}

// The list is flat: only the invisible root has rows.
int FrameModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

// Gives three roles: text in texels for display, the exact text as a tooltip, and under kFrameRole
// the four doubles left, bottom, right, top.
QVariant FrameModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Frame& f = frames_[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return QString::fromStdString(frameTexelText(f, texelWidth_, texelHeight_));
    if (role == Qt::ToolTipRole)
        return QString::fromStdString(frameExactText(f));
    if (role == kFrameRole)
        return QVariant::fromValue(QList<double>{f.left, f.bottom, f.right, f.top});
    return {};
}

Qt::ItemFlags FrameModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // A list that is not movable gets neither drag nor drop flags.
    if (!movable_)
        return flags;
    // Rows are dragged, and dropped between rows (on the list itself), never
    // onto one.
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags | Qt::ItemIsDropEnabled;
}

Qt::DropActions FrameModel::supportedDropActions() const {
    return Qt::MoveAction;
}

QStringList FrameModel::mimeTypes() const {
    return {kRowMimeType};
}

// Carries only the first index's row, as decimal text that draggedRow reads back.
QMimeData* FrameModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty() || !indexes.front().isValid())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(kRowMimeType, QByteArray::number(indexes.front().row()));
    return data;
}

std::vector<std::string> FrameModel::texts() const {
    std::vector<std::string> result;
    result.reserve(frames_.size());
    for (const Frame& f : frames_)
        result.push_back(frameTexelText(f, texelWidth_, texelHeight_));
    return result;
}

// No signal is sent when the size is unchanged. Only the display text depends on it, so only
// DisplayRole is reported.
void FrameModel::setTexelSize(std::uint32_t width, std::uint32_t height) {
    if (width == texelWidth_ && height == texelHeight_)
        return;
    texelWidth_ = width;
    texelHeight_ = height;
    if (!frames_.empty())
        emit dataChanged(index(0), index(count() - 1), {Qt::DisplayRole});
}

// Replaces every frame without an undo step and leaves the history as it is.
void FrameModel::reset(std::vector<Frame> frames) {
    beginResetModel();
    frames_ = std::move(frames);
    endResetModel();
}

// Takes ownership of the step. After a push the stack owns it; without a history the change is
// made once, cannot be undone, and the step is freed.
void FrameModel::edit(FrameStep* step) {
    if (history_ != nullptr) {
        history_->push(step); // made by its first redo
        return;
    }
    step->redo();
    delete step;
}

bool FrameModel::insertFrames(int row, std::vector<Frame> rows, const QString& step) {
    // row == count() appends. kMaxFrames caps the total after the insertion.
    if (row < 0 || row > count() || rows.empty() || frames_.size() + rows.size() > kMaxFrames)
        return false;
    edit(new InsertStep(*this, step, row, std::move(rows)));
    return true;
}

bool FrameModel::removeFrames(int row, int count, const QString& step) {
    if (row < 0 || count <= 0 || row + count > this->count())
        return false;
    edit(new RemoveStep(*this, step, row, count));
    return true;
}

bool FrameModel::moveFrame(int from, int to, const QString& step) {
    // A move to the same row is refused, so no empty step enters the history.
    if (from < 0 || to < 0 || from >= count() || to >= count() || from == to)
        return false;
    edit(new MoveStep(*this, step, from, to));
    return true;
}

bool FrameModel::replaceFrame(int row, const Frame& replacement, const QString& step) {
    if (row < 0 || row >= count())
        return false;
    edit(new ReplaceStep(*this, step, row, replacement));
    return true;
}

// Does no bounds checking: the callers have already checked rows and counts.
void FrameModel::placeRows(int row, const std::vector<Frame>& frames) {
    beginInsertRows({}, row, row + int(frames.size()) - 1);
    frames_.insert(frames_.begin() + row, frames.begin(), frames.end());
    endInsertRows();
}

std::vector<Frame> FrameModel::takeRows(int row, int count) {
    beginRemoveRows({}, row, row + count - 1);
    std::vector<Frame> taken(frames_.begin() + row, frames_.begin() + row + count);
    frames_.erase(frames_.begin() + row, frames_.begin() + row + count);
    endRemoveRows();
    return taken;
}

// With 5 rows, moving row 1 to row 3 tells Qt the destination is 4. After the erase, the insert at
// 3 leaves the frame at index 3.
void FrameModel::shiftRow(int from, int to) {
    // Qt names the row the moved one goes before, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    const Frame moved = frames_[std::size_t(from)];
    frames_.erase(frames_.begin() + from);
    frames_.insert(frames_.begin() + to, moved);
    endMoveRows();
}

Frame FrameModel::swapRow(int row, const Frame& replacement) {
    // Returns the frame that was replaced and reports the row changed for every role.
    const Frame previous = std::exchange(frames_[std::size_t(row)], replacement);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
    return previous;
}

// Single selection, no in-place editing, and drags only within this list.
FrameListView::FrameListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
}

int FrameListView::count() const {
    return model() != nullptr ? model()->rowCount() : 0;
}

// A row that is out of range, or a missing model, clears both the selection and the current index.
void FrameListView::setCurrentRow(int row) {
    if (model() == nullptr || row < 0 || row >= count()) {
        clearSelection();
        setCurrentIndex({});
        return;
    }
    setCurrentIndex(model()->index(row, 0));
}

// Returns -1 when nothing is selected.
int FrameListView::selectedRow() const {
    if (selectionModel() == nullptr)
        return -1;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

QString FrameListView::text(int row) const {
    return model() != nullptr ? model()->index(row, 0).data().toString() : QString();
}

// Gives the insertion index counted before any removal. Empty space, such as below the last row,
// gives count(). With rows 24 high, row 2 spans y 48 to 71 and its centre is 59, so y 60 gives 3.
int FrameListView::dropRow(QPoint at) const {
    const QModelIndex over = indexAt(at);
    if (!over.isValid())
        return count();
    // The lower half of a row puts the dropped one after it.
    const QRect rect = visualRect(over);
    return at.y() >= rect.center().y() ? over.row() + 1 : over.row();
}

namespace {
// The row a drag of this list carries, or -1 (another list's drag, or none).
int draggedRow(const QMimeData* data, const FrameListView& list) {
    // Accepts only a movable FrameModel, the row format, a value that reads as a number, and a row
    // that exists.
    const auto* frames = dynamic_cast<const FrameModel*>(list.model());
    if (data == nullptr || frames == nullptr || !frames->movable() ||
        !data->hasFormat(FrameModel::kRowMimeType))
        return -1;
    bool number = false;
    const int row = data->data(FrameModel::kRowMimeType).toInt(&number);
    return number && row >= 0 && row < frames->count() ? row : -1;
}
} // namespace

void FrameListView::dragEnterEvent(QDragEnterEvent* event) {
    // Refusing a foreign drag here means the view never shows a drop indicator for it.
    if (draggedRow(event->mimeData(), *this) < 0) {
        event->ignore();
        return;
    }
    // The view draws where the row would go; the row itself says it is ours.
    QListView::dragEnterEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FrameListView::dragMoveEvent(QDragMoveEvent* event) {
    if (draggedRow(event->mimeData(), *this) < 0) {
        event->ignore();
        return;
    }
    QListView::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FrameListView::dropEvent(QDropEvent* event) {
    const int from = draggedRow(event->mimeData(), *this);
    auto* frames = dynamic_cast<FrameModel*>(model());
    if (from < 0 || frames == nullptr) {
        event->ignore();
        return;
    }
    const int before = dropRow(event->position().toPoint());
    // Turns the insertion index into the final index: from 1, a drop before 4 moves the row to 3,
    // while a drop before 1 or 2 gives 1 and moves nothing.
    const int to = before > from ? before - 1 : before;
    // The moved row stays selected at its new place.
    if (to != from && frames->moveFrame(from, to, "Move Frame"))
        setCurrentRow(to);
    // The move is made: the drag must not remove the row it started from
    // too, as a move the view finishes itself would.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The base dropEvent is not called, so its drag state, auto-scroll and indicator are ended
    // here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}
