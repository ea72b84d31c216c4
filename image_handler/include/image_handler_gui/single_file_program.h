#pragma once

#include <QMetaObject>
#include <QPoint>

#include <optional>
#include <string>
#include <vector>

#include "foundation/image.h"
#include "foundation/result.h"
#include "foundation_gui/recent_files.h"
#include "foundation_recovery/recovery_store.h"
#include "image_handler_core/slice_grid.h"
#include "image_handler_core/view_rules.h"
#include "image_handler_gui/handler_window.h"
#include "resources/image_handler_menu.h"

class ContentRoot;
class FileWatch;
class HeldPixels;
class QShortcut;

// image_handler: one open image, cut into frames with the mouse and the
// editor pane, saved as a .teif file.
//
// Load Image releases the open image, reads the chosen .bmp or .teif, fills
// the pane (frames with six decimals), rebuilds the frame table from the
// list and shows the whole texture. Save writes a .teif whose id, flag,
// parameters, frame size and frames come from the pane and whose pixels are
// the open image's; the open image keeps its own values. Both ask before
// edits not yet saved would be lost.
//
// The pane's frame model holds the frames as numbers: Save writes them as
// they are. Add, Remove and Alter are steps of the window's history (the
// frame model's), and so is a change of the id, the flag, a parameter or the
// frame size (typing into one box is one step until the typing ends);
// undone or redone, the pane shows the values of that moment and, where rows
// came or went (Add, Remove), the frame table is rebuilt as those buttons
// do. Load Image starts an empty history; Save marks the history's clean
// state.
// The view (a tile view without a map) zooms (View menu, Ctrl+wheel) about
// the pointer, in powers of two up to 16x, with a grid on the texel edges
// from 4x; a zoomed view pans with a right-button drag and with the wheel
// (Shift+wheel: sideways). A load shows the image unzoomed.
class SingleFileProgram : public HandlerProgram {
public:
    // debug.txt is root's (root must outlive the program).
    SingleFileProgram(HandlerWindow& window, const ContentRoot& root);
    ~SingleFileProgram() override;

    // The steps after the file dialogs, callable directly (tests).
    // loadImageFile: true when the file was read; on failure the person is
    // told why and the image open so far stays open, as it was (its pane
    // and title too).
    bool loadImageFile(const std::string& path);
    // Atomic write of the pane's values with the open image's pixels; on
    // failure the previous file stays, a debug.txt line and a message box
    // say which file and why.
    bool saveImageFile(const std::string& path);

    // The values of a step undone or redone, shown without being recorded.
    void showValues(const ImageValues& values);

    // The open file changed on disk (another program wrote it; the file
    // watch says so once its notices have settled). With no unsaved edits
    // the file is read again at once, the view showing it as before;
    // otherwise a notice offers Reload, which takes the new pixels and
    // keeps the frames and values (one step, "Reload"), and Keep mine.
    void fileChanged();
    // Reload: false (nothing changed) when the file cannot be read now.
    bool takeNewPixels();
    // Trades the open image's pixels with these (a Reload step).
    void tradePixels(HeldPixels& pixels);
    FileWatch& fileWatch() const { return *watch_; }

    // Recovery: the open image with unsaved edits as Save would write it,
    // under the name it was opened with; restored under that name unless it
    // is a .teif that changed on disk since (then without a name).
    void takeSnapshot(HandlerSnapshot& snapshot) override;
    QString restoreQuestion(const HandlerSnapshot& snapshot, const RecoveryOffer& offer) override;
    void restoreSnapshot(const HandlerSnapshot& snapshot, const RecoveryOffer& offer) override;

    const Image& image() const { return image_; }
    Image& image() { return image_; }
    int viewMode() const { return viewMode_; }
    bool dragging() const { return dragging_; }
    // Snap to Pixels (View menu): dragged corners land on texel edges. On
    // unless turned off; remembered between runs.
    bool snapsToPixels() const { return snapToPixels_; }
    // The view's zoom, kept within the view for its present size.
    const ViewZoom& zoom() const;
    // The preview (View menu; the view only, nothing of it is saved): Play/
    // Pause holds the animation on its frame and lets it go on, Step Back
    // and Step Forward hold it and show the frame before or after within
    // its range, the speed (kPreviewSpeeds) scales the 0.25 s between two
    // frames, and Onion Skin draws the previous and the next frame at 30%
    // over the current one.
    bool paused() const { return paused_; }
    double speed() const { return image_handler_resources::kPreviewSpeeds[speed_]; }
    bool onionSkin() const { return onionSkin_; }

    std::int64_t drawContent(std::int64_t tick) override;
    void drawOutlines() override;
    void mousePressed(QMouseEvent& event) override;
    void mouseMoved(QMouseEvent& event) override;
    void mouseReleased(QMouseEvent& event) override;
    void wheelTurned(QWheelEvent& event) override;
    void command(int id) override;
    bool hasUnsavedEdits() const override;
    bool saveEdits() override;
    QString unsavedQuestion() const override;
    void shutDown() override;

    // The file open (as loaded or last saved); empty before the first.
    const std::string& filePath() const { return path_; }
    // Recent Files: the last kRecentFileCount files opened or saved, the
    // last first (absolute paths; remembered between runs).
    const std::vector<std::string>& recentFiles() const { return recent_.files(); }

private:
    // Load (reloading false) or the reload of the open file, which shows
    // the file as the view showed the image and stays quiet when it cannot
    // be read (another program may be writing it).
    bool openFile(const std::string& path, bool reloading);
    // The image read (taken over) shown as the open file.
    void showOpened(Image& loaded, const std::string& path, bool reloading);
    // The .teif bytes Save writes: the pane's values and frames with the
    // open image's pixels.
    Result encodeShown(std::vector<std::uint8_t>& bytes) const;
    void load();
    // Save writes an open .teif back; for a bitmap (or nothing saved yet)
    // it asks for the name as Save As does.
    bool save();
    bool saveAs();
    void openRecent(int index);
    // Slice by Grid: the dialog, then its frames after the frames there are
    // as one step.
    void sliceByGrid();
    void setSpeed(int index);
    void rememberFile(const std::string& path);
    void showRecentFiles();
    void setCorner(int xBox, int yBox, QMouseEvent& event);
    // Where a zoom command zooms about: the pointer when it is over the
    // view, else the view's middle (client pixels).
    QPoint zoomAnchor() const;
    void drawPixelGrid();
    // Where the whole texture is drawn (the identity in the other modes).
    SpriteFit spriteFit() const;
    bool imageOpen() const;
    // An edit of the person's into the history (nothing when the values did
    // not change).
    void record(EditorPane::Edit what, int control);

    HandlerWindow& window_;
    const ContentRoot& root_;
    Image image_;
    std::string path_;
    RecentFiles recent_{"file/recent", std::size_t(image_handler_resources::kRecentFileCount)};
    SliceGrid lastGrid_;
    bool paused_ = false;
    int speed_ = image_handler_resources::kNormalSpeed;
    bool onionSkin_ = false;
    // The View command that set the view (reapplied after a reload).
    ViewCommand lastView_ = ViewCommand::fullSprite;
    FileWatch* watch_ = nullptr;
    // The open file as loaded or last saved, when it lies below the root
    // (what a recovery snapshot's edits started from).
    std::optional<RecoveryBase> base_;
    std::int32_t viewMode_ = 0;
    bool dragging_ = false;
    // The values as the history last saw them.
    ImageValues recorded_;
    bool snapToPixels_ = true;
    std::vector<QShortcut*> zoomKeys_; // and the program's other keys
    std::vector<QMetaObject::Connection> frameWatches_;
};
