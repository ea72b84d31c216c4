#include "single_file_program.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSettings>

#include <GL/gl.h>

#include <cstring>

#include "byte_io.h"
#include "file_dialog.h"
#include "frame_text.h"
#include "image_draw.h"
#include "image_files.h"
#include "image_handler_menu.h"
#include "message_boxes.h"
#include "notices.h"
#include "utilities.h"
#include "view_rules.h"

using namespace image_handler_resources;

namespace {

const char kOpenFilter[] = "Tolm Engine Image File (*.teif)\0*.teif\0"
                           "Bitmap 24bpp (*.bmp)\0*.bmp\0";
const char kSaveFilter[] = "Tolm Engine Image File (*.teif)\0*.teif\0";

// Where the View menu's choices are remembered between runs.
constexpr char kSettingsOrganisation[] = "tolm";
constexpr char kSettingsApplication[] = "image_handler";
constexpr char kSnapKey[] = "view/snapToPixels";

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

} // namespace

SingleFileProgram::SingleFileProgram(HandlerWindow& window) : window_(window) {
    EditorPane& pane = window_.pane();
    pane.onFramesChanged = [this] { rebuildFrames(image_, window_.pane().entries()); };
    pane.onEdited = [this] { edited_ = true; };
    pane.onRefused = [this](const std::string& why) {
        showErrorMessage(&window_, QString::fromStdString(why));
    };
    const QSettings settings(kSettingsOrganisation, kSettingsApplication);
    snapToPixels_ = settings.value(kSnapKey, true).toBool();
    window_.menu().setChecked(kCommandSnapToPixels, snapToPixels_);
    window_.setProgram(this);
}

SingleFileProgram::~SingleFileProgram() {
    window_.setProgram(nullptr);
}

bool SingleFileProgram::imageOpen() const {
    return image_.pixelWidth > 0 && image_.pixelHeight > 0;
}

std::int64_t SingleFileProgram::drawContent(std::int64_t tick) {
    if (!imageOpen())
        return kNoFrameChange; // nothing is open: an empty view, not a white quad
    if (viewMode_ == kViewAnimate) {
        if (image_.frameCount == 0)
            return kNoFrameChange; // no frame to animate (a bitmap before its first Add)
        image_.stepAnimation(tick);
        image_.drawFrame(image_.currentFrame);
        return image_.nextFrameChange();
    }
    drawWholeTexture(image_); // the whole texture, ignoring the frames
    return kNoFrameChange;
}

void SingleFileProgram::drawOutlines() {
    // The rectangle in the corner boxes, scaled to the 640 x 480 view.
    const EditorPane& pane = window_.pane();
    const OutlineD outline = frameOutline(readCoordinate(pane.cornerText(EditorPane::boxX)),
                                          readCoordinate(pane.cornerText(EditorPane::boxY)),
                                          readCoordinate(pane.cornerText(EditorPane::boxX2)),
                                          readCoordinate(pane.cornerText(EditorPane::boxY2)));
    glBegin(GL_LINE_STRIP);
    glVertex2d(outline.left, outline.bottom);
    glVertex2d(outline.right, outline.bottom);
    glVertex2d(outline.right, outline.top);
    glVertex2d(outline.left, outline.top);
    glVertex2d(outline.left, outline.bottom);
    glEnd();
}

void SingleFileProgram::setCorner(int xBox, int yBox, QMouseEvent& event) {
    GlViewWindow& view = window_.view();
    const qreal ratio = view.devicePixelRatio();
    TexturePoint point =
        texturePointAt(int(event.position().x() * ratio), int(event.position().y() * ratio),
                       view.clientWidth(), view.clientHeight());
    if (snapToPixels_ && imageOpen()) {
        // On the nearest texel edge, written out exactly (formatG4's four
        // digits would move 23/32 off the edge again).
        point.u = snapToTexelEdge(point.u, image_.pixelWidth);
        point.v = snapToTexelEdge(point.v, image_.pixelHeight);
        window_.pane().setBoxText(xBox, formatExact(point.u));
        window_.pane().setBoxText(yBox, formatExact(point.v));
        return;
    }
    window_.pane().setBoxText(xBox, formatG4(point.u));
    window_.pane().setBoxText(yBox, formatG4(point.v));
}

void SingleFileProgram::mousePressed(QMouseEvent& event) {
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
    if (dragging_)
        setCorner(EditorPane::boxX2, EditorPane::boxY2, event);
}

