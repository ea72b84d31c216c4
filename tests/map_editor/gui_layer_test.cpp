/*
 * Exercises the GUI foundation in-process: dialog templates turned into Qt widgets laid out in
 * dialog units, menu and accelerator tables dispatching command ids, user messages sent and posted
 * to QObjects, the GL view window's own context, frame capture, input forwarding and leave timer,
 * the message box helpers, and the pass scheduler. Every test first calls ensureGuiApplication,
 * except the one for shownName. Windows are shown and then awaited with waitFor until exposed
 * before any input is sent. Modal boxes are answered by zero-delay timers that find the active
 * modal widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <GL/gl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "foundation_gui/command_menu.h"
#include "foundation_gui/dialog_template.h"
#include "gl_context.h"
#include "foundation_gui/gl_view_window.h"
#include "loop_script.h"
#include "foundation_gui/main_loop.h"
#include "foundation_gui/message_boxes.h"
#include "foundation_gui/user_message.h"
#include "foundation/utilities.h"
#include "wait_for.h"

namespace {

// Four controls in template order. The label carries kNoControlId, so it cannot be looked up by
// id. The number edit has no initial text. The test relies on this order when it expects the
// second child to be the label.
constexpr ControlTemplate kControls[] = {
    {1, ControlKind::defaultPushButton, 100, 60, 50, 14, "OK"},
    {kNoControlId, ControlKind::label, 10, 10, 40, 8, "x tiles"},
    {1001, ControlKind::numberEdit, 20, 20, 40, 14, nullptr},
    {1002, ControlKind::edit, 20, 40, 40, 14, "abc"},
};
// The 8 is the font size; the test measures with dialogFont(8), so its pixel sizes match the
// dialog's.
constexpr DialogTemplate kDialog{"Test dialog", 160, 80, 8, kControls};

// A flat table where popup and endPopup bracket a submenu; "&Set Up..." sits between the two
// popups on the bar itself. The text after a tab stays in the action's text as written.
constexpr MenuEntry kMenu[] = {
    {MenuEntry::Kind::popup, "&File", 0},     {MenuEntry::Kind::item, "&New...\tCtrl+N", 40001},
    {MenuEntry::Kind::separator, nullptr, 0}, {MenuEntry::Kind::item, "&Quit", 40005},
    {MenuEntry::Kind::endPopup, nullptr, 0},  {MenuEntry::Kind::item, "&Set Up...", 40012},
    {MenuEntry::Kind::popup, "View", 0},      {MenuEntry::Kind::item, "&Pallete\tF1", 40010},
    {MenuEntry::Kind::endPopup, nullptr, 0},
};
// These ids differ from the menu's (Ctrl+N gives 40014 here, not 40001), so the test can tell that
// keys are dispatched from this table.
constexpr AcceleratorEntry kAccelerators[] = {{"Ctrl+N", 40014}, {"F1", 40015}, {"Alt+2", 40028}};

// Records the number of each user message it receives. userMessageOf gives 0 for any other event,
// including a bare QEvent::User, so such events fall through to QObject.
class MessageReceiver : public QObject {
public:
    std::vector<int> received;
    bool event(QEvent* event) override {
        if (int message = userMessageOf(event)) {
            received.push_back(message);
            // Returning true marks the message handled.
            return true;
        }
        return QObject::event(event);
    }
};

// Stands in for the window that the GL view forwards keys to; it only records key codes.
class KeyReceiver : public QWidget {
public:
    std::vector<int> keys;
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

} // namespace

TEST(DialogTemplate, PlacesControlsInDialogUnitsOfTheDialogFont) {
    ensureGuiApplication();
    QWidget dialog;
    std::vector<int> commands;
    // The callback receives a control id and a notice; only clicks are recorded, so typing into
    // the edits adds nothing.
    const DialogControls controls = buildDialog(dialog, kDialog, [&](int id, ControlNotice notice) {
        if (notice == ControlNotice::clicked)
            commands.push_back(id);
    });
    const DialogUnits units(dialogFont(8));
    EXPECT_EQ(dialog.windowTitle(), "Test dialog");
    EXPECT_EQ(dialog.size(), QSize(units.toPixelsX(160), units.toPixelsY(80)));
    ASSERT_NE(controls.item(1001), nullptr);
    EXPECT_EQ(controls.item(1001)->geometry(), units.toPixels(20, 20, 40, 14));
    // The label's kNoControlId is never registered, so asking for it gives null.
    EXPECT_EQ(controls.item(kNoControlId), nullptr);
    EXPECT_EQ(controls.itemText(1), "OK");
    EXPECT_EQ(controls.itemText(1002), "abc");
    // Template order is creation order.
    const auto children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 4);
    // The label is the second template entry, so it is the second direct child.
    EXPECT_NE(qobject_cast<QLabel*>(children[1]), nullptr);

    dialog.show();
    // The click is sent only after exposure, so it reaches a shown button.
    ASSERT_TRUE(waitFor([&] { return isExposed(&dialog); }, "the dialog to be exposed"));
    QTest::mouseClick(controls.itemAs<QPushButton>(1), Qt::LeftButton);
    EXPECT_EQ(commands, std::vector<int>{1});
    auto* number = controls.itemAs<QLineEdit>(1001);
    QTest::keyClicks(number, "4x2");
    // The number edit drops the letter: typing "4x2" leaves "42".
    EXPECT_EQ(number->text(), "42");

    // A dialog unit is a quarter of the average letter width, an eighth of the height.
    const DialogUnits fixed(6, 13);
    // Worked example with an average width of 6 and a height of 13: x = 193*6/4 = 289.5 -> 290, y
    // = 65*13/8 = 105.6 -> 106, width = 50*6/4 = 75, height = 14*13/8 = 22.75 -> 23, each rounded
    // to the nearest pixel.
    EXPECT_EQ(fixed.toPixels(193, 65, 50, 14), QRect(290, 106, 75, 23));
}

TEST(CommandMenu, MenuAndAcceleratorsDispatchIdsAndLeaveCheckMarksToTheProgram) {
    ensureGuiApplication();
    QMainWindow window;
    std::vector<int> commands;
    const auto dispatch = [&](int id) { commands.push_back(id); };
    const CommandMenu menu = buildMenuBar(*window.menuBar(), kMenu, dispatch);
    installAccelerators(window, kAccelerators, dispatch);
    // The keys go to this window, which has no accelerators of its own; they must still reach the
    // main window's dispatch.
    QWidget other; // a second top-level window with the focus
    window.show();
    other.show();
    ASSERT_TRUE(waitFor([&] { return isExposed(&other); }, "the other window to be exposed"));

    ASSERT_NE(menu.action(40001), nullptr);
    EXPECT_EQ(menu.action(40001)->text(), "&New...\tCtrl+N");
    EXPECT_EQ(menu.action(40012)->text(), "&Set Up...");
    menu.setChecked(40010, true);
    // The trigger dispatches 40010, the first entry in the expected ids, but leaves the check mark
    // to the program.
    menu.action(40010)->trigger(); // choosing the item does not flip the mark
    EXPECT_TRUE(menu.isChecked(40010));
    // toggleChecked returns the new state: true becomes false.
    EXPECT_FALSE(menu.toggleChecked(40010));
    EXPECT_FALSE(menu.isChecked(40010));

    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QTest::keyClick(&other, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_F1);
    QTest::keyClick(&other, Qt::Key_2, Qt::AltModifier);
    // The order is the trigger's 40010 first, then the three accelerator ids in the order the keys
    // were pressed.
    EXPECT_EQ(commands, (std::vector<int>{40010, 40014, 40015, 40028}));
}

TEST(UserMessage, SendIsSynchronousAndPostWaitsForTheLoop) {
    ensureGuiApplication();
    MessageReceiver receiver;
    // Sending delivers before returning and reports success.
    EXPECT_TRUE(sendUserMessage(&receiver, 1025));
    EXPECT_EQ(receiver.received, std::vector<int>{1025});
    postUserMessage(&receiver, 1028);
    // A posted message waits in the queue until the event loop runs.
    EXPECT_EQ(receiver.received.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.received, (std::vector<int>{1025, 1028}));
    // Sending to a null receiver fails instead of delivering.
    EXPECT_FALSE(sendUserMessage(nullptr, 1025));
    QEvent other(QEvent::User);
    EXPECT_EQ(userMessageOf(&other), 0);
}

TEST(GlViewWindow, DrawsInItsOwnContextAndForwardsInput) {
    ensureGuiApplication();
    KeyReceiver top;
    top.resize(200, 150);
    auto* view = new GlViewWindow();
    QWidget* container = view->createContainer(&top);
    container->setGeometry(10, 10, 120, 100);
    // Keys pressed in the view are passed to top, which records them.
    view->keyTarget = &top;
    int presses = 0;
    QPoint pressedAt;
    view->onMousePress = [&](QMouseEvent& event) {
        ++presses;
        pressedAt = event.position().toPoint();
    };
    top.show();
    ASSERT_TRUE(waitFor([&] { return isExposed(&top); }, "the top window to be exposed"));
    ASSERT_TRUE(view->hasContext());
    ASSERT_TRUE(waitFor([&] { return view->isExposed(); }, "the view to be exposed"));
    EXPECT_EQ(view->clientWidth(), 120);
    // The client size is the container's 120 x 100 geometry.
    EXPECT_EQ(view->clientHeight(), 100);

    // Making the second view current and clearing it green afterwards must not reach the first
    // view's captured frame, which stays red and blue.
    GlViewWindow second; // another context: drawing there leaves the first view alone
    // Turned on before the swap, so that the swap keeps the frame for lastFrame.
    view->setKeepLastFrame(true);
    ASSERT_TRUE(view->makeCurrent());
    glViewport(0, 0, 120, 100);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0, 0, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel, with the origin at the bottom left, so the quad covers the bottom-left
    // 10 x 10 pixels.
    glOrtho(0, 120, 0, 100, 0, 3);
    glBegin(GL_QUADS); // lower-left 10 x 10 pixels blue
    glVertex2i(0, 0);
    glVertex2i(10, 0);
    glVertex2i(10, 10);
    glVertex2i(0, 10);
    glEnd();
    view->swapBuffers();
    ASSERT_TRUE(second.makeCurrent());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    const QImage pixels = view->lastFrame();
    ASSERT_EQ(pixels.size(), QSize(120, 100));
    EXPECT_EQ(pixels.pixelColor(60, 40), QColor(255, 0, 0));
    // GL pixel (2, 2) counts from the bottom; the image counts from the top, so it is row 100 - 1
    // - 2 = 97.
    EXPECT_EQ(pixels.pixelColor(2, 97), QColor(0, 0, 255)); // top row first

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(presses, 1);
    // The press arrives at the same view-local position it was sent at.
    EXPECT_EQ(pressedAt, QPoint(30, 40));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(top.keys, std::vector<int>{Qt::Key_Escape});

    // The leave check fires once the cursor is outside the view, and not
    // before: it is first seen to run three times with the cursor inside.
    // Resting inside, it checks ever less often (down to
    // kRestingLeaveCheck), and a move starts it at 5 ms again.
    bool left = false;
    view->onLeave = [&] { left = true; };
    QCursor::setPos(view->mapToGlobal(QPoint(60, 50)));
    // The leave timer is found as the view's QTimer child.
    auto* leaveTimer = view->findChild<QTimer*>();
    ASSERT_NE(leaveTimer, nullptr);
    int checks = 0; // counted after the view's own check of each tick
    QObject::connect(leaveTimer, &QTimer::timeout, view, [&] { ++checks; });
    view->restartLeaveTimer(5);
    ASSERT_TRUE(waitFor([&] { return checks >= 3; }, "three leave checks with the cursor inside"));
    EXPECT_FALSE(left);
    EXPECT_TRUE(view->leaveTimerActive());
    ASSERT_TRUE(waitFor(
        [&] { return view->leaveTimerInterval() == GlViewWindow::kRestingLeaveCheck; },
        "the resting pointer's checks to slow down"));
    EXPECT_FALSE(left);
    view->restartLeaveTimer(5); // a move
    EXPECT_EQ(view->leaveTimerInterval(), 5);
    // (190, 140) lies outside the container, which spans 10..130 by 10..110 of top.
    QCursor::setPos(top.mapToGlobal(QPoint(190, 140)));
    ASSERT_TRUE(waitFor([&] { return left; }, "the leave check to fire"));
    // Once the leave has fired, the timer stops.
    EXPECT_FALSE(view->leaveTimerActive());
}

TEST(MessageBoxes, SaveChangesQuestionGivesEachAnswer) {
    ensureGuiApplication();
    const std::pair<QMessageBox::StandardButton, SaveChangesAnswer> cases[] = {
        {QMessageBox::Save, SaveChangesAnswer::save},
        {QMessageBox::Discard, SaveChangesAnswer::discard},
        {QMessageBox::Cancel, SaveChangesAnswer::cancel},
    };
    for (const auto& [button, answer] : cases) {
        // Structured bindings cannot be captured directly before C++20, hence the copy. The timer
        // fires inside the modal box's event loop, and the click on the button ends the box.
        QTimer::singleShot(0, [button = button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr)
                box->button(button)->click();
        });
        // askSaveChanges blocks until the timer's click, then maps the button to its answer.
        EXPECT_EQ(askSaveChanges(nullptr, "Save the changes?"), answer);
    }
}

TEST(MessageBoxes, NamesShownInBoxesEscapeWhatCouldHideOrBreakThem) {
    const struct {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"teif\\forest\\3_7.bmp", "teif\\forest\\3_7.bmp"}, // engine names keep their form
        {"caf\xc3\xa9.temf", QString::fromUtf8("caf\xc3\xa9.temf")},
        {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"latin\xe9.bmp", "latin\\xe9.bmp"},        // not UTF-8
        {"over\xc0\xaflong", "over\\xc0\\xaflong"}, // an overlong '/'
        {"cut\xe2\x82", "cut\\xe2\\x82"},           // a sequence cut short
        {"c1\xc2\x85x", "c1\\xc2\\x85x"},           // a C1 control (next line)
        {"del\x7f", "del\\x7f"},
        {"rtl\xe2\x80\xaegnp.exe", "rtl\\u202egnp.exe"}, // a mark that reverses the text
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownName(c.bytes), c.shown) << c.shown.toStdString();
}

TEST(MessageBoxes, AListBoxShowsAFewEntriesAndTheRestInItsDetails) {
    ensureGuiApplication();
    QStringList entries;
    // 1024 failures, from which each case takes a prefix.
    for (int i = 0; i < 1024; ++i)
        entries << QString("teif\\many\\%1_0.bmp: cannot be read").arg(i);
    const struct {
        qsizetype count;
        QString text;
        bool details;
    } cases[] = {
        {1, "Failed:\nteif\\many\\0_0.bmp: cannot be read", false},
        {kListedInBox, listedErrorText("Failed:", entries.mid(0, kListedInBox)), false},
        {1024,
         "Failed:\nteif\\many\\0_0.bmp: cannot be read\nteif\\many\\1_0.bmp: cannot be read\n"
         "teif\\many\\2_0.bmp: cannot be read\nteif\\many\\3_0.bmp: cannot be read\n"
         "teif\\many\\4_0.bmp: cannot be read\n... and 1019 more (see the details)",
         true},
    };
    for (const auto& c : cases) {
        const QStringList list = entries.mid(0, c.count);
        QString text;
        QString details;
        int height = 0;
        // The box is read before OK is pressed; showErrorList returns only after that click.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            text = box->text();
            details = box->detailedText();
            height = box->sizeHint().height();
            box->button(QMessageBox::Ok)->click();
        });
        showErrorList(nullptr, "Failed:", list);
        EXPECT_EQ(text, c.text) << c.count;
        // Details appear only for the long list, and then they hold every entry. The 1024 case
        // shows five entries and counts the other 1019.
        EXPECT_EQ(details, c.details ? list.join('\n') : QString()) << c.count;
        // The size hint stays below 400 pixels even with 1024 entries.
        EXPECT_LT(height, 400) << "the box stays small with " << c.count << " entries";
    }
}

TEST(PassScheduler, DrawsAPassOnlyWhenInputOrADeadlineAsksForOne) {
    ensureGuiApplication();
    KeyReceiver top;
    top.resize(200, 150);
    auto* view = new GlViewWindow();
    view->createContainer(&top)->setGeometry(10, 10, 120, 100);
    top.show();
    ASSERT_TRUE(waitFor([&] { return view->isExposed(); }, "the view to be exposed"));

    // The scheduler is given a function that lists the views it serves.
    PassScheduler scheduler([&] { return std::vector<GlViewWindow*>{view}; });
    int passes = 0;
    std::int64_t passTick = 0;
    int seen = 0;
    std::int64_t deadline = 0;
    QElapsedTimer idle;
    const auto passesGrew = [&] { return passes > seen; };
    bool running = true;
    // Each step names what it awaits, runs an action (nullptr for none), then waits for its
    // condition. The shared `running` flag lets the script end scheduler.run.
    LoopScript script(
        running,
        {{"the first pass", nullptr, passesGrew},
         {"the pointer moved onto the view (a move there asks for a pass)",
          [&] {
              QCursor::setPos(view->mapToGlobal(QPoint(60, 50)));
              // After the move, 300 ms are allowed for its pass to be drawn.
              idle.start();
          },
          [&] { return idle.elapsed() >= 300; }},
         {"a wait with the pointer resting on the view",
          [&] {
              seen = passes;
              // The leave check ticks every 5 ms meanwhile: timers alone
              // change no picture.
              view->restartLeaveTimer(5);
              idle.start();
          },
          // A late pass for the move (a busy machine) starts the rest again:
          // rest means 400 ms without any pass, which a loop that keeps
          // drawing never reaches.
          [&] {
              if (passes > seen) {
                  seen = passes;
                  idle.restart();
              }
              return idle.elapsed() >= 400;
          }},
         {"a key press", [&] {
              // Resting with the leave timer ticking drew nothing.
              EXPECT_EQ(passes, seen) << "no pass while nothing changed";
              EXPECT_TRUE(view->leaveTimerActive());
              QTest::keyClick(&top, Qt::Key_A);
          },
          passesGrew},
         {"a mouse move in the view",
          [&] {
              seen = passes;
              QTest::mouseMove(view, QPoint(30, 30));
          },
          passesGrew},
         {"the next animation frame",
          [&] {
              seen = passes;
              // The deadline is 50'000'000 ticks of g_clock ahead of now.
              deadline = g_clock.read() + 50'000'000;
              view->requestPassAt(deadline);
          },
          passesGrew}});
    scheduler.run(running, [&] {
        ++passes;
        passTick = g_clock.read();
        // Tells the view that its pass is drawn.
        view->passDrawn();
    });
    EXPECT_EQ(script.failure, "");
    // The deadline's pass is not drawn early.
    EXPECT_GE(passTick, deadline) << "the frame's pass came no sooner than its deadline";
    // The scheduler's own count agrees with the callbacks it ran.
    EXPECT_EQ(scheduler.passes(), std::uint64_t(passes));
}
