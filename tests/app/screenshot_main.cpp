// Pictures of the real main window for a person to look at: the window at the design size,
// with the simulated power bank connected (one picture per page and language) and without it
// (the startup page in each language). Run it on a display, real or virtual:
//
//     screenshot_main OUTPUT_FOLDER
//
// scripts/screenshots.sh starts it under Xvfb. Every animation runs on a clock that moves only
// when the tool says, by the same amount on every run, so two runs draw the same moment and
// their pictures can be compared pixel by pixel (scripts/compare-screenshots.sh).
#include "ManualAnimationClock.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"
#include "app/SceneGraphChoice.h"
#include "common/I18n.h"
#include "transport/HidAutoConnect.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::common::I18n;
using namespace quorvantine::testing;

namespace {

bool save(QQuickWindow* window, const QString& path)
{
    const bool saved = window->grabWindow().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

// Moves every animation on by `ms` in 100 ms steps, letting the window draw between them.
void animate(ManualAnimationClock& clock, int ms)
{
    for (int done = 0; done < ms; done += 100) {
        clock.advanceBy(std::min(100, ms - done));
        QTest::qWait(5);
    }
    QTest::qWait(50);
}

// The startup page and the rings' first moments from the clock's present time.
void restartPage(QQuickWindow* window)
{
    auto* area = window->findChild<QObject*>(QStringLiteral("pageArea"));
    area->setProperty("active", false);
    area->setProperty("active", true);
}

} // namespace

int main(int argc, char** argv)
{
    // The scene graph the application would choose on this display (see Startup.cpp).
    quorvantine::app::OpenGlRendererProbe rendererProbe;
    rendererProbe.start();
    QStandardPaths::setTestModeEnabled(true); // the language choice stays out of the user's settings
    // The threaded render loop drives animations with a clock of its own, which would refuse
    // ours; the single-threaded loop draws the same pixels and leaves the animations to us.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvantine"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/quorvantine-shots");
    QDir().mkpath(folder);

    SimulatedHid::reset();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("APP_VERSION"), QStringLiteral("1.0.8"));
    engine.rootContext()->setContextProperty(QStringLiteral("APP_VERSION_UNDER"), QStringLiteral("1_0_8"));
    engine.rootContext()->setContextProperty(QStringLiteral("initialWindowWidth"), 1440);
    engine.rootContext()->setContextProperty(QStringLiteral("initialWindowHeight"), 1080);
    quorvantine::app::applySceneGraphChoice(rendererProbe);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvantine/app/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window || !QTest::qWaitForWindowExposed(window))
        return 1;
    ManualAnimationClock clock;
    clock.install();

    I18n* i18n = I18n::instance();
    const struct {
        const char* code;
        QLocale locale;
    } languages[] = {{"en", I18n::englishLocale()}, {"zh", I18n::chineseLocale()}};
    bool ok = true;

    for (const auto& language : languages) {
        i18n->setLanguage(language.locale);
        restartPage(window);
        animate(clock, 2300); // unfolded, and well into the first turn
        ok &= save(window, QStringLiteral("%1/startup_%2.png").arg(folder, language.code));
    }

    SimulatedDevice device;
    // Both direction arrows and every card lit.
    device.setPortStep(SimulatedDevice::PassThrough);
    auto bank = std::make_shared<SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw0");
    device.attach(*bank);
    SimulatedHid::plug(bank);
    const auto connected = [&] { return window->property("appConnected").toBool(); };
    if (!waitFor(connected, 10000)) {
        std::printf("FAILED: the simulated power bank did not connect\n");
        return 1;
    }
    const char* pages[] = {"", "power", "health", "settings", "diagnostics"};
    for (const auto& language : languages) {
        i18n->setLanguage(language.locale);
        for (int page = 1; page <= 4; ++page) {
            window->setProperty("currentPage", page);
            QTest::qWait(2500); // first replies, and a second of the page's own polling
            animate(clock, 1300);
            ok &= save(window, QStringLiteral("%1/%2_%3.png").arg(folder, pages[page], language.code));
        }
    }
    clock.uninstall();
    return ok ? 0 : 1;
}
