#!/usr/bin/env bash
# The Qt Test macro check passes a tiny test tree that waits and checks with
# GoogleTest, and fails each Qt Test macro that would pass a failing test;
# a comment that names one is no code.
source "$(dirname "${BASH_SOURCE[0]}")/CheckFixture.sh"

make_tree() {
  rm -rf "$tree"/*
  mkdir -p "$tree/tests/gui"
  cat > "$tree/tests/gui/LampTest.cpp" <<'CPP'
// Waits as QTRY_VERIFY(...) would, but a failure is seen.
TEST(Lamp, Blinks)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return lamp.IsDark(); }));
}
CPP
}

make_tree
expect PASS "GoogleTest assertions, a macro named in a comment"

for macro in 'QTRY_VERIFY(lamp.IsDark());' 'QTRY_COMPARE(lamp.Color(), dark);' 'QTRY_VERIFY_WITH_TIMEOUT(ok, 100);' \
             'QVERIFY(ok);' 'QCOMPARE(a, b);' 'QVERIFY2(ok, "why");'; do
  make_tree
  printf '    %s\n' "$macro" >> "$tree/tests/gui/LampTest.cpp"
  expect FAIL "$macro"
done

make_tree
printf '#define WAIT(c) QTRY_VERIFY(c)\n' > "$tree/tests/gui/Helpers.h"
expect FAIL "in a header"
