#pragma once

// Waiting in GUI tests. QTest's own QTRY_* / QVERIFY / QCOMPARE must not be
// used inside GoogleTest tests: they write a failure into QTest's log and
// return, and GoogleTest then reports a pass (tests/check_no_qtest_macros.sh
// keeps them out). Every wait goes through waitFor, whose result fails the
// test with what was awaited:
//
//     ASSERT_TRUE(waitFor([&] { return view->isExposed(); }, "the view to be exposed"));

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>
#include <utility>

// Generous for a sanitized build on a machine busy with other work (a
// program started under the sanitizers on two cores shared with several
// builds has been seen to need over 10 s for its first window): a wait that
// succeeds returns as soon as its condition holds.
constexpr int kWaitLimitMs = 30000;

// Processes events until condition() holds or limitMs have passed.
template <typename Condition>
::testing::AssertionResult waitFor(Condition&& condition, const std::string& awaited,
                                   int limitMs = kWaitLimitMs) {
    if (QTest::qWaitFor(std::forward<Condition>(condition), limitMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited " << limitMs << " ms for " << awaited << ", in vain";
}

// Conditions for waitFor: a window, or a widget's native window, on screen.
inline bool isExposed(const QWindow* window) {
    return window != nullptr && window->isExposed();
}
inline bool isExposed(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && isExposed(widget->windowHandle());
}
