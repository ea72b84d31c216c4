/*
 * A PaletteView shows the palette map, the images of one folder laid out as cells, in its own
 * TileView inside the palette dialog. A left click makes the image under the pointer the brush,
 * and Ctrl+click adds it to the brush. When the brush holds more than one image, the palette marks
 * each cell that shows one of them. PaletteDialog builds its controls from a template, keeps the
 * brush buttons checked to show the current tool, follows the ToolManager's layer and mode, and
 * loads a folder into the palette when the list selection changes. Tool choices reach the main
 * window as user messages rather than direct calls.
 */
#include "map_editor_lib/palette_window.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QMouseEvent>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include "map_editor_lib/editor_io.h"
#include "foundation_gui/gl_view_window.h"
#include "tilemap/image_folders.h"
#include "map_editor_lib/main_window_messages.h"
#include "map_editor_lib/map_view.h"
#include "map_editor_lib/tool_manager.h"
#include "resources/map_editor_resources.h"
#include "foundation_gl/textures.h"
#include "tilemap/tile_map.h"
#include "tilemap_gui/tile_view.h"
#include "foundation_gui/user_message.h"
#include "foundation/utilities.h"

using namespace map_editor_ids;

// Keys pressed in the palette's GL window go to the dialog.
PaletteView::PaletteView(TileMap& palette, ToolManager& tools, QWidget* dialog,
                         QObject* mainWindow)
    : QObject(dialog), palette_(palette), tools_(tools), dialog_(dialog),
      mainWindow_(mainWindow), view_(new TileView(dialog, kPaletteViewWidth, kPaletteViewHeight)) {
    view_->showMap(&palette_);
    view_->textures().setPacking(true); // the folder's images share a few textures
    view_->setLeaveTracking(true);
    view_->window()->keyTarget = dialog;
    view_->onPress = [this](QMouseEvent& event, QPoint position) {
        if (event.button() == Qt::LeftButton)
            leftButtonDown(position.x(), position.y(),
                           (event.modifiers() & Qt::ControlModifier) != 0);
        else if (event.button() == Qt::RightButton)
            rightButtonDown();
    };
    // A left click acts on press, so only the right button's release matters, to end
    // drag-scrolling.
    view_->onRelease = [this](QMouseEvent& event, QPoint) {
        if (event.button() == Qt::RightButton)
            rightButtonUp();
    };
    view_->onMove = [this](QMouseEvent&, QPoint position) { mouseMove(position.x(), position.y()); };
    // The brush's marks follow it.
    tools_.brushChanged.connect(this, [this] { view_->window()->requestPass(); });
    view_->onScrolled = [this](ScrollAxis, bool, std::int32_t) {
        if (writeCameraLine)
            writeCameraLine(QString::fromStdString(cameraPositionText(view_->viewState())));
    };
}

GlViewWindow* PaletteView::window() const {
    return view_->window();
}

TextureOwner& PaletteView::textures() {
    return view_->textures();
}

MapViewState& PaletteView::viewState() {
    return view_->viewState();
}

QWidget* PaletteView::container() const {
    return view_->container();
}

bool PaletteView::setUp() {
    return view_->setUp();
}

void PaletteView::resize(int width, int height) {
    view_->resize(width, height);
}

void PaletteView::rightButtonDown() {
    view_->startDrag();
}

void PaletteView::rightButtonUp() {
    view_->endDrag();
}

void PaletteView::mouseLeave() {
    view_->endDrag();
}

bool PaletteView::dragging() const {
    return view_->dragging();
}

const ViewRect& PaletteView::cursorRect() const {
    return view_->cursorRect();
}

// A brush of a single image gets no marks. Cells of layer 0 are compared with the brush by image
// name, since the brush's images need not be the palette's own objects; a name held twice in the
// brush marks its cell twice.
void PaletteView::overlay(MapOverlay& overlay, std::vector<PreviewCell>&,
                          std::vector<CellRect>& marks) const {
    const std::vector<Image*>& brush = tools_.images();
    if (brush.size() > 1 && palette_.loaded)
        for (std::uint32_t column = 0; column < palette_.width; ++column)
            for (std::uint32_t row = 0; row < palette_.height; ++row) {
                const Image* image = palette_.cell(0, column, row);
                if (image == nullptr || image == &palette_.nullBrush)
                    continue;
                for (const Image* chosen : brush)
                    if (std::strcmp(chosen->name, image->name) == 0)
                        marks.push_back({static_cast<std::int32_t>(column),
                                         static_cast<std::int32_t>(row), 1, 1});
            }
    overlay.marks = marks;
}

