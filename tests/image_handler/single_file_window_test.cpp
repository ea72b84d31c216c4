// image_handler on its real windows under the X display: projection,
// dragging frames, Add / Remove / Alter, Load Image, Save, View commands,
// Undo / Redo and the unsaved-edits question.
#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QWheelEvent>

#include <GL/gl.h>
#include <sys/stat.h>

#include <cstdlib>

#include <filesystem>

#include "foundation/byte_io.h"
#include "foundation/image_files.h"
#include "handler_test_support.h"
#include "image_handler_core/frame_text.h"
#include "image_handler_core/view_rules.h"
#include "image_handler_gui/single_file_program.h"
#include "loop_script.h"
#include "resources/image_handler_menu.h"
#include "test_support.h"

using namespace image_handler_resources;

#include "single_file_fixture.h"

namespace {

TEST_F(SingleFileWindow, ProjectionFollowsTheViewsShape) {
    struct Case {
        int width, height;
        double right, top;
    };
    const Case cases[] = {
        {800, 600, 640, 480},   // wider: quotient 1
        {1400, 600, 1280, 480}, // quotient 2
        {600, 800, 640, 480},   // higher: quotient 1
        {300, 700, 640, 960},   // higher: quotient 2
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setViewSize(*window, c.width, c.height)) << c.width << "x" << c.height;
        window->view().makeCurrent();
        GLdouble m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        EXPECT_NEAR(2.0 / m[0], c.right, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(2.0 / m[5], c.top, 1e-3) << c.width << "x" << c.height;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
    }
    // A client area 0 pixels high counts as 1 pixel high.
    const ViewExtent flat = projectionExtent(640, 0, kViewUnitsWide, kViewUnitsHigh);
    EXPECT_EQ(flat.right, 640.0 * 640.0);
    EXPECT_EQ(flat.top, 480.0);
}

TEST_F(SingleFileWindow, TheDefaultViewShowsSpritesUndistorted) {
    // As shown, untouched: the view has the 4:3 shape of its units, and the
    // pane, lower than its 810 pixels, scrolls.
    GlViewWindow& view = window->view();
    ASSERT_TRUE(waitFor([&] { return view.clientWidth() == 640 && view.clientHeight() == 480; },
                        "the view to be 640 x 480 pixels"))
        << view.clientWidth() << " x " << view.clientHeight();
    EXPECT_TRUE(pane().scroller()->isVisible());
    EXPECT_EQ(pane().scroller()->maximum(), 33);

    // A 32 x 32 frame under Stretch x1 covers 32 x 32 pixels.
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 1, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    pane().setBoxText(EditorPane::frameWidthBox, "32");
    pane().setBoxText(EditorPane::frameHeightBox, "32");
    window->dispatch(kCommandStretch1);
    window->runPass();
    EXPECT_EQ(colouredCorner(view.lastFrame(), QColor(30, 20, 10)), QSize(32, 32));
}

TEST_F(SingleFileWindow, LoadingABitmapShowsItsWholeTextureWithNoFrames) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    // The folder's dot does not count as the file's extension.
    const std::string path = bitmap("my.files/hero.bmp", {200, 100, 50});
    ASSERT_TRUE(program->loadImageFile(path));
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : hero.bmp");
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(text(EditorPane::frameWidthBox), "32");
    EXPECT_EQ(text(EditorPane::frameHeightBox), "32");
    EXPECT_EQ(program->image().frameDelay, 0.25);
    EXPECT_EQ(program->image().frameCount, 0u);
    EXPECT_EQ(program->viewMode(), kViewWholeTexture);

    // The whole texture fills the 640 x 480 view.
    window->runPass();
    const QImage shown = window->view().lastFrame();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    for (QPoint p : {QPoint(5, 5), QPoint(320, 240), QPoint(634, 474)})
        EXPECT_EQ(shown.pixelColor(p), QColor(200, 100, 50)) << p.x() << "," << p.y();
}

