#include "image_handler_gui/single_file_program.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QShortcut>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWheelEvent>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation/image_files.h"
#include "foundation/notices.h"
#include "foundation/utilities.h"
#include "foundation_dialogs/file_dialog.h"
#include "foundation_gl/image_draw.h"
#include "foundation_gui/message_boxes.h"
#include "image_handler_core/frame_text.h"
#include "image_handler_core/view_rules.h"
#include "foundation_gui/file_watch.h"
#include "image_handler_gui/frame_model.h"
#include "image_handler_gui/handler_recovery.h"
#include "image_handler_gui/held_pixels.h"
#include "image_handler_gui/slice_dialog.h"
#include "resources/image_handler_menu.h"
#include "tilemap_gui/tile_view.h"

using namespace image_handler_resources;

namespace {

const char kOpenFilter[] = "Tolm Engine Image File (*.teif)\0*.teif\0"
                           "Bitmap 24bpp (*.bmp)\0*.bmp\0";
const char kSaveFilter[] = "Tolm Engine Image File (*.teif)\0*.teif\0";

// The preview's delay between two frames at 1x, in seconds.
constexpr double kFrameDelay = 0.25;

// Where the View menu's choices are remembered between runs.
constexpr char kSettingsOrganisation[] = "tolm";
constexpr char kSettingsApplication[] = "image_handler";
constexpr char kSnapKey[] = "view/snapToPixels";

// The zoom commands' keys, as the View menu shows them; Ctrl+= is Ctrl++
// without Shift.
constexpr AcceleratorEntry kZoomKeys[] = {
    {"Ctrl++", kCommandZoomIn},
    {"Ctrl+=", kCommandZoomIn},
    {"Ctrl+-", kCommandZoomOut},
    {"Ctrl+0", kCommandActualSize},
};

// The pixel grid's colour: a neutral grey that shows on light and dark
// texels alike.
constexpr GLubyte kGridGrey = 128;

// The last grid sliced by, remembered between runs.
SliceGrid loadSliceGrid(const QSettings& settings) {
    SliceGrid grid;
    const auto number = [&](const char* key, std::uint32_t fallback) {
        bool read = false;
        const std::uint32_t value = settings.value(key, fallback).toUInt(&read);
        return read ? value : fallback;
    };
    grid.by =
        settings.value("slice/bySize", false).toBool() ? SliceGrid::By::size : SliceGrid::By::count;
    grid.columns = number("slice/columns", grid.columns);
    grid.rows = number("slice/rows", grid.rows);
    grid.cellWidth = number("slice/cellWidth", grid.cellWidth);
    grid.cellHeight = number("slice/cellHeight", grid.cellHeight);
    grid.margin = number("slice/margin", grid.margin);
    grid.spacing = number("slice/spacing", grid.spacing);
    grid.skipEmpty = settings.value("slice/skipEmpty", false).toBool();
    return grid;
}

void saveSliceGrid(const SliceGrid& grid) {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    settings.setValue("slice/bySize", grid.by == SliceGrid::By::size);
    settings.setValue("slice/columns", grid.columns);
    settings.setValue("slice/rows", grid.rows);
    settings.setValue("slice/cellWidth", grid.cellWidth);
    settings.setValue("slice/cellHeight", grid.cellHeight);
    settings.setValue("slice/margin", grid.margin);
    settings.setValue("slice/spacing", grid.spacing);
    settings.setValue("slice/skipEmpty", grid.skipEmpty);
}

QString titleFor(const std::string& path) {
    return QString("%1 : %2").arg(kHandlerTitle, shownName(fileNamePart(path.c_str())));
}

// A name the readers take for a .teif file: its file-name part's extension
// (from its first dot, case-sensitive) is ".teif", after a non-empty base.
bool isEngineImageName(const std::string& path) {
    const std::string name = fileNamePart(path.c_str());
    const std::size_t dot = name.find('.');
    return dot != std::string::npos && dot > 0 &&
           name.compare(dot, std::string::npos, ".teif") == 0;
}

// One step of the history: the values before and after it (the frames'
// steps are the frame model's own). The edit is already made when the step
// is pushed, so its first redo does nothing.
class PaneStep : public QUndoCommand {
public:
    PaneStep(SingleFileProgram& program, EditorPane::Edit what, int control, int typing,
             ImageValues before, ImageValues after)
        : QUndoCommand(stepName(what)), program_(program), what_(what), control_(control),
          typing_(typing), before_(before), after_(after) {}

