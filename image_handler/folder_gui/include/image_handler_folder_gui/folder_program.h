#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <Qt>

#include "image_handler_folder/folder_rules.h"
#include "foundation_recovery/recovery_store.h"
#include "image_handler_gui/handler_window.h"
#include "tilemap/tile_map.h"

class FileWatch;
class HeldPixels;

// folder_image_handler: every image of one image folder on a 32 x 32 grid,
// shown in the window's tile view (which scrolls it with a right-button drag
// and keeps the hover outline); a click picks the image the pane edits, and
// the pane's values go into it on every pass. Save Dir writes the grid's
// images back as .teif files. The title names the folder loaded.
//
// Several cells are selected with Ctrl+click (one more, or one less) and
// Shift+click (the rectangle from the last cell clicked); the pane shows the
// cell clicked last, and a value changed in it (id, flag, a parameter, the
// frame size) goes into every selected image, the other values of each
// staying its own. The arrow keys select the cell beside the one shown (the
// camera following it) and the pane shows its image.
//
// The edits of one selection, from it until another is made, are one step
// of the window's history, named after the image (or the number of images);
// undone or redone, the images take the values of that moment (and the pane
// shows them when it shows one of them). Load Dir starts an empty history;
// Save Dir marks the history's clean state.
//
// The folder's files are watched (file_watch.h). An image file another
// program changed is read again at once when nothing is unsaved (its
// pixels, frames and values; the history starts anew), else a notice offers
// Reload (the new pixels, frames and values kept, one step) and Keep mine.
// A .teif on a cell whose bitmap beside it is newer (repainted after the
// .teif was made from it) is named after Load Dir and after every change:
// "N bitmaps are newer than their .teif", with Take the new pixels (the
// bitmaps' pixels into their .teif images, frames and values kept, one step)
// and Keep mine.
class FolderProgram : public HandlerProgram {
public:
    // The image folders are root's (root must outlive the program).
    FolderProgram(HandlerWindow& window, const ContentRoot& root);
    ~FolderProgram() override;

    // The steps after the folder dialog, callable directly (tests).
    // loadFolder: unloads the grid and loads teif/<folder> onto it; false
    // (the person told why) when the folder cannot be read.
    bool loadFolder(const std::string& folder);
    // Writes every image on a cell; failures are logged and shown in one
    // message box naming each file and its reason. True when all were written.
    bool saveFolder();

    TileMap& grid() { return grid_; }
    // The outline around the cell under the pointer (the view's cursor
    // rectangle).
    Outline hover() const;
    // The outline around the cell the pane shows (zero before one is picked).
    Outline selection() const;
    Image* selectedImage() const { return grid_.brushImage; }
    // The selected cells, in the order they were selected.
    const std::vector<CellPosition>& selectedCells() const { return selected_; }
    // Selects a cell as a click with these modifiers does (Ctrl: one more
    // or one less; Shift: the rectangle from the last cell clicked).
    void selectCell(CellPosition cell, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Runs the folder dialog (resource 103); returns the folder chosen with
    // OK, or an empty string (Cancel, or OK with no folder selected).
    std::string askFolder();

    std::int64_t drawContent(std::int64_t tick) override;
    void drawOutlines() override;
    void mousePressed(QMouseEvent& event) override;
    void mouseMoved(QMouseEvent& event) override;
    void mouseReleased(QMouseEvent& event) override;
    bool keyPressed(int key) override;
    void command(int id) override;
    bool hasUnsavedEdits() const override;
    bool saveEdits() override;
    QString unsavedQuestion() const override;
    void shutDown() override;

    // Files of the folder changed on disk (what the file watch gives).
    void filesChanged(const std::vector<std::string>& paths);
    // The .teif images on cells whose bitmap is newer than they are.
    const std::vector<Image*>& newerBitmaps() const { return newer_; }
    // Take the new pixels: the newer bitmaps' pixels into their .teif
    // images, one step; how many were taken.
    int takeNewerBitmaps();
    // Reload: the files' new pixels into these images, one step; how many
    // were taken.
    int reloadPixels(const std::vector<Image*>& images);
    // A pixel step's trade (held_pixels.h), the view's context made current.
    void tradePixels(Image& image, HeldPixels& pixels);
    FileWatch& fileWatch() const { return *watch_; }

    // Recovery: the images whose values, frames or pixels differ from their
    // files as loaded or last saved, as Save Dir would write them, with the
    // folder's name; restored over a fresh Load Dir of that folder (an image
    // no longer there is left out, with a debug.txt line). The question names
    // the files Save Dir would write that changed on disk since.
    void takeSnapshot(HandlerSnapshot& snapshot) override;
    QString restoreQuestion(const HandlerSnapshot& snapshot, const RecoveryOffer& offer) override;
    void restoreSnapshot(const HandlerSnapshot& snapshot, const RecoveryOffer& offer) override;
    // The images with unsaved work.
    std::vector<Image*> unsavedImages();

    // The values of an image that steps of the history change.
    using Values = ImageValues;
    // A step undone or redone: the image takes values (and the pane shows
    // them when it shows the image).
    void showValues(Image& image, const Values& values);

private:
    // The pane's values into the selected images (a step of the history
    // when they differ); true when they differed.
    bool commitPane();
    void pick(std::int32_t x, std::int32_t y, Qt::KeyboardModifiers modifiers);
    // The pane shows the image of the current cell (none: no image).
    void showCurrent();
    // The distinct images of the selected cells, the shown one first.
    std::vector<Image*> selectedImages();
    // The distinct images on the grid's cells.
    std::vector<Image*> imagesOnCells();
    void watchFolder();
    void findNewerBitmaps();
    void showNewerBitmaps();
    // Reads an image's file again into it: pixels, frames and values.
    bool readAgain(Image& image);
    // A step of new pixels for these images, read from their files or
    // from the bitmaps beside them.
    int takePixels(const std::vector<Image*>& images, bool fromBitmaps, const QString& step);

    HandlerWindow& window_;
    const ContentRoot& root_;
    TileMap grid_;
    std::string folder_;
    std::vector<CellPosition> selected_;
    // The cell the pane shows, and where a Shift+click's rectangle starts.
    std::optional<CellPosition> current_;
    CellPosition anchor_;
    // An image as loaded or last saved (or read again).
    void recordSaved(const Image& image);
    FileWatch* watch_ = nullptr;
    struct SavedState {
        ImageValues values;
        const std::uint8_t* pixels = nullptr;
        std::uint32_t frameCount = 0;
    };
    std::map<const Image*, SavedState> saved_;
    // What Save Dir would overwrite, as it was when an image's work was first
    // kept in a snapshot (none: no such file).
    std::map<const Image*, std::optional<RecoveryBase>> bases_;
    std::vector<Image*> newer_;
    // Images whose files changed while edits were unsaved (the notice's).
    std::vector<Image*> changed_;
    // Counts the selections of another image and the steps undone or redone:
    // the edits of one count are one step.
    int selectionCount_ = 0;
};
