// image_handler's sprite-sheet work on its real window: Slice by Grid, the
// frame list's reordering, Duplicate and Insert, and the preview (play,
// pause, step, speed, onion skin).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>

#include <filesystem>
#include <memory>

#include "foundation_gui/recovery_keeper.h"
#include "foundation_gui/file_watch.h"
#include "image_handler_gui/handler_recovery.h"
#include "image_handler_gui/slice_dialog.h"
#include "single_file_fixture.h"

using namespace image_handler_resources;

namespace {

// A sheet of 4 x 4 cells of 16 x 16 texels, each its own colour: cell
// (column, row), rows from the top; the cells listed in `keyed` are wholly
// of the colour key.
std::vector<std::uint8_t> sheet(std::vector<std::pair<int, int>> keyed = {}) {
    return bitmapBytes(64, 64, [keyed](std::uint32_t x, std::uint32_t y) {
        const int column = int(x / 16), row = int(y / 16);
        for (const auto& [c, r] : keyed)
            if (c == column && r == row)
                return kMagenta;
        return Rgb{std::uint8_t(column * 60), std::uint8_t(row * 60), 90};
    });
}

// The frame of cell (column, row) of that sheet.
Frame cell(int column, int row) {
    return frame(column * 16 / 64.0, (3 - row) * 16 / 64.0, (column + 1) * 16 / 64.0,
                 (4 - row) * 16 / 64.0);
}

void expectFrames(const FrameModel& model, const std::vector<Frame>& expected) {
    ASSERT_EQ(model.count(), int(expected.size()));
    for (int i = 0; i < model.count(); ++i) {
        const Frame& f = model.frame(i);
        const Frame& e = expected[std::size_t(i)];
        EXPECT_TRUE(f.left == e.left && f.bottom == e.bottom && f.right == e.right &&
                    f.top == e.top)
            << "frame " << i << ": " << f.left << "," << f.bottom << " " << f.right << "," << f.top;
    }
}

class SpriteSheetWindow : public SingleFileWindow {
protected:
    FrameModel& model() { return pane().frameModel(); }
    // Runs Slice by Grid; settle sets the dialog up before OK is pressed
    // (when it is enabled); what the dialog said comes back.
    QString slice(const std::function<void(SliceDialog&)>& settle, bool* accepted = nullptr) {
        auto summary = std::make_shared<QString>();
        auto pressed = std::make_shared<bool>(false);
        onNextModal([settle, summary, pressed](QWidget* modal) {
            auto* dialog = dynamic_cast<SliceDialog*>(modal);
            if (dialog == nullptr) {
                modal->close();
                return;
            }
            // Qt reads the settings' folder once a process: the grid other
            // tests remembered goes first.
            dialog->margin->setValue(0);
            dialog->spacing->setValue(0);
            dialog->skipEmpty->setChecked(false);
            settle(*dialog);
            *summary = dialog->summary->text();
            if (dialog->ok->isEnabled()) {
                *pressed = true;
                dialog->ok->click();
            } else {
                dialog->reject();
            }
        });
        window->dispatch(kCommandSliceByGrid);
        if (accepted != nullptr)
            *accepted = *pressed;
        return *summary;
    }
};

TEST_F(SpriteSheetWindow, SliceByGridAddsTheCellsInReadingOrderAsOneStep) {
    writeBytes(dir.file("sheet.bmp"), sheet());
    ASSERT_TRUE(program->loadImageFile(dir.file("sheet.bmp")));
    QAction* item = window->menu().action(kCommandSliceByGrid);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Slice by &Grid...");

    QImage preview;
    const QString said = slice([&](SliceDialog& dialog) {
        dialog.byCount->setChecked(true);
        dialog.columns->setValue(4);
        dialog.rows->setValue(4);
        preview = dialog.previewPicture();
    });
    EXPECT_EQ(said, "16 frames: 4 x 4 cells of 16 x 16 texels.");
    std::vector<Frame> cells;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            cells.push_back(cell(column, row));
    expectFrames(model(), cells);
    EXPECT_EQ(program->image().frameCount, 16u) << "the drawn table follows";
    EXPECT_EQ(pane().frames()->text(1), "16, 48, 16 x 16");
    // The preview showed the sheet (5 pixels a texel) with the cells outlined.
    ASSERT_EQ(preview.size(), QSize(320, 320));
    EXPECT_EQ(preview.pixelColor(40, 40), QColor(0, 0, 90));
    EXPECT_EQ(preview.pixelColor(80, 40), QColor(255, 220, 0)) << "the second column's edge";
    EXPECT_EQ(preview.pixelColor(120, 200), QColor(60, 120, 90));

    // One step: undone, all sixteen go; redone, they come back.
    EXPECT_EQ(undo()->text(), "&Undo Slice by Grid\tCtrl+Z");
    window->dispatch(kCommandUndo);
    EXPECT_EQ(model().count(), 0);
    window->dispatch(kCommandRedo);
    expectFrames(model(), cells);

    // By cell size with a margin: the same grid remembered for the next time.
    bool accepted = false;
    EXPECT_EQ(slice(
                  [&](SliceDialog& dialog) {
                      EXPECT_EQ(dialog.columns->value(), 4) << "the grid of the last slice";
                      EXPECT_TRUE(dialog.byCount->isChecked());
                      dialog.bySize->setChecked(true);
                      dialog.cellWidth->setValue(30);
                      dialog.cellHeight->setValue(20);
                      dialog.margin->setValue(2);
                  },
                  &accepted),
              "6 frames: 2 x 3 cells of 30 x 20 texels.");
    ASSERT_TRUE(accepted);
    ASSERT_EQ(model().count(), 22);
    const Frame& first = model().frame(16);
    EXPECT_EQ(first.left, 2.0 / 64);
    EXPECT_EQ(first.right, 32.0 / 64);
    EXPECT_EQ(first.top, 62.0 / 64);
    EXPECT_EQ(first.bottom, 42.0 / 64);

    // More cells than the image has room for: OK stays greyed.
    EXPECT_EQ(slice(
                  [&](SliceDialog& dialog) {
                      dialog.byCount->setChecked(true);
                      dialog.columns->setValue(8);
                      dialog.rows->setValue(8);
                  },
                  &accepted),
              "64 frames: 8 x 8 cells of 8 x 8 texels.\nThe image has room for 42 more (64 "
              "frames at most).");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(model().count(), 22);
}

TEST_F(SpriteSheetWindow, SliceByGridSkipsCellsWhollyOfTheColourKey) {
    writeBytes(dir.file("sheet.bmp"), sheet({{3, 3}, {2, 3}, {1, 0}}));
    ASSERT_TRUE(program->loadImageFile(dir.file("sheet.bmp")));
    QImage preview;
    EXPECT_EQ(slice([&](SliceDialog& dialog) {
                  dialog.byCount->setChecked(true);
                  dialog.columns->setValue(4);
                  dialog.rows->setValue(4);
                  dialog.skipEmpty->setChecked(true);
                  preview = dialog.previewPicture();
              }),
              "13 frames: 4 x 4 cells of 16 x 16 texels, 3 empty left out.");
    ASSERT_EQ(model().count(), 13);
    expectFrames(model(), {cell(0, 0), cell(2, 0), cell(3, 0), cell(0, 1), cell(1, 1), cell(2, 1),
                           cell(3, 1), cell(0, 2), cell(1, 2), cell(2, 2), cell(3, 2), cell(0, 3),
                           cell(1, 3)});
    // The skipped cells are crossed out in the preview: the middle of (1, 0).
    EXPECT_EQ(preview.pixelColor(120, 40), QColor(230, 40, 40));
}

TEST_F(SpriteSheetWindow, RowsAreDraggedDuplicatedAndInsertedEachAsOneStep) {
    writeBytes(dir.file("sheet.bmp"), sheet());
    ASSERT_TRUE(program->loadImageFile(dir.file("sheet.bmp")));
    for (int column = 0; column < 3; ++column) {
        const Frame c = cell(column, 0);
        ASSERT_TRUE(model().insertFrames(model().count(), {c}, "Add"));
    }
    const Frame a = cell(0, 0), b = cell(1, 0), c = cell(2, 0);

    // Row 0 dragged onto the lower half of row 2: it goes after it.
    FrameListView* list = pane().frames();
    std::unique_ptr<QMimeData> data(model().mimeData({model().index(0)}));
    ASSERT_NE(data, nullptr);
    const QRect last = list->visualRect(model().index(2));
    const QPoint below(last.center().x(), last.bottom() - 1);
    const auto dropAt = [&](QPoint at, const QMimeData* carried) {
        QDragEnterEvent enter(at, Qt::MoveAction, carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
    };
    dropAt(below, data.get());
    expectFrames(model(), {b, c, a});
    EXPECT_EQ(list->selectedRow(), 2);
    EXPECT_EQ(undo()->text(), "&Undo Move Frame\tCtrl+Z");
    EXPECT_EQ(program->image().frames[2].left, a.left) << "the drawn table follows";
    window->dispatch(kCommandUndo);
    expectFrames(model(), {a, b, c});
    // A drag from another list is not taken.
    QMimeData foreign;
    foreign.setText("0");
    dropAt(below, &foreign);
    expectFrames(model(), {a, b, c});

    // Duplicate (Ctrl+D, with the list's focus: a text box keeps its own
    // Ctrl+D): a copy after the selected frame, then selected.
    list->setCurrentRow(1);
    ASSERT_TRUE(focusOn(list));
    key(Qt::Key_D);
    expectFrames(model(), {a, b, b, c});
    EXPECT_EQ(list->selectedRow(), 2);
    EXPECT_EQ(undo()->text(), "&Undo Duplicate Frame\tCtrl+Z");
    EXPECT_EQ(window->menu().action(kCommandDuplicateFrame)->text(), "&Duplicate Frame\tCtrl+D");
    window->dispatch(kCommandUndo);
    expectFrames(model(), {a, b, c});

    // Insert: the corner boxes' rectangle before the selected frame, which
    // stays selected; Add's checks apply.
    list->setCurrentRow(1);
    corners("48", "48", "64", "64");
    click(EditorPane::insertButton);
    const Frame d = cell(3, 0);
    expectFrames(model(), {a, d, b, c});
    EXPECT_EQ(list->selectedRow(), 2);
    EXPECT_EQ(undo()->text(), "&Undo Insert\tCtrl+Z");
    window->dispatch(kCommandInsertFrame); // the same rectangle again: refused silently
    EXPECT_EQ(model().count(), 4);
    window->dispatch(kCommandUndo);
    expectFrames(model(), {a, b, c});

    // Duplicate at 64 frames says why it is refused.
    ASSERT_TRUE(model().insertFrames(3, std::vector<Frame>(61, d), "Add"));
    list->setCurrentRow(0);
    QString shown;
    answerMessageBox(QMessageBox::Ok, &shown);
    window->dispatch(kCommandDuplicateFrame);
    EXPECT_EQ(model().count(), 64);
    EXPECT_TRUE(shown.contains("64")) << shown.toStdString();
}

// A strip of `colours.size()` frames, each one texel of its own colour.
std::vector<std::uint8_t> stripTeif(const std::vector<Rgb>& colours) {
    ByteWriter w;
    for (std::uint32_t v : {0u, 0u})
        w.writeU32LE(v);
    w.writeU8(32);
    w.writeU8(32);
    w.writeU32LE(std::uint32_t(colours.size()));
    w.writeU32LE(1);
    w.writeU8(24);
    for (int i = 0; i < 4; ++i)
        w.writeI32LE(0);
    w.writeU32LE(std::uint32_t(colours.size()));
    const double n = double(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (double v : {double(i) / n, 0.0, double(i + 1) / n, 1.0})
            w.writeF64LE(v);
    for (const Rgb& c : colours)
        for (std::uint8_t b : {c.b, c.g, c.r, std::uint8_t(255)})
            w.writeU8(b);
    return w.bytes();
}

TEST_F(SpriteSheetWindow, PreviewPlaysPausesStepsAndRunsAtItsSpeed) {
    writeBytes(dir.file("strip.teif"), stripTeif({{200, 0, 0}, {0, 200, 0}, {0, 0, 200}}));
    ASSERT_TRUE(program->loadImageFile(dir.file("strip.teif")));
    window->dispatch(kCommandStretch1); // 32 x 32 at the view's bottom-left corner
    Image& image = program->image();
    const auto shownColour = [&] {
        window->runPass();
        return shownAt({16, window->view().clientHeight() - 16});
    };
    EXPECT_EQ(shownColour(), QColor(200, 0, 0));
    // Long past the delay, the next pass shows the next frame.
    image.lastTick = 0;
    EXPECT_EQ(shownColour(), QColor(0, 200, 0));

    // Paused, the frame stays however long it is shown.
    window->dispatch(kCommandPlayPause);
    EXPECT_TRUE(program->paused());
    EXPECT_TRUE(window->menu().isChecked(kCommandPlayPause));
    image.lastTick = 0;
    EXPECT_EQ(shownColour(), QColor(0, 200, 0));
    EXPECT_EQ(image.currentFrame, 1u);
    // Steps, wrapping at the range's ends.
    window->dispatch(kCommandStepForward);
    EXPECT_EQ(shownColour(), QColor(0, 0, 200));
    window->dispatch(kCommandStepForward);
    EXPECT_EQ(image.currentFrame, 0u);
    window->dispatch(kCommandStepBack);
    EXPECT_EQ(shownColour(), QColor(0, 0, 200));
    // Played again, the frame shows its whole delay first.
    window->dispatch(kCommandPlayPause);
    EXPECT_FALSE(program->paused());
    EXPECT_EQ(shownColour(), QColor(0, 0, 200));

    // The speed scales the delay; the file knows nothing of it.
    EXPECT_EQ(image.frameDelay, 0.25);
    EXPECT_TRUE(window->menu().isChecked(kCommandSpeed + kNormalSpeed));
    window->dispatch(kCommandSpeed + 4);
    EXPECT_EQ(program->speed(), 4.0);
    EXPECT_EQ(image.frameDelay, 0.0625);
    EXPECT_TRUE(window->menu().isChecked(kCommandSpeed + 4));
    EXPECT_FALSE(window->menu().isChecked(kCommandSpeed + kNormalSpeed));
    window->dispatch(kCommandSpeed + 0);
    EXPECT_EQ(image.frameDelay, 1.0);
    EXPECT_FALSE(program->hasUnsavedEdits());
    ASSERT_TRUE(program->saveImageFile(dir.file("out.teif")));
    EXPECT_EQ(readBytes(dir.file("out.teif")), readBytes(dir.file("strip.teif")));
}

TEST_F(SpriteSheetWindow, OnionSkinShowsThePreviousAndNextFrameAtThirtyPercent) {
    const Rgb red{200, 0, 0}, green{0, 200, 0}, blue{0, 0, 200}, grey{100, 100, 100};
    writeBytes(dir.file("strip.teif"), stripTeif({red, green, blue, grey}));
    ASSERT_TRUE(program->loadImageFile(dir.file("strip.teif")));
    window->dispatch(kCommandStretch1);
    window->dispatch(kCommandStepForward); // held on frame 1 (green)
    const auto shownColour = [&] {
        window->runPass();
        return shownAt({16, window->view().clientHeight() - 16});
    };
    EXPECT_EQ(shownColour(), QColor(0, 200, 0));
    window->dispatch(kCommandOnionSkin);
    EXPECT_TRUE(window->menu().isChecked(kCommandOnionSkin));
    // Green, then red (the previous) at 30% over it, then blue (the next).
    const auto over = [](double below, double above) { return 0.7 * below + 0.3 * above; };
    const QColor expected(int(over(over(0, 200), 0)), int(over(over(200, 0), 0)),
                          int(over(over(0, 0), 200)));
    const QColor seen = shownColour();
    EXPECT_NEAR(seen.red(), expected.red(), 2);
    EXPECT_NEAR(seen.green(), expected.green(), 2);
    EXPECT_NEAR(seen.blue(), expected.blue(), 2);
    // At the first frame the previous one is the last.
    window->dispatch(kCommandStepBack);
    const QColor first = shownColour();
    EXPECT_NEAR(first.red(), over(over(200, 100), 0), 2);
    EXPECT_NEAR(first.green(), over(over(0, 100), 200), 2);
    window->dispatch(kCommandOnionSkin);
    EXPECT_EQ(shownColour(), QColor(200, 0, 0));
}

} // namespace

namespace {

// Writes bytes to path as a careful program saves: a new file renamed over
// the old one.
void replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writeBytes(path + ".new", bytes);
    std::filesystem::rename(path + ".new", path);
}

// The colour of the open image's first texel, as its pixels hold it.
Rgb firstTexel(const Image& image) {
    if (image.pixels == nullptr)
        return {};
    return {image.pixels[2], image.pixels[1], image.pixels[0]};
}

TEST_F(SpriteSheetWindow, AFileChangedOnDiskIsTakenAtOnceWithNoUnsavedEdits) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp", {200, 100, 50})));
    window->dispatch(kCommandZoomIn); // the view stays as it is
    ASSERT_EQ(program->zoom().factor, 2);
    replaceFile(dir.file("hero.bmp"), bitmapBytes(64, 48, [](std::uint32_t, std::uint32_t) {
                    return Rgb{10, 20, 230};
                }));
    ASSERT_TRUE(waitFor([&] { return firstTexel(program->image()) == Rgb{10, 20, 230}; },
                        "the new pixels"));
    EXPECT_EQ(program->zoom().factor, 2);
    EXPECT_FALSE(window->noticeShown());
    EXPECT_FALSE(program->hasUnsavedEdits());
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : hero.bmp");
    window->runPass();
    EXPECT_EQ(shownAt({320, 240}), QColor(10, 20, 230));

    // A .teif brings its frames and values along.
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 1)}, 3));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    replaceFile(dir.file("a.teif"), teifBytes({frame(0, 0, 0.25, 1), frame(0.25, 0, 1, 1)}, 8));
    ASSERT_TRUE(waitFor([&] { return pane().frameModel().count() == 2; }, "the new frames"));
    EXPECT_EQ(text(EditorPane::idBox), "8");
    EXPECT_EQ(program->image().frameCount, 2u);
    EXPECT_FALSE(undo()->isEnabled());
}