TEST_F(SingleFileWindow, LoadingATeifListsItsFramesInTexels) {
    writeBytes(dir.file("a.teif"),
               teifBytes({frame(1.0 / 3.0, 0, 0.5, 1), frame(0.25, 0.5, 0.75, 1.0)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    // x, y, width and height in texels of the 4 x 2 image; the fractions
    // as the rows' tips.
    EXPECT_EQ(entries(), (QStringList{"1.333, 0, 0.667 x 2", "1, 1, 2 x 1"}));
    EXPECT_EQ(pane().frameModel().index(0).data(Qt::ToolTipRole).toString(),
              "(0.3333333333333333,0)=(0.5,1)");
    EXPECT_EQ(program->image().frames[0].left, 1.0 / 3.0); // the number, not the list's text
    EXPECT_EQ(program->image().frameCount, 2u);
    EXPECT_EQ(text(EditorPane::idBox), "3");
    EXPECT_EQ(pane().flags()->currentRow(), 2);
    EXPECT_EQ(text(EditorPane::param1), "-12");
    EXPECT_EQ(text(EditorPane::frameWidthBox), "16");
    EXPECT_EQ(text(EditorPane::frameHeightBox), "24");

    // Selecting an entry shows its corners in texels (fractions off the
    // texel edges) and its index.
    pane().frames()->setCurrentRow(1);
    EXPECT_EQ(text(EditorPane::boxX), "1");
    EXPECT_EQ(text(EditorPane::boxY), "1");
    EXPECT_EQ(text(EditorPane::boxX2), "3");
    EXPECT_EQ(text(EditorPane::boxY2), "2");
    EXPECT_EQ(pane().box(EditorPane::boxX)->toolTip(), "texture coordinate 0.25 (1 of 4 texels)");
    EXPECT_EQ(static_cast<QLabel*>(pane().control(EditorPane::frameLabel))->text(), "Frame #: 1");
    pane().frames()->setCurrentRow(0);
    EXPECT_EQ(text(EditorPane::boxX), "0.3333");
    EXPECT_EQ(pane().corner(EditorPane::boxX), 1.0 / 3.0) << "the frame's own number";
}

TEST_F(SingleFileWindow, DraggingARectangleThenAddMakesAFrame) {
    ASSERT_TRUE(setViewSize(*window, 800, 600));
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    // Pressed at u 0.5, v 0.25 and released at u 0.75, v 0.5 (v counts up):
    // texels of the 64 x 48 bitmap.
    drag(viewPoint(*window, 0.5, 0.75), viewPoint(*window, 0.75, 0.5));
    EXPECT_FALSE(program->dragging());
    EXPECT_EQ(text(EditorPane::boxX), "32");
    EXPECT_EQ(text(EditorPane::boxY), "12");
    EXPECT_EQ(text(EditorPane::boxX2), "48");
    EXPECT_EQ(text(EditorPane::boxY2), "24");
    click(EditorPane::addButton);
    EXPECT_EQ(entries(), QStringList{"32, 12, 16 x 12"});
    const Image& image = program->image();
    ASSERT_EQ(image.frameCount, 1u);
    EXPECT_EQ(image.frames[0].left, 0.5);
    EXPECT_EQ(image.frames[0].bottom, 0.25);
    EXPECT_EQ(image.frames[0].right, 0.75);
    EXPECT_EQ(image.frames[0].top, 0.5);

    // Dragged from the right edge to the left edge: the corners come out ordered.
    drag(viewPoint(*window, 0.999, 0.2), viewPoint(*window, 0.0, 0.9));
    EXPECT_EQ(pane().corner(EditorPane::boxX), 0.0);
    EXPECT_EQ(pane().corner(EditorPane::boxX2), 1.0);
    EXPECT_LT(pane().corner(EditorPane::boxY), pane().corner(EditorPane::boxY2));
}

TEST_F(SingleFileWindow, AddRefusesEmptyAndDuplicateRectanglesSilently) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    // A click without a drag: x = x' and y = y'.
    drag(viewPoint(*window, 0.5, 0.5), viewPoint(*window, 0.5, 0.5));
    click(EditorPane::addButton);
    EXPECT_TRUE(entries().isEmpty());
    pane().setBoxText(EditorPane::boxX, "0.5");
    pane().setBoxText(EditorPane::boxY, "0.1");
    pane().setBoxText(EditorPane::boxX2, "0.5");
    pane().setBoxText(EditorPane::boxY2, "0.9");
    click(EditorPane::addButton);
    EXPECT_TRUE(entries().isEmpty());

    pane().setBoxText(EditorPane::boxX2, "0.7");
    click(EditorPane::addButton);
    click(EditorPane::addButton);
    EXPECT_EQ(entries(), QStringList{"32, 4.8, 12.8 x 38.4"});
    // The same rectangle written another way is the same frame.
    pane().setBoxText(EditorPane::boxX, "32");
    pane().setBoxText(EditorPane::boxX2, "0.70");
    click(EditorPane::addButton);
    EXPECT_EQ(entries(), QStringList{"32, 4.8, 12.8 x 38.4"});
    EXPECT_EQ(program->image().frameCount, 1u);
}

TEST_F(SingleFileWindow, AddAtSixtyFourFramesIsRefusedWithAReason) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    for (int i = 0; i < 64; ++i) {
        pane().setBoxText(EditorPane::boxX, std::to_string(i));
        pane().setBoxText(EditorPane::boxX2, "64");
        pane().setBoxText(EditorPane::boxY2, "1");
        pane().add();
    }
    ASSERT_EQ(pane().frames()->count(), 64);
    pane().setBoxText(EditorPane::boxX, "0.51"); // no frame of the 64 has these corners
    QString shown;
    answerMessageBox(QMessageBox::Ok, &shown);
    click(EditorPane::addButton);
    EXPECT_EQ(pane().frames()->count(), 64);
    EXPECT_TRUE(shown.contains("64")) << shown.toStdString();
    EXPECT_EQ(program->image().frameCount, 64u);
}

TEST_F(SingleFileWindow, AlterWaitsForTheNextAddToRebuildTheFrames) {
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 0.5), frame(0.5, 0.5, 1, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    pane().frames()->setCurrentRow(0);
    pane().setBoxText(EditorPane::boxX, "0.1");
    click(EditorPane::alterButton);
    EXPECT_EQ(entries().at(0), "0.4, 0, 1.6 x 1");
    EXPECT_EQ(program->image().frames[0].left, 0.0); // still the old table

    pane().setBoxText(EditorPane::boxX, "0.2");
    click(EditorPane::addButton);
    ASSERT_EQ(program->image().frameCount, 3u);
    EXPECT_EQ(program->image().frames[0].left, 0.1);
    EXPECT_EQ(program->image().frames[2].left, 0.2);

    // Remove takes the selected entry and rebuilds.
    pane().frames()->setCurrentRow(1);
    click(EditorPane::removeButton);
    EXPECT_EQ(pane().frames()->count(), 2);
    EXPECT_EQ(program->image().frameCount, 2u);
    EXPECT_EQ(program->image().frames[1].left, 0.2);
}

TEST_F(SingleFileWindow, SaveWritesThePanesValuesAndKeepsTheOpenImages) {
    writeBytes(dir.file("a.teif"), teifBytes({frame(1.0 / 3.0, 0, 0.5, 1)}, 3, 2));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    QTest::keyClicks(pane().box(EditorPane::idBox), "7", Qt::NoModifier);
    EXPECT_EQ(text(EditorPane::idBox), "37");
    pane().setBoxText(EditorPane::idBox, "7");
    EXPECT_FALSE(pane().setBoxText(EditorPane::frameWidthBox, "300")); // one byte in the file
    ASSERT_TRUE(program->saveImageFile(dir.file("out.teif")));
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : out.teif");
    EXPECT_EQ(program->image().id, 3);
    EXPECT_EQ(program->image().frameWidth, 640u); // View Full Sprite after the load

    const auto saved = readBytes(dir.file("out.teif"));
    ASSERT_GE(saved.size(), 10u);
    EXPECT_EQ(saved[0], 7);
    EXPECT_EQ(saved[1] | saved[2] | saved[3], 0);
    EXPECT_EQ(saved[8], 16); // 300 was refused: the width stays as loaded
    // Without edits a load and a save give the same bytes where the frames
    // had six decimals at most.
    auto original = teifBytes({frame(0.25, 0, 0.5, 1)}, 3, 2);
    writeBytes(dir.file("b.teif"), original);
    ASSERT_TRUE(program->loadImageFile(dir.file("b.teif")));
    ASSERT_TRUE(program->saveImageFile(dir.file("c.teif")));
    EXPECT_EQ(readBytes(dir.file("c.teif")), original);
}

TEST_F(SingleFileWindow, AFailedSaveKeepsThePreviousFileAndSaysWhy) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    std::filesystem::create_directories(dir.file("taken.teif/inside"));
    QString shown;
    answerMessageBox(QMessageBox::Ok, &shown);
    EXPECT_FALSE(program->saveImageFile(dir.file("taken.teif")));
    EXPECT_TRUE(shown.contains("taken.teif")) << shown.toStdString();
    EXPECT_TRUE(std::filesystem::exists(dir.file("taken.teif/inside")));
    EXPECT_NE(dir.log().find("taken.teif"), std::string::npos);
    EXPECT_NE(window->windowTitle(), "Tolm Image Handler 0.1 : taken.teif");
}

TEST_F(SingleFileWindow, SaveRefusesAFifoOrAReadOnlyFileWithTheReason) {
    // A FIFO would block the save in open(); a rename would replace a file
    // of mode 0444.
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    ASSERT_EQ(::mkfifo(dir.file("pipe.teif").c_str(), 0600), 0);
    writeText(dir.file("kept.teif"), "previous");
    ::chmod(dir.file("kept.teif").c_str(), 0444);
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"pipe.teif", "not a regular file (only regular files are saved to)"},
        {"kept.teif", "is read-only (no one may write it): not replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QString shown;
        answerMessageBox(QMessageBox::Ok, &shown);
        EXPECT_FALSE(program->saveImageFile(dir.file(c.file)));
        EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
    }
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("pipe.teif").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(readBytes(dir.file("kept.teif")),
              (std::vector<std::uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
}

TEST_F(SingleFileWindow, AnUnreadableFileIsReportedAndTheOpenImageStays) {
    // Nothing open yet: a failed load leaves nothing open, and Save refuses
    // instead of writing a file without pixels.
    writeText(dir.file("broken.bmp"), "BM not really a bitmap");
    QString shown;
    answerMessageBox(QMessageBox::Ok, &shown);
    EXPECT_FALSE(program->loadImageFile(dir.file("broken.bmp")));
    EXPECT_TRUE(shown.contains("broken.bmp")) << shown.toStdString();
    EXPECT_NE(dir.log().find("Error loading: "), std::string::npos);
    EXPECT_EQ(program->image().pixelWidth, 0u);
    answerMessageBox(QMessageBox::Ok, &shown);
    EXPECT_FALSE(program->saveImageFile(dir.file("empty.teif")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.teif")));

    // With an image open (and edited), the failed load changes nothing of
    // it: pixels, frames, values, history and title stay.
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    QTest::keyClicks(pane().box(EditorPane::param0), "7");
    const EditorPane::Values before = pane().values();
    answerMessageBox(QMessageBox::Ok, &shown);
    EXPECT_FALSE(program->loadImageFile(dir.file("broken.bmp")));
    EXPECT_TRUE(shown.contains("broken.bmp")) << shown.toStdString();
    ASSERT_EQ(program->image().pixelWidth, 4u); // else the save below would ask
    EXPECT_EQ(program->image().frameCount, 1u);
    EXPECT_NE(program->image().texture, 0u);
    EXPECT_EQ(pane().values(), before);
    EXPECT_TRUE(program->hasUnsavedEdits());
    EXPECT_TRUE(undo()->isEnabled());
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : a.teif *");
    EXPECT_EQ(program->filePath(), dir.file("a.teif"));
    ASSERT_TRUE(program->saveImageFile(dir.file("kept.teif")));
    Image back;
    ASSERT_TRUE(loadImage(back, dir.file("kept.teif").c_str(), kImageHandlerLoading));
    EXPECT_EQ(back.params[0], 117); // 11 with the 7 typed after it
    EXPECT_EQ(back.pixelWidth, 4u);
    back.release();
}

TEST_F(SingleFileWindow, ViewCommandsSetTheFrameSizeAndRange) {
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 1), frame(0.5, 0, 1, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    pane().setBoxText(EditorPane::frameWidthBox, "32");
    pane().setBoxText(EditorPane::frameHeightBox, "48");
    window->dispatch(kCommandStretch2);
    EXPECT_EQ(program->image().frameWidth, 64u);
    EXPECT_EQ(program->image().frameHeight, 96u);
    EXPECT_EQ(program->viewMode(), kViewAnimate);
    EXPECT_EQ(program->image().endFrame, 2u);

    // Current Selection with nothing selected changes nothing.
    pane().frames()->clearSelection();
    pane().frames()->setCurrentRow(-1);
    window->dispatch(kCommandCurrentSelection);
    EXPECT_EQ(program->image().frameWidth, 64u);
    pane().frames()->setCurrentRow(1);
    window->dispatch(kCommandCurrentSelection);
    EXPECT_EQ(program->image().frameWidth, 640u);
    EXPECT_EQ(program->image().firstFrame, 1u);
    EXPECT_EQ(program->image().endFrame, 1u);
    window->runPass();
    EXPECT_EQ(program->image().currentFrame, 1u); // held on that frame
    window->dispatch(kCommandNew);                // New does nothing
    EXPECT_EQ(program->image().frameWidth, 640u);
}

TEST_F(SingleFileWindow, UnsavedEditsAreAskedAboutBeforeClosing) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    EXPECT_FALSE(program->hasUnsavedEdits());
    QTest::keyClicks(pane().box(EditorPane::param2), "5");
    EXPECT_TRUE(program->hasUnsavedEdits());

    QString question;
    answerMessageBox(QMessageBox::Cancel, &question);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->running());
    EXPECT_FALSE(question.isEmpty());

    answerMessageBox(QMessageBox::Discard);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->running());
}

} // namespace

