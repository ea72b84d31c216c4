// folder_image_handler on its real windows under the X display: the folder
// dialog, picking cells, the pane's values going into the picked image on the
// next pass, Save Dir, the pane's scrolling, Undo / Redo and the unsaved-edits
// question.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>

#include "foundation/byte_io.h"
#include "foundation/texture_queue.h"
#include "foundation/image_files.h"
#include "handler_test_support.h"
#include "image_handler_folder_gui/folder_program.h"
#include "foundation_gui/recovery_keeper.h"
#include "foundation_gui/file_watch.h"
#include "image_handler_gui/handler_recovery.h"
#include "resources/image_handler_folder_dialog.h"
#include "resources/image_handler_menu.h"
#include "test_support.h"
#include "tilemap_gui/tile_view.h"

using namespace image_handler_resources;

namespace {

// A 32 x 32 .teif of one colour with id and one frame.
std::vector<std::uint8_t> teif(std::int32_t id, Rgb colour) {
    ByteWriter w;
    w.writeI32LE(id);
    w.writeU32LE(1);
    w.writeU8(32);
    w.writeU8(32);
    w.writeU32LE(32);
    w.writeU32LE(32);
    w.writeU8(24);
    for (int i = 0; i < 4; ++i)
        w.writeI32LE(i);
    w.writeU32LE(1);
    for (double v : {0.0, 0.0, 1.0, 1.0})
        w.writeF64LE(v);
    for (int i = 0; i < 32 * 32; ++i)
        for (std::uint8_t b : {colour.b, colour.g, colour.r, std::uint8_t(255)})
            w.writeU8(b);
    return w.bytes();
}

// A .teif of width x height texels from texel(x, y) (BGRA, alpha included,
// y from the bottom), drawn frameWidth x frameHeight, with the frames given
// as left, bottom, right, top.
std::vector<std::uint8_t> teifOf(std::uint8_t frameWidth, std::uint8_t frameHeight,
                                 std::uint32_t width, std::uint32_t height,
                                 const std::vector<std::array<double, 4>>& frames,
                                 const std::function<std::array<std::uint8_t, 4>(
                                     std::uint32_t, std::uint32_t)>& texel) {
    ByteWriter w;
    w.writeI32LE(0);
    w.writeU32LE(0);
    w.writeU8(frameWidth);
    w.writeU8(frameHeight);
    w.writeU32LE(width);
    w.writeU32LE(height);
    w.writeU8(24);
    for (int i = 0; i < 4; ++i)
        w.writeI32LE(0);
    w.writeU32LE(static_cast<std::uint32_t>(frames.size()));
    for (const auto& frame : frames)
        for (double v : frame)
            w.writeF64LE(v);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint8_t b : texel(x, y))
                w.writeU8(b);
    return w.bytes();
}

class FolderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        writeSolidBitmap(dir.file("teif/village/0_0.bmp"), 32, 32, {200, 100, 50});
        writeBytes(dir.file("teif/village/1_0.teif"), teif(4, {10, 200, 30}));
        writeText(dir.file("teif/village/notes.txt"), "not an image");
        writeSolidBitmap(dir.file("teif/my.set/2_1.bmp"), 32, 32, {1, 2, 3});
        window = std::make_unique<HandlerWindow>(EditorPane::Mode::folder, kFolderMenu);
        program = std::make_unique<FolderProgram>(*window, dir.root());
        window->show();
        ASSERT_TRUE(waitFor([&] { return isExposed(window.get()); }, "the window to be exposed"));
        ASSERT_TRUE(setViewSize(*window, 640, 480));
        window->view().setKeepLastFrame(true);
    }
    void TearDown() override {
        program.reset(); // unloads the grid with the view's context current
        window.reset();
    }

    EditorPane& pane() { return window->pane(); }
    // How the window's view shows the folder grid.
    const MapViewState& viewState() const { return window->tileView().viewState(); }
    QString text(int id) { return pane().box(id)->text(); }
    void clickView(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseMove(&window->view(), point);
        QTest::mouseClick(&window->view(), button, Qt::NoModifier, point);
    }
    void type(int id, const QString& value) {
        QLineEdit* box = pane().box(id);
        box->selectAll();
        QTest::keyClicks(box, value);
    }

    TempStartDirectory dir;
    std::unique_ptr<HandlerWindow> window;
    std::unique_ptr<FolderProgram> program;
};

TEST_F(FolderWindow, FolderDialogLoadsTheChosenFolderAndIgnoresOkWithoutOne) {
    bool stayedOpen = false;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Dialog");
        auto* list = dialog->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "my.set");
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "OK")
                ok = button;
        ASSERT_NE(ok, nullptr);
        ok->click(); // nothing selected: nothing happens
        stayedOpen = dialog->isVisible();
        list->setCurrentRow(1);
        ok->click();
    });
    window->dispatch(kCommandLoad);
    EXPECT_TRUE(stayedOpen);
    ASSERT_TRUE(program->grid().loaded);
    EXPECT_STREQ(program->grid().cell(0, 0, 0)->name, "teif\\village\\0_0.bmp");
    EXPECT_STREQ(program->grid().cell(0, 1, 0)->name, "teif\\village\\1_0.teif");
    EXPECT_EQ(program->grid().layerImages[0].count, 2);
    EXPECT_EQ(program->selectedImage(), &program->grid().nullBrush);
    EXPECT_EQ(viewState().cameraY, 544u); // the top rows in view

    // A folder whose name holds a dot loads like any other.
    ASSERT_TRUE(program->loadFolder("my.set"));
    EXPECT_STREQ(program->grid().cell(0, 2, 1)->name, "teif\\my.set\\2_1.bmp");
}

