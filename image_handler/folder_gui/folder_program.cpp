/*
 * Drives folder mode inside a HandlerWindow. It loads an image folder into a TileMap and turns
 * mouse clicks and arrow keys into a cell selection whose image the pane shows. Values typed in
 * the pane are copied into every selected image as undoable ImageStep entries, and whole pixel
 * sets are swapped through PixelStep. A FileWatch reports files changed on disk, which are
 * reloaded or offered for reload, and bitmaps newer than their .teif are offered too. saved_ and
 * bases_ record what was last saved, feeding Save Dir, the unsaved check and recovery snapshots.
 * selectionCount_ is the merge key that keeps ImageSteps of different selections apart.
 */
#include "image_handler_folder_gui/folder_program.h"

#include <QDialog>
#include <QListWidget>
#include <QMouseEvent>
#include <QUndoCommand>
#include <QUndoStack>

#include <GL/gl.h>

#include "foundation/notices.h"
#include "foundation/utilities.h"
#include "foundation_gl/image_draw.h"
#include "foundation/content_root.h"
#include "foundation/image_files.h"
#include "image_handler_core/frame_text.h"
#include "foundation_gui/file_watch.h"
#include "image_handler_gui/handler_recovery.h"
#include "image_handler_gui/held_pixels.h"
#include "foundation_gui/dialog_template.h"
#include "foundation_gui/message_boxes.h"
#include "resources/image_handler_folder_dialog.h"
#include "resources/image_handler_menu.h"
#include "tilemap/image_folders.h"
#include "tilemap_gl/map_textures.h"
#include "tilemap_gui/tile_view.h"

#include <algorithm>

using namespace image_handler_resources;

namespace {

// The edits of one selection, before and after, image by image. The edits
// are already made when the step is pushed, so its first redo does nothing.
class ImageStep : public QUndoCommand {
public:
    // One image's values as they were before the first edit of the step and as they are after the
    // latest one.
    struct Change {
        Image* image;
        FolderProgram::Values before;
        FolderProgram::Values after;
    };
    ImageStep(FolderProgram& program, int selection, std::vector<Change> changes)
        : program_(program), selection_(selection), changes_(std::move(changes)) {
        // The step's text is set at once so the undo stack shows it before any merge.
        name();
    }

    // Equal ids let QUndoStack offer each new ImageStep to the previous one through mergeWith.
    int id() const override { return 1; }
    // Merging keeps each image's earliest before and takes the newer after, so a run of typing
    // into one selection is one step. Images new to the step are appended.
    bool mergeWith(const QUndoCommand* other) override {
        const auto& next = static_cast<const ImageStep&>(*other);
        // A changed selectionCount_ means a new selection, an undo or redo, or a reload, so the
        // edit becomes a step of its own.
        if (next.selection_ != selection_)
            return false;
        for (const Change& change : next.changes_) {
            const auto same = std::find_if(changes_.begin(), changes_.end(), [&](const Change& c) {
                return c.image == change.image;
            });
            if (same != changes_.end())
                same->after = change.after;
            else
                changes_.push_back(change);
        }
        name();
        // Edited back as it was: no step.
        setObsolete(std::all_of(changes_.begin(), changes_.end(),
                                [](const Change& c) { return c.after == c.before; }));
        return true;
    }
    void redo() override {
        // QUndoStack::push calls redo, but commitPane has already applied the edits, so only that
        // first call is skipped.
        if (pushed_) {
            pushed_ = false;
            return;
        }
        for (const Change& change : changes_)
            program_.showValues(*change.image, change.after);
    }
    void undo() override {
        for (const Change& change : changes_)
            program_.showValues(*change.image, change.before);
    }

private:
    // The step is named after its single image, or "N Images" for several.
    void name() {
        setText(changes_.size() == 1 ? shownName(changes_.front().image->name)
                                     : QString("%1 Images").arg(changes_.size()));
    }