TEST_F(SingleFileWindow, SaveWritesOnlyTeifNamesAndRefusesOthersWithABox) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    const auto heroBytes = readBytes(dir.file("hero.bmp"));
    // Names the readers would not take for a .teif file: an existing bitmap
    // (the maps' image), other cases, a further extension.
    for (const char* name :
         {"hero.bmp", "new.bmp", "x.TEIF", "x.teif.bak", "x.bmp.teif", ".teif"}) {
        SCOPED_TRACE(name);
        QString shown;
        answerMessageBox(QMessageBox::Ok, &shown);
        EXPECT_FALSE(program->saveImageFile(dir.file(name)));
        EXPECT_TRUE(shown.contains("only .teif files are saved")) << shown.toStdString();
        EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : hero.bmp");
    }
    EXPECT_EQ(readBytes(dir.file("hero.bmp")), heroBytes) << "the bitmap is not destroyed";
    for (const char* name : {"new.bmp", "x.TEIF", "x.teif.bak", "x.bmp.teif", ".teif"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    ASSERT_TRUE(program->saveImageFile(dir.file("hero.teif")));
    Image reread;
    EXPECT_TRUE(loadImage(reread, dir.file("hero.teif").c_str(), kImageHandlerLoading));
    reread.release();
}

TEST_F(SingleFileWindow, AFailedLoadKeepsTheOpenImageShown) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp", {200, 100, 50})));
    writeText(dir.file("broken.bmp"), "BM not really a bitmap");
    QString shown;
    answerMessageBox(QMessageBox::Ok, &shown);
    EXPECT_FALSE(program->loadImageFile(dir.file("broken.bmp")));
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : hero.bmp");
    window->runPass();
    const QImage view = window->view().lastFrame();
    ASSERT_EQ(view.size(), QSize(640, 480));
    for (QPoint p : {QPoint(5, 5), QPoint(320, 240), QPoint(634, 474)})
        EXPECT_EQ(view.pixelColor(p), QColor(200, 100, 50))
            << "the open image at " << p.x() << "," << p.y();
}