TEST_F(FolderWindow, UnreadableImagesOfAFolderAreNamedInOneMessage) {
    writeText(dir.file("teif/village/5_5.bmp"), "BM broken");
    QString shown;
    answerMessageBox(QMessageBox::Ok, &shown);
    ASSERT_TRUE(program->loadFolder("village"));
    EXPECT_TRUE(shown.contains("teif\\village\\5_5.bmp")) << shown.toStdString();
    EXPECT_EQ(program->grid().layerImages[0].count, 2);
    EXPECT_NE(dir.log().find("Couldt not add to pallete teif\\village\\5_5.bmp"),
              std::string::npos);
}

TEST_F(FolderWindow, PickingACellShowsItsImageAndTypedValuesReachItOnTheNextPass) {
    ASSERT_TRUE(program->loadFolder("village"));
    window->runPass();
    // Cell (1, 0) is the top row's second cell: view pixels 32..63, 0..31.
    clickView({40, 10});
    Image* picked = program->selectedImage();
    ASSERT_NE(picked, nullptr);
    EXPECT_STREQ(picked->name, "teif\\village\\1_0.teif");
    EXPECT_EQ(program->selection(), (Outline{32, 448, 64, 480}));
    EXPECT_EQ(program->hover(), (Outline{32, 448, 64, 480}));
    EXPECT_EQ(static_cast<QLabel*>(pane().control(EditorPane::imageName))->text(),
              "teif\\village\\1_0.teif");
    EXPECT_EQ(static_cast<QLabel*>(pane().control(EditorPane::frameLabel))->text(),
              "# of frames: 1");
    EXPECT_EQ(pane().frames()->text(0), "0, 0, 32 x 32"); // texels of the 32 x 32 image
    EXPECT_EQ(text(EditorPane::idBox), "4");
    EXPECT_EQ(pane().flags()->currentRow(), 1);
    EXPECT_EQ(text(EditorPane::param3), "3");

    type(EditorPane::idBox, "7");
    type(EditorPane::frameWidthBox, "200"); // 300 is refused where typed (one byte in the file)
    pane().flags()->setCurrentRow(5);
    EXPECT_EQ(picked->id, 4);
    window->runPass();
    EXPECT_EQ(picked->id, 7);
    EXPECT_EQ(picked->frameWidth, 200u);
    EXPECT_EQ(picked->flag, 5u);
    EXPECT_TRUE(program->hasUnsavedEdits());

    // What the pass drew: the bitmap in cell (0, 0), the outline in white.
    window->runPass();
    const QImage shown = window->view().lastFrame();
    EXPECT_EQ(shown.pixelColor(10, 20), QColor(200, 100, 50));
    bool outlined = false; // the outline's left edge lies on x 32, between two pixel columns
    for (int x = 31; x <= 32; ++x)
        outlined = outlined || shown.pixelColor(x, 16) == QColor(255, 255, 255);
    EXPECT_TRUE(outlined);

    // Arrow keys move the outline and the pane with it: down to an empty
    // cell (nothing to edit), left from there, up to the bitmap at (0, 0).
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(program->selection(), (Outline{32, 416, 64, 448}));
    EXPECT_EQ(program->selectedImage(), &program->grid().nullBrush);
    EXPECT_FALSE(pane().box(EditorPane::idBox)->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Left);
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(program->selection(), (Outline{0, 448, 32, 480}));
    ASSERT_STREQ(program->selectedImage()->name, "teif\\village\\0_0.bmp");
    EXPECT_EQ(static_cast<QLabel*>(pane().control(EditorPane::imageName))->text(),
              "teif\\village\\0_0.bmp");
    EXPECT_EQ(text(EditorPane::idBox), "0");
    // At the grid's edge the selection stays.
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(program->selection(), (Outline{0, 448, 32, 480}));
}

TEST_F(FolderWindow, PickingFollowsTheProjectionForEveryWindowShape) {
    writeSolidBitmap(dir.file("teif/village/12_0.bmp"), 32, 32, {9, 9, 9});
    ASSERT_TRUE(program->loadFolder("village"));
    const int menu = window->menuBar()->height();
    // In the wide window the projection is twice as wide as the view's 640
    // units, in the tall one twelve times as high: the pointer over a cell
    // picks that cell all the same.
    for (const QSize size : {QSize(1000, 840), QSize(1280, 420), QSize(420, 1280)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const int width = size.width() - 320, height = size.height() - menu;
        ASSERT_TRUE(setViewSize(*window, width, height));
        const ViewExtent extent =
            projectionExtent(std::uint32_t(width), std::uint32_t(height), 640, 480);
        for (const auto& [column, name] : {std::pair{12u, "teif\\village\\12_0.bmp"},
                                           std::pair{1u, "teif\\village\\1_0.teif"}}) {
            // The middle of the cell in the top row, in view units.
            const double x = column * 32 + 16, y = 480 - 16;
            clickView(QPoint(int(x / extent.right * width), int((1 - y / extent.top) * height)));
            ASSERT_NE(program->selectedImage(), nullptr);
            EXPECT_STREQ(program->selectedImage()->name, name);
            EXPECT_EQ(program->selection(), cellOutline(program->grid(), viewState(), column, 0));
            EXPECT_EQ(program->hover(), program->selection());
        }
    }
}

TEST_F(FolderWindow, RightDragScrollsWithinTheWorldAndTheSelectionFollowsItsCell) {
    ASSERT_TRUE(program->loadFolder("village"));
    clickView({40, 10});
    QWindow* view = &window->view();
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, {300, 300});
    QTest::mouseMove(view, {200, 200});
    EXPECT_EQ(viewState().cameraX, 100u);
    EXPECT_EQ(viewState().cameraY, 444u);
    EXPECT_EQ(program->selection(), cellOutline(program->grid(), viewState(), 1, 0));
    // On past the window's corner: the camera stops at the world's edges.
    for (int p : {100, 0, -100, -200, -400})
        QTest::mouseMove(view, {p, p});
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, {-400, -400});
    EXPECT_EQ(viewState().cameraX, 384u);
    EXPECT_EQ(viewState().cameraY, 0u);
    // The moves that met the clamp moved the outline by what the camera
    // moved, not by the pointer's step: it is still on its cell.
    EXPECT_EQ(program->selection(), cellOutline(program->grid(), viewState(), 1, 0));
    // And back past the other corner.
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, {0, 0});
    for (int p : {250, 500, 900, 1500})
        QTest::mouseMove(view, {p, p});
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, {1500, 1500});
    EXPECT_EQ(viewState().cameraX, 0u);
    EXPECT_EQ(viewState().cameraY, 544u);
    EXPECT_EQ(program->selection(), (Outline{32, 448, 64, 480}));
    // Without the button the mouse only moves the hover outline.
    QTest::mouseMove(view, {600, 100});
    EXPECT_EQ(viewState().cameraX, 0u);
    EXPECT_EQ(program->hover(), hoverOutline(viewState(), 600, 100));
}

