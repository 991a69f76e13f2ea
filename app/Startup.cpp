#include "Startup.h"

#include "app/InstanceLock.h"
#include "app/SceneGraphChoice.h"
#include "app/WindowSizing.h"
#include "app/platform/Relocation.h"
#include "common/LoggerManager.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace quorvantine::app {

namespace {

QtMessageHandler outerMessageHandler = nullptr;

// Qt warns on every start of a session without XDG_RUNTIME_DIR (while the application object is
// made, for a folder it does not need here). The lock lives elsewhere then, and a second start
// must stay silent: the warning goes to the process log instead.
void quietMissingRuntimeFolder(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        common::LoggerManager::instance() << "main: " << message << std::endl;
        return;
    }
    outerMessageHandler(type, context, message);
}

} // namespace

int runApplication(int argc, char** argv, const StartupOptions& options)
{
    // First of all: the probe forks, which is safe only while this is the process's one thread.
    // It runs beside everything up to the window's creation.
    OpenGlRendererProbe rendererProbe;
    rendererProbe.start();

    outerMessageHandler = qInstallMessageHandler(quietMissingRuntimeFolder);
    QGuiApplication application(argc, argv);
    qInstallMessageHandler(outerMessageHandler);
    if (!relocateMacAppIfNeeded())
        return 0; // the relocated copy runs instead, or the user was told why it cannot

    InstanceLock lock(options.lockFolder);
    switch (lock.tryAcquire()) {
    case InstanceLock::Outcome::Acquired:
        break;
    case InstanceLock::Outcome::HeldByAnother:
        return 0;
    case InstanceLock::Outcome::Failed: {
        // Not another instance: something is wrong with the machine, and the user must hear of it.
        const QString message = QStringLiteral("Quorvantine cannot start: single-instance lock: ") + lock.failureText();
        std::fprintf(stderr, "%s\n", qPrintable(message));
        common::LoggerManager::instance() << "main: " << message << std::endl;
        return 1;
    }
    }

    QCoreApplication::setApplicationName(QStringLiteral("Quorvantine"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.8"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icons/app-icon.png")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlApplicationEngine engine;
    // The module is compiled in as resources under this prefix.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("APP_VERSION"), QStringLiteral("1.0.8"));
    engine.rootContext()->setContextProperty(QStringLiteral("APP_VERSION_UNDER"), QStringLiteral("1_0_8"));
    QSize size = recommendedWindowSize(1440, 1080);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        size = recommendedLogicalWindowSize(geometry.width(), geometry.height(), screen->devicePixelRatio());
    }
    engine.rootContext()->setContextProperty(QStringLiteral("initialWindowWidth"), size.width());
    engine.rootContext()->setContextProperty(QStringLiteral("initialWindowHeight"), size.height());
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &application,
        [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);

    // The window's type is compiled, and its imports loaded, while the probe runs; loading it
    // below then finds it ready. Creating it must wait for the scene graph's choice.
    const QQmlComponent mainType(&engine, options.mainUrl);
    applySceneGraphChoice(rendererProbe);
    // Qt 6.4 cannot load a type by module and name: load the module's Main by its URL.
    engine.load(options.mainUrl);

    if (!engine.rootObjects().isEmpty()) {
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        configureMacWindowChrome(window);
        if (window) {
            QTimer::singleShot(0, window, [window] { configureMacWindowChrome(window); });
            QTimer::singleShot(500, window, [window] { configureMacWindowChrome(window); });
        }
    }
    return QGuiApplication::exec();
}

} // namespace quorvantine::app
