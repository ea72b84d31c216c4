#include "folder_program.h"

#include <QDialog>
#include <QListWidget>
#include <QMouseEvent>

#include <GL/gl.h>

#include "dialog_template.h"
#include "image_folders.h"
#include "image_handler_folder_dialog.h"
#include "image_handler_menu.h"
#include "map_textures.h"
#include "message_boxes.h"
#include "notices.h"
#include "tile_view.h"
#include "utilities.h"

using namespace image_handler_resources;

FolderProgram::FolderProgram(HandlerWindow& window) : window_(window) {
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
    const std::int64_t next = grid_.render(tick);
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
        if (window_.pane().commitEditor(*selected)) {
            edited_ = true;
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
    const CellPosition cell = grid_.tileAt(std::uint32_t(x), std::uint32_t(y));
    if (!grid_.contains(cell.column, cell.row))
        return;
    selection_ = cellOutline(grid_, cell.column, cell.row);
    grid_.brushImage = grid_.cell(0, cell.column, cell.row);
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
    const std::uint32_t cameraX = grid_.cameraX;
    const std::uint32_t cameraY = grid_.cameraY;
    view.pointerMoved(point.x(), point.y());
    followCamera(selection_, std::int32_t(grid_.cameraX - cameraX),
                 std::int32_t(grid_.cameraY - cameraY));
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
    listImageFolders(folders, &notices);
    logNotices(notices);
    auto* list = controls.itemAs<QListWidget>(kFolderList);
    for (const std::string& folder : folders)
        list->addItem(QString::fromStdString(folder));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return chosen;
}

bool FolderProgram::loadFolder(const std::string& folder) {
    window_.view().makeCurrent();
    grid_.viewWidth = kFolderViewWidth;
    grid_.viewHeight = kFolderViewHeight;
    Notices notices;
    const Result loaded =
        loadPaletteFolder(grid_, folder.c_str(), kFolderImageHandlerLoading, &notices);
    logNotices(notices);
    // Folder mode keeps every image's pixels: Save Dir writes them.
    uploadTextures(grid_, window_.textures(), kFolderImageHandlerLoading);
    grid_.brushImage = &grid_.nullBrush;
    // Nothing is selected: the pane shows no image (none of the previous
    // folder's values) and takes no typing until a cell is picked.
    window_.pane().showNoImage();
    selection_ = Outline{};
    folder_ = folder;
    edited_ = false;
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
    const std::vector<SaveFailure> failures = ::saveFolder(grid_);
    if (failures.empty()) {
        edited_ = false;
        return true;
    }
    QStringList entries;
    for (const SaveFailure& failure : failures) {
        DebugLog("Couldn't save image file %s: %s", failure.name.c_str(), failure.reason.c_str());
        entries << QString("%1: %2").arg(shownName(failure.name), shownName(failure.reason));
    }
    showErrorList(&window_,
                  "These images could not be saved (their previous files are unchanged):", entries);
    return false;
}

bool FolderProgram::hasUnsavedEdits() const {
    return edited_ && grid_.loaded;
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
    if (window_.view().makeCurrent()) {
        grid_.unload();
        window_.textures().deleteRetired();
    } else {
        grid_.unload();
    }
}