TEST_F(FolderWindow, AfterLoadDirThePaneShowsNoImageAndTypingEditsNothing) {
    ASSERT_TRUE(program->loadFolder("village"));
    clickView({40, 10});
    ASSERT_EQ(text(EditorPane::idBox), "4");
    ASSERT_TRUE(program->loadFolder("my.set"));
    Image& empty = program->grid().nullBrush;
    ASSERT_EQ(program->selectedImage(), &empty);
    // None of the previous folder's image is shown, and the values take no
    // input until a cell is picked.
    EXPECT_EQ(static_cast<QLabel*>(pane().control(EditorPane::imageName))->text(), "Image Name");
    EXPECT_EQ(static_cast<QLabel*>(pane().control(EditorPane::frameLabel))->text(), "# frames");
    EXPECT_EQ(pane().frames()->count(), 0);
    EXPECT_EQ(pane().selectedFlag(), -1);
    EXPECT_EQ(text(EditorPane::idBox), "0");
    const Image before = empty;
    for (int id : {EditorPane::idBox, EditorPane::param0, EditorPane::frameWidthBox}) {
        EXPECT_FALSE(pane().box(id)->isEnabled()) << id;
        type(id, "9");
    }
    EXPECT_FALSE(pane().flags()->isEnabled());
    window->runPass();
    EXPECT_EQ(empty.id, before.id);
    EXPECT_EQ(empty.params[0], before.params[0]);
    EXPECT_EQ(empty.frameWidth, before.frameWidth);
    EXPECT_FALSE(program->hasUnsavedEdits());

    // An empty cell shows no image either; a cell with one makes the pane
    // editable again.
    clickView({10, 10});
    EXPECT_FALSE(pane().box(EditorPane::idBox)->isEnabled());
    clickView({2 * 32 + 5, 32 + 5}); // 2_1.bmp
    ASSERT_STREQ(program->selectedImage()->name, "teif\\my.set\\2_1.bmp");
    EXPECT_TRUE(pane().box(EditorPane::idBox)->isEnabled());
    type(EditorPane::idBox, "12");
    window->runPass();
    EXPECT_EQ(program->selectedImage()->id, 12);
}

TEST_F(FolderWindow, SaveDirWritesTeifFilesThatReadBackWithTheEditedValues) {
    ASSERT_TRUE(program->loadFolder("village"));
    const auto bitmap = readBytes(dir.file("teif/village/0_0.bmp"));
    clickView({10, 10});
    type(EditorPane::idBox, "21");
    type(EditorPane::param0, "-3");
    window->runPass();
    clickView({40, 10});
    type(EditorPane::idBox, "22");
    // Save Dir straight after the keys, with no pass between them (a program
    // running behind its input meets both in one go): what was typed is saved.
    window->dispatch(kCommandSave);
    EXPECT_FALSE(program->hasUnsavedEdits());

    Image back;
    ASSERT_TRUE(
        readImageFile(back, dir.file("teif/village/0_0.teif").c_str(), kFolderImageHandlerLoading));
    EXPECT_EQ(back.id, 21);
    EXPECT_EQ(back.params[0], -3);
    EXPECT_EQ(back.frameCount, 1u); // the whole-texture frame of a bitmap
    back.release();
    ASSERT_TRUE(
        readImageFile(back, dir.file("teif/village/1_0.teif").c_str(), kFolderImageHandlerLoading));
    EXPECT_EQ(back.id, 22);
    EXPECT_EQ(back.params[3], 3);
    back.release();
    EXPECT_EQ(readBytes(dir.file("teif/village/0_0.bmp")), bitmap);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Null Brush")));
}