    // The step refers to the program and to raw Image pointers, so the undo stack is cleared
    // whenever those images are unloaded or replaced.
    FolderProgram& program_;
    int selection_;
    std::vector<Change> changes_;
    bool pushed_ = true;
};

} // namespace

namespace {

// New pixels for several images in one step; the frames and values stay.
// The pixels are traded as the step is pushed.
class PixelStep : public QUndoCommand {
public:
    PixelStep(FolderProgram& program, const QString& name,
              std::vector<std::pair<Image*, HeldPixels>> trades)
        : QUndoCommand(name), program_(program), trades_(std::move(trades)) {}
    // A swap is its own inverse: after a trade, trades_ holds the other set of pixels, so redo and
    // undo do the same thing.
    void redo() override { trade(); }
    void undo() override { trade(); }

private:
    void trade() {
        for (auto& [image, pixels] : trades_)
            program_.tradePixels(*image, pixels);
    }

    FolderProgram& program_;
    std::vector<std::pair<Image*, HeldPixels>> trades_;
};

} // namespace

// Undo and redo come through here. The pane is refreshed only when the image is the one shown, and
// the count bump keeps typing after an undo from merging into the step just undone.
void FolderProgram::showValues(Image& image, const Values& values) {
    values.applyTo(image);
    if (grid_.brushImage == &image)
        window_.pane().showImage(image);
    ++selectionCount_; // later edits are a step of their own
}

FolderProgram::FolderProgram(HandlerWindow& window, const ContentRoot& root)
    : window_(window), root_(root) {
    TileView& view = window_.tileView();
    view.showMap(&grid_); // records the client size and the 640 x 480 extent
    // The watch has the window as its parent but is deleted explicitly in the destructor, before
    // the program's state goes.
    watch_ = new FileWatch(&window_);
    watch_->onChanged = [this](const std::vector<std::string>& paths) { filesChanged(paths); };
    window_.pane().showNoImage();
    window_.setProgram(this);
}

// With no current cell or no folder loaded, the selection is an empty Outline.
Outline FolderProgram::selection() const {
    if (!current_ || !grid_.loaded)
        return {};
    return cellOutline(grid_, window_.tileView().viewState(), current_->column, current_->row);
}

FolderProgram::~FolderProgram() {
    // The watch goes first so no change callback reaches a half-destroyed program.
    delete watch_;
    watch_ = nullptr;
    window_.setProgram(nullptr);
    shutDown();
    // The view drops the grid only after shutDown has unloaded it.
    window_.tileView().showMap(nullptr);
}

// The rectangle is the one mouseMoved places with placeCursor.
Outline FolderProgram::hover() const {
    const ViewRect& rect = window_.tileView().cursorRect();
    return {rect.left, rect.bottom, rect.right, rect.top};
}

// Returns renderMap's next tick, or kNoFrameChange while nothing is loaded.
std::int64_t FolderProgram::drawContent(std::int64_t tick) {
    if (!grid_.loaded)
        return kNoFrameChange;
    const std::int64_t next = renderMap(grid_, window_.tileView().viewState(), tick);
    // The pane's values go into the selected image on every pass, so what is
    // typed shows on the next one, which a change asks for.
    if (commitPane())
        window_.view().requestPass();
    return next;
}

// The shown image comes first, then the images of the selected cells. Duplicates are dropped by
// pointer, so an image on several cells is edited once.
std::vector<Image*> FolderProgram::selectedImages() {
    std::vector<Image*> images;
    if (grid_.brushImage != nullptr && grid_.brushImage != &grid_.nullBrush)
        images.push_back(grid_.brushImage);
    for (const CellPosition& cell : selected_) {
        Image* image = grid_.cell(0, cell.column, cell.row);
        if (image != nullptr && image != &grid_.nullBrush &&
            std::find(images.begin(), images.end(), image) == images.end())
            images.push_back(image);
    }
    return images;
}