namespace {

TEST_F(SingleFileWindow, DraggedCornersFollowTheProjectionForEveryWindowShape) {
    const QColor colour(200, 100, 50);
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp", {200, 100, 50})));
    const int menu = window->menuBar()->height();
    // Window sizes; in the wide one the projection doubles its width and the
    // texture fills the left half, in the tall one a twelfth of the height.
    for (const QSize size : {QSize(1000, 840), QSize(1280, 420), QSize(420, 1280)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const int width = size.width() - 320, height = size.height() - menu;
        ASSERT_TRUE(setViewSize(*window, width, height));
        // The window system may take a pass or two to give the drawable its
        // size: until then the read-back's top right is left unread
        // (transparent), where every pass draws opaque pixels.
        ASSERT_TRUE(waitFor(
            [&] {
                window->runPass();
                const QImage shown = window->view().lastFrame();
                return shown.size() == QSize(width, height) &&
                       shown.pixelColor(width - 1, 0).alpha() == 255;
            },
            "a pass drawn over the new size"));
        // middle and its top-right pixel must give those texture points.
        const QSize texture = colouredCorner(window->view().lastFrame(), colour);
        ASSERT_GT(texture.width(), 8);
        ASSERT_GT(texture.height(), 8);
        drag(QPoint(texture.width() / 2, height - texture.height() / 2),
             QPoint(texture.width() - 1, height - texture.height()));
        const double du = 2.0 / texture.width(), dv = 2.0 / texture.height();
        EXPECT_NEAR(pane().corner(EditorPane::boxX), 0.5, du);
        EXPECT_NEAR(pane().corner(EditorPane::boxY), 0.5, dv);
        EXPECT_NEAR(pane().corner(EditorPane::boxX2), 1.0, du);
        EXPECT_NEAR(pane().corner(EditorPane::boxY2), 1.0, dv);
    }
}

TEST_F(SingleFileWindow, ABitmapLoadedAfterATeifKeepsNothingOfIt) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 1), frame(0.5, 0, 1, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    pane().frames()->setCurrentRow(1);
    window->dispatch(kCommandStretch1);
    window->runPass();

    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp", {200, 100, 50})));
    const Image& image = program->image();
    EXPECT_EQ(image.frameCount, 0u);
    for (std::uint32_t i = 0; i < kMaxFrames; ++i) {
        const Frame& f = image.frames[i];
        EXPECT_TRUE(f.left == 0 && f.bottom == 0 && f.right == 0 && f.top == 0) << "frame " << i;
    }
    EXPECT_EQ(image.firstFrame, 0u);
    EXPECT_EQ(image.endFrame, 0u);
    EXPECT_EQ(image.currentFrame, 0u);
    for (int id : {EditorPane::boxX, EditorPane::boxY, EditorPane::boxX2, EditorPane::boxY2})
        EXPECT_EQ(text(id), "0") << id;
    EXPECT_EQ(static_cast<QLabel*>(pane().control(EditorPane::frameLabel))->text(), "# frames");

    // Stretch x1 has no frame to animate: the view stays empty (the .teif's
    // frame 0 would put the bitmap's colour at the bottom-left corner).
    window->dispatch(kCommandStretch1);
    window->runPass();
    const QImage shown = window->view().lastFrame();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    EXPECT_EQ(shown.pixelColor(5, 475), QColor(0, 0, 0));
}

TEST_F(SingleFileWindow, EscapeInATextBoxStaysThereAndElsewhereCloses) {
    QLineEdit* id = pane().box(EditorPane::idBox);
    ASSERT_TRUE(focusOn(id));
    QTest::keyClick(id, Qt::Key_Escape);
    EXPECT_TRUE(window->running());
    EXPECT_TRUE(window->isVisible());
    QTest::keyClicks(id, "7");
    EXPECT_EQ(id->text(), "07") << "the box still takes typing";

    // A press in the view takes the keys back to the window: Escape closes.
    QTest::mouseClick(&window->view(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(id->hasFocus());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->running());
}

TEST_F(SingleFileWindow, ThePanesScrollBarIsWholeAndTheWheelScrollsThePane) {
    const int menu = window->menuBar()->height();
    window->resize(1000, 600 + menu);
    ASSERT_TRUE(waitFor([&] { return pane().height() == 600; }, "the pane to be 600 pixels high"));
    QScrollBar* bar = pane().scroller();
    ASSERT_TRUE(bar->isVisible());
    // Inside the pane, along its right edge, as wide as the style's bars.
    EXPECT_EQ(bar->geometry().right(), 319);
    EXPECT_EQ(bar->width(), bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar));
    EXPECT_EQ(bar->height(), 600);
    // Clicking its lower arrow steps it.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 595));
    EXPECT_EQ(pane().scrollPosition(), 1);

    // The wheel over the pane (where a label would pass it on) scrolls the
    // pane, down, then back.
    QWidget* label = pane().control(EditorPane::imageName);
    const QPoint at(15, 15);
    auto wheel = [&](int delta) {
        QWheelEvent event(at, pane().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&pane(), &event);
    };
    wheel(-120);
    EXPECT_GT(pane().scrollPosition(), 1);
    const int down = pane().scrollPosition();
    EXPECT_EQ(label->geometry().y(), 10 - 10 * down);
    wheel(120);
    wheel(120);
    EXPECT_EQ(pane().scrollPosition(), 0);
}

TEST_F(SingleFileWindow, SnapToPixelsPutsDraggedCornersOnTexelEdgesAndIsRemembered) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    writeSolidBitmap(dir.file("tile.bmp"), 32, 24, {200, 100, 50});
    ASSERT_TRUE(program->loadImageFile(dir.file("tile.bmp")));
    const QAction* snap = window->menu().action(kCommandSnapToPixels);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->text(), "Snap to &Pixels");
    EXPECT_TRUE(snap->isChecked()) << "on by default";
    EXPECT_TRUE(program->snapsToPixels());

    // Unzoomed, 20 x 20 view pixels a texel; zoomed in one wheel notch about
    // view pixel (300, 255), 40 x 40 from view unit (150, 112.5) on. From
    // texel 7.6 to 23.2 along both axes (v counts up from the bottom),
    // released the other way round.
    const struct {
        const char* name;
        int notches;
        ViewZoom zoom;
    } cases[] = {
        {"unzoomed", 0, {1, 0.0, 0.0}},
        {"zoomed in about the pointer", 1, {2, 150.0, 112.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->dispatch(kCommandActualSize);
        if (c.notches != 0)
            turnWheel(QPoint(300, 255), 120 * c.notches, Qt::ControlModifier);
        ASSERT_EQ(program->zoom(), c.zoom);
        auto at = [&](double u, double v) {
            return QPoint(int((u * 20 - c.zoom.left) * c.zoom.factor),
                          480 - int((v * 20 - c.zoom.bottom) * c.zoom.factor));
        };
        drag(at(23.2, 23.2), at(7.6, 7.6));
        // Whole texels shown; the exact edges kept.
        for (int id : {EditorPane::boxX, EditorPane::boxY})
            EXPECT_EQ(text(id), "8");
        for (int id : {EditorPane::boxX2, EditorPane::boxY2})
            EXPECT_EQ(text(id), "23");
        EXPECT_EQ(pane().corner(EditorPane::boxX), 8.0 / 32);
        EXPECT_EQ(pane().corner(EditorPane::boxY), 8.0 / 24);
        EXPECT_EQ(pane().corner(EditorPane::boxX2), 23.0 / 32);
        EXPECT_EQ(pane().corner(EditorPane::boxY2), 23.0 / 24);
    }
    window->dispatch(kCommandActualSize);
    // Added and saved, the frame keeps the exact edges.
    click(EditorPane::addButton);
    ASSERT_EQ(program->image().frameCount, 1u);
    EXPECT_EQ(program->image().frames[0].right, 23.0 / 32);

    // Turned off, the corners follow the pointer; the choice outlives the run.
    window->dispatch(kCommandSnapToPixels);
    EXPECT_FALSE(snap->isChecked());
    auto at = [](double u, double v) { return QPoint(int(u * 20), 480 - int(v * 20)); };
    drag(at(7.6, 7.6), at(23.2, 23.2));
    EXPECT_EQ(text(EditorPane::boxX), "0.2375");
    window->view().makeCurrent();
    program->shutDown();
    program.reset();
    window.reset();
    window = std::make_unique<HandlerWindow>(EditorPane::Mode::singleFile, kSingleFileMenu);
    program = std::make_unique<SingleFileProgram>(*window, dir.root());
    EXPECT_FALSE(program->snapsToPixels());
    EXPECT_FALSE(window->menu().isChecked(kCommandSnapToPixels));
    window->dispatch(kCommandSnapToPixels);
    EXPECT_TRUE(program->snapsToPixels());
}

TEST_F(SingleFileWindow, AddAddUndoAlterUndoRedoLeaveTheFrameListAsExpected) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    corners("0", "0", "0.5", "0.5");
    click(EditorPane::addButton);
    corners("0.5", "0", "1.", "0.5");
    click(EditorPane::addButton);
    ASSERT_EQ(program->image().frameCount, 2u);

    key(Qt::Key_Z); // Ctrl+Z
    EXPECT_EQ(entries(), QStringList{"0, 0, 32 x 24"});
    EXPECT_EQ(program->image().frameCount, 1u) << "the frame table follows, as after Remove";
    EXPECT_EQ(redo()->text(), "&Redo Add\tCtrl+Y");

    pane().frames()->setCurrentRow(0);
    corners("0", "0.5", "0.5", "1.");
    click(EditorPane::alterButton);
    EXPECT_EQ(entries(), QStringList{"0, 24, 32 x 24"});
    EXPECT_FALSE(redo()->isEnabled()) << "a new step drops the undone Add";
    EXPECT_EQ(undo()->text(), "&Undo Alter\tCtrl+Z");

    window->dispatch(kCommandUndo);
    EXPECT_EQ(entries(), QStringList{"0, 0, 32 x 24"});
    key(Qt::Key_Y); // Ctrl+Y
    EXPECT_EQ(entries(), QStringList{"0, 24, 32 x 24"});
    EXPECT_EQ(program->image().frameCount, 1u);

    // Ctrl+Shift+Z redoes too; the first Add undone empties the table.
    key(Qt::Key_Z);
    key(Qt::Key_Z);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(program->image().frameCount, 0u);
    EXPECT_FALSE(undo()->isEnabled());
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(entries(), QStringList{"0, 0, 32 x 24"});
    EXPECT_EQ(program->image().frameCount, 1u);
}

