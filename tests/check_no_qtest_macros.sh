#!/usr/bin/env bash
# Fails when a QTest assertion macro (QTRY_*, QVERIFY*, QCOMPARE*, QFAIL...)
# appears in a test source: inside a GoogleTest test such a macro only writes
# into QTest's log and returns, and the test then passes. Waits go through
# waitFor (tests/support/wait_for.h), checks through EXPECT_* / ASSERT_*.
#
# usage: check_no_qtest_macros.sh [TESTS_DIR]
set -euo pipefail
dir=${1:-$(dirname "$0")}
if found=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
    '\b(QTRY_[A-Z_]+|QVERIFY[A-Z0-9_]*|QCOMPARE[A-Z_]*|QFAIL|QEXPECT_FAIL|QSKIP)[[:space:]]*\(' "$dir"); then
    echo "QTest assertion macros in GoogleTest tests (use waitFor and EXPECT_/ASSERT_):" >&2
    echo "$found" >&2
    exit 1
fi
echo "no QTest assertion macros under $dir"