// Returns true only when a step was pushed. It does nothing when the pane still matches the shown
// image, or when no selected image would change.
bool FolderProgram::commitPane() {
    // Only into images a cell shows: the empty image of the empty cells is
    // never edited. What changed from the shown image's values goes into
    // every selected image.
    Image* shown = grid_.brushImage;
    if (shown == nullptr || shown == &grid_.nullBrush)
        return false;
    const Values from = Values::of(*shown);
    const Values to = window_.pane().imageValues();
    if (from == to)
        return false;
    std::vector<ImageStep::Change> changes;
    for (Image* image : selectedImages()) {
        const Values before = Values::of(*image);
        const Values after = before.withEdit(from, to);
        if (after == before)
            continue;
        // Each image is changed before the step is pushed, which is why ImageStep skips its first
        // redo.
        after.applyTo(*image);
        changes.push_back({image, before, after});
    }
    if (changes.empty())
        return false;
    window_.undoStack().push(new ImageStep(*this, selectionCount_, std::move(changes)));
    return true;
}

// All three outline kinds are drawn in one white: the hovered cell, every selected cell, and the
// current cell.
void FolderProgram::drawOutlines() {
    const Outline hovered = hover();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawOutline(hovered.left, hovered.bottom, hovered.right, hovered.top);
    const MapViewState& view = window_.tileView().viewState();
    for (const CellPosition& cell : selected_) {
        const Outline o = cellOutline(grid_, view, cell.column, cell.row);
        drawOutline(o.left, o.bottom, o.right, o.top);
    }
    const Outline shown = selection();
    drawOutline(shown.left, shown.bottom, shown.right, shown.top);
}

void FolderProgram::mousePressed(QMouseEvent& event) {
    TileView& view = window_.tileView();
    const QPoint point = view.clientPointOf(event);
    // The right button starts a scroll drag, the left one picks a cell, and other buttons are
    // ignored.
    if (event.button() == Qt::RightButton) {
        view.startDrag(point.x(), point.y());
        return;
    }
    if (event.button() == Qt::LeftButton)
        pick(point.x(), point.y(), event.modifiers());
}

void FolderProgram::pick(std::int32_t x, std::int32_t y, Qt::KeyboardModifiers modifiers) {
    if (!grid_.loaded)
        return;
    // The point may lie outside the grid; selectCell rejects such cells.
    const CellPosition cell =
        grid_.tileAt(window_.tileView().viewState(), std::uint32_t(x), std::uint32_t(y));
    selectCell(cell, modifiers);
}

void FolderProgram::selectCell(CellPosition cell, Qt::KeyboardModifiers modifiers) {
    if (!grid_.loaded || !grid_.contains(cell.column, cell.row))
        return;
    // What was typed into the images selected so far is their step.
    commitPane();
    const auto same = [](CellPosition a, CellPosition b) {
        return a.column == b.column && a.row == b.row;
    };
    const auto at = std::find_if(selected_.begin(), selected_.end(),
                                 [&](CellPosition c) { return same(c, cell); });
    // The anchor stays, so repeated shift-clicks reshape the rectangle from the same corner. With
    // anchor (1,1) and cell (3,2), rows 1 to 2 of columns 1 to 3 give 6 cells.
    if (modifiers & Qt::ShiftModifier) {
        // The rectangle from the anchor, row by row.
        selected_.clear();
        const auto [left, right] = std::minmax(anchor_.column, cell.column);
        const auto [top, bottom] = std::minmax(anchor_.row, cell.row);
        for (std::uint32_t row = top; row <= bottom; ++row)
            for (std::uint32_t column = left; column <= right; ++column)
                selected_.push_back({column, row});
        current_ = cell;
    } else if (modifiers & Qt::ControlModifier) {
        anchor_ = cell;
        if (at != selected_.end()) {
            selected_.erase(at);
            if (current_ && same(*current_, cell))
                current_ = selected_.empty() ? std::nullopt
                                             : std::optional<CellPosition>(selected_.back());
        } else {
            selected_.push_back(cell);
            current_ = cell;
        }
    } else {
        anchor_ = cell;
        selected_ = {cell};
        current_ = cell;
    }
    ++selectionCount_; // the edits of this selection are a step of their own
    showCurrent();
}