void SingleFileProgram::mouseReleased(QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    // Order the corners so that x <= x' and y <= y'.
    EditorPane& pane = window_.pane();
    for (auto [low, high] : {std::pair{int(EditorPane::boxX), int(EditorPane::boxX2)},
                             std::pair{int(EditorPane::boxY), int(EditorPane::boxY2)}}) {
        const double a = readCoordinate(pane.cornerText(low));
        const double b = readCoordinate(pane.cornerText(high));
        if (b < a) {
            // Exchanged as texts: snapped values stay exact.
            const std::string lowText = pane.cornerText(low);
            pane.setBoxText(low, pane.cornerText(high));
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
    case kCommandStretch1:
    case kCommandStretch2:
    case kCommandStretch4:
    case kCommandStretchFill:
    case kCommandFullSprite:
    case kCommandCurrentSelection:
        applyViewCommand(image_, viewMode_, ViewCommand(id),
                         pane.integer(EditorPane::frameWidthBox),
                         pane.integer(EditorPane::frameHeightBox), pane.selectedFrame());
        return;
    case kCommandSnapToPixels: {
        snapToPixels_ = window_.menu().toggleChecked(kCommandSnapToPixels);
        QSettings settings(kSettingsOrganisation, kSettingsApplication);
        settings.setValue(kSnapKey, snapToPixels_);
        return;
    }
    default:
        return;
    }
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

bool SingleFileProgram::loadImageFile(const std::string& path) {
    window_.view().makeCurrent();
    image_.release();
    // Nothing of the previous image stays: release keeps the frame table,
    // the range and the frame size, which a bitmap (no frames) would
    // otherwise animate.
    image_ = Image{};
    dragging_ = false;
    Notices notices;
    const Result loaded = loadImage(image_, path.c_str(), kImageHandlerLoading, &notices);
    logNotices(notices);
    // The pixels stay with the image: Save writes them.
    window_.textures().upload(image_, kImageHandlerLoading.keepPixels);
    image_.frameDelay = 0.25;
    EditorPane& pane = window_.pane();
    pane.fillFromImage(image_);
    rebuildFrames(image_, pane.entries());
    applyViewCommand(image_, viewMode_, ViewCommand::fullSprite, 0, 0, -1);
    // The title names a file only once it is open.
    window_.setWindowTitle(loaded ? titleFor(path) : QString(kHandlerTitle));
    edited_ = false;
    if (!loaded) {
        const QString why = loaded.isMissing() ? QString("the file cannot be opened")
                                               : QString::fromStdString(loaded.reason());
        showErrorMessage(&window_, QString("Could not load %1:\n%2").arg(shownName(path), why));
    }
    return bool(loaded);
}

bool SingleFileProgram::save() {
    char path[kPathSize] = {};
    char name[kPathSize] = {};
    prepareFileDialog(&window_, kSaveFilter, "teif");
    if (askSaveFileName(&window_, path, name) == 0)
        return false;
    return saveImageFile(path);
}

bool SingleFileProgram::saveImageFile(const std::string& path) {
    const EditorPane& pane = window_.pane();
    std::string reason;
    if (!imageOpen()) {
        reason = "no image is open (load an image first)";
    } else if (!isEngineImageName(path)) {
        // The bytes are always .teif bytes: under another name they would
        // destroy that file (a bitmap the maps use) and never be read back.
        reason = "only .teif files are saved here; give the name the extension .teif";
    } else {
        // The file takes every value but the pixels from the pane; the open
        // image keeps its own.
        Image saved = image_;
        saved.id = pane.integer(EditorPane::idBox);
        const int flag = pane.selectedFlag();
        saved.flag = flag >= 0 ? std::uint32_t(flag) : 0u;
        saved.frameWidth = std::uint32_t(pane.integer(EditorPane::frameWidthBox));
        saved.frameHeight = std::uint32_t(pane.integer(EditorPane::frameHeightBox));
        saved.params[0] = pane.integer(EditorPane::param0);
        saved.params[1] = pane.integer(EditorPane::param1);
        saved.params[2] = pane.integer(EditorPane::param2);
        saved.params[3] = pane.integer(EditorPane::param3);
        rebuildFrames(saved, pane.entries());
        std::vector<std::uint8_t> bytes;
        if (const Result encoded = encodeImageFile(saved, bytes); !encoded)
            reason = encoded.reason().empty() ? "the image cannot be encoded" : encoded.reason();
        else if (!writeFileAtomically(path, bytes, &reason) && reason.empty())
            reason = "the file could not be written";
    }
    if (!reason.empty()) {
        DebugLog("Couldn't save image file %s: %s", path.c_str(), reason.c_str());
        showErrorMessage(
            &window_,
            QString("Could not save %1:\n%2").arg(shownName(path), QString::fromStdString(reason)));
        return false;
    }
    window_.setWindowTitle(titleFor(path));
    edited_ = false;
    return true;
}

bool SingleFileProgram::hasUnsavedEdits() const {
    return edited_ && imageOpen();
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
