// Text from the power bank is data: a device title that looks like markup is shown as it
// stands, and an image it names is never fetched. Driven through the real main window, bridge
// and service by the simulated bank.

#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::testing::SimulatedDevice;
using quorvantine::testing::SimulatedHid;
using quorvantine::testing::SimulatedPowerBank;

namespace {

// Every request the QML engine makes, from whichever thread makes it.
class RequestLog
{
public:
    void add(const QUrl& url)
    {
        QMutexLocker lock(&mutex);
        urls << url.toString();
    }
    QStringList all() const
    {
        QMutexLocker lock(&mutex);
        return urls;
    }

private:
    mutable QMutex mutex;
    QStringList urls;
};

RequestLog requestLog;

class RecordingAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override
    {
        requestLog.add(request.url());
        return QNetworkAccessManager::createRequest(operation, request, data);
    }
};

class RecordingFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override { return new RecordingAccessManager(parent); }
};

} // namespace

class TestDeviceText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void markupInTheDeviceTitleIsShownLiterally()
    {
        const QString title = QStringLiteral("A<B>C<img src=\"http://127.0.0.1:9/t.png\">");
        SimulatedHid::reset();
        SimulatedDevice device;
        device.setText(SimulatedDevice::Text::AppTitle, title.toStdString());
        auto bank = std::make_shared<SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw-text");
        device.attach(*bank);

        RecordingFactory factory;
        QQmlApplicationEngine engine;
        engine.setNetworkAccessManagerFactory(&factory);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("APP_VERSION_UNDER"), QStringLiteral("1_0_8"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvantine/app/qml/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        SimulatedHid::plug(bank);
        QTRY_VERIFY_WITH_TIMEOUT(window->property("appConnected").toBool(), 10000);
        auto* shown = window->findChild<QQuickItem*>(QStringLiteral("deviceTitle"));
        QVERIFY(shown);
        QTRY_COMPARE_WITH_TIMEOUT(shown->property("text").toString(), title, 10000);

        // Give a fetch every chance to start, then check that none did.
        QTest::qWait(300);
        QCOMPARE(requestLog.all(), QStringList());

        // Drawn as it stands: as wide as the whole string, not the "AC" that markup would leave.
        const qreal literalWidth = shown->implicitWidth();
        window->setProperty("appTitle", QStringLiteral("AC"));
        QVERIFY(literalWidth > 4 * shown->implicitWidth());

        SimulatedHid::unplug(bank);
        QTRY_VERIFY_WITH_TIMEOUT(!window->property("appConnected").toBool(), 10000);
    }
};

QTEST_MAIN(TestDeviceText)

#include "tst_devicetext.moc"