    // Typing into one value box merges into one step until the typing ends.
    int id() const override { return what_ == EditorPane::Edit::flag ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto& next = static_cast<const PaneStep&>(*other);
        if (next.control_ != control_ || next.typing_ != typing_)
            return false;
        after_ = next.after_;
        setObsolete(after_ == before_); // typed back as it was: no step
        return true;
    }
    void redo() override {
        if (pushed_) {
            pushed_ = false;
            return;
        }
        program_.showValues(after_);
    }
    void undo() override { program_.showValues(before_); }

private:
    static QString stepName(EditorPane::Edit what) {
        switch (what) {
        case EditorPane::Edit::id:
            return "Id";
        case EditorPane::Edit::flag:
            return "Flag";
        case EditorPane::Edit::parameters:
            return "Parameters";
        case EditorPane::Edit::frameSize:
            return "Frame Size";
        }
        return {};
    }

    SingleFileProgram& program_;
    EditorPane::Edit what_;
    int control_;
    int typing_;
    ImageValues before_;
    ImageValues after_;
    bool pushed_ = true;
};

} // namespace

SingleFileProgram::SingleFileProgram(HandlerWindow& window, const ContentRoot& root)
    : window_(window), root_(root) {
    EditorPane& pane = window_.pane();
    // The frame model is the frames' master copy: rows inserted, removed or
    // moved (Add, Remove, a load, and their undoing) rebuild the open
    // image's frame table; a replaced row (Alter) waits for the next of them.
    FrameModel& frames = pane.frameModel();
    frames.setHistory(&window_.undoStack());
    const auto rebuild = [this] { rebuildFrames(image_, window_.pane().frameModel().frames()); };
    frameWatches_ = {
        QObject::connect(&frames, &QAbstractItemModel::rowsInserted, &window_, rebuild),
        QObject::connect(&frames, &QAbstractItemModel::rowsRemoved, &window_, rebuild),
        QObject::connect(&frames, &QAbstractItemModel::rowsMoved, &window_, rebuild),
        QObject::connect(&frames, &QAbstractItemModel::modelReset, &window_, rebuild),
    };
    pane.onEdited = [this](EditorPane::Edit what, int control) { record(what, control); };
    pane.onRefused = [this](const std::string& why) {
        showErrorMessage(&window_, QString::fromStdString(why));
    };
    const QSettings settings(kSettingsOrganisation, kSettingsApplication);
    snapToPixels_ = settings.value(kSnapKey, true).toBool();
    lastGrid_ = loadSliceGrid(settings);
    recent_.load(settings);
    showRecentFiles();
    setSpeed(kNormalSpeed);
    window_.menu().setChecked(kCommandPlayPause, false);
    window_.menu().setChecked(kCommandOnionSkin, false);
    window_.menu().setChecked(kCommandSnapToPixels, snapToPixels_);
    recorded_ = pane.imageValues();
    // The view zooms and pans its picture as the tile views do their maps.
    TileView& view = window_.tileView();
    view.setZoomRange(0, kMaxZoomLevelOfPicture);
    view.setZooming(true);
    watch_ = new FileWatch(&window_);
    watch_->onChanged = [this](const std::vector<std::string>&) { fileChanged(); };
    zoomKeys_ = installAccelerators(window_, kZoomKeys, [this](int id) { window_.dispatch(id); });
    for (QShortcut* key : installAccelerators(window_, kSingleFileAccelerators,
                                              [this](int id) { window_.dispatch(id); }))
        zoomKeys_.push_back(key);
    window_.setProgram(this);
}