TEST_F(SingleFileWindow, EachKindOfEditIsAStepNamedInTheEditMenu) {
    // The Edit menu sits between File and View, greyed with no history.
    QStringList bar;
    for (const QAction* menu : window->menuBar()->actions())
        bar << menu->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "&View", "&About..."}));
    EXPECT_EQ(undo()->text(), "&Undo\tCtrl+Z");
    EXPECT_EQ(redo()->text(), "&Redo\tCtrl+Y");
    EXPECT_FALSE(undo()->isEnabled());
    EXPECT_FALSE(redo()->isEnabled());

    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 1), frame(0.5, 0, 1, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    EXPECT_FALSE(undo()->isEnabled());
    const EditorPane::Values loaded = pane().values();
    const struct {
        const char* step;
        std::function<void()> edit;
    } cases[] = {
        {"Remove",
         [&] {
             pane().frames()->setCurrentRow(1);
             click(EditorPane::removeButton);
         }},
        // Typing into one box is one step.
        {"Id", [&] { QTest::keyClicks(pane().box(EditorPane::idBox), "12"); }},
        {"Flag", [&] { pane().flags()->setCurrentRow(6); }},
        {"Parameters", [&] { QTest::keyClicks(pane().box(EditorPane::param2), "-4"); }},
        {"Frame Size", [&] { QTest::keyClicks(pane().box(EditorPane::frameHeightBox), "0"); }},
    };
    std::vector<EditorPane::Values> before;
    for (const auto& c : cases) {
        before.push_back(pane().values());
        c.edit();
        EXPECT_EQ(undo()->text(), QString("&Undo %1\tCtrl+Z").arg(c.step)) << c.step;
        EXPECT_NE(pane().values(), before.back()) << c.step;
    }
    EXPECT_EQ(text(EditorPane::idBox), "312");
    // Undone one by one, each step gives back the values before it.
    for (std::size_t i = std::size(cases); i-- > 0;) {
        SCOPED_TRACE(cases[i].step);
        EXPECT_EQ(undo()->text(), QString("&Undo %1\tCtrl+Z").arg(cases[i].step));
        window->dispatch(kCommandUndo);
        EXPECT_EQ(pane().values(), before[i]);
        EXPECT_EQ(redo()->text(), QString("&Redo %1\tCtrl+Y").arg(cases[i].step));
    }
    EXPECT_EQ(pane().values(), loaded);
    EXPECT_FALSE(undo()->isEnabled());
    EXPECT_EQ(program->image().frameCount, 2u);

    // Ctrl+Z in a box undoes the program's step, not the box's typing; after
    // Return the next typing is a step of its own.
    QLineEdit* id = pane().box(EditorPane::idBox);
    ASSERT_TRUE(focusOn(id));
    QTest::keyClicks(id, "5");
    QTest::keyClick(id, Qt::Key_Return);
    QTest::keyClicks(id, "6");
    EXPECT_EQ(id->text(), "356");
    key(Qt::Key_Z);
    EXPECT_EQ(id->text(), "35");
    EXPECT_EQ(redo()->text(), "&Redo Id\tCtrl+Y");
    key(Qt::Key_Z);
    EXPECT_EQ(id->text(), "3");
    EXPECT_FALSE(undo()->isEnabled());
    key(Qt::Key_Y);
    EXPECT_EQ(id->text(), "35");
}

TEST_F(SingleFileWindow, UndoBackToTheSavedStateMeansNothingUnsaved) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    const QString title = "Tolm Image Handler 0.1 : hero.bmp";
    EXPECT_EQ(window->windowTitle(), title);
    corners("0", "0", "0.5", "0.5");
    click(EditorPane::addButton);
    EXPECT_TRUE(program->hasUnsavedEdits());
    EXPECT_EQ(window->windowTitle(), title + " *");
    window->dispatch(kCommandUndo);
    EXPECT_FALSE(program->hasUnsavedEdits());
    EXPECT_EQ(window->windowTitle(), title);
    window->dispatch(kCommandRedo);
    EXPECT_EQ(window->windowTitle(), title + " *");

    // Saved: the history stays, its clean state moves to the save.
    ASSERT_TRUE(program->saveImageFile(dir.file("out.teif")));
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : out.teif");
    EXPECT_TRUE(undo()->isEnabled());
    corners("0.5", "0", "1.", "0.5");
    click(EditorPane::addButton);
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : out.teif *");
    window->dispatch(kCommandUndo);
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : out.teif");
    EXPECT_FALSE(program->hasUnsavedEdits());
    window->dispatch(kCommandUndo); // past the save: changes again
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : out.teif *");
    EXPECT_TRUE(program->hasUnsavedEdits());
    window->dispatch(kCommandRedo);

    // Back at the saved state the window closes without a question.
    auto asked = std::make_shared<bool>(false);
    onNextModal([asked](QWidget* modal) {
        *asked = true;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::Cancel)->click();
        else
            modal->close();
    });
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(*asked);
    EXPECT_FALSE(window->running());
}

TEST_F(SingleFileWindow, LoadingStartsAnEmptyHistory) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    QTest::keyClicks(pane().box(EditorPane::param0), "7");
    ASSERT_TRUE(undo()->isEnabled());
    ASSERT_TRUE(program->loadImageFile(bitmap("other.bmp")));
    EXPECT_FALSE(undo()->isEnabled());
    EXPECT_FALSE(redo()->isEnabled());
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : other.bmp");
    window->dispatch(kCommandUndo);
    EXPECT_EQ(text(EditorPane::param0), "0") << "nothing of the previous image comes back";
    EXPECT_FALSE(program->hasUnsavedEdits());

    // A load that fails changes nothing: the history stays, a step to redo
    // included.
    QTest::keyClicks(pane().box(EditorPane::param0), "4");
    QTest::keyClicks(pane().box(EditorPane::param1), "5");
    window->dispatch(kCommandUndo);
    ASSERT_TRUE(undo()->isEnabled());
    ASSERT_TRUE(redo()->isEnabled());
    writeText(dir.file("broken.bmp"), "BM not really a bitmap");
    answerMessageBox(QMessageBox::Ok);
    EXPECT_FALSE(program->loadImageFile(dir.file("broken.bmp")));
    EXPECT_TRUE(undo()->isEnabled());
    EXPECT_TRUE(redo()->isEnabled());
    EXPECT_TRUE(program->hasUnsavedEdits());
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : other.bmp *");
}

// A 32 x 24 bitmap (the view's 4:3 shape, so that it fills the view) whose
// every texel has a colour of its own: red from its column, green from its
// row (counted from the top).
QColor texelColour(int column, int row) {
    return QColor(column * 8, row * 8, 100);
}

