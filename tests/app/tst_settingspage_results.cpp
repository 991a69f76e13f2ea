// The Settings page's acknowledgement handlers: one console line each, and nothing on screen
// changes. No device is connected, so the settings the page asks for again go nowhere.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Each data row gets a fresh engine and SettingsPage from init, which cleanup destroys. The row
// invokes one acknowledgement handler by name with two QVariant booleans and expects exactly one
// matching debug line. Afterwards the page's brightness, timeout and display visibility must still
// hold the values it was created with.
Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

class TestSettingsPageResults : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> page;

private slots:
    // Test mode points QStandardPaths at test locations, so anything the page stores stays apart
    // from the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(engine.get());
        // The initial 50 and 300 are exactly what consoleLine later compares brightness and
        // timeoutSeconds against.
        component.setData("import Quorvantine\n"
                          "SettingsPage { width: 1280; height: 960; initialBrightness: 50; initialScreenTimeout: 300 }\n",
                          QUrl());
        page.reset(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
    }

    void cleanup()
    {
        // The page is dropped before the engine that created it, so it never outlives its QML
        // context.
        page.reset();
        engine.reset();
    }

    void consoleLine_data()
    {
        QTest::addColumn<QByteArray>("handler");
        QTest::addColumn<bool>("support");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("line");
        QTest::newRow("brightness applied") << QByteArray("onBrightnessResult") << true << true
                                            << "onBrightnessResult:true,true";
        QTest::newRow("brightness failed") << QByteArray("onBrightnessResult") << true << false
                                           << "onBrightnessResult:true,false";
        QTest::newRow("timeout not supported") << QByteArray("onScreenTimeoutResult") << false << false
                                               << "onScreenTimeoutResult:false,false";
        QTest::newRow("timeout applied") << QByteArray("onScreenTimeoutResult") << true << true
                                         << "onScreenTimeoutResult:true,true";
    }

    void consoleLine()
    {
        QFETCH(QByteArray, handler);
        QFETCH(bool, support);
        QFETCH(bool, success);
        QFETCH(QString, line);
        // ignoreMessage both hides the expected line and fails the test if it never appears, so a
        // handler that logs nothing or logs differently is caught.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
        // Lookup is by name and argument types, and QML functions take QVariant parameters, so
        // invokeMethod returns false if the page has no such two-argument handler.
        QVERIFY(QMetaObject::invokeMethod(page.get(), handler.constData(), Q_ARG(QVariant, support),
                                          Q_ARG(QVariant, success)));
        QCOMPARE(page->property("brightness").toInt(), 50);
        QCOMPARE(page->property("timeoutSeconds").toInt(), 300);
        QVERIFY(page->property("isDisplayVisible").toBool());
    }
};

QTEST_MAIN(TestSettingsPageResults)

#include "tst_settingspage_results.moc"