SingleFileProgram::~SingleFileProgram() {
    delete watch_;
    watch_ = nullptr;
    for (QShortcut* key : zoomKeys_)
        delete key;
    for (const QMetaObject::Connection& watch : frameWatches_)
        QObject::disconnect(watch);
    window_.pane().frameModel().setHistory(nullptr);
    window_.setProgram(nullptr);
    window_.undoStack().clear(); // its steps refer to this program
}

void SingleFileProgram::record(EditorPane::Edit what, int control) {
    const EditorPane& pane = window_.pane();
    const ImageValues now = pane.imageValues();
    if (now == recorded_)
        return;
    const ImageValues before = std::exchange(recorded_, now);
    window_.undoStack().push(new PaneStep(*this, what, control, pane.typingCount(), before, now));
}

void SingleFileProgram::showValues(const ImageValues& values) {
    window_.pane().showValues(values);
    recorded_ = values;
}

bool SingleFileProgram::imageOpen() const {
    return image_.pixelWidth > 0 && image_.pixelHeight > 0;
}

const ViewZoom& SingleFileProgram::zoom() const {
    return window_.tileView().pictureZoom();
}

QPoint SingleFileProgram::zoomAnchor() const {
    const TileView& tiles = window_.tileView();
    const GlViewWindow& view = window_.view();
    const QPoint pointer = view.mapFromGlobal(QCursor::pos());
    if (QRect(QPoint(0, 0), view.size()).contains(pointer)) {
        const double ratio = view.devicePixelRatio();
        return {clientPixel(pointer.x(), ratio), clientPixel(pointer.y(), ratio)};
    }
    return tiles.clientCentre();
}

SpriteFit SingleFileProgram::spriteFit() const {
    // The whole texture keeps the image's proportions; the frames of the
    // other view modes are drawn at the sizes the View menu gave them.
    return viewMode_ == kViewWholeTexture ? fullSpriteFit(image_.pixelWidth, image_.pixelHeight)
                                          : SpriteFit{};
}

std::int64_t SingleFileProgram::drawContent(std::int64_t tick) {
    // Everything of the pass, outlines included, goes through the zoom: the
    // view's projection shows the zoomed extent, from the picture's corner;
    // the whole texture, its outline and its grid are drawn in 640 x 480
    // sprite units placed by the fit.
    const ViewZoom& shown = zoom();
    const SpriteFit fit = spriteFit();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-shown.left, -shown.bottom, 0.0);
    glTranslated(fit.left, fit.bottom, 0.0);
    glScaled(fit.scaleX, fit.scaleY, 1.0);
    if (!imageOpen())
        return kNoFrameChange; // nothing is open: an empty view, not a white quad
    if (viewMode_ == kViewAnimate) {
        if (image_.frameCount == 0)
            return kNoFrameChange; // no frame to animate (a bitmap before its first Add)
        if (paused_)
            image_.lastTick = tick; // played again, the frame shows its whole delay
        else
            image_.stepAnimation(tick);
        drawImageFrame(image_, image_.currentFrame);
        if (onionSkin_)
            for (std::uint32_t frame : onionFrames(image_))
                drawImageFrame(image_, frame, kOnionOpacity);
        return paused_ ? kNoFrameChange : image_.nextFrameChange();
    }
    drawWholeTexture(image_); // the whole texture, ignoring the frames
    return kNoFrameChange;
}

