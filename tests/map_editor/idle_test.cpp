// The editor's main loop draws a pass only when a picture would change.

#include <QElapsedTimer>
#include <QPushButton>

#include "editor_fixture.h"
#include "map_editor_lib/editor_io.h"
#include "loop_script.h"
#include "foundation_gui/main_loop.h"
#include "foundation/utilities.h"

using namespace map_editor_ids;

TEST_F(EditorTest, TheLoopDrawsForInputAndAnimationAndRestsOtherwise) {
    // The view is set up first, because creating the map and selecting a brush use its state and
    // textures.
    ASSERT_TRUE(view->setUp());
    createMap(editedMap, view->viewState(), view->textures(), 4, 3);
    ASSERT_TRUE(selectBrush(start.root(), editedMap, view->textures(), "teif\\tiles\\0_0.bmp", 0));
    ASSERT_TRUE(editedMap.paintTile(0, 0).has_value());
    // The painted cell's image, which the test later makes animate.
    Image& tile = *editedMap.cell(0, 0, 0);

    // The scheduler serves every view of the editor window.
    PassScheduler scheduler([this] { return editorViews(*window); });
    std::uint64_t seen = 0;
    int frameChanges = 0;
    std::uint32_t lastFrame = tile.currentFrame;
    QElapsedTimer idle;
    const auto passesGrew = [&] { return scheduler.passes() > seen; };
    // Builds a rest step. It records the current pass count, then needs 400 quiet milliseconds
    // with the leave timer still running, that is, with the pointer still on the view.
    const auto restFor = [&](const char* what) {
        return LoopScript::Step{what,
                                [&] {
                                    seen = scheduler.passes();
                                    idle.start();
                                },
                                // Input still in flight on a busy machine may
                                // bring a late pass: rest means 400 ms with no
                                // pass at all (a loop that keeps drawing never
                                // gets there, and the wait fails).
                                [&] {
                                    if (scheduler.passes() > seen) {
                                        seen = scheduler.passes();
                                        idle.restart();
                                    }
                                    return idle.elapsed() >= 400 && view->window()->leaveTimerActive();
                                }};
    };
    bool running = true;
    LoopScript steps(
        running,
        {{"the first passes", nullptr, passesGrew},
         {"a move onto the map view",
          [&] {
              seen = scheduler.passes();
              QCursor::setPos(view->window()->mapToGlobal(QPoint(100, 100)));
              // The real cursor is placed there too, so the leave check finds it inside. The
              // synthesized move is what asks for a pass.
              QTest::mouseMove(view->window(), QPoint(100, 100));
          },
          passesGrew},
         restFor("the pointer resting on the map view"),
         {"a click that paints",
          [&] {
              EXPECT_EQ(scheduler.passes(), seen) << "no pass while the pointer rests";
              EXPECT_TRUE(view->window()->leaveTimerActive()) << "the leave check ticks meanwhile";
              // The painted image animates from now on: two frames, 20 ms apart.
              tile.frames[1] = tile.frames[0];
              // The painted image becomes two identical frames, 0.02 s apart, running from frame 0
              // up to endFrame 2.
              tile.frameCount = 2;
              tile.firstFrame = 0;
              tile.endFrame = 2;
              tile.frameDelay = 0.02;
              seen = scheduler.passes();
              // The click paints a cell, which must bring a pass.
              clickMap(48, 464);
          },
          passesGrew},
         {"the animation stepping on its own",
          nullptr,
          [&] {
              if (tile.currentFrame != lastFrame) {
                  lastFrame = tile.currentFrame;
                  ++frameChanges;
              }
              // Four frame changes without any input show that the animation alone keeps passes
              // coming.
              return frameChanges >= 4;
          }},
         {"the animation stopped",
          [&] {
              tile.endFrame = 1;
              // With endFrame 1 and the current frame 0, one frame remains, so nothing steps any
              // more.
              tile.currentFrame = 0;
              seen = scheduler.passes();
          },
          passesGrew},
         restFor("nothing changing any more"),
         {"the check", [&] { EXPECT_EQ(scheduler.passes(), seen) << "no pass once still"; },
          [] { return true; }}});
    // Each due pass is drawn by editorDuePass for the window.
    scheduler.run(running, [this] { editorDuePass(*window); });
    EXPECT_EQ(steps.failure, "");
}