void FolderProgram::showCurrent() {
    // The pane is driven by brushImage: the current cell's image, or the null brush when nothing
    // is current.
    grid_.brushImage = current_ ? grid_.cell(0, current_->column, current_->row) : &grid_.nullBrush;
    if (grid_.brushImage == &grid_.nullBrush)
        window_.pane().showNoImage(); // an empty cell: nothing to edit
    else
        window_.pane().showImage(*grid_.brushImage);
    window_.view().requestPass();
}

void FolderProgram::mouseMoved(QMouseEvent& event) {
    TileView& view = window_.tileView();
    const QPoint point = view.clientPointOf(event);
    // Scrolls while dragging; the selection's outlines follow their cells.
    view.pointerMoved(point.x(), point.y());
    // placeCursor sets the rectangle hover() reads, so the hover outline follows the pointer.
    view.placeCursor(view.worldAt(std::uint32_t(point.x()), std::uint32_t(point.y())), 0);
}

void FolderProgram::mouseReleased(QMouseEvent& event) {
    if (event.button() == Qt::RightButton)
        window_.tileView().endDrag();
}

// Non-arrow keys return false and are left to other handlers. Arrow keys are consumed even when no
// folder is loaded.
bool FolderProgram::keyPressed(int key) {
    ArrowKey arrow;
    switch (key) {
    case Qt::Key_Left:
        arrow = ArrowKey::left;
        break;
    case Qt::Key_Right:
        arrow = ArrowKey::right;
        break;
    case Qt::Key_Up:
        arrow = ArrowKey::up;
        break;
    case Qt::Key_Down:
        arrow = ArrowKey::down;
        break;
    default:
        return false;
    }
    if (!grid_.loaded)
        return true;
    // The cell beside the one shown becomes the selection, and the pane
    // shows its image; with none shown yet, the cell at the view's top left.
    MapViewState& view = window_.tileView().viewState();
    const CellPosition next =
        current_ ? cellBeside(grid_, *current_, arrow) : grid_.tileAt(view, 0, 0);
    // The camera is moved first, so the cell selected next is in view.
    keepCellInView(view, grid_, next.column, next.row);
    selectCell(next);
    return true;
}

void FolderProgram::command(int id) {
    switch (id) {
    case kCommandLoad: {
        // If the unsaved edits are not settled, nothing is loaded.
        if (!window_.settleUnsavedEdits())
            return;
        const std::string folder = askFolder();
        if (!folder.empty())
            loadFolder(folder);
        return;
    }
    case kCommandSave:
        // Failures are shown by the member saveFolder, so the result is ignored here.
        saveFolder();
        return;
    case kCommandUndo:
    case kCommandRedo:
        // What was typed since the last pass is a step first.
        commitPane();
        if (id == kCommandUndo)
            window_.undoStack().undo();
        else
            window_.undoStack().redo();
        return;
    default:
        return; // the View commands have no meaning here
    }
}

std::string FolderProgram::askFolder() {
    QDialog dialog(&window_);
    std::string chosen;
    DialogControls controls;
    // controls is captured by reference. The callback runs only inside exec, after controls has
    // been assigned.
    controls = buildDialog(dialog, kFolderDialog, [&](int id, ControlNotice notice) {
        if (notice != ControlNotice::clicked)
            return;
        if (id == kFolderCancel) {
            dialog.reject();
            return;
        }
        if (id != kFolderOk)
            return;
        auto* list = controls.itemAs<QListWidget>(kFolderList);
        const auto selected = list->selectedItems();
        if (selected.isEmpty())
            return; // nothing chosen yet: the dialog stays open
        chosen = selected.front()->text().toStdString();
        dialog.accept();
    });
    std::vector<std::string> folders;
    Notices notices;
    listImageFolders(root_, folders, &notices);
    logNotices(root_, notices);
    auto* list = controls.itemAs<QListWidget>(kFolderList);
    for (const std::string& folder : folders)
        list->addItem(QString::fromStdString(folder));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return chosen;
}