void SingleFileProgram::drawPixelGrid() {
    const std::int32_t factor = zoom().factor;
    if (!imageOpen() || factor < kGridZoom)
        return;
    // The quad drawn and the part of the texture it shows.
    double x0 = 0.0, y0 = 0.0, x1 = kViewUnitsWide, y1 = kViewUnitsHigh;
    Frame shown;
    shown.right = shown.top = 1.0;
    if (viewMode_ == kViewAnimate) {
        if (image_.frameCount == 0 || image_.currentFrame >= kMaxFrames)
            return;
        shown = image_.frames[image_.currentFrame];
        x0 = image_.x;
        y0 = image_.y;
        x1 = x0 + image_.frameWidth;
        y1 = y0 + image_.frameHeight;
    }
    const GlViewWindow& view = window_.view();
    const ViewExtent extent =
        projectionExtent(std::uint32_t(view.clientWidth()), std::uint32_t(view.clientHeight()),
                         kViewUnitsWide, kViewUnitsHigh);
    const SpriteFit fit = spriteFit();
    // Texels closer than a few pixels would hide the picture under the grid.
    const auto apart = [&](double units, double coordinates, std::uint32_t texels,
                           double pixelsPerUnit) {
        const double texelPixels =
            std::abs(units / (coordinates * texels)) * pixelsPerUnit * factor;
        return coordinates != 0.0 && texelPixels >= kGridMinPixels;
    };
    glColor3ub(kGridGrey, kGridGrey, kGridGrey);
    glBegin(GL_LINES);
    if (apart(x1 - x0, shown.right - shown.left, image_.pixelWidth,
              view.clientWidth() / extent.right * fit.scaleX))
        for (double x : texelEdges(x0, x1, shown.left, shown.right, image_.pixelWidth)) {
            glVertex2d(x, y0);
            glVertex2d(x, y1);
        }
    if (apart(y1 - y0, shown.top - shown.bottom, image_.pixelHeight,
              view.clientHeight() / extent.top * fit.scaleY))
        for (double y : texelEdges(y0, y1, shown.bottom, shown.top, image_.pixelHeight)) {
            glVertex2d(x0, y);
            glVertex2d(x1, y);
        }
    glEnd();
}

void SingleFileProgram::drawOutlines() {
    drawPixelGrid();
    // The rectangle in the corner boxes, scaled to the 640 x 480 view.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const EditorPane& pane = window_.pane();
    const OutlineD outline =
        frameOutline(pane.corner(EditorPane::boxX), pane.corner(EditorPane::boxY),
                     pane.corner(EditorPane::boxX2), pane.corner(EditorPane::boxY2));
    glBegin(GL_LINE_STRIP);
    glVertex2d(outline.left, outline.bottom);
    glVertex2d(outline.right, outline.bottom);
    glVertex2d(outline.right, outline.top);
    glVertex2d(outline.left, outline.top);
    glVertex2d(outline.left, outline.bottom);
    glEnd();
}

void SingleFileProgram::setCorner(int xBox, int yBox, QMouseEvent& event) {
    const GlViewWindow& view = window_.view();
    const QPoint at = window_.tileView().clientPointOf(event);
    TexturePoint point = texturePointAt(at.x(), at.y(), view.clientWidth(), view.clientHeight(),
                                        zoom(), spriteFit());
    // A drag past the image stops at its edge: a frame lies inside the
    // texture.
    if (imageOpen())
        point = clampToTexture(point);
    if (snapToPixels_ && imageOpen()) {
        // On the nearest texel edge, shown as whole texels (what the boxes
        // read back as that edge exactly).
        point.u = snapToTexelEdge(point.u, image_.pixelWidth);
        point.v = snapToTexelEdge(point.v, image_.pixelHeight);
        window_.pane().setBoxText(xBox, cornerText(point.u, image_.pixelWidth));
        window_.pane().setBoxText(yBox, cornerText(point.v, image_.pixelHeight));
        return;
    }
    window_.pane().setBoxText(xBox, formatG4(point.u));
    window_.pane().setBoxText(yBox, formatG4(point.v));
}