TEST_F(SpriteSheetWindow, WithUnsavedEditsABarOffersReloadOrKeepMine) {
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    corners("2", "0", "4", "2");
    click(EditorPane::addButton);
    ASSERT_TRUE(program->hasUnsavedEdits());
    // Written by another program (here: a bitmap's pixels under the name).
    std::vector<std::uint8_t> other = teifBytes({frame(0, 0, 1, 1)}, 5);
    for (std::size_t i = other.size() - 32; i < other.size(); i += 4)
        other[i] = 222; // blue of every texel (stored first, as the pixels hold it)
    replaceFile(dir.file("a.teif"), other);
    ASSERT_TRUE(waitFor([&] { return window->noticeShown(); }, "the notice"));
    EXPECT_EQ(window->noticeText(), "a.teif has changed on disk.");
    ASSERT_EQ(window->noticeButtons().size(), 2);
    EXPECT_EQ(window->noticeButtons()[0]->text(), "Reload");
    EXPECT_EQ(window->noticeButtons()[1]->text(), "Keep mine");
    EXPECT_EQ(firstTexel(program->image()).b, 10) << "nothing taken yet";
    // Keep mine: nothing changes, until the next change.
    window->noticeButtons()[1]->click();
    EXPECT_FALSE(window->noticeShown());
    EXPECT_EQ(firstTexel(program->image()).b, 10);
    EXPECT_EQ(pane().frameModel().count(), 2);
    replaceFile(dir.file("a.teif"), other);
    ASSERT_TRUE(waitFor([&] { return window->noticeShown(); }, "the notice again"));
    // Reload: the new pixels, the frames and values kept, one step.
    window->noticeButtons()[0]->click();
    EXPECT_EQ(firstTexel(program->image()).b, 222);
    EXPECT_EQ(pane().frameModel().count(), 2);
    EXPECT_EQ(text(EditorPane::idBox), "3");
    EXPECT_EQ(undo()->text(), "&Undo Reload\tCtrl+Z");
    window->dispatch(kCommandUndo);
    EXPECT_EQ(firstTexel(program->image()).b, 10);
    window->dispatch(kCommandRedo);
    EXPECT_EQ(firstTexel(program->image()).b, 222);
    // Saved with the new pixels; the program's own save is no change.
    ASSERT_TRUE(program->saveImageFile(dir.file("a.teif")));
    program->fileWatch().check();
    EXPECT_FALSE(window->noticeShown());
    const auto saved = readBytes(dir.file("a.teif"));
    EXPECT_EQ(saved[saved.size() - 4], 222);
}

} // namespace