TEST_F(FolderWindow, PaneScrollsByTenPixelsPerStepWhenLowerThanItsContent) {
    const int menu = window->menuBar()->height();
    window->resize(1000, 600 + menu);
    EXPECT_TRUE(waitFor([&] { return pane().height() == 600; }, "the pane to be 600 pixels high"));
    ASSERT_EQ(pane().height(), 600);
    QScrollBar* bar = pane().scroller();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 21);
    const QRect barBefore = bar->geometry();
    std::map<int, QRect> before;
    for (int id = 3; id <= 27; ++id)
        before[id] = pane().control(id)->geometry();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, bar->height() - 5));
    EXPECT_EQ(pane().scrollPosition(), 1);
    for (int id = 3; id <= 27; ++id) {
        if (id == EditorPane::scrollBar)
            continue;
        EXPECT_EQ(pane().control(id)->geometry(), before[id].translated(0, -10)) << id;
    }
    EXPECT_EQ(bar->geometry(), barBefore);

    window->resize(1000, 900 + menu);
    EXPECT_TRUE(waitFor([&] { return pane().height() == 900; }, "the pane to be 900 pixels high"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(pane().control(EditorPane::idBox)->geometry().y(), 410);
}

TEST_F(FolderWindow, ClosingWithUnsavedEditsCanSaveThemFirst) {
    ASSERT_TRUE(program->loadFolder("village"));
    clickView({40, 10});
    type(EditorPane::idBox, "9");
    window->runPass();
    ASSERT_TRUE(program->hasUnsavedEdits());

    // Load Dir asks too; Cancel keeps the folder and its edits.
    answerMessageBox(QMessageBox::Cancel);
    window->dispatch(kCommandLoad);
    EXPECT_EQ(program->selectedImage()->id, 9);

    answerMessageBox(QMessageBox::Save);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->running());
    Image back;
    ASSERT_TRUE(
        readImageFile(back, dir.file("teif/village/1_0.teif").c_str(), kFolderImageHandlerLoading));
    EXPECT_EQ(back.id, 9);
    back.release();
}