TEST_F(SingleFileWindow, ZoomMagnifiesAboutThePointerWithAPixelGridFrom4x) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    writeBytes(dir.file("texels.bmp"), bitmapBytes(32, 24, [](std::uint32_t x, std::uint32_t y) {
                   return Rgb{std::uint8_t(x * 8), std::uint8_t(y * 8), 100};
               }));
    ASSERT_TRUE(program->loadImageFile(dir.file("texels.bmp")));
    // The zoom commands follow Snap to Pixels in the View menu.
    QList<QAction*> view;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text() == "&View")
            view = menu->menu()->actions();
    qsizetype snap = 0;
    while (snap < view.size() && view.at(snap)->data().toInt() != kCommandSnapToPixels)
        ++snap;
    ASSERT_GE(view.size(), snap + 4);
    EXPECT_EQ(view.at(snap + 1)->text(), "Zoom &In\tCtrl++");
    EXPECT_EQ(view.at(snap + 2)->text(), "Zoom &Out\tCtrl+-");
    EXPECT_EQ(view.at(snap + 3)->text(), "&Actual Size\tCtrl+0");
    EXPECT_EQ(view.at(snap + 3)->data().toInt(), kCommandActualSize);

    // Unzoomed a texel covers 20 x 20 pixels; two notches about the middle
    // make it 80 x 80, showing texels 12 to 19 from the left and rows 9 to
    // 14 from the top, each in its own colour.
    const QColor grid(128, 128, 128);
    turnWheel(QPoint(320, 240), 120, Qt::ControlModifier);
    EXPECT_EQ(program->zoom(), (ViewZoom{2, 160.0, 120.0}));
    window->runPass();
    // 2x: 40 x 40 pixels a texel from texel (8, 6) up, and no grid yet.
    EXPECT_EQ(shownAt({20, 465}), texelColour(8, 17));
    EXPECT_EQ(shownAt({39, 465}), texelColour(8, 17));
    EXPECT_EQ(shownAt({40, 465}), texelColour(9, 17));
    turnWheel(QPoint(320, 240), 120, Qt::ControlModifier);
    EXPECT_EQ(program->zoom(), (ViewZoom{4, 240.0, 180.0}));
    // The corner boxes' rectangle (texels 16 to 18 across, 12 to 13.5 up)
    // is outlined where the zoom shows it: from view pixel (320, 240) to
    // (480, 120).
    pane().setBoxText(EditorPane::boxX, "0.5");
    pane().setBoxText(EditorPane::boxY, "0.5");
    pane().setBoxText(EditorPane::boxX2, "0.5625");
    pane().setBoxText(EditorPane::boxY2, "0.5625");
    window->runPass();
    for (QPoint p : {QPoint(40, 450), QPoint(120, 450), QPoint(40, 390), QPoint(600, 30)}) {
        const int column = 12 + p.x() / 80, row = 14 - (479 - p.y()) / 80;
        EXPECT_EQ(shownAt(p), texelColour(column, row)) << p.x() << "," << p.y();
    }
    // Grid lines on the texel edges: every 80 pixels across and down (each
    // on one of the two pixels either side of the edge).
    auto onLine = [&](QPoint a, QPoint b) { return shownAt(a) == grid || shownAt(b) == grid; };
    for (int x : {80, 160, 560})
        EXPECT_TRUE(onLine({x - 1, 450}, {x, 450})) << "no grid line at x " << x;
    for (int y : {400, 80})
        EXPECT_TRUE(onLine({40, y - 1}, {40, y})) << "no grid line at y " << y;
    // The outline, drawn over the grid.
    const QColor white(255, 255, 255);
    EXPECT_TRUE(shownAt({440, 239}) == white || shownAt({440, 240}) == white);
    EXPECT_TRUE(shownAt({479, 150}) == white || shownAt({480, 150}) == white);
    EXPECT_EQ(shownAt({440, 150}), texelColour(17, 10));

    // Up to 16x: a fifth notch changes nothing.
    turnWheel(QPoint(320, 240), 3 * 120, Qt::ControlModifier);
    EXPECT_EQ(program->zoom().factor, 16);
    turnWheel(QPoint(320, 240), 120, Qt::ControlModifier);
    EXPECT_EQ(program->zoom().factor, 16);

    // The keys and the menu commands zoom about the middle when the pointer
    // is not over the view; Actual Size shows the whole texture again.
    QCursor::setPos(pane().mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(activate()); // the keys are the application's shortcuts
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(program->zoom(), (ViewZoom{8, 280.0, 210.0}));
    window->dispatch(kCommandZoomOut);
    window->dispatch(kCommandZoomOut);
    EXPECT_EQ(program->zoom(), (ViewZoom{2, 160.0, 120.0}));
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(program->zoom(), (ViewZoom{4, 240.0, 180.0}));
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(program->zoom(), ViewZoom{});
    window->dispatch(kCommandZoomOut);
    EXPECT_EQ(program->zoom(), ViewZoom{});
    window->runPass();
    EXPECT_EQ(shownAt({5, 5}), texelColour(0, 0));
    EXPECT_EQ(shownAt({25, 25}), texelColour(1, 1));
    EXPECT_EQ(shownAt({635, 475}), texelColour(31, 23));
}

TEST_F(SingleFileWindow, AZoomedViewPansToEveryPartOfTheImage) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    writeBytes(dir.file("texels.bmp"), bitmapBytes(32, 24, [](std::uint32_t x, std::uint32_t y) {
                   return Rgb{std::uint8_t(x * 8), std::uint8_t(y * 8), 100};
               }));
    ASSERT_TRUE(program->loadImageFile(dir.file("texels.bmp")));
    QWindow* view = &window->view();
    // Unzoomed, neither the wheel nor a right-button drag moves the picture.
    turnWheel(QPoint(320, 240), -120);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, {300, 300});
    QTest::mouseMove(view, {100, 100});
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, {100, 100});
    EXPECT_EQ(program->zoom(), ViewZoom{});

    // 16x about the middle: a texel covers 320 x 320 pixels.
    turnWheel(QPoint(320, 240), 4 * 120, Qt::ControlModifier);
    ASSERT_EQ(program->zoom(), (ViewZoom{16, 300.0, 225.0}));
    // The picture follows a right-button drag, up to the image's corner.
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, {400, 200});
    QTest::mouseMove(view, {240, 260}); // 160 pixels left, 60 down: 10 x 3.75 units
    EXPECT_EQ(program->zoom(), (ViewZoom{16, 310.0, 228.75}));
    for (int p : {0, -2000, -8000, -16000})
        QTest::mouseMove(view, {p, p});
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, {-16000, -16000});
    EXPECT_EQ(program->zoom(), (ViewZoom{16, 600.0, 0.0}));
    window->runPass();
    EXPECT_EQ(shownAt({630, 470}), texelColour(31, 23)); // inside the grid's border
    // A left-button drag still sets the corners through the zoom: texels 30
    // to 32 across, 0 to 2 up (the view's top edge is texel 1.5 up, which
    // snaps to 2).
    drag({0, 479}, {639, 0});
    EXPECT_EQ(text(EditorPane::boxX), "30");
    EXPECT_EQ(text(EditorPane::boxY), "0");
    EXPECT_EQ(text(EditorPane::boxX2), "32");
    EXPECT_EQ(text(EditorPane::boxY2), "2");

    // The wheel pans a tenth of the view a notch: up shows what is above,
    // Shift+wheel down what is to the right.
    turnWheel(QPoint(320, 240), 120);
    EXPECT_EQ(program->zoom(), (ViewZoom{16, 600.0, 3.0}));
    turnWheel(QPoint(320, 240), 120 * 200);
    turnWheel(QPoint(320, 240), 120 * 200, Qt::ShiftModifier);
    EXPECT_EQ(program->zoom(), (ViewZoom{16, 0.0, 450.0}));
    window->runPass();
    EXPECT_EQ(shownAt({10, 10}), texelColour(0, 0));
    turnWheel(QPoint(320, 240), -120, Qt::ShiftModifier);
    EXPECT_EQ(program->zoom(), (ViewZoom{16, 4.0, 450.0}));

    // A load shows the next image unzoomed.
    ASSERT_TRUE(program->loadImageFile(dir.file("texels.bmp")));
    EXPECT_EQ(program->zoom(), ViewZoom{});
}

// A window unmapped from outside (minimised, or by another X client) draws
// nothing, its animation included, until it is mapped again; then it is
// drawn at once and the animation goes on.
TEST_F(SingleFileWindow, AnUnmappedWindowDrawsNothingUntilMappedAgain) {
    writeBytes(dir.file("strip.teif"), teifBytes({frame(0, 0, 0.25, 1), frame(0.25, 0, 0.5, 1),
                                                  frame(0.5, 0, 0.75, 1), frame(0.75, 0, 1, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("strip.teif")));
    window->dispatch(kCommandStretch2);
    program->image().frameDelay = 0.05;
    const QString id = QString::number(window->winId());
    const auto xdotool = [](const QStringList& arguments) {
        QProcess process;
        process.start("xdotool", arguments);
        return process.waitForFinished(kWaitLimitMs) && process.exitCode() == 0;
    };

    // Every pass swaps, and every swap keeps a new picture: its key tells
    // the passes apart.
    const auto shown = [&] { return window->view().lastFrame().cacheKey(); };
    qint64 last = shown();
    int drawn = 0;
    const auto count = [&] {
        if (shown() != last) {
            last = shown();
            ++drawn;
        }
        return drawn;
    };
    int mark = 0;
    qint64 hiddenPicture = 0;
    QElapsedTimer rest;
    bool scripted = true;
    LoopScript script(
        scripted,
        {{"the animation's passes", [&] { mark = count(); }, [&] { return count() >= mark + 2; }},
         {"the window to be unmapped",
          [&] {
              EXPECT_TRUE(xdotool({"windowunmap", "--sync", id}));
          },
          [&] { return !window->windowHandle()->isExposed(); }},
         {"a rest of ten animation frames",
          [&] {
              count();
              hiddenPicture = shown();
              mark = drawn;
              rest.start();
          },
          [&] { return rest.elapsed() >= 500; }},
         {"a pass after the window is mapped again",
          [&] {
              EXPECT_EQ(count(), mark) << "passes drawn while the window was unmapped";
              EXPECT_EQ(shown(), hiddenPicture);
              EXPECT_TRUE(xdotool({"windowmap", "--sync", id}));
          },
          [&] { return count() > mark; }},
         {"the animation going on", [&] { mark = count(); }, [&] { return count() >= mark + 2; }}});
    // The loop runs until the window closes: closed once the script ends
    // (or gives up).
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!scripted)
            window->close();
    });
    closer.start(10);
    window->runLoop();
    EXPECT_EQ(script.failure, "");
}

} // namespace

