#include "ManualAnimationClock.h"
#include "QmlSimulatedDevice.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup()
    {
        // Set before the first QSettings: tests that switch the language must not touch the
        // user's own preference.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    }

public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
        QCoreApplication::setApplicationName(QStringLiteral("Quorvantine"));
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The module is compiled in as resources under this prefix.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Tests that look at animations at exact moments install this clock and move it
        // themselves; the others run on real time.
        engine->rootContext()->setContextProperty(QStringLiteral("animationClock"), &animationClock);
        engine->rootContext()->setContextProperty(QStringLiteral("simulatedDevice"), &simulatedDevice);
        // What the application's start-up gives the main window.
        engine->rootContext()->setContextProperty(QStringLiteral("APP_VERSION_UNDER"), QStringLiteral("1_0_8"));
    }

    void cleanupTestCase() { animationClock.uninstall(); }

private:
    QTemporaryDir configHome;
    quorvantine::testing::ManualAnimationClock animationClock;
    quorvantine::testing::QmlSimulatedDevice simulatedDevice;
};

QUICK_TEST_MAIN_WITH_SETUP(quorvantine, QmlTestSetup)

#include "tst_qml.moc"
