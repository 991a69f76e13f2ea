/*
 * Table-driven checks of the two window-size functions, one fed a screen's physical pixels and one
 * fed logical pixels with a device pixel ratio. The rows expect a 4:3 window at 70% of the
 * screen's limiting side, a fixed 1440x1080 physical size once the screen reaches 1800x1350, and
 * 1x1 for empty or degenerate screens.
 */
#include "app/WindowSizing.h"

#include <QtTest>

#include <limits>

using quorvantine::app::recommendedLogicalWindowSize;
using quorvantine::app::recommendedWindowSize;

class TestWindowSizing : public QObject
{
    Q_OBJECT

private slots:
    void physicalScreens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("start-up default") << 1440 << 1080 << QSize(1008, 756);
        // At 1800x1350 the screen counts as large and gets 1440x1080 itself. One pixel less on
        // either side falls back to 70%: 1349 * 0.7 = 944.3 gives 944 high, and 944 * 4/3 gives
        // 1259 wide.
        QTest::newRow("exactly large") << 1800 << 1350 << QSize(1440, 1080);
        QTest::newRow("one pixel too narrow") << 1799 << 5000 << QSize(1259, 944);
        QTest::newRow("one pixel too low") << 5000 << 1349 << QSize(1259, 944);
        QTest::newRow("nothing") << 0 << 0 << QSize(1, 1);
        QTest::newRow("negative") << -20 << -1 << QSize(1, 1);
        QTest::newRow("a sliver") << 1 << 1080 << QSize(1, 1);
    }

    void physicalScreens()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, expected);
        QCOMPARE(recommendedWindowSize(width, height), expected);
    }

    void logicalScreens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("1920x1080 @1") << 1920 << 1080 << 1.0 << QSize(1008, 756);
        QTest::newRow("2560x1440 @1") << 2560 << 1440 << 1.0 << QSize(1440, 1080);
        QTest::newRow("1920x1200 @1") << 1920 << 1200 << 1.0 << QSize(1120, 840);
        QTest::newRow("1680x1050 @1") << 1680 << 1050 << 1.0 << QSize(980, 735);
        // Height limits here: 768 * 0.7 = 537.6 rounds to 538, and 538 * 4/3 = 717.3 gives 717,
        // well inside 1366.
        QTest::newRow("1366x768 @1") << 1366 << 768 << 1.0 << QSize(717, 538);
        QTest::newRow("800x600 @1") << 800 << 600 << 1.0 << QSize(560, 420);
        // The large-screen test is made on physical pixels.
        QTest::newRow("1440x900 @2") << 1440 << 900 << 2.0 << QSize(720, 540);
        QTest::newRow("900x675 @2, just large") << 900 << 675 << 2.0 << QSize(720, 540);
        QTest::newRow("1920x1080 @2") << 1920 << 1080 << 2.0 << QSize(720, 540);
        // 3840x2160 physical is large, so 1440x1080 divided by 1.5 gives 960x720.
        QTest::newRow("2560x1440 @1.5") << 2560 << 1440 << 1.5 << QSize(960, 720);
        // Ratios of 1 or less, and no ratio at all, count as 1.
        QTest::newRow("1920x1080 @0.5") << 1920 << 1080 << 0.5 << QSize(1008, 756);
        QTest::newRow("1920x1080 @0") << 1920 << 1080 << 0.0 << QSize(1008, 756);
        QTest::newRow("1920x1080 @NaN")
            << 1920 << 1080 << std::numeric_limits<double>::quiet_NaN() << QSize(1008, 756);
        QTest::newRow("no screen @2") << 0 << 0 << 2.0 << QSize(1, 1);
    }

    void logicalScreens()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, ratio);
        QFETCH(QSize, expected);
        QCOMPARE(recommendedLogicalWindowSize(width, height, ratio), expected);
    }
};

// No application object is created, since both functions are plain calculations.
QTEST_APPLESS_MAIN(TestWindowSizing)

#include "tst_windowsizing.moc"