namespace {

// Frame edges that "%f" or four digits would move off their texels.
const Frame kBinaryExact = frame(1.0 / 128, 3.0 / 1024, 0.5, 1.0 - 1.0 / 128);
const Frame kBinaryExact2 = frame(3.0 / 1024, 0.0, 1.0 / 128, 1.0);

TEST_F(SingleFileWindow, FramesExactOnlyInBinarySurviveLoadEditSaveByteForByte) {
    const auto original = teifBytes({kBinaryExact, kBinaryExact2}, 3, 2);
    writeBytes(dir.file("a.teif"), original);
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    EXPECT_EQ(program->image().frames[0].left, 1.0 / 128) << "the drawn table keeps it too";
    // Edited: the id typed, a frame added and removed again, the first frame
    // selected (its corners shown with four digits) and nothing altered.
    QLineEdit* id = pane().box(EditorPane::idBox);
    id->selectAll();
    QTest::keyClicks(id, "7");
    corners("0", "0", "0.5", "0.5");
    click(EditorPane::addButton);
    ASSERT_EQ(pane().frames()->count(), 3);
    pane().frames()->setCurrentRow(2);
    click(EditorPane::removeButton);
    pane().frames()->setCurrentRow(0);
    EXPECT_EQ(text(EditorPane::boxX), "7.812e-003");
    ASSERT_TRUE(program->saveImageFile(dir.file("out.teif")));

    auto expected = original;
    expected[0] = 7; // the id, and nothing else
    EXPECT_EQ(readBytes(dir.file("out.teif")), expected);
}

TEST_F(SingleFileWindow, EveryBoxRefusesNonNumbersAndOutOfRangeWithItsReasonAndTheFileStays) {
    const auto original = teifBytes({kBinaryExact}, 3, 2);
    writeBytes(dir.file("a.teif"), original);
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    refuseInEveryBox(pane());
    EXPECT_FALSE(program->hasUnsavedEdits());
    EXPECT_FALSE(undo()->isEnabled()) << "nothing changed";
    // A box left with no number yet shows its value again; the reason stays.
    QLineEdit* width = pane().box(EditorPane::frameWidthBox);
    ASSERT_TRUE(focusOn(width));
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Backspace);
    EXPECT_EQ(width->text(), "");
    EXPECT_EQ(pane().refusal(EditorPane::frameWidthBox), "Width: a whole number, please");
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(width->text(), "16");
    EXPECT_EQ(reasonBeside(pane(), EditorPane::frameWidthBox), "Width: a whole number, please");

    ASSERT_TRUE(program->saveImageFile(dir.file("out.teif")));
    EXPECT_EQ(readBytes(dir.file("out.teif")), original);
    // The next number typed is taken and clears its reason; the line then
    // shows what the other box of the row still refused.
    width->selectAll();
    QTest::keyClicks(width, "255");
    EXPECT_EQ(pane().imageValues().frameWidth, 255u);
    EXPECT_EQ(pane().refusal(EditorPane::frameWidthBox), "");
    EXPECT_EQ(reasonBeside(pane(), EditorPane::frameWidthBox), "Height: whole numbers only");
}

