// The scene graph chosen for the machine: the decision by renderer string and environment, and
// the probe that asks OpenGL for that string from a child process.
#include "app/SceneGraphChoice.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

using quorvantine::app::chooseSceneGraph;
using quorvantine::app::SceneGraph;

namespace {

struct ProbeRun {
    bool started = false;
    QString renderer;
    bool reaped = false;
    bool finished = false;
};

// The probe, first thing in a fresh process (renderer_probe_runner), with these variables set
// (a null value removes one) and the given time limit.
ProbeRun runProbe(const QMap<QString, QByteArray>& variables, int timeoutMs = 60000)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (it.value().isNull())
            environment.remove(it.key());
        else
            environment.insert(it.key(), QString::fromLatin1(it.value()));
    }
    QProcess runner;
    runner.setProcessEnvironment(environment);
    runner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/renderer_probe_runner"),
                 {QString::number(timeoutMs)});
    ProbeRun run;
    run.finished = runner.waitForFinished(120000) && runner.exitCode() == 0;
    for (const QByteArray& line : runner.readAllStandardOutput().split('\n')) {
        if (line.startsWith("started "))
            run.started = line.endsWith('1');
        else if (line.startsWith("renderer "))
            run.renderer = QString::fromLatin1(line.mid(9));
        else if (line.startsWith("reaped "))
            run.reaped = line.endsWith('1');
    }
    return run;
}

} // namespace

class TestSceneGraphChoice : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QByteArray>("quickBackend");
        QTest::addColumn<QByteArray>("rhiBackend");
        QTest::addColumn<bool>("software");
        // Mesa's software rasterisers, however they are spelt.
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << QByteArray() << QByteArray() << true;
        QTest::newRow("softpipe") << "softpipe" << QByteArray() << QByteArray() << true;
        QTest::newRow("swrast") << "Mesa DRI swrast" << QByteArray() << QByteArray() << true;
        QTest::newRow("upper case") << "LLVMPIPE (LLVM 12.0.0, 128 bits)" << QByteArray() << QByteArray() << true;
        // GPUs keep Qt's hardware rendering.
        QTest::newRow("intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << QByteArray() << QByteArray() << false;
        QTest::newRow("amd") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)" << QByteArray()
                             << QByteArray() << false;
        QTest::newRow("nvidia") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << QByteArray() << QByteArray() << false;
        QTest::newRow("virtual GPU") << "virgl (AMD Radeon RX 6600)" << QByteArray() << QByteArray() << false;
        // Nothing known: Qt's default.
        QTest::newRow("unknown") << "" << QByteArray() << QByteArray() << false;
        // The environment's choice stands, whatever the renderer.
        QTest::newRow("QT_QUICK_BACKEND") << "llvmpipe" << QByteArray("rhi") << QByteArray() << false;
        QTest::newRow("QT_QUICK_BACKEND software") << "llvmpipe" << QByteArray("software") << QByteArray() << false;
        QTest::newRow("QSG_RHI_BACKEND") << "llvmpipe" << QByteArray() << QByteArray("opengl") << false;
    }

    void choice()
    {
        QFETCH(QString, renderer);
        QFETCH(QByteArray, quickBackend);
        QFETCH(QByteArray, rhiBackend);
        QFETCH(bool, software);
        QCOMPARE(chooseSceneGraph(renderer, quickBackend, rhiBackend) == SceneGraph::Software, software);
    }

    // No X display, or a scene graph the environment has chosen: nothing to ask, no child.
    void probeNotNeeded_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("quickBackend");
        QTest::addColumn<QByteArray>("rhiBackend");
        QTest::newRow("no display") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("offscreen platform") << QByteArray(":0") << QByteArray("offscreen") << QByteArray() << QByteArray();
        QTest::newRow("wayland platform") << QByteArray(":0") << QByteArray("wayland") << QByteArray() << QByteArray();
        QTest::newRow("QT_QUICK_BACKEND") << QByteArray(":0") << QByteArray("xcb") << QByteArray("software")
                                          << QByteArray();
        QTest::newRow("QSG_RHI_BACKEND") << QByteArray(":0") << QByteArray() << QByteArray() << QByteArray("opengl");
    }

    void probeNotNeeded()
    {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, quickBackend);
        QFETCH(QByteArray, rhiBackend);
        const ProbeRun run = runProbe({{"DISPLAY", display},
                                       {"QT_QPA_PLATFORM", platform},
                                       {"QT_QUICK_BACKEND", quickBackend},
                                       {"QSG_RHI_BACKEND", rhiBackend}});
        QVERIFY(run.finished);
        QVERIFY(!run.started);
        QCOMPARE(run.renderer, QString());
    }

    // A display nobody serves: the child finds no OpenGL and says so.
    void probeWithoutServer()
    {
        const ProbeRun run = runProbe({{"DISPLAY", "127.0.0.1:97"}, {"QT_QPA_PLATFORM", "xcb"}});
        QVERIFY(run.finished);
        QVERIFY(run.started);
        QCOMPARE(run.renderer, QString());
        QVERIFY(run.reaped);
    }

    // A display that takes the connection and never answers: the child is given up on and
    // stopped, and the answer is empty.
    void probeGivesUpOnSilence()
    {
        QTcpServer silent;
        int display = -1;
        for (int n = 50; n < 100 && display < 0; ++n) {
            if (silent.listen(QHostAddress::LocalHost, quint16(6000 + n)))
                display = n;
        }
        if (display < 0)
            QSKIP("no free X display port to listen on");
        const ProbeRun run = runProbe({{"DISPLAY", "127.0.0.1:" + QByteArray::number(display)},
                                       {"QT_QPA_PLATFORM", "xcb"}},
                                      300);
        QVERIFY(run.finished);
        QVERIFY(run.started);
        QCOMPARE(run.renderer, QString());
        QVERIFY(run.reaped);
    }

    // A real X server without a GPU, as on this kind of machine: the child names Mesa's
    // software rasteriser, and the choice is the software scene graph.
    void probeOnVirtualDisplay()
    {
        QProcess server;
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server.waitForStarted(10000))
            QSKIP("Xvfb is not installed");
        QVERIFY(server.waitForReadyRead(10000));
        const QByteArray number = server.readLine().trimmed();
        const ProbeRun run = runProbe({{"DISPLAY", ":" + number}, {"QT_QPA_PLATFORM", QByteArray()}});
        server.terminate();
        server.waitForFinished(10000);
        QVERIFY(run.finished);
        QVERIFY(run.started);
        QVERIFY2(quorvantine::app::isSoftwareRasteriser(run.renderer), qPrintable(run.renderer));
        QCOMPARE(chooseSceneGraph(run.renderer, {}, {}), SceneGraph::Software);
        QVERIFY(run.reaped);
    }
};

QTEST_GUILESS_MAIN(TestSceneGraphChoice)

#include "tst_scenegraphchoice.moc"
