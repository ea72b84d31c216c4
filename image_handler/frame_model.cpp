#include "image_handler_gui/frame_model.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <utility>

// One edit of the frame model: made by redo (also when first pushed), taken
// back by undo.
class FrameStep : public QUndoCommand {
public:
    FrameStep(FrameModel& model, const QString& name) : QUndoCommand(name), model_(model) {}

protected:
    FrameModel& model_;
};

namespace {

class InsertStep : public FrameStep {
public:
    InsertStep(FrameModel& model, const QString& name, int row, std::vector<FrameRow> rows)
        : FrameStep(model, name), row_(row), rows_(std::move(rows)) {}
    void redo() override { model_.placeRows(row_, rows_); }
    void undo() override { model_.takeRows(row_, int(rows_.size())); }

private:
    int row_;
    std::vector<FrameRow> rows_;
};

class RemoveStep : public FrameStep {
public:
    RemoveStep(FrameModel& model, const QString& name, int row, int count)
        : FrameStep(model, name), row_(row), count_(count) {}
    void redo() override { taken_ = model_.takeRows(row_, count_); }
    void undo() override { model_.placeRows(row_, taken_); }

private:
    int row_;
    int count_;
    std::vector<FrameRow> taken_;
};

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
    ReplaceStep(FrameModel& model, const QString& name, int row, FrameRow replacement)
        : FrameStep(model, name), row_(row), other_(std::move(replacement)) {}
    // Each way the row and the kept one change places.
    void redo() override { other_ = model_.swapRow(row_, std::move(other_)); }
    void undo() override { other_ = model_.swapRow(row_, std::move(other_)); }

private:
    int row_;
    FrameRow other_;
};

} // namespace

FrameModel::FrameModel(QObject* parent) : QAbstractListModel(parent) {}

int FrameModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant FrameModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const FrameRow& r = rows_[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return QString::fromStdString(r.text);
    if (role == kFrameRole)
        return QVariant::fromValue(
            QList<double>{r.frame.left, r.frame.bottom, r.frame.right, r.frame.top});
    return {};
}

std::vector<Frame> FrameModel::frames() const {
    std::vector<Frame> result;
    result.reserve(rows_.size());
    for (const FrameRow& r : rows_)
        result.push_back(r.frame);
    return result;
}

std::vector<std::string> FrameModel::texts() const {
    std::vector<std::string> result;
    result.reserve(rows_.size());
    for (const FrameRow& r : rows_)
        result.push_back(r.text);
    return result;
}

void FrameModel::reset(std::vector<FrameRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void FrameModel::edit(FrameStep* step) {
    if (history_ != nullptr) {
        history_->push(step); // made by its first redo
        return;
    }
    step->redo();
    delete step;
}

bool FrameModel::insertFrames(int row, std::vector<FrameRow> rows, const QString& step) {
    if (row < 0 || row > count() || rows.empty() || rows_.size() + rows.size() > kMaxFrames)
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
    if (from < 0 || to < 0 || from >= count() || to >= count() || from == to)
        return false;
    edit(new MoveStep(*this, step, from, to));
    return true;
}

bool FrameModel::replaceFrame(int row, FrameRow replacement, const QString& step) {
    if (row < 0 || row >= count())
        return false;
    edit(new ReplaceStep(*this, step, row, std::move(replacement)));
    return true;
}

void FrameModel::placeRows(int row, const std::vector<FrameRow>& rows) {
    beginInsertRows({}, row, row + int(rows.size()) - 1);
    rows_.insert(rows_.begin() + row, rows.begin(), rows.end());
    endInsertRows();
}

std::vector<FrameRow> FrameModel::takeRows(int row, int count) {
    beginRemoveRows({}, row, row + count - 1);
    std::vector<FrameRow> taken(std::make_move_iterator(rows_.begin() + row),
                                std::make_move_iterator(rows_.begin() + row + count));
    rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
    endRemoveRows();
    return taken;
}

void FrameModel::shiftRow(int from, int to) {
    // Qt names the row the moved one goes before, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    FrameRow moved = std::move(rows_[std::size_t(from)]);
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(moved));
    endMoveRows();
}

FrameRow FrameModel::swapRow(int row, FrameRow replacement) {
    std::swap(rows_[std::size_t(row)], replacement);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
    return replacement;
}

FrameListView::FrameListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

int FrameListView::count() const {
    return model() != nullptr ? model()->rowCount() : 0;
}

void FrameListView::setCurrentRow(int row) {
    if (model() == nullptr || row < 0 || row >= count()) {
        clearSelection();
        setCurrentIndex({});
        return;
    }
    setCurrentIndex(model()->index(row, 0));
}

int FrameListView::selectedRow() const {
    if (selectionModel() == nullptr)
        return -1;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

QString FrameListView::text(int row) const {
    return model() != nullptr ? model()->index(row, 0).data().toString() : QString();
}