bool FolderProgram::loadFolder(const std::string& folder) {
    // Watched paths, pending notices and their image lists all refer to the folder being replaced,
    // so they are dropped before loading.
    window_.undoStack().clear(); // its steps refer to the images unloaded here
    watch_->clear();
    newer_.clear();
    changed_.clear();
    window_.hideNotice();
    // The GL context is made current because loading and texture upload below need it.
    window_.view().makeCurrent();
    MapViewState& view = window_.tileView().viewState();
    // The view's extent is set before showTopLeft places the camera from it.
    view.viewWidth = kFolderViewWidth;
    view.viewHeight = kFolderViewHeight;
    Notices notices;
    const Result loaded =
        loadPaletteFolder(root_, grid_, folder.c_str(), kFolderImageHandlerLoading, &notices);
    if (loaded)
        showTopLeft(view, grid_);
    logNotices(root_, notices);
    // Folder mode keeps every image's pixels: Save Dir writes them. The
    // folder's images share a few textures: far less of the driver's memory
    // and one texture for all the cells of a pass.
    uploadPackedTextures(grid_, window_.textures(), kFolderImageHandlerLoading);
    grid_.brushImage = &grid_.nullBrush;
    // Nothing is selected: the pane shows no image (none of the previous
    // folder's values) and takes no typing until a cell is picked.
    window_.pane().showNoImage();
    selected_.clear();
    current_.reset();
    anchor_ = {};
    folder_ = folder;
    ++selectionCount_;
    window_.setTitle(loaded ? QString("%1 : %2").arg(kHandlerTitle, shownName(folder))
                            : QString(kHandlerTitle));
    if (!loaded) {
        showErrorMessage(&window_, QString("Could not read the image folder teif/%1:\n%2")
                                       .arg(shownName(folder), shownName(loaded.reason())));
        return false;
    }
    // Files of the folder that could not be read: one box naming each.
    QStringList unread;
    for (const Notice& notice : notices)
        if (notice.kind == NoticeKind::paletteAddFailed)
            unread << QString("%1%2").arg(shownName(notice.subject),
                                          notice.reason.empty() ? QString()
                                                                : ": " + shownName(notice.reason));
    if (!unread.isEmpty())
        showErrorList(&window_, "These images of the folder could not be read:", unread);
    // The freshly loaded images become the saved baseline that unsavedImages and takeSnapshot
    // compare against.
    saved_.clear();
    bases_.clear();
    for (Image* image : imagesOnCells())
        recordSaved(*image);
    watchFolder();
    // Bitmaps newer than their .teif are looked for only after the baseline and watch are in
    // place, then offered.
    findNewerBitmaps();
    showNewerBitmaps();
    return true;
}

// Once an image's work is saved, the file on disk is its new base, so the recorded base is
// dropped.
void FolderProgram::recordSaved(const Image& image) {
    saved_[&image] = {ImageValues::of(image), image.pixels, image.frameCount};
    bases_.erase(&image);
}

// An image counts as unsaved when it has no saved record, or when its values, pixels or frame
// count differ from that record.
std::vector<Image*> FolderProgram::unsavedImages() {
    std::vector<Image*> images;
    for (Image* image : imagesOnCells()) {
        const auto saved = saved_.find(image);
        if (saved == saved_.end() || saved->second.values != ImageValues::of(*image) ||
            saved->second.pixels != image->pixels || saved->second.frameCount != image->frameCount)
            images.push_back(image);
    }
    return images;
}