void PaletteView::mouseMove(std::int32_t x, std::int32_t y) {
    view_->pointerMoved(x, y); // scrolls while dragging
    view_->placeCursor(view_->worldAt(messageCoordinate(x), messageCoordinate(y)), 0);
}

void PaletteView::leftButtonDown(std::int32_t x, std::int32_t y, bool addToBrush) {
    // Every left click first asks the main window to set up the map view. A plain click then sends
    // pickMade, which the dialog turns into a brush1x1 message for the main window.
    sendUserMessage(mainWindow_, MainWindowMessage::setUpMapView);
    // A Ctrl+click builds the brush for whatever tool is chosen.
    if (!addToBrush)
        sendUserMessage(dialog_, PaletteMessage::pickMade);
    if (!palette_.loaded)
        return;
    const TileIndex tile =
        tileOfWorld(palette_, view_->worldAt(messageCoordinate(x), messageCoordinate(y)));
    // A point off the 32 x 32 grid picks nothing.
    const Image* image = palette_.cell(0, static_cast<std::uint32_t>(tile.column),
                                       static_cast<std::uint32_t>(tile.row));
    // Empty cells and the null brush's cell pick nothing, and the tools are left unchanged.
    if (image == nullptr || std::strcmp(image->name, kNullBrushName) == 0)
        return;
    const std::string name = image->name; // the palette's image, not the map's copy
    if (addToBrush)
        tools_.addImage(name.c_str());
    else
        tools_.pickImage(name.c_str());
}

PaletteDialog::PaletteDialog(TileMap& palette, ToolManager& tools, const ContentRoot& root,
                             QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint),
      palette_(palette), tools_(tools), root_(root), mainWindow_(mainWindow),
      pressedSizeButton_(kBrush1x1) {
    // pressedSizeButton_ starts at kBrush1x1 to match the button checked below.
    controls_ = buildDialog(*this, paletteDialogTemplate(),
                            [this](int id, ControlNotice notice) { command(id, notice); });
    // The brush buttons keep their pressed look as a checked state: a
    // button merely held down loses it when the focus goes elsewhere (a
    // click on a view or another window).
    for (int brushId : {kInkDrop, kEraser, kBrush1x1, kBrush3x3, kBrush5x5})
        if (auto* button = controls_.itemAs<QPushButton>(brushId))
            button->setCheckable(true);
    setPressed(kBrush1x1, true);
    showLayer(tools_.layer());
    // New and Load start painting on the first layer: the buttons follow.
    tools_.layerChanged.connect(this, [this](std::uint32_t layer) { showLayer(layer); });
    // These modes have no palette button, so every brush button is shown released.
    tools_.modeChanged.connect(this, [this](BrushMode mode) {
        if (mode == BrushMode::Rectangle || mode == BrushMode::Fill || mode == BrushMode::Select ||
            mode == BrushMode::Stamp)
            releaseAll();
    });

    std::vector<std::string> folders;
    if (!listFolders(root_, folders))
        return; // no palette view without the image folders
    auto* list = controls_.itemAs<QListWidget>(kFolderList);
    {
        // The blocker keeps the filling and the cleared current row from reporting a selection
        // change to command(), which would load a palette.
        const QSignalBlocker blocker(list);
        for (const std::string& folder : folders)
            list->addItem(QString::fromLocal8Bit(folder.c_str()));
        list->setCurrentRow(-1);
    }
    view_ = new PaletteView(palette_, tools_, this, mainWindow_);
    if (!view_->window()->hasContext())
        DebugLog(root_, "Could not ini pal view window");
    view_->writeCameraLine = [this](const QString& text) { setStatusLine(kCameraLine, text); };
    // The view's area inside the dialog is fixed in pixels.
    view_->container()->setGeometry(5, 125, 490, 400);
}

