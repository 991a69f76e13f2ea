#include "ManualAnimationClock.h"
#include "QmlSimulatedDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

// Files that the tests' exports write.
class TestFiles : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The contents of a local file given by its URL, as UTF-8; empty when it cannot be read.
    Q_INVOKABLE QString readText(const QUrl& file) const
    {
        QFile in(file.toLocalFile());
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }
};

// Qt Quick's own file dialogs that a window holds, shown or not.
class QuickDialogs : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE int countIn(QQuickItem* item) const
    {
        QWindow* window = item ? item->window() : nullptr;
        const auto children = window ? window->children() : QObjectList();
        return int(std::count_if(children.cbegin(), children.cend(), [](const QObject* child) {
            return child->inherits("QQuickFileDialogImpl");
        }));
    }
};

class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup()
    {
        // Set before the first QSettings: tests that switch the language must not touch the
        // user's own preference.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        // Nor may exports land in the user's Documents folder.
        QFile userDirs(configHome.filePath(QStringLiteral("user-dirs.dirs")));
        if (userDirs.open(QIODevice::WriteOnly))
            userDirs.write("XDG_DOCUMENTS_DIR=\"" +
                           configHome.filePath(QStringLiteral("Documents")).toUtf8() + "\"\n");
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
        engine->rootContext()->setContextProperty(QStringLiteral("testFiles"), &testFiles);
        engine->rootContext()->setContextProperty(QStringLiteral("quickDialogs"), &quickDialogs);
        // What the application's start-up gives the main window.
        engine->rootContext()->setContextProperty(QStringLiteral("APP_VERSION_UNDER"),
                                                  QStringLiteral("1_0_8"));
    }

    void cleanupTestCase() { animationClock.uninstall(); }

private:
    QTemporaryDir configHome;
    quorvantine::testing::ManualAnimationClock animationClock;
    quorvantine::testing::QmlSimulatedDevice simulatedDevice;
    TestFiles testFiles;
    QuickDialogs quickDialogs;
};

QUICK_TEST_MAIN_WITH_SETUP(quorvantine, QmlTestSetup)

#include "tst_qml.moc"
