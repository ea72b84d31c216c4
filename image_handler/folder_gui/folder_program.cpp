#include "image_handler_folder_gui/folder_program.h"

#include <QDialog>
#include <QListWidget>
#include <QMouseEvent>
#include <QUndoCommand>
#include <QUndoStack>

#include <GL/gl.h>

#include "foundation_gui/dialog_template.h"
#include "tilemap/image_folders.h"
#include "resources/image_handler_folder_dialog.h"
#include "resources/image_handler_menu.h"
#include "tilemap_gl/map_textures.h"
#include "foundation_gui/message_boxes.h"
#include "foundation/notices.h"
#include "tilemap_gui/tile_view.h"
#include "foundation/utilities.h"
#include "foundation_gl/image_draw.h"

using namespace image_handler_resources;

namespace {

// The edits of one image within one selection, before and after. The edit
// is already made when the step is pushed, so its first redo does nothing.
class ImageStep : public QUndoCommand {
public:
    ImageStep(FolderProgram& program, Image& image, int selection, FolderProgram::Values before,
              FolderProgram::Values after)
        : QUndoCommand(shownName(image.name)), program_(program), image_(image),
          selection_(selection), before_(before), after_(after) {}

    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto& next = static_cast<const ImageStep&>(*other);
        if (&next.image_ != &image_ || next.selection_ != selection_)
            return false;
        after_ = next.after_;
        setObsolete(after_ == before_); // edited back as it was: no step
        return true;
    }
    void redo() override {
        if (pushed_) {
            pushed_ = false;
            return;
        }
        program_.showValues(image_, after_);
    }
    void undo() override { program_.showValues(image_, before_); }

private:
    FolderProgram& program_;
    Image& image_;
    int selection_;
    FolderProgram::Values before_;
    FolderProgram::Values after_;
    bool pushed_ = true;
};

} // namespace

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
    window_.pane().showNoImage();
    window_.setProgram(this);
}

FolderProgram::~FolderProgram() {
    window_.setProgram(nullptr);
    shutDown();
    window_.tileView().showMap(nullptr);
}

Outline FolderProgram::hover() const {
    const ViewRect& rect = window_.tileView().cursorRect();
    return {rect.left, rect.bottom, rect.right, rect.top};
}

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

bool FolderProgram::commitPane() {
    // Only into an image the pane shows: the empty image of the empty cells
    // is never edited.
    Image* selected = grid_.brushImage;
    if (selected != nullptr && selected != &grid_.nullBrush) {
        const Values before = Values::of(*selected);
        if (window_.pane().commitEditor(*selected)) {
            window_.undoStack().push(
                new ImageStep(*this, *selected, selectionCount_, before, Values::of(*selected)));
            return true;
        }
    }
    return false;
}

void FolderProgram::drawOutlines() {
    const Outline hovered = hover();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawOutline(hovered.left, hovered.bottom, hovered.right, hovered.top);
    drawOutline(selection_.left, selection_.bottom, selection_.right, selection_.top);
}

void FolderProgram::mousePressed(QMouseEvent& event) {
    TileView& view = window_.tileView();
    const QPoint point = view.clientPointOf(event);
    if (event.button() == Qt::RightButton) {
        view.startDrag(point.x(), point.y());
        return;
    }
    if (event.button() == Qt::LeftButton)
        pick(point.x(), point.y());
}

void FolderProgram::pick(std::int32_t x, std::int32_t y) {
    if (!grid_.loaded)
        return;
    const CellPosition cell =
        grid_.tileAt(window_.tileView().viewState(), std::uint32_t(x), std::uint32_t(y));
    if (!grid_.contains(cell.column, cell.row))
        return;
    selection_ = cellOutline(grid_, window_.tileView().viewState(), cell.column, cell.row);
    // What was typed into the image shown so far is its step.
    commitPane();
    Image* picked = grid_.cell(0, cell.column, cell.row);
    if (picked != grid_.brushImage)
        ++selectionCount_;
    grid_.brushImage = picked;
    if (grid_.brushImage == &grid_.nullBrush)
        window_.pane().showNoImage(); // an empty cell: nothing to edit
    else
        window_.pane().showImage(*grid_.brushImage);
}

void FolderProgram::mouseMoved(QMouseEvent& event) {
    TileView& view = window_.tileView();
    const QPoint point = view.clientPointOf(event);
    // Scrolls while dragging; the selection follows the camera by what it
    // really moved.
    const MapViewState& state = view.viewState();
    const std::uint32_t cameraX = state.cameraX;
    const std::uint32_t cameraY = state.cameraY;
    view.pointerMoved(point.x(), point.y());
    followCamera(selection_, std::int32_t(state.cameraX - cameraX),
                 std::int32_t(state.cameraY - cameraY));
    view.placeCursor(view.worldAt(std::uint32_t(point.x()), std::uint32_t(point.y())), 0);
}

void FolderProgram::mouseReleased(QMouseEvent& event) {
    if (event.button() == Qt::RightButton)
        window_.tileView().endDrag();
}

bool FolderProgram::keyPressed(int key) {
    switch (key) {
    case Qt::Key_Left:
        moveOutline(selection_, ArrowKey::left);
        return true;
    case Qt::Key_Right:
        moveOutline(selection_, ArrowKey::right);
        return true;
    case Qt::Key_Up:
        moveOutline(selection_, ArrowKey::up);
        return true;
    case Qt::Key_Down:
        moveOutline(selection_, ArrowKey::down);
        return true;
    default:
        return false;
    }
}

void FolderProgram::command(int id) {
    switch (id) {
    case kCommandLoad: {
        if (!window_.settleUnsavedEdits())
            return;
        const std::string folder = askFolder();
        if (!folder.empty())
            loadFolder(folder);
        return;
    }
    case kCommandSave:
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
    window_.undoStack().clear(); // its steps refer to the images unloaded here
    window_.view().makeCurrent();
    MapViewState& view = window_.tileView().viewState();
    view.viewWidth = kFolderViewWidth;
    view.viewHeight = kFolderViewHeight;
    Notices notices;
    const Result loaded =
        loadPaletteFolder(root_, grid_, folder.c_str(), kFolderImageHandlerLoading, &notices);
    if (loaded)
        showTopLeft(view, grid_);
    logNotices(root_, notices);
    // Folder mode keeps every image's pixels: Save Dir writes them.
    uploadTextures(grid_, window_.textures(), kFolderImageHandlerLoading);
    grid_.brushImage = &grid_.nullBrush;
    // Nothing is selected: the pane shows no image (none of the previous
    // folder's values) and takes no typing until a cell is picked.
    window_.pane().showNoImage();
    selection_ = Outline{};
    folder_ = folder;
    ++selectionCount_;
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
    return true;
}

bool FolderProgram::saveFolder() {
    if (!grid_.loaded)
        return true;
    // What was typed since the last pass goes in too: a program running
    // behind its input meets the keys and Save Dir in one go.
    commitPane();
    const std::vector<SaveFailure> failures = ::saveFolder(root_, grid_);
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
    window_.undoStack().clear(); // its steps refer to the images unloaded here
    if (window_.view().makeCurrent()) {
        grid_.unload();
        window_.textures().deleteRetired();
    } else {
        grid_.unload();
    }
}