void PaletteDialog::setStatusLine(int id, const QString& text) {
    controls_.setItemText(id, text);
}

bool PaletteDialog::buttonShownPressed(int id) const {
    auto* button = controls_.itemAs<QPushButton>(id);
    return button != nullptr && button->isChecked();
}

void PaletteDialog::setPressed(int id, bool pressed) {
    if (auto* button = controls_.itemAs<QPushButton>(id))
        button->setChecked(pressed);
}

// Layers 0 to 2 check the matching button; any other value falls back to the first button, so
// layer 5 shows kLayerButton1.
void PaletteDialog::showLayer(std::uint32_t layer) {
    const int id = kLayerButton1 + static_cast<int>(layer < 3 ? layer : 0);
    if (auto* button = controls_.itemAs<QRadioButton>(id))
        button->setChecked(true);
}

void PaletteDialog::releaseAll() {
    for (int id : {kInkDrop, kEraser, kBrush1x1, kBrush3x3, kBrush5x5})
        setPressed(id, false);
}

void PaletteDialog::command(int id, ControlNotice notice) {
    switch (id) {
    // Only the size buttons update pressedSizeButton_, so the next size click unchecks the last
    // size button even after Ink Drop or Eraser was chosen.
    case kBrush1x1:
    case kBrush3x3:
    case kBrush5x5:
        sendUserMessage(this, PaletteMessage::releaseButtons);
        setPressed(pressedSizeButton_, false);
        setPressed(id, true);
        pressedSizeButton_ = id;
        sendUserMessage(mainWindow_, id == kBrush1x1   ? MainWindowMessage::brush1x1
                                     : id == kBrush3x3 ? MainWindowMessage::brush3x3
                                                       : MainWindowMessage::brush5x5);
        break;
    case kInkDrop:
        sendUserMessage(this, PaletteMessage::releaseButtons);
        setPressed(kInkDrop, true);
        sendUserMessage(mainWindow_, MainWindowMessage::inkDrop);
        break;
    case kEraser:
        sendUserMessage(this, PaletteMessage::releaseButtons);
        setPressed(kEraser, true);
        sendUserMessage(mainWindow_, MainWindowMessage::eraser);
        break;
    case kLayerButton1:
    case kLayerButton2:
    case kLayerButton3:
        // The layer is the button's offset from kLayerButton1, the inverse of showLayer(); other
        // notices from these buttons are ignored.
        if (notice == ControlNotice::clicked)
            tools_.setLayer(static_cast<std::uint32_t>(id - kLayerButton1));
        break;
    case kFolderList:
        if (notice == ControlNotice::selectionChanged) {
            auto* list = controls_.itemAs<QListWidget>(kFolderList);
            // A change that leaves no current item loads nothing.
            if (list->currentItem() == nullptr)
                break;
            // The palette's textures belong to the palette view.
            if (view_ == nullptr)
                break;
            // The view is set up before loading, because the palette's textures are created in its
            // textures.
            view_->setUp();
            loadPalette(root_, palette_, view_->viewState(), view_->textures(),
                        list->currentItem()->text().toLocal8Bit().constData());
        }
        break;
    default:
        break;
    }
}

bool PaletteDialog::event(QEvent* event) {
    // Events that carry no user message go to QDialog; an unknown message is logged and still
    // counts as handled.
    switch (const PaletteMessage message = userMessageOf<PaletteMessage>(event)) {
    case PaletteMessage::none:
        return QDialog::event(event);
    case PaletteMessage::setUpView:
        if (view_ != nullptr)
            view_->setUp();
        return true;
    case PaletteMessage::releaseButtons:
        releaseAll();
        return true;
    case PaletteMessage::pickMade:
        sendUserMessage(mainWindow_, MainWindowMessage::brush1x1);
        return true;
    default:
        unknownUserMessage("PaletteDialog", static_cast<int>(message));
        return true;
    }
}

// The close is refused so the dialog and its palette survive; onCloseBox lets the owner react
// before the dialog is hidden.
void PaletteDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onCloseBox)
        onCloseBox();
    hide();
}