void SingleFileProgram::mousePressed(QMouseEvent& event) {
    if (event.button() == Qt::RightButton) {
        // The picture follows the pointer while the button is held.
        const QPoint at = window_.tileView().clientPointOf(event);
        window_.tileView().startDrag(at.x(), at.y());
        return;
    }
    if (event.button() != Qt::LeftButton)
        return;
    // No explicit pointer grab: the window system's own grab during the press
    // already brings the drag's moves and its release here, and ends at the
    // physical release, so a click that follows goes where it was made.
    dragging_ = true;
    setCorner(EditorPane::boxX, EditorPane::boxY, event);
    setCorner(EditorPane::boxX2, EditorPane::boxY2, event);
}

void SingleFileProgram::mouseMoved(QMouseEvent& event) {
    const QPoint at = window_.tileView().clientPointOf(event);
    window_.tileView().pointerMoved(at.x(), at.y()); // pans while the right button is held
    if (dragging_)
        setCorner(EditorPane::boxX2, EditorPane::boxY2, event);
}

void SingleFileProgram::wheelTurned(QWheelEvent& event) {
    event.accept();
    const double ratio = window_.view().devicePixelRatio();
    window_.tileView().wheelTurned(
        event.angleDelta(), event.modifiers(),
        QPoint(clientPixel(event.position().x(), ratio), clientPixel(event.position().y(), ratio)));
}