TEST_F(FolderWindow, TheEditsOfOneImageAreOneStepNamedAfterIt) {
    QAction* undo = window->menu().action(kCommandUndo);
    QAction* redo = window->menu().action(kCommandRedo);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    ASSERT_TRUE(program->loadFolder("village"));
    const QString title = "Tolm Image Handler 0.1 : village"; // the folder loaded
    EXPECT_EQ(window->windowTitle(), title);

    // 1_0.teif: id, a parameter and the flag, each taken in by its own pass.
    clickView({40, 10});
    Image* second = program->selectedImage();
    type(EditorPane::idBox, "7");
    window->runPass();
    type(EditorPane::param0, "5");
    window->runPass();
    pane().flags()->setCurrentRow(5);
    window->runPass();
    EXPECT_EQ(undo->text(), "&Undo teif\\village\\1_0.teif\tCtrl+Z");
    EXPECT_EQ(window->windowTitle(), title + " *");
    // 0_0.bmp: typed, and undone before any pass took it in.
    clickView({10, 10});
    Image* first = program->selectedImage();
    const std::int32_t firstId = first->id;
    type(EditorPane::idBox, "21");
    window->dispatch(kCommandUndo);
    EXPECT_EQ(first->id, firstId);
    EXPECT_EQ(text(EditorPane::idBox), QString::number(firstId)) << "the pane shows it";
    window->runPass();
    EXPECT_EQ(first->id, firstId) << "the pane does not put the edit back";
    EXPECT_EQ(redo->text(), "&Redo teif\\village\\0_0.bmp\tCtrl+Y");

    // The three edits of 1_0.teif go back as one, though it is not shown.
    window->dispatch(kCommandUndo);
    EXPECT_EQ(second->id, 4);
    EXPECT_EQ(second->params[0], 0);
    EXPECT_EQ(second->flag, 1u);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(program->hasUnsavedEdits());
    EXPECT_EQ(window->windowTitle(), title);
    window->dispatch(kCommandRedo);
    EXPECT_EQ(second->id, 7);
    EXPECT_EQ(second->params[0], 5);
    EXPECT_EQ(second->flag, 5u);
    EXPECT_TRUE(redo->isEnabled());

    // Saved, then undone: unsaved again; redone: back at the saved state.
    window->dispatch(kCommandSave);
    EXPECT_FALSE(program->hasUnsavedEdits());
    window->dispatch(kCommandUndo);
    EXPECT_TRUE(program->hasUnsavedEdits());
    window->dispatch(kCommandRedo);
    EXPECT_FALSE(program->hasUnsavedEdits());
    EXPECT_EQ(window->windowTitle(), title);

    // Another folder starts an empty history.
    window->dispatch(kCommandUndo);
    ASSERT_TRUE(program->hasUnsavedEdits());
    ASSERT_TRUE(program->loadFolder("my.set"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_FALSE(program->hasUnsavedEdits());
}

// Folder "art" drawn in a view of size, with its images packed into shared
// textures (the program's drawing), then each with a texture of its own;
// the two pictures. The test fails where a page is not shared or an image
// named in mustOwn has none of its own.
std::pair<QImage, QImage> drawPackedAndOwn(HandlerWindow& window, FolderProgram& program,
                                           QSize size,
                                           const std::vector<std::pair<int, int>>& mustOwn) {
    EXPECT_TRUE(setViewSize(window, size.width(), size.height()));
    EXPECT_TRUE(program.loadFolder("art"));
    // The two-frame images stay on their first frame: a step of the
    // animation between the two pictures (a second apart on a busy machine)
    // would be a difference of its own.
    ImageList& images = program.grid().layerImages[0];
    ImageNode* node = images.head;
    for (std::int32_t i = 0; i < images.count; ++i, node = node->next)
        node->image.frameDelay = 1e7;
    const TileMap& grid = program.grid();
    const std::uint32_t page = grid.cell(0, 0, 0)->texture;
    EXPECT_EQ(grid.cell(0, 1, 0)->texture, page);
    EXPECT_EQ(grid.cell(0, 19, 14)->texture, page);
    for (const auto& [column, row] : mustOwn)
        EXPECT_NE(grid.cell(0, std::uint32_t(column), std::uint32_t(row))->texture, page);
    // The first passes after a resize may still draw into the former size
    // (the server has not resized the drawable yet, more so on a busy
    // machine): the picture is taken once two passes in a row agree.
    const auto settledPass = [&window](const char* what) {
        QImage previous;
        const ::testing::AssertionResult settled = waitFor(
            [&] {
                window.runPass();
                const bool same = !previous.isNull() && window.view().lastFrame() == previous;
                previous = window.view().lastFrame();
                return same;
            },
            std::string("two passes alike, ") + what);
        EXPECT_TRUE(settled);
        return previous;
    };
    const QImage packed = settledPass("packed");
    EXPECT_TRUE(window.view().makeCurrent());
    node = images.head;
    for (std::int32_t i = 0; i < images.count; ++i, node = node->next) {
        Image& image = node->image;
        if (image.texture != page)
            continue;
        // The image gives its use of the page back (the page goes with the
        // last of them, as a release gives it back) and gets a texture of
        // its own.
        retireTexture(image.textureOwner, image.texture);
        image.texture = 0;
        image.textureArea = TextureArea{};
        window.textures().upload(image, true);
    }
    return {packed, settledPass("textures of their own")};
}

// The folder's images packed into a few shared textures draw, pixel for
// pixel, what textures of their own draw: bitmaps and .teif images of many
// sizes and frames (halves, mirrored, magnified, every alpha value), at the
// view's own size, at twice it and at 1.6 times it; an image too large for a
// page and one whose frame repeats its texture keep textures of their own.
// Also at 1.5 times, where every third pixel's sample falls on the edge
// between two texels (kSampleShift decides it alike for both).
TEST_F(FolderWindow, ImagesInSharedTexturesDrawAsWithTexturesOfTheirOwn) {
    const auto varied = [](std::uint32_t seed) {
        return [seed](std::uint32_t x, std::uint32_t y) {
            const std::uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
            return std::array<std::uint8_t, 4>{std::uint8_t(h), std::uint8_t(h >> 8),
                                               std::uint8_t(h >> 16),
                                               std::uint8_t((x * 7 + y * 13 + seed) % 256)};
        };
    };
    std::uint32_t seed = 0;
    for (std::uint32_t column = 0; column < 20; ++column)
        for (std::uint32_t row = 0; row < 15; ++row) {
            const std::string name = "teif/art/" + std::to_string(column) + "_" +
                                     std::to_string(row);
            switch ((column + row * 3) % 6) {
            case 0: // bitmaps with magenta (transparent) texels; some 24 x 20 drawn at 32 x 32
                writeBytes(dir.file(name + ".bmp"),
                           bitmapBytes(row % 2 ? 24 : 32, row % 2 ? 20 : 32,
                                       [=](std::uint32_t x, std::uint32_t y) {
                                           return (x + y + seed) % 5 == 0
                                                      ? kMagenta
                                                      : Rgb{std::uint8_t(x * 8 + seed),
                                                            std::uint8_t(y * 8), 90};
                                       }));
                break;
            case 1: // the right half of a 64 x 32 texture, then the left
                writeBytes(dir.file(name + ".teif"),
                           teifOf(32, 32, 64, 32, {{0.5, 0, 1, 1}, {0, 0, 0.5, 1}}, varied(seed)));
                break;
            case 2: // mirrored both ways
                writeBytes(dir.file(name + ".teif"),
                           teifOf(32, 32, 32, 32, {{1, 1, 0, 0}}, varied(seed)));
                break;
            case 3: // 16 x 16 magnified, and 8 x 8 drawn at 24 x 16
                writeBytes(dir.file(name + ".teif"),
                           row % 2 ? teifOf(32, 32, 16, 16, {{0, 0, 1, 1}}, varied(seed))
                                   : teifOf(24, 16, 8, 8, {{0, 0, 1, 1}}, varied(seed)));
                break;
            case 4: // an odd size at its own size
                writeBytes(dir.file(name + ".teif"),
                           teifOf(30, 17, 30, 17, {{0, 0, 1, 1}}, varied(seed)));
                break;
            default: // no frame at all: every sample at the texture's corner
                writeBytes(dir.file(name + ".teif"), teifOf(32, 32, 4, 4, {}, varied(seed)));
                break;
            }
            ++seed;
        }
    // Textures of their own: one too large for a page, one repeated twice.
    writeBytes(dir.file("teif/art/3_3.teif"),
               teifOf(64, 32, 300, 20, {{0, 0, 1, 1}}, varied(500)));
    writeBytes(dir.file("teif/art/4_4.teif"),
               teifOf(32, 32, 16, 16, {{0, 0, 2, 1}}, varied(501)));
    for (const QSize size : {QSize(640, 480), QSize(1280, 960), QSize(1024, 768)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const auto [packed, own] = drawPackedAndOwn(*window, *program, size, {{3, 3}, {4, 4}});
        ASSERT_EQ(packed.size(), own.size());
        int wrong = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                if (packed.pixel(x, y) != own.pixel(x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
        EXPECT_EQ(wrong, 0);
    }

    // 32 x 32 art at its own size, 1.5 times: pixel x samples texel
    // (x + 0.5) / 1.5 from the left of the map, an edge between two texels
    // where x % 3 == 1 (rows likewise); there too the two drawings take the
    // same texel.
    std::filesystem::remove_all(dir.file("teif/art"));
    for (std::uint32_t column = 0; column < 20; ++column)
        for (std::uint32_t row = 0; row < 15; ++row)
            writeBytes(dir.file("teif/art/" + std::to_string(column) + "_" + std::to_string(row) +
                                ".teif"),
                       teifOf(32, 32, 32, 32, {{0, 0, 1, 1}}, varied(column * 15 + row)));
    const auto [packed, own] = drawPackedAndOwn(*window, *program, QSize(960, 720), {});
    ASSERT_EQ(packed.size(), own.size());
    int differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            if (packed.pixel(x, y) != own.pixel(x, y) && differing++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y
                              << (x % 3 == 1 || y % 3 == 1 ? " (on a texel edge)" : "");
    EXPECT_EQ(differing, 0);
}

// A .teif whose frame edges are exact only in binary (1/128, 3/1024).
std::vector<std::uint8_t> binaryExactTeif() {
    ByteWriter w;
    w.writeI32LE(4);
    w.writeU32LE(9); // a flag outside the list, as a damaged file may have it
    w.writeU8(16);
    w.writeU8(24);
    w.writeU32LE(2);
    w.writeU32LE(2);
    w.writeU8(24);
    for (int i = 0; i < 4; ++i)
        w.writeI32LE(-i);
    w.writeU32LE(2);
    for (double v : {1.0 / 128, 3.0 / 1024, 0.5, 1.0 - 1.0 / 128, 3.0 / 1024, 0.0, 1.0 / 128, 1.0})
        w.writeF64LE(v);
    for (int i = 0; i < 2 * 2; ++i)
        for (std::uint8_t b : {1, 2, 3, 255})
            w.writeU8(b);
    return w.bytes();
}

TEST_F(FolderWindow, FramesExactOnlyInBinarySurviveLoadEditSaveByteForByte) {
    const auto original = binaryExactTeif();
    writeBytes(dir.file("teif/village/3_0.teif"), original);
    ASSERT_TRUE(program->loadFolder("village"));
    clickView({3 * 32 + 5, 10});
    ASSERT_STREQ(program->selectedImage()->name, "teif\\village\\3_0.teif");
    EXPECT_EQ(pane().selectedFlag(), -1);
    type(EditorPane::idBox, "5");
    window->runPass();
    window->dispatch(kCommandSave);
    auto expected = original;
    expected[0] = 5; // the id, and nothing else: the frames and the flag stay
    EXPECT_EQ(readBytes(dir.file("teif/village/3_0.teif")), expected);
}

TEST_F(FolderWindow, EveryBoxRefusesNonNumbersAndOutOfRangeWithItsReasonAndTheFileStays) {
    const auto original = binaryExactTeif();
    writeBytes(dir.file("teif/village/3_0.teif"), original);
    ASSERT_TRUE(program->loadFolder("village"));
    clickView({3 * 32 + 5, 10});
    const Image before = *program->selectedImage();
    refuseInEveryBox(pane());
    window->runPass();
    EXPECT_EQ(ImageValues::of(*program->selectedImage()), ImageValues::of(before));
    EXPECT_FALSE(program->hasUnsavedEdits());
    window->dispatch(kCommandSave);
    EXPECT_EQ(readBytes(dir.file("teif/village/3_0.teif")), original);
}

} // namespace

namespace {

TEST_F(FolderWindow, ControlsThatChangeNothingHereAreDisabled) {
    ASSERT_TRUE(program->loadFolder("village"));
    clickView({40, 10});
    ASSERT_TRUE(pane().box(EditorPane::idBox)->isEnabled());
    for (int id : {EditorPane::boxX, EditorPane::boxY, EditorPane::boxX2, EditorPane::boxY2,
                   EditorPane::addButton, EditorPane::removeButton, EditorPane::alterButton,
                   EditorPane::insertButton})
        EXPECT_FALSE(pane().control(id)->isEnabled()) << id;
    for (int id : {kCommandNew, kCommandCurrentSelection, kCommandStretch1, kCommandFullSprite,
                   kCommandSnapToPixels})
        EXPECT_FALSE(window->menu().action(id)->isEnabled()) << id;
    // The frames are shown (in texels) but cannot be moved.
    EXPECT_FALSE(pane().frameModel().flags(pane().frameModel().index(0)) & Qt::ItemIsDragEnabled);
    // Selecting the frame still shows its corners.
    pane().frames()->setCurrentRow(0);
    EXPECT_EQ(text(EditorPane::boxX2), "32");
}

} // namespace

namespace {

TEST_F(FolderWindow, SeveralImagesTakeAValueAtOnceAsOneStep) {
    writeBytes(dir.file("teif/village/2_0.teif"), teif(6, {1, 1, 1}));
    writeBytes(dir.file("teif/village/0_1.teif"), teif(8, {2, 2, 2}));
    ASSERT_TRUE(program->loadFolder("village"));
    TileMap& grid = program->grid();
    Image* zero = grid.cell(0, 0, 0);
    Image* one = grid.cell(0, 1, 0);
    Image* two = grid.cell(0, 2, 0);
    Image* below = grid.cell(0, 0, 1);
    const auto clickCell = [&](int column, int row, Qt::KeyboardModifiers modifiers) {
        const QPoint at(column * 32 + 10, row * 32 + 10);
        QTest::mouseMove(&window->view(), at);
        QTest::mouseClick(&window->view(), Qt::LeftButton, modifiers, at);
    };
    // Ctrl+click adds cells; the pane shows the one clicked last.
    clickCell(1, 0, Qt::NoModifier);
    clickCell(2, 0, Qt::ControlModifier);
    EXPECT_EQ(program->selectedCells().size(), 2u);
    EXPECT_EQ(program->selectedImage(), two);
    EXPECT_EQ(text(EditorPane::idBox), "6");
    // The id typed goes into both; their other values stay their own.
    one->params[1] = 40;
    type(EditorPane::idBox, "12");
    type(EditorPane::param0, "-3");
    window->runPass();
    EXPECT_EQ(one->id, 12);
    EXPECT_EQ(two->id, 12);
    EXPECT_EQ(one->params[0], -3);
    EXPECT_EQ(one->params[1], 40);
    EXPECT_EQ(two->params[1], 1);
    EXPECT_EQ(zero->id, 0) << "not selected";
    EXPECT_EQ(window->menu().action(kCommandUndo)->text(), "&Undo 2 Images\tCtrl+Z");
    window->dispatch(kCommandUndo);
    EXPECT_EQ(one->id, 4);
    EXPECT_EQ(two->id, 6);
    EXPECT_EQ(one->params[0], 0);
    EXPECT_EQ(text(EditorPane::idBox), "6") << "the pane shows the image again";
    EXPECT_FALSE(program->hasUnsavedEdits());
    window->dispatch(kCommandRedo);
    EXPECT_EQ(one->id, 12);
    EXPECT_EQ(two->id, 12);

    // Ctrl+click on a selected cell takes it out again.
    clickCell(1, 0, Qt::ControlModifier);
    EXPECT_EQ(program->selectedCells().size(), 1u);
    // Shift+click: the rectangle from the last cell clicked, empty cells
    // included but never edited; the flag goes into every image of it.
    clickCell(0, 0, Qt::NoModifier);
    clickCell(2, 1, Qt::ShiftModifier);
    EXPECT_EQ(program->selectedCells().size(), 6u);
    EXPECT_EQ(program->selectedImage(), &grid.nullBrush) << "(2, 1) holds no image";
    clickCell(0, 1, Qt::ControlModifier); // out, and back in, shown
    EXPECT_EQ(program->selectedCells().size(), 5u);
    clickCell(0, 1, Qt::ControlModifier);
    EXPECT_EQ(program->selectedCells().size(), 6u);
    EXPECT_EQ(program->selectedImage(), below);
    pane().flags()->setCurrentRow(7);
    window->runPass();
    for (Image* image : {zero, one, two, below})
        EXPECT_EQ(image->flag, 7u) << image->name;
    EXPECT_EQ(grid.nullBrush.flag, 0u);
    EXPECT_EQ(window->menu().action(kCommandUndo)->text(), "&Undo 4 Images\tCtrl+Z");
    // Saved, every one of them carries it.
    window->dispatch(kCommandSave);
    Image back;
    ASSERT_TRUE(
        readImageFile(back, dir.file("teif/village/0_1.teif").c_str(), kFolderImageHandlerLoading));
    EXPECT_EQ(back.flag, 7u);
    EXPECT_EQ(back.id, 8);
    back.release();
    // One image clicked alone: edits go to it only again.
    clickCell(1, 0, Qt::NoModifier);
    type(EditorPane::idBox, "99");
    window->runPass();
    EXPECT_EQ(one->id, 99);
    EXPECT_EQ(two->id, 12);
}


// A file replaced as a careful program saves: a new file renamed over it.
void replaceWith(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writeBytes(path + ".new", bytes);
    std::filesystem::rename(path + ".new", path);
}

// The first texel's blue, as the image's pixels hold it (BGRA).
int firstBlue(const Image* image) {
    return image->pixels == nullptr ? -1 : image->pixels[0];
}

TEST_F(FolderWindow, ABitmapNewerThanItsTeifIsNamedAndItsPixelsTakenAsOneStep) {
    // 1_0.bmp repainted after 1_0.teif was made from it; 0_0.bmp has no
    // .teif; 2_0.teif is newer than its bitmap.
    writeSolidBitmap(dir.file("teif/village/1_0.bmp"), 32, 32, {0, 0, 77});
    writeSolidBitmap(dir.file("teif/village/2_0.bmp"), 32, 32, {0, 0, 99});
    writeBytes(dir.file("teif/village/2_0.teif"), teif(6, {1, 1, 1}));
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(dir.file("teif/village/1_0.teif"), hourAgo);
    std::filesystem::last_write_time(dir.file("teif/village/2_0.bmp"), hourAgo);
    ASSERT_TRUE(program->loadFolder("village"));
    Image* one = program->grid().cell(0, 1, 0);
    ASSERT_STREQ(one->name, "teif\\village\\1_0.teif");
    ASSERT_EQ(program->newerBitmaps(), std::vector<Image*>{one});
    ASSERT_TRUE(window->noticeShown());
    EXPECT_EQ(window->noticeText(), "1 bitmaps are newer than their .teif");
    ASSERT_EQ(window->noticeButtons().size(), 2);
    EXPECT_EQ(window->noticeButtons()[0]->text(), "Take the new pixels");
    EXPECT_EQ(firstBlue(one), 30);
    window->noticeButtons()[0]->click();
    EXPECT_FALSE(window->noticeShown());
    EXPECT_EQ(firstBlue(one), 77);
    EXPECT_EQ(one->id, 4) << "values and frames stay";
    EXPECT_EQ(one->frameCount, 1u);
    EXPECT_EQ(program->grid().cell(0, 2, 0)->pixels[0], 1) << "its .teif is the newer";
    EXPECT_TRUE(program->hasUnsavedEdits());
    EXPECT_EQ(window->menu().action(kCommandUndo)->text(), "&Undo Take the New Pixels\tCtrl+Z");
    window->dispatch(kCommandUndo);
    EXPECT_EQ(firstBlue(one), 30);
    window->dispatch(kCommandRedo);
    EXPECT_EQ(firstBlue(one), 77);
    // Save Dir writes them into the .teif, which is then the newer: its own
    // write is no change from another program.
    ASSERT_TRUE(program->saveFolder());
    program->fileWatch().check();
    EXPECT_FALSE(window->noticeShown());
    Image back;
    ASSERT_TRUE(readImageFile(back, dir.file("teif/village/1_0.teif").c_str(),
                              kFolderImageHandlerLoading));
    EXPECT_EQ(back.pixels[0], 77);
    EXPECT_EQ(back.id, 4);
    back.release();
    ASSERT_TRUE(program->loadFolder("village"));
    EXPECT_TRUE(program->newerBitmaps().empty());
    EXPECT_FALSE(window->noticeShown());
}

TEST_F(FolderWindow, AnImageChangedOnDiskIsReadAgainOrOfferedWithUnsavedEdits) {
    ASSERT_TRUE(program->loadFolder("village"));
    Image* one = program->grid().cell(0, 1, 0);
    // Nothing unsaved: taken at once, values and frames too.
    replaceWith(dir.file("teif/village/1_0.teif"), teif(9, {0, 0, 55}));
    ASSERT_TRUE(waitFor([&] { return one->id == 9; }, "the changed file read again"));
    EXPECT_EQ(firstBlue(one), 55);
    EXPECT_FALSE(window->noticeShown());
    EXPECT_FALSE(program->hasUnsavedEdits());

    // Unsaved edits (another image's id): a notice, nothing taken yet.
    clickView({10, 10});
    type(EditorPane::idBox, "21");
    window->runPass();
    ASSERT_TRUE(program->hasUnsavedEdits());
    replaceWith(dir.file("teif/village/1_0.teif"), teif(12, {0, 0, 66}));
    ASSERT_TRUE(waitFor([&] { return window->noticeShown(); }, "the notice"));
    EXPECT_EQ(window->noticeText(), "teif\\village\\1_0.teif has changed on disk.");
    ASSERT_EQ(window->noticeButtons().size(), 2);
    EXPECT_EQ(window->noticeButtons()[1]->text(), "Keep mine");
    EXPECT_EQ(firstBlue(one), 55);
    // Reload: the new pixels, one step; the values stay.
    window->noticeButtons()[0]->click();
    EXPECT_EQ(firstBlue(one), 66);
    EXPECT_EQ(one->id, 9);
    EXPECT_EQ(program->grid().cell(0, 0, 0)->id, 21);
    EXPECT_EQ(window->menu().action(kCommandUndo)->text(), "&Undo Reload\tCtrl+Z");
    window->dispatch(kCommandUndo);
    EXPECT_EQ(firstBlue(one), 55);
    EXPECT_EQ(program->grid().cell(0, 0, 0)->id, 21);
}


TEST_F(FolderWindow, TheImagesWithUnsavedWorkAreKeptInASnapshotAndRestored) {
    window->keepRecovery(dir.root(), kFolderImageHandlerProgram);
    RecoveryKeeper& recovery = *window->recovery();
    recovery.setDelay(30);
    const std::filesystem::path own =
        std::filesystem::path(dir.file("recovery")) / recovery.snapshotFileName();
    ASSERT_TRUE(program->loadFolder("village"));
    clickView({42, 10}); // 1_0.teif
    type(EditorPane::idBox, "31");
    window->runPass();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(own); }, "the snapshot"));
    recovery.waitForWrites();
    const std::vector<std::uint8_t> kept = readBytes(own.string());
    RecoveryRecord record;
    ASSERT_TRUE(decodeRecoveryRecord(kept, record));
    HandlerSnapshot snapshot;
    ASSERT_TRUE(decodeHandlerSnapshot(kFolderImageHandlerProgram, record, snapshot));
    EXPECT_EQ(snapshot.folder, "village");
    ASSERT_EQ(snapshot.images.size(), 1u) << "only the image edited";
    EXPECT_EQ(snapshot.images[0].name, "teif\\village\\1_0.teif");
    ASSERT_EQ(snapshot.bases.size(), 1u);
    EXPECT_EQ(snapshot.bases[0].name, "teif\\village\\1_0.teif");
    // Save Dir: nothing unsaved, nothing kept.
    ASSERT_TRUE(program->saveFolder());
    recovery.waitForWrites();
    EXPECT_FALSE(std::filesystem::exists(own));

    // Offered at the next start, over a fresh Load Dir: the edit comes back
    // unsaved. The file changed since (the save), which the question says.
    ASSERT_TRUE(program->loadFolder("my.set"));
    const std::string dead = std::string(kFolderImageHandlerProgram) + "-000000000000000b.snapshot";
    writeBytes(dir.file("recovery/" + dead), kept);
    QString question;
    pressOnNextBox("Restore", &question);
    EXPECT_TRUE(window->offerRecovery());
    EXPECT_TRUE(question.startsWith("Changes that were not saved were found (1 image of the "
                                    "image folder village). Restore them?"))
        << question.toStdString();
    EXPECT_TRUE(question.contains("teif\\village\\1_0.teif")) << question.toStdString();
    EXPECT_EQ(program->grid().cell(0, 1, 0)->id, 31);
    EXPECT_EQ(program->grid().cell(0, 1, 0)->pixels[1], 200);
    EXPECT_TRUE(program->hasUnsavedEdits());
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : village *");
    EXPECT_EQ(program->unsavedImages().size(), 1u);
}

} // namespace