// Only unsaved images go in. Images that cannot be encoded are left out.
void FolderProgram::takeSnapshot(HandlerSnapshot& snapshot) {
    if (!grid_.loaded)
        return;
    snapshot.folder = folder_;
    for (Image* image : unsavedImages()) {
        HandlerSnapshot::Entry entry;
        entry.name = image->name;
        if (!encodeImageFile(*image, entry.file))
            continue; // Save Dir could not write it either
        snapshot.images.push_back(std::move(entry));
        // What Save Dir would overwrite, as it was when the image's work was
        // first kept (the file watch tells of changes before that).
        auto base = bases_.find(image);
        // The base is read once per image and kept until recordSaved drops it, so later snapshots
        // keep the disk state from before the first snapshot of its work.
        if (base == bases_.end())
            base = bases_.emplace(image, baseOnDisk(root_, saveDirTarget(image->name))).first;
        if (base->second)
            snapshot.bases.push_back(*base->second);
    }
}

QString FolderProgram::restoreQuestion(const HandlerSnapshot& snapshot, const RecoveryOffer& offer) {
    QString question = QString("Changes that were not saved were found (%1 of the image folder "
                               "%2). Restore them?")
                           .arg(snapshot.images.size() == 1
                                    ? QString("1 image")
                                    : QString("%1 images").arg(snapshot.images.size()),
                                shownName(snapshot.folder));
    QStringList changed;
    // Only targets whose recorded base no longer matches the disk are named in the question.
    for (const HandlerSnapshot::Entry& entry : snapshot.images)
        if (const std::string target = saveDirTarget(entry.name.c_str());
            baseChanged(offer, target))
            changed << shownName(target);
    if (!changed.isEmpty())
        question += QString("\n\nThese files were changed on disk after these edits were made "
                            "(or are gone): %1. Restored, their edits replace them at the next "
                            "Save Dir.")
                        .arg(changed.join(", "));
    return question;
}

void FolderProgram::restoreSnapshot(const HandlerSnapshot& snapshot, const RecoveryOffer& offer) {
    (void)offer;
    // The folder is loaded afresh, so every entry is applied to images as they are on disk.
    if (!loadFolder(snapshot.folder))
        return;
    window_.view().makeCurrent();
    const std::vector<Image*> images = imagesOnCells();
    for (const HandlerSnapshot::Entry& entry : snapshot.images) {
        const auto image = std::find_if(images.begin(), images.end(), [&](const Image* i) {
            return entry.name == i->name;
        });
        Image restored;
        // Entries whose image is gone, or whose file does not decode into pixels, are logged and
        // skipped.
        if (image == images.end() ||
            !decodeImageFile(restored, entry.file, kFolderImageHandlerLoading) ||
            restored.pixels == nullptr) {
            restored.release();
            DebugLog(root_, "Couldn't restore image %s: it is no longer in the folder",
                     entry.name.c_str());
            continue;
        }
        ImageValues::of(restored).applyTo(**image);
        // Frames are rebuilt from at most kMaxFrames of the restored image's frames.
        rebuildFrames(**image, std::span<const Frame>(restored.frames,
                                                      std::min(restored.frameCount, kMaxFrames)));
        HeldPixels pixels(restored);
        restored.release();
        pixels.swapWith(**image, window_.textures());
    }
    // Unsaved until Save Dir, whatever the history does.
    window_.undoStack().resetClean();
    window_.view().requestPass();
}

// Returns the distinct images of layer 0, column by column, with empty cells left out.
std::vector<Image*> FolderProgram::imagesOnCells() {
    std::vector<Image*> images;
    if (!grid_.loaded)
        return images;
    for (std::uint32_t column = 0; column < grid_.width; ++column)
        for (std::uint32_t row = 0; row < grid_.height; ++row) {
            Image* image = grid_.cell(0, column, row);
            if (image != nullptr && image != &grid_.nullBrush &&
                std::find(images.begin(), images.end(), image) == images.end())
                images.push_back(image);
        }
    return images;
}

void FolderProgram::watchFolder() {
    // The files of the images on cells, and the bitmaps beside their .teif
    // files (which may not be there yet).
    std::vector<std::string> paths;
    for (const Image* image : imagesOnCells()) {
        paths.push_back(root_.path(image->name));
        if (const std::string bitmap = bitmapBeside(image->name); !bitmap.empty())
            paths.push_back(root_.path(bitmap.c_str()));
    }
    // Each call replaces the whole watch list with these paths.
    watch_->watch(paths);
}