void SingleFileProgram::mouseReleased(QMouseEvent& event) {
    if (event.button() == Qt::RightButton)
        window_.tileView().endDrag();
    if (event.button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    // Order the corners so that x <= x' and y <= y'.
    EditorPane& pane = window_.pane();
    for (auto [low, high] : {std::pair{int(EditorPane::boxX), int(EditorPane::boxX2)},
                             std::pair{int(EditorPane::boxY), int(EditorPane::boxY2)}}) {
        if (pane.corner(high) < pane.corner(low)) {
            // Exchanged as texts: snapped values stay exact.
            const std::string lowText = pane.box(low)->text().toStdString();
            pane.setBoxText(low, pane.box(high)->text().toStdString());
            pane.setBoxText(high, lowText);
        }
    }
}

void SingleFileProgram::command(int id) {
    EditorPane& pane = window_.pane();
    switch (id) {
    case kCommandLoad:
        load();
        return;
    case kCommandSave:
        save();
        return;
    case kCommandSaveAs:
        saveAs();
        return;
    case kCommandSliceByGrid:
        sliceByGrid();
        return;
    case kCommandDuplicateFrame:
        pane.duplicate();
        return;
    case kCommandInsertFrame:
        pane.insert();
        return;
    case kCommandStretch1:
    case kCommandStretch2:
    case kCommandStretch4:
    case kCommandStretchFill:
    case kCommandFullSprite:
    case kCommandCurrentSelection:
        if (applyViewCommand(image_, viewMode_, ViewCommand(id),
                             std::int32_t(pane.imageValues().frameWidth),
                             std::int32_t(pane.imageValues().frameHeight), pane.selectedFrame()))
            lastView_ = ViewCommand(id);
        return;
    case kCommandUndo:
        window_.undoStack().undo();
        return;
    case kCommandRedo:
        window_.undoStack().redo();
        return;
    case kCommandZoomIn:
        window_.tileView().zoomBy(1, zoomAnchor());
        return;
    case kCommandZoomOut:
        window_.tileView().zoomBy(-1, zoomAnchor());
        return;
    case kCommandActualSize:
        window_.tileView().setZoomLevel(0, zoomAnchor());
        return;
    case kCommandPlayPause:
        paused_ = !paused_;
        window_.menu().setChecked(kCommandPlayPause, paused_);
        window_.view().requestPass();
        return;
    case kCommandStepBack:
    case kCommandStepForward:
        // A step holds the preview on the frame it shows.
        paused_ = true;
        window_.menu().setChecked(kCommandPlayPause, true);
        image_.currentFrame = steppedFrame(image_, id == kCommandStepForward);
        window_.view().requestPass();
        return;
    case kCommandOnionSkin:
        onionSkin_ = window_.menu().toggleChecked(kCommandOnionSkin);
        window_.view().requestPass();
        return;
    case kCommandSnapToPixels: {
        snapToPixels_ = window_.menu().toggleChecked(kCommandSnapToPixels);
        QSettings settings(kSettingsOrganisation, kSettingsApplication);
        settings.setValue(kSnapKey, snapToPixels_);
        return;
    }
    default:
        if (id >= kCommandRecentFile && id < kCommandRecentFile + kRecentFileCount)
            openRecent(id - kCommandRecentFile);
        if (id >= kCommandSpeed && id < kCommandSpeed + kSpeedCount)
            setSpeed(id - kCommandSpeed);
        return;
    }
}

void SingleFileProgram::setSpeed(int index) {
    speed_ = index;
    for (int i = 0; i < kSpeedCount; ++i)
        window_.menu().setChecked(kCommandSpeed + i, i == index);
    // The preview's own delay: nothing of it is written to the file.
    image_.frameDelay = kFrameDelay / kPreviewSpeeds[index];
    window_.view().requestPass();
}

void SingleFileProgram::sliceByGrid() {
    if (!imageOpen())
        return;
    FrameModel& frames = window_.pane().frameModel();
    SliceDialog dialog(image_, int(kMaxFrames) - frames.count(), lastGrid_, &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    lastGrid_ = dialog.grid();
    saveSliceGrid(lastGrid_);
    // All the cells in one step, after the frames there are.
    frames.insertFrames(frames.count(), dialog.frames(), "Slice by Grid");
}

void SingleFileProgram::load() {
    if (!window_.settleUnsavedEdits())
        return;
    char path[kPathSize] = {};
    char name[kPathSize] = {};
    prepareFileDialog(&window_, kOpenFilter, "teif");
    if (askOpenFileName(&window_, path, name) == 0)
        return;
    loadImageFile(path);
}

void SingleFileProgram::openRecent(int index) {
    if (index < 0 || std::size_t(index) >= recent_.files().size())
        return;
    const std::string path = recent_.files()[std::size_t(index)];
    if (!window_.settleUnsavedEdits())
        return;
    loadImageFile(path);
}

bool SingleFileProgram::loadImageFile(const std::string& path) {
    return openFile(path, false);
}

bool SingleFileProgram::openFile(const std::string& path, bool reloading) {
    window_.view().makeCurrent();
    // Read into an image of its own: a file that cannot be read changes
    // nothing of the one open (its pixels, frames, pane and title stay).
    Image loaded;
    Notices notices;
    const Result result = loadImage(loaded, path.c_str(), kImageHandlerLoading, &notices);
    logNotices(root_, notices);
    if (!result) {
        loaded.release();
        // A reload meets a file another program may still be writing: its
        // next change brings it again.
        if (!reloading) {
            const QString why = result.isMissing() ? QString("the file cannot be opened")
                                                   : QString::fromStdString(result.reason());
            showErrorMessage(&window_,
                             QString("Could not load %1:\n%2").arg(shownName(path), why));
        }
        return false;
    }
    showOpened(loaded, path, reloading);
    return true;
}

void SingleFileProgram::showOpened(Image& loaded, const std::string& path, bool reloading) {
    const std::uint32_t shownFrame = image_.currentFrame;
    image_.release();
    image_ = loaded;
    dragging_ = false;
    window_.tileView().endDrag();
    window_.hideNotice();
    if (!reloading)
        window_.tileView().setZoomLevel(0, {});
    // The pixels stay with the image: Save writes them.
    window_.textures().upload(image_, kImageHandlerLoading.keepPixels);
    image_.frameDelay = kFrameDelay / kPreviewSpeeds[speed_];
    EditorPane& pane = window_.pane();
    pane.fillFromImage(image_); // the frame table is rebuilt from the numbers shown
    // A load shows the whole texture; a reload shows the file as the view
    // showed it before.
    if (!reloading)
        lastView_ = ViewCommand::fullSprite;
    if (!applyViewCommand(image_, viewMode_, lastView_, std::int32_t(image_.frameWidth),
                          std::int32_t(image_.frameHeight), -1)) {
        lastView_ = ViewCommand::fullSprite;
        applyViewCommand(image_, viewMode_, lastView_, 0, 0, -1);
    }
    if (reloading && shownFrame < image_.frameCount)
        image_.currentFrame = shownFrame;
    // A new history from the values just shown.
    recorded_ = pane.imageValues();
    window_.undoStack().clear();
    path_ = path;
    watch_->watch({path_});
    base_ = baseOnDisk(root_, engineNameBelow(root_, path_));
    window_.setTitle(titleFor(path));
    if (!reloading)
        rememberFile(path);
    window_.view().requestPass();
}

void SingleFileProgram::fileChanged() {
    if (!imageOpen())
        return;
    // Nothing to lose: the file as it is now, at once.
    if (!hasUnsavedEdits()) {
        openFile(path_, true);
        return;
    }
    window_.showNotice(QString("%1 has changed on disk.").arg(shownName(fileNamePart(path_.c_str()))),
                       {"Reload", "Keep mine"}, [this](int button) {
                           if (button == 0)
                               takeNewPixels();
                       });
}

namespace {
// The pixels of a reload, traded with the open image's (one step, named
// Reload: the frames and values stay).
class ReloadStep : public QUndoCommand {
public:
    ReloadStep(SingleFileProgram& program, HeldPixels pixels)
        : QUndoCommand("Reload"), program_(program), pixels_(std::move(pixels)) {}
    void redo() override { program_.tradePixels(pixels_); }
    void undo() override { program_.tradePixels(pixels_); }

private:
    SingleFileProgram& program_;
    HeldPixels pixels_;
};
} // namespace

bool SingleFileProgram::takeNewPixels() {
    Image fresh;
    Notices notices;
    const Result result = loadImage(fresh, path_.c_str(), kImageHandlerLoading, &notices);
    logNotices(root_, notices);
    if (!result || fresh.pixels == nullptr) {
        fresh.release();
        return false;
    }
    HeldPixels pixels(fresh);
    fresh.release();
    window_.undoStack().push(new ReloadStep(*this, std::move(pixels))); // traded as it is pushed
    return true;
}

void SingleFileProgram::tradePixels(HeldPixels& pixels) {
    window_.view().makeCurrent();
    pixels.swapWith(image_, window_.textures());
    window_.pane().setTexelSize(image_.pixelWidth, image_.pixelHeight);
    window_.view().requestPass();
}

bool SingleFileProgram::save() {
    // An open .teif is written back; a bitmap asks for the .teif to write.
    if (imageOpen() && isEngineImageName(path_))
        return saveImageFile(path_);
    return saveAs();
}

bool SingleFileProgram::saveAs() {
    char path[kPathSize] = {};
    char name[kPathSize] = {};
    prepareFileDialog(&window_, kSaveFilter, "teif");
    if (askSaveFileName(&window_, path, name) == 0)
        return false;
    return saveImageFile(path);
}

Result SingleFileProgram::encodeShown(std::vector<std::uint8_t>& bytes) const {
    // The file takes every value but the pixels from the pane; the open
    // image keeps its own.
    const EditorPane& pane = window_.pane();
    Image saved = image_;
    pane.imageValues().applyTo(saved);
    rebuildFrames(saved, pane.frameModel().frames());
    return encodeImageFile(saved, bytes);
}

bool SingleFileProgram::saveImageFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!imageOpen()) {
        reason = "no image is open (load an image first)";
    } else if (!isEngineImageName(path)) {
        // The bytes are always .teif bytes: under another name they would
        // destroy that file (a bitmap the maps use) and never be read back.
        reason = "only .teif files are saved here; give the name the extension .teif";
    } else {
        if (const Result encoded = encodeShown(bytes); !encoded)
            reason = encoded.reason().empty() ? "the image cannot be encoded" : encoded.reason();
        else if (!writeFileAtomically(path, bytes, &reason) && reason.empty())
            reason = "the file could not be written";
    }
    if (!reason.empty()) {
        DebugLog(root_, "Couldn't save image file %s: %s", path.c_str(), reason.c_str());
        showErrorMessage(
            &window_,
            QString("Could not save %1:\n%2").arg(shownName(path), QString::fromStdString(reason)));
        return false;
    }
    path_ = path;
    // The edits from here on start from the file just written.
    if (const std::string name = engineNameBelow(root_, path_); !name.empty())
        base_ = recoveryBaseOf(root_, name, bytes);
    else
        base_.reset();
    window_.undoStack().setClean();
    // What was written here is no change from another program.
    watch_->watch({path_});
    window_.hideNotice();
    window_.setTitle(titleFor(path));
    rememberFile(path);
    return true;
}