namespace {

namespace fs = std::filesystem;

TEST_F(SpriteSheetWindow, UnsavedFramesAreKeptInASnapshotAndRestoredAtTheNextStart) {
    window->keepRecovery(dir.root(), kImageHandlerProgram);
    RecoveryKeeper& recovery = *window->recovery();
    recovery.setDelay(30);
    const fs::path own = fs::path(dir.file("recovery")) / recovery.snapshotFileName();
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    corners("2", "0", "4", "2");
    click(EditorPane::addButton);
    ASSERT_TRUE(waitFor([&] { return fs::exists(own); }, "the snapshot"));
    recovery.waitForWrites();
    // It holds the image as Save would write it, under the name it was
    // opened with, and the file it started from.
    const std::vector<std::uint8_t> kept = readBytes(own.string());
    RecoveryRecord record;
    ASSERT_TRUE(decodeRecoveryRecord(kept, record));
    HandlerSnapshot snapshot;
    ASSERT_TRUE(decodeHandlerSnapshot(kImageHandlerProgram, record, snapshot));
    ASSERT_EQ(snapshot.images.size(), 1u);
    EXPECT_EQ(snapshot.images[0].name, dir.file("a.teif"));
    Image held;
    ASSERT_TRUE(decodeImageFile(held, snapshot.images[0].file, kImageHandlerLoading));
    EXPECT_EQ(held.frameCount, 2u);
    held.release();
    ASSERT_EQ(snapshot.bases.size(), 1u);
    EXPECT_EQ(snapshot.bases[0].name, "a.teif");
    EXPECT_FALSE(decodeHandlerSnapshot(kFolderImageHandlerProgram, record, snapshot));
    // Undone back to the file: nothing to keep.
    window->dispatch(kCommandUndo);
    recovery.waitForWrites();
    EXPECT_FALSE(fs::exists(own));

    // Left by a handler that no longer runs: offered, and Restore brings the
    // frames back as unsaved edits under the file's name.
    const std::string dead = std::string(kImageHandlerProgram) + "-000000000000000a.snapshot";
    writeBytes(dir.file("recovery/" + dead), kept);
    QString question;
    pressOnNextBox("Restore", &question);
    EXPECT_TRUE(window->offerRecovery());
    EXPECT_EQ(question, "Changes that were not saved were found (the image a.teif). Restore them?");
    EXPECT_EQ(pane().frameModel().count(), 2);
    EXPECT_TRUE(program->hasUnsavedEdits());
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : a.teif *");
    // Ctrl+S writes them back; the snapshot goes.
    window->dispatch(kCommandSave);
    recovery.waitForWrites();
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(dir.file("recovery/" + dead)));
    Image saved;
    ASSERT_TRUE(readImageFile(saved, dir.file("a.teif").c_str(), kImageHandlerLoading));
    EXPECT_EQ(saved.frameCount, 2u);
    saved.release();

    // The same snapshot once the file has changed on disk: restored without
    // the name, so that Save asks for one.
    writeBytes(dir.file("recovery/" + dead), kept);
    pressOnNextBox("Restore", &question);
    EXPECT_TRUE(window->offerRecovery());
    EXPECT_TRUE(question.contains("changed on disk")) << question.toStdString();
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : (restored) *");
    EXPECT_TRUE(program->hasUnsavedEdits());
    // Discard and Later leave it or remove it.
    writeBytes(dir.file("recovery/" + dead), kept);
    pressOnNextBox("Later");
    EXPECT_FALSE(window->offerRecovery());
    EXPECT_TRUE(fs::exists(dir.file("recovery/" + dead)));
    pressOnNextBox("Discard");
    EXPECT_FALSE(window->offerRecovery());
    EXPECT_FALSE(fs::exists(dir.file("recovery/" + dead)));
}

} // namespace
