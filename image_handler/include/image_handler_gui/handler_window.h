#pragma once

#include <QMainWindow>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "foundation_gl/textures.h"
#include "foundation_gui/command_menu.h"
#include "foundation_gui/gl_view_window.h"
#include "image_handler_gui/editor_pane.h"
#include "tilemap_gui/tile_view.h"

class ContentRoot;
class QLabel;
class QMouseEvent;
class RecoveryKeeper;
struct HandlerSnapshot;
struct RecoveryOffer;
class QPushButton;
class QUndoStack;
class QWheelEvent;

// Title of both image handlers' main window.
constexpr char kHandlerTitle[] = "Tolm Image Handler 0.1";

// What the two image handlers do differently. The window calls these; each
// program keeps its own document (the folder grid or the open image).
class HandlerProgram {
public:
    virtual ~HandlerProgram() = default;

    // One pass: content with texturing and blending on, then the outlines
    // with both off. The view's context is current. Animations step at tick
    // (a clock reading, utilities.h); drawContent returns the tick at which
    // the content would show another animation frame (kNoFrameChange: it
    // does not change by itself).
    virtual std::int64_t drawContent(std::int64_t tick) = 0;
    virtual void drawOutlines() = 0;

    // View input (the window's mouse events; tileView().clientPointOf gives
    // their positions in client pixels, y down).
    virtual void mousePressed(QMouseEvent& event) { (void)event; }
    virtual void mouseMoved(QMouseEvent& event) { (void)event; }
    virtual void mouseReleased(QMouseEvent& event) { (void)event; }
    virtual void wheelTurned(QWheelEvent& event) { (void)event; }
    // Keys the main window does not handle itself; true when used.
    virtual bool keyPressed(int key) {
        (void)key;
        return false;
    }

    // Load (40003), Save (40007), the View commands, Undo (40018) and Redo
    // (40019).
    virtual void command(int id) = 0;

    // Edits made since the last load or save (the window's history is not
    // at its clean state).
    virtual bool hasUnsavedEdits() const = 0;
    // Saves them (as the Save command does); false when not saved (cancelled
    // or failed: the person was told).
    virtual bool saveEdits() = 0;
    // The question asked before the edits would be lost.
    virtual QString unsavedQuestion() const = 0;

    // After the loop: frees what is loaded, with the view's context current.
    virtual void shutDown() = 0;

    // Recovery (handler_recovery.h): what a snapshot holds now, taken
    // between two edits (the images with unsaved work, and their bases).
    virtual void takeSnapshot(HandlerSnapshot& snapshot) { (void)snapshot; }
    // The question that offers a snapshot of this program.
    virtual QString restoreQuestion(const HandlerSnapshot& snapshot, const RecoveryOffer& offer) {
        (void)snapshot;
        (void)offer;
        return {};
    }
    // Shows what a snapshot holds, as unsaved edits.
    virtual void restoreSnapshot(const HandlerSnapshot& snapshot, const RecoveryOffer& offer) {
        (void)snapshot;
        (void)offer;
    }
};

// The main window of both programs: menu 102, the editor pane on the left
// (0, 0, 320, height) and the GL view (a tile view of 640 x 480 units) on
// the right (319, 0, width - 320, height); at first the view is 640 x 480
// pixels. One pass of the render loop is
// runPass().
class HandlerWindow : public QMainWindow {
public:
    HandlerWindow(EditorPane::Mode mode, std::span<const MenuEntry> menu);
    ~HandlerWindow() override;

    void setProgram(HandlerProgram* program);
    HandlerProgram* program() const { return program_; }

    EditorPane& pane() const { return *pane_; }
    GlViewWindow& view() const { return *tileView_->window(); }
    // The view: its window, textures and client size; folder mode shows its
    // grid in it.
    TileView& tileView() const { return *tileView_; }
    const CommandMenu& menu() const { return menu_; }
    // The history of edits behind the Edit menu: the programs push their
    // steps and set it clean where they load or save; Undo and Redo (their
    // texts naming the step, greyed with nothing to take back or replay)
    // follow it.
    QUndoStack& undoStack() const { return *undoStack_; }

    // The title's own texts; " *" follows them while the program has edits
    // not yet saved (kept up to date as the history changes).
    void setTitle(const QString& title);
    void showUnsavedState();
    // The textures made in the view's context (upload with it current).
    TextureOwner& textures() const { return tileView_->textures(); }

    // Cleared when the window closes; the render loop runs while it is set.
    const bool& running() const { return running_; }

    // One pass: clock tick, clear, content, outlines, swap; the content's
    // next animation frame becomes the view's pass deadline.
    void runPass();
    // Runs until the window closes, drawing a pass only when the picture
    // would change (input, pane values, the next animation frame), at most
    // one a display refresh and none while the view is not exposed
    // (PassScheduler, main_loop.h).
    void runLoop();

    // Asks whether to save edits not yet saved (Save, Discard, Cancel) and
    // saves when told to. True when it is fine to go on (nothing to save,
    // saved, or discarded); false on Cancel or when the save failed.
    bool settleUnsavedEdits();

    // Dispatches a command id as the menu does.
    void dispatch(int id);

    // Recovery snapshots of the program's unsaved work (handler_recovery.h,
    // recovery_keeper.h), as the map editor keeps them: written a few
    // seconds after the last step while work is unsaved, at once after a
    // cancelled question, removed once nothing is unsaved and by a clean
    // close. program names the snapshots (kImageHandlerProgram, ...).
    void keepRecovery(const ContentRoot& root, const std::string& program);
    RecoveryKeeper* recovery() const { return recovery_; }
    // At start: asks about each snapshot left by a handler of the same kind
    // that no longer runs (Restore, Discard, Later); true when one was
    // restored (it then has unsaved edits).
    bool offerRecovery();

    // A bar across the top of the window (the pane and the view below it)
    // with a message and buttons; a button hides it and calls chosen with
    // the button's index. A new notice takes the place of the one shown.
    void showNotice(const QString& text, const QStringList& buttons,
                    std::function<void(int button)> chosen);
    void hideNotice();
    bool noticeShown() const;
    QString noticeText() const;
    // The notice's buttons, in order (tests).
    QList<QPushButton*> noticeButtons() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
    void showHistory();
    void historyChanged();

    EditorPane::Mode mode_;
    HandlerProgram* program_ = nullptr;
    QWidget* client_ = nullptr;
    QWidget* noticeBar_ = nullptr;
    QLabel* noticeLabel_ = nullptr;
    std::function<void(int)> noticeChosen_;
    RecoveryKeeper* recovery_ = nullptr;
    std::string recoveryProgram_;
    EditorPane* pane_ = nullptr;
    TileView* tileView_ = nullptr;
    CommandMenu menu_;
    QUndoStack* undoStack_ = nullptr;
    QString title_;
    bool running_ = true;
    bool closed_ = false;
};

// After the window is shown: a view without a GL context is reported with
// "Could not ini view mode"; the program keeps running without drawing.
void reportViewProblems(HandlerWindow& window);

// Sets the process up for an image handler's view. Call once in main before
// the QApplication is made.
void prepareHandlerProcess();

// Sets the application up as an image handler (its name) before the window
// is made; the content root comes from startProgram. Call once in main after the
// QApplication exists.
void prepareHandlerApplication();