TEST_F(SingleFileWindow, TheFrameModelIsWhereFramesChangeAndEachChangeIsAStep) {
    writeBytes(dir.file("a.teif"),
               teifBytes({frame(0, 0, 0.25, 1), frame(0.25, 0, 0.5, 1), frame(0.5, 0, 0.75, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    FrameModel& model = pane().frameModel();
    const Image& image = program->image();
    const auto lefts = [&] {
        std::vector<double> shown;
        for (std::uint32_t i = 0; i < image.frameCount; ++i)
            shown.push_back(image.frames[i].left);
        return shown;
    };
    // Moved: the list and the drawn table follow, and it is a step.
    ASSERT_TRUE(model.moveFrame(0, 2, "Move Frame"));
    EXPECT_EQ(pane().frames()->text(2), "0, 0, 1 x 2"); // texels of the 4 x 2 image
    EXPECT_EQ(lefts(), (std::vector<double>{0.25, 0.5, 0.0}));
    EXPECT_EQ(undo()->text(), "&Undo Move Frame\tCtrl+Z");
    ASSERT_TRUE(model.moveFrame(2, 1, "Move Frame"));
    EXPECT_EQ(lefts(), (std::vector<double>{0.25, 0.0, 0.5}));
    // Several rows at once (as a grid of slices would be) are one step.
    const Frame slice = frame(0.75, 0, 1, 1);
    ASSERT_TRUE(model.insertFrames(1, {slice, slice}, "Slice"));
    EXPECT_EQ(lefts(), (std::vector<double>{0.25, 0.75, 0.75, 0.0, 0.5}));
    window->dispatch(kCommandUndo);
    EXPECT_EQ(lefts(), (std::vector<double>{0.25, 0.0, 0.5}));
    window->dispatch(kCommandUndo);
    window->dispatch(kCommandUndo);
    EXPECT_EQ(lefts(), (std::vector<double>{0.0, 0.25, 0.5}));
    EXPECT_FALSE(program->hasUnsavedEdits());
    window->dispatch(kCommandRedo);
    EXPECT_EQ(lefts(), (std::vector<double>{0.25, 0.5, 0.0}));

    // Edits that do not fit change nothing and are no step.
    const QString top = undo()->text();
    EXPECT_FALSE(model.removeFrames(2, 2, "Remove"));
    EXPECT_FALSE(model.moveFrame(0, 3, "Move Frame"));
    EXPECT_FALSE(model.replaceFrame(-1, slice, "Alter"));
    EXPECT_FALSE(model.insertFrames(0, std::vector<Frame>(62, slice), "Slice"));
    EXPECT_EQ(model.count(), 3);
    EXPECT_EQ(undo()->text(), top);
    EXPECT_TRUE(model.insertFrames(3, std::vector<Frame>(61, slice), "Slice"));
    EXPECT_EQ(image.frameCount, kMaxFrames);
}

} // namespace

// ---- Mended faults ------------------------------------------------------------

namespace {

TEST_F(SingleFileWindow, KeyboardZoomAsksForAPassAtOnce) {
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    GlViewWindow& view = window->view();
    QCursor::setPos(pane().mapToGlobal(QPoint(10, 10))); // the pointer rests off the view
    ASSERT_TRUE(activate());
    const struct {
        Qt::Key key;
        std::int32_t factor;
    } keys[] = {{Qt::Key_Plus, 2}, {Qt::Key_Equal, 4}, {Qt::Key_Minus, 2}, {Qt::Key_0, 1}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.factor);
        window->runPass();
        ASSERT_FALSE(view.passRequested());
        QTest::keyClick(window.get(), k.key, Qt::ControlModifier);
        EXPECT_EQ(program->zoom().factor, k.factor);
        // The loop draws the next pass without waiting for the pointer.
        EXPECT_TRUE(view.passRequested());
    }
}

TEST_F(SingleFileWindow, ViewFullSpriteKeepsTheImagesProportionsCentred) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    // 64 x 32 texels: 640 x 320 pixels, 10 x 10 a texel, from row 80 to 399.
    writeSolidBitmap(dir.file("wide.bmp"), 64, 32, {200, 100, 50});
    ASSERT_TRUE(program->loadImageFile(dir.file("wide.bmp")));
    window->runPass();
    const QColor sprite(200, 100, 50), black(0, 0, 0);
    const struct {
        QPoint at;
        QColor colour;
    } wide[] = {{{5, 79}, black},    {{5, 80}, sprite},    {{634, 399}, sprite},
                {{634, 400}, black}, {{320, 240}, sprite}, {{320, 10}, black}};
    for (const auto& c : wide)
        EXPECT_EQ(shownAt(c.at), c.colour) << c.at.x() << "," << c.at.y();
    // The corners dragged are those of the texels under the pointer; a drag
    // past the image stops at its edge.
    drag({320, 240}, {479, 161}); // texels 32, 16 to 48, 24 (y up)
    EXPECT_EQ(text(EditorPane::boxX), "32");
    EXPECT_EQ(text(EditorPane::boxY), "16");
    EXPECT_EQ(text(EditorPane::boxX2), "48");
    EXPECT_EQ(text(EditorPane::boxY2), "24");

    // 32 x 64 texels: 240 x 480 pixels from column 200.
    writeSolidBitmap(dir.file("tall.bmp"), 32, 64, {10, 200, 30});
    ASSERT_TRUE(program->loadImageFile(dir.file("tall.bmp")));
    window->runPass();
    const QColor green(10, 200, 30);
    EXPECT_EQ(shownAt({199, 240}), black);
    EXPECT_EQ(shownAt({200, 240}), green);
    EXPECT_EQ(shownAt({439, 240}), green);
    EXPECT_EQ(shownAt({440, 240}), black);
    // The outline of the whole image lies on the image's edges.
    corners("0", "0", "32", "64");
    window->runPass();
    const QColor white(255, 255, 255);
    EXPECT_TRUE(shownAt({199, 240}) == white || shownAt({200, 240}) == white);
    EXPECT_TRUE(shownAt({439, 240}) == white || shownAt({440, 240}) == white);
}

TEST_F(SingleFileWindow, FrameCornersStayInsideTheTexture) {
    ASSERT_TRUE(setViewSize(*window, 640, 480));
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    // Dragged from inside to far past the view's corner (and snapping off):
    // the corners stop at the image's edges.
    window->dispatch(kCommandSnapToPixels);
    ASSERT_FALSE(program->snapsToPixels());
    QWindow* view = &window->view();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, {320, 240});
    QTest::mouseMove(view, {1000, -300});
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, {1000, -300});
    EXPECT_EQ(pane().corner(EditorPane::boxX2), 1.0);
    EXPECT_EQ(pane().corner(EditorPane::boxY2), 1.0);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, {320, 240});
    QTest::mouseMove(view, {-200, 900});
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, {-200, 900});
    EXPECT_EQ(pane().corner(EditorPane::boxX), 0.0);
    EXPECT_EQ(pane().corner(EditorPane::boxY), 0.0);
    click(EditorPane::alterButton); // with no frame selected Alter adds
    ASSERT_EQ(pane().frameModel().count(), 1);
    const Frame& f = pane().frameModel().frame(0);
    EXPECT_EQ(f.left, 0.0);
    EXPECT_EQ(f.bottom, 0.0);
    EXPECT_EQ(f.right, 0.5);
    EXPECT_EQ(f.top, 0.5);
    // Typed, a corner outside the image is refused where it is typed.
    for (const char* outside : {"65", "1.25", "-1"}) {
        EXPECT_FALSE(pane().setBoxText(EditorPane::boxX2, outside)) << outside;
        EXPECT_EQ(pane().refusal(EditorPane::boxX2),
                  "x`: inside the image: 0 to 64 texels, or 0. to 1. of its width");
    }
    // A frame from the file that reaches past the texture is kept as it is,
    // but its corners are not taken for a new frame.
    writeBytes(dir.file("wide.teif"), teifBytes({frame(0, 0, 1.5, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("wide.teif")));
    pane().frames()->setCurrentRow(0);
    EXPECT_EQ(text(EditorPane::boxX2), "6");
    pane().setBoxText(EditorPane::boxY2, "1");
    click(EditorPane::addButton);
    EXPECT_EQ(pane().frameModel().count(), 1);
    EXPECT_EQ(reasonBeside(pane(), EditorPane::boxX2),
              "x`: inside the image: 0 to 4 texels, or 0. to 1. of its width");
    EXPECT_EQ(program->image().frames[0].right, 1.5);
}

TEST_F(SingleFileWindow, SaveWritesAnOpenTeifBackAndAsksOnlyForABitmap) {
    writeBytes(dir.file("a.teif"), teifBytes({frame(0, 0, 0.5, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("a.teif")));
    QTest::keyClicks(pane().box(EditorPane::idBox), "9");
    // Ctrl+S: no dialog, the file itself.
    auto asked = std::make_shared<bool>(false);
    onNextModal([asked](QWidget* modal) {
        *asked = true;
        modal->close();
    });
    key(Qt::Key_S);
    EXPECT_FALSE(*asked);
    EXPECT_FALSE(program->hasUnsavedEdits());
    EXPECT_EQ(readBytes(dir.file("a.teif"))[0], 39);
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : a.teif");

    // A bitmap asks for the .teif to write, as Save As always does; Ctrl+O
    // asks for the file to open.
    ASSERT_TRUE(program->loadImageFile(bitmap("hero.bmp")));
    for (const auto& [keyPressed, command, title] : {std::tuple{Qt::Key_S, kCommandSave, "Save As"},
                                                     std::tuple{Qt::Key_O, kCommandLoad, "Open"}}) {
        auto seen = std::make_shared<QString>();
        onNextModal([seen](QWidget* modal) {
            *seen = modal->windowTitle();
            modal->close();
        });
        key(keyPressed);
        EXPECT_TRUE(waitFor([&] { return !seen->isEmpty(); }, "a file dialog"));
        EXPECT_EQ(*seen, title) << command;
    }
    writeBytes(dir.file("b.teif"), teifBytes({frame(0, 0, 0.5, 1)}));
    ASSERT_TRUE(program->loadImageFile(dir.file("b.teif")));
    auto seen = std::make_shared<QString>();
    onNextModal([seen](QWidget* modal) {
        *seen = modal->windowTitle();
        modal->close();
    });
    window->dispatch(kCommandSaveAs);
    EXPECT_EQ(*seen, "Save As");
}

TEST_F(SingleFileWindow, RecentFilesListTheLastEightOpenedOrSaved) {
    // Qt reads the settings' folder once a process: what the tests before
    // this one remembered goes first.
    program.reset();
    QSettings("tolm", "image_handler").remove("file/recent");
    program = std::make_unique<SingleFileProgram>(*window, dir.root());
    QAction* first = window->menu().action(kCommandRecentFile);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isVisible());
    QMenu* recent = window->menu().popup("Recent &Files");
    ASSERT_NE(recent, nullptr);
    EXPECT_FALSE(recent->menuAction()->isEnabled());
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(program->loadImageFile(bitmap("img" + std::to_string(i) + ".bmp")));
    ASSERT_TRUE(program->saveImageFile(dir.file("saved.teif")));
    ASSERT_TRUE(program->loadImageFile(dir.file("img5.bmp"))); // again: to the top
    EXPECT_TRUE(recent->menuAction()->isEnabled());
    QStringList shown;
    for (int i = 0; i < kRecentFileCount; ++i)
        if (QAction* item = window->menu().action(kCommandRecentFile + i); item->isVisible())
            shown << item->text();
    const QString root = QString::fromLocal8Bit(dir.root().directory());
    EXPECT_EQ(shown, (QStringList{"&1 img5.bmp", "&2 saved.teif", "&3 img9.bmp", "&4 img8.bmp",
                                  "&5 img7.bmp", "&6 img6.bmp", "&7 img4.bmp", "&8 img3.bmp"}))
        << "named from the content root " << root.toStdString();

    // Remembered between runs; choosing one opens it.
    program.reset();
    window.reset();
    window = std::make_unique<HandlerWindow>(EditorPane::Mode::singleFile, kSingleFileMenu);
    program = std::make_unique<SingleFileProgram>(*window, dir.root());
    ASSERT_EQ(program->recentFiles().size(), 8u);
    EXPECT_EQ(program->recentFiles()[1], dir.file("saved.teif"));
    window->dispatch(kCommandRecentFile + 1);
    EXPECT_EQ(program->filePath(), dir.file("saved.teif"));
    EXPECT_EQ(window->windowTitle(), "Tolm Image Handler 0.1 : saved.teif");
}

} // namespace