void FolderProgram::findNewerBitmaps() {
    newer_.clear();
    for (Image* image : imagesOnCells()) {
        const std::string bitmap = bitmapBeside(image->name);
        if (bitmap.empty())
            continue;
        const FileWatch::Stamp own = FileWatch::stampOf(root_.path(image->name));
        const FileWatch::Stamp beside = FileWatch::stampOf(root_.path(bitmap.c_str()));
        // A default Stamp marks a missing bitmap. Otherwise the image counts as newer only when
        // its bitmap was modified after the .teif.
        if (beside != FileWatch::Stamp{} && beside.modified > own.modified)
            newer_.push_back(image);
    }
}

void FolderProgram::showNewerBitmaps() {
    // While a changed-on-disk notice is open, this waits; that notice's callback calls it again.
    if (newer_.empty() || !changed_.empty())
        return;
    const QString text = QString("%1 bitmaps are newer than their .teif").arg(newer_.size());
    window_.showNotice(text, {"Take the new pixels", "Keep mine"}, [this](int button) {
        if (button == 0)
            takeNewerBitmaps();
        newer_.clear();
    });
}

void FolderProgram::filesChanged(const std::vector<std::string>& paths) {
    if (!grid_.loaded)
        return;
    // What was typed so far counts as an edit.
    commitPane();
    std::vector<Image*> changed;
    for (Image* image : imagesOnCells())
        if (std::find(paths.begin(), paths.end(), root_.path(image->name)) != paths.end())
            changed.push_back(image);
    // hasUnsavedEdits checks the undo stack, so the commit just made can already count as an edit.
    if (!changed.empty() && !hasUnsavedEdits()) {
        // Nothing to lose: the files as they are now.
        window_.view().makeCurrent();
        for (Image* image : changed)
            readAgain(*image);
        // The old steps hold values of the files as they were, so the history is dropped.
        window_.undoStack().clear();
        if (grid_.brushImage != nullptr && grid_.brushImage != &grid_.nullBrush)
            window_.pane().showImage(*grid_.brushImage);
        window_.view().requestPass();
    } else if (!changed.empty()) {
        for (Image* image : changed)
            if (std::find(changed_.begin(), changed_.end(), image) == changed_.end())
                changed_.push_back(image);
        const QString text = changed_.size() == 1
                                 ? QString("%1 has changed on disk.").arg(shownName(changed_[0]->name))
                                 : QString("%1 images of the folder have changed on disk.")
                                       .arg(changed_.size());
        window_.showNotice(text, {"Reload", "Keep mine"}, [this](int button) {
            // changed_ is emptied before reloading, so showNewerBitmaps is no longer held back and
            // later changes start a new list.
            const std::vector<Image*> images = std::exchange(changed_, {});
            if (button == 0)
                reloadPixels(images);
            // Called after either button, so a bitmap notice held back by this one can now appear.
            showNewerBitmaps();
        });
    }
    // A written bitmap is watched too, so newer bitmaps are checked again on every change.
    findNewerBitmaps();
    showNewerBitmaps();
}

// Returns false and leaves the image as it was when the file cannot be read. On success, the image
// read becomes the saved state.
bool FolderProgram::readAgain(Image& image) {
    Image fresh;
    Notices notices;
    const Result read = loadImage(fresh, root_.path(image.name).c_str(),
                                  kFolderImageHandlerLoading, &notices);
    logNotices(root_, notices);
    if (!read || fresh.pixels == nullptr) {
        fresh.release();
        return false; // another program may still be writing it: its next change comes
    }
    ImageValues::of(fresh).applyTo(image);
    rebuildFrames(image, std::span<const Frame>(fresh.frames, std::min(fresh.frameCount, kMaxFrames)));
    HeldPixels pixels(fresh);
    fresh.release();
    pixels.swapWith(image, window_.textures()); // the old pixels go with `pixels`
    recordSaved(image);
    return true;
}

