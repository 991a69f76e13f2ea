// The scene graph chosen where OpenGL is a software rasteriser draws the real main window: the
// startup page's rings and the Power page's battery waves, both painted on canvases, show in the
// window's own pixels. Driven through the real main window, bridge and service by the simulated
// bank, on an animation clock the test moves.

#include "ManualAnimationClock.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "app/SceneGraphChoice.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::app::chooseSceneGraph;
using quorvantine::app::SceneGraph;
using quorvantine::testing::ManualAnimationClock;
using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;

namespace {

const QColor kPageBackground(0x1E, 0x1E, 0x1E);
const QColor kPanel(0x32, 0x32, 0x32);
const QColor kRingColours[] = {QColor(0x00, 0x96, 0x47), QColor(0x00, 0xC8, 0x39), QColor(0x64, 0xDD, 0x00),
                               QColor(0xA0, 0xDD, 0x00)};
const QColor kBackWave(0x00, 0x96, 0x47);
const QColor kFrontWave(0x00, 0xC8, 0x39);

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
           std::abs(a.blue() - b.blue()) <= 6;
}

QByteArray describe(const QColor& colour)
{
    return colour.name().toLatin1();
}

} // namespace

class TestSoftwareDrawing : public QObject
{
    Q_OBJECT

    ManualAnimationClock clock;
    QQmlApplicationEngine* engine = nullptr;
    QQuickWindow* window = nullptr;
    QObject* clockKeeper = nullptr;

    // Frame-sized steps, each drawn, as the screen would show them.
    void advance(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            clock.advanceBy(std::min(20, ms - t));
            QCoreApplication::processEvents();
        }
    }

    // Animations start, or go on, through a few queued calls: the clock must not move before.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        clock.advanceBy(0);
    }

    QQuickItem* item(const char* name) const
    {
        return window->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // The colour the window shows at a point of `on`, in its own coordinates.
    static QColor colourAt(const QImage& shown, const QQuickItem* on, QPointF point)
    {
        const QPointF scene = on->mapToScene(point);
        return shown.pixelColor(int(std::floor(scene.x())), int(std::floor(scene.y())));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // What start-up picks on a machine whose OpenGL is Mesa's software rasteriser.
        QCOMPARE(chooseSceneGraph(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), {}, {}), SceneGraph::Software);
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        SimulatedHid::reset();

        engine = new QQmlApplicationEngine(this);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("APP_VERSION_UNDER"), QStringLiteral("1_0_8"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvantine/app/qml/Main.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        clock.install();
        clock.advanceBy(0);
        // One endless animation for the whole run: while no animation runs (between the startup
        // page and the Power page), Qt stops the clock, and its first step after it starts again
        // carries real time.
        QQmlComponent keeper(engine);
        keeper.setData("import QtQuick\nItem { NumberAnimation on x { loops: Animation.Infinite; from: 0; to: 1; "
                       "duration: 1000 } }\n",
                       QUrl());
        clockKeeper = keeper.create();
        QVERIFY(clockKeeper);
    }

    void cleanupTestCase()
    {
        delete clockKeeper;
        clock.uninstall();
        delete engine;
        SimulatedHid::reset();
    }

    // Unfolded and at rest (1000 ms): rings 0 and 2 open at the top, rings 1 and 3 at the bottom.
    void startupRings()
    {
        // The page from the clock's present moment.
        auto* area = item("pageArea");
        QVERIFY(area);
        area->setProperty("active", false);
        area->setProperty("active", true);
        auto* page = area->property("item").value<QQuickItem*>();
        QVERIFY(page);
        auto* canvas = page->findChild<QQuickItem*>(QStringLiteral("coilCanvas"));
        QVERIFY(canvas);
        QTRY_VERIFY(canvas->property("available").toBool());
        settle();
        advance(1000);
        QCOMPARE(canvas->opacity(), 1.0);

        const QImage shown = window->grabWindow();
        const QPointF centre(canvas->width() / 2, canvas->height() / 2);
        const double radii[] = {89.34, 77.34, 65.34, 53.34};
        for (int ring = 0; ring < 4; ++ring) {
            const bool gapAtTop = ring % 2 == 0;
            const QColor bottom = colourAt(shown, canvas, centre + QPointF(0, radii[ring]));
            const QColor top = colourAt(shown, canvas, centre - QPointF(0, radii[ring]));
            const QColor drawn = gapAtTop ? bottom : top;
            const QColor gap = gapAtTop ? top : bottom;
            QVERIFY2(near(drawn, kRingColours[ring]), QByteArray("ring " + QByteArray::number(ring) + " shows " +
                                                                  describe(drawn))
                                                          .constData());
            QVERIFY2(near(gap, kPageBackground),
                     QByteArray("ring " + QByteArray::number(ring) + "'s gap shows " + describe(gap)).constData());
        }
    }

    // A quarter of the way through their 2 s (phase pi/2), the two waves stand opposite: at the
    // fill's left edge the back wave's crest shows above the front wave's trough, at its middle
    // the front wave's crest covers both; below the crests the fill is the front wave's colour,
    // above it the panel shows through the battery outline.
    void powerPageWaves()
    {
        SimulatedDevice device;
        device.setPortStep(SimulatedDevice::PassThrough);
        auto bank = std::make_shared<SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw-drawing");
        device.attach(*bank);
        SimulatedHid::plug(bank);
        QTRY_VERIFY_WITH_TIMEOUT(window->property("appConnected").toBool(), 10000);
        QQuickItem* page = item("powerPage");
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->property("soc").toInt() > 0, 10000);
        QQuickItem* wave = item("batteryWave");
        QVERIFY(wave);
        QTRY_VERIFY(wave->property("available").toBool());
        // The wave began with the page, and the clock has stood still since.
        QCOMPARE(wave->property("wavePhase").toDouble(), 0.0);
        advance(500);
        QVERIFY(std::abs(wave->property("wavePhase").toDouble() - M_PI / 2) < 1e-9);

        const QImage shown = window->grabWindow();
        const double w = wave->width(), h = wave->height(), a = 0.04 * h;
        const struct {
            const char* where;
            QPointF point;
            QColor colour;
        } checks[] = {
            {"back wave's crest at the left edge", {1.5, a}, kBackWave},
            {"front wave's crest in the middle", {w / 2, a}, kFrontWave},
            {"fill below the crests", {w / 2, h - 8}, kFrontWave},
            {"panel above the fill", {w / 2, -6}, kPanel},
        };
        for (const auto& check : checks) {
            const QColor colour = colourAt(shown, wave, check.point);
            QVERIFY2(near(colour, check.colour),
                     QByteArray(QByteArray(check.where) + " shows " + describe(colour)).constData());
        }

        SimulatedHid::unplug(bank);
        QTRY_VERIFY_WITH_TIMEOUT(!window->property("appConnected").toBool(), 10000);
    }
};

QTEST_MAIN(TestSoftwareDrawing)

#include "tst_softwaredrawing.moc"
