#pragma once
// Waiting for a window in a GoogleTest test: the events run while the condition is polled, and
// a condition that never holds fails the test and ends it (Qt's own QTRY_ macros report to Qt
// Test, which GoogleTest never hears of).
#include <gtest/gtest.h>

#include <QTest>

#define ASSERT_SOON(condition, timeoutMs)                                      \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, (timeoutMs))) \
        << "still false after " << (timeoutMs) << " ms: " #condition

#define ASSERT_EQ_SOON(actual, expected, timeoutMs)                                 \
    do {                                                                            \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, (timeoutMs)); \
        ASSERT_EQ(actual, expected) << "after " << (timeoutMs) << " ms";            \
    } while (false)