// Only pixels are taken: values and frames stay. Files that cannot be read are skipped, with their
// notices logged. Returns how many images were taken, all in one undoable step.
int FolderProgram::takePixels(const std::vector<Image*>& images, bool fromBitmaps,
                              const QString& step) {
    std::vector<std::pair<Image*, HeldPixels>> trades;
    for (Image* image : images) {
        const std::string name = fromBitmaps ? bitmapBeside(image->name) : std::string(image->name);
        Image fresh;
        Notices notices;
        const Result read =
            loadImage(fresh, root_.path(name.c_str()).c_str(), kFolderImageHandlerLoading, &notices);
        logNotices(root_, notices);
        if (read && fresh.pixels != nullptr)
            trades.emplace_back(image, HeldPixels(fresh));
        fresh.release();
    }
    const int taken = int(trades.size());
    if (taken > 0)
        window_.undoStack().push(new PixelStep(*this, step, std::move(trades)));
    return taken;
}

int FolderProgram::takeNewerBitmaps() {
    const std::vector<Image*> images = std::exchange(newer_, {});
    return takePixels(images, true, "Take the New Pixels");
}

int FolderProgram::reloadPixels(const std::vector<Image*>& images) {
    return takePixels(images, false, "Reload");
}

// The pane's texel size is refreshed only when the image is the one shown.
void FolderProgram::tradePixels(Image& image, HeldPixels& pixels) {
    window_.view().makeCurrent();
    pixels.swapWith(image, window_.textures());
    if (grid_.brushImage == &image)
        window_.pane().setTexelSize(image.pixelWidth, image.pixelHeight);
    window_.view().requestPass();
}

bool FolderProgram::saveFolder() {
    if (!grid_.loaded)
        return true;
    // What was typed since the last pass goes in too: a program running
    // behind its input meets the keys and Save Dir in one go.
    commitPane();
    // This is the free saveFolder: it writes every image on a cell and returns the failures.
    const std::vector<SaveFailure> failures = ::saveFolder(root_, grid_);
    // What was written here is no change from another program.
    watch_->rememberAll();
    // The images written are saved; those that failed keep their work.
    for (Image* image : imagesOnCells()) {
        const bool failed = std::any_of(failures.begin(), failures.end(), [&](const SaveFailure& f) {
            // Failures carry the target name. A bitmap's failure names its .teif, so both forms
            // are compared.
            return f.name == image->name || f.name == saveDirTarget(image->name);
        });
        if (!failed)
            recordSaved(*image);
    }
    // The history is marked clean only when every image was written.
    if (failures.empty()) {
        window_.undoStack().setClean();
        return true;
    }
    QStringList entries;
    for (const SaveFailure& failure : failures) {
        DebugLog(root_, "Couldn't save image file %s: %s", failure.name.c_str(),
                 failure.reason.c_str());
        entries << QString("%1: %2").arg(shownName(failure.name), shownName(failure.reason));
    }
    showErrorList(&window_,
                  "These images could not be saved (their previous files are unchanged):", entries);
    return false;
}

bool FolderProgram::hasUnsavedEdits() const {
    // Nothing loaded means nothing to save, whatever the undo stack holds.
    return !window_.undoStack().isClean() && grid_.loaded;
}

bool FolderProgram::saveEdits() {
    return saveFolder();
}

QString FolderProgram::unsavedQuestion() const {
    return QString("The images of the folder %1 have changed since it was loaded or saved.\n"
                   "Save them first?")
        .arg(shownName(folder_));
}

void FolderProgram::shutDown() {
    if (watch_ != nullptr)
        watch_->clear();
    newer_.clear();
    changed_.clear();
    window_.undoStack().clear(); // its steps refer to the images unloaded here
    // Textures can be deleted only with the GL context current. Without it, the grid is still
    // unloaded.
    if (window_.view().makeCurrent()) {
        grid_.unload();
        window_.textures().deleteRetired();
    } else {
        grid_.unload();
    }
}