void SingleFileProgram::rememberFile(const std::string& path) {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    recent_.add(path, settings);
    showRecentFiles();
}

void SingleFileProgram::showRecentFiles() {
    recent_.show(window_.menu(), kCommandRecentFile, root_.directory(), "Recent &Files");
}

void SingleFileProgram::takeSnapshot(HandlerSnapshot& snapshot) {
    if (!imageOpen())
        return;
    HandlerSnapshot::Entry entry;
    entry.name = path_;
    if (!encodeShown(entry.file))
        return; // nothing that could be written back either
    snapshot.images.push_back(std::move(entry));
    if (base_)
        snapshot.bases.push_back(*base_);
}

namespace {
// The name a restored image keeps: its file's, unless the file is a .teif
// that changed on disk after the edits began (Save would overwrite what
// another program wrote): then none, so that Save asks for one.
std::string restoredName(const ContentRoot& root, const HandlerSnapshot& snapshot,
                         const RecoveryOffer& offer) {
    const std::string& name = snapshot.images.front().name;
    if (isEngineImageName(name) && baseChanged(offer, engineNameBelow(root, name)))
        return {};
    return name;
}
} // namespace

QString SingleFileProgram::restoreQuestion(const HandlerSnapshot& snapshot,
                                           const RecoveryOffer& offer) {
    if (snapshot.images.empty())
        return "Changes that were not saved were found. Restore them?";
    const std::string& name = snapshot.images.front().name;
    QString question = QString("Changes that were not saved were found (the image %1). "
                               "Restore them?")
                           .arg(shownName(fileNamePart(name.c_str())));
    if (restoredName(root_, snapshot, offer).empty())
        question += QString("\n\nThe image was changed on disk after these edits were made (or "
                            "it is gone): %1 is not the file they started from. Restoring "
                            "opens them without its name, so that nothing is overwritten "
                            "without Save As.")
                        .arg(shownName(name));
    return question;
}

void SingleFileProgram::restoreSnapshot(const HandlerSnapshot& snapshot,
                                        const RecoveryOffer& offer) {
    if (snapshot.images.empty())
        return;
    window_.view().makeCurrent();
    Image restored;
    if (!decodeImageFile(restored, snapshot.images.front().file, kImageHandlerLoading)) {
        restored.release(); // decoded whole when it was offered: not met
        return;
    }
    const std::string name = restoredName(root_, snapshot, offer);
    showOpened(restored, snapshot.images.front().name, false);
    if (name.empty()) {
        path_.clear();
        base_.reset();
        watch_->clear();
        window_.setTitle(QString("%1 : (restored)").arg(kHandlerTitle));
    }
    // Unsaved until saved, whatever the history does.
    window_.undoStack().resetClean();
}

bool SingleFileProgram::hasUnsavedEdits() const {
    return !window_.undoStack().isClean() && imageOpen();
}

bool SingleFileProgram::saveEdits() {
    return save();
}

QString SingleFileProgram::unsavedQuestion() const {
    return "The frames or values of the open image have changed since it was loaded or saved.\n"
           "Save them first?";
}

void SingleFileProgram::shutDown() {
    image_.release();
}
