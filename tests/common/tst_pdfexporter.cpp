#include "common/LoggerManager.h"
#include "common/PdfExporter.h"

#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Generated with the QML module; registers its types without importing it.
void qml_register_types_Quorvantine();

using quorvantine::common::LoggerManager;
using quorvantine::common::PdfExporter;

class TestPdfExporter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir scratch;

    static QStringList logMessages()
    {
        QStringList messages;
        for (const auto& entry : LoggerManager::instance().entries())
            messages << entry.message;
        return messages;
    }

private slots:
    void initTestCase() { QVERIFY(scratch.isValid()); }

    // A save dialog hands over a file URL (percent-encoded); scripts may pass a plain path.
    // Either way the log lands at the local path and is emptied.
    void exportLogWritesToTheLocalPath_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written");
        const QString plain = scratch.filePath(QStringLiteral("plain log.txt"));
        const QString viaUrl = scratch.filePath(QStringLiteral("from dialog #1 %.log"));
        QTest::newRow("file URL") << QUrl::fromLocalFile(viaUrl).toString(QUrl::FullyEncoded) << viaUrl;
        QTest::newRow("plain path with a space") << plain << plain;
    }

    void exportLogWritesToTheLocalPath()
    {
        QFETCH(QString, argument);
        QFETCH(QString, written);

        LoggerManager::instance() << "exported line" << std::endl;
        QVERIFY(PdfExporter::instance()->exportLog(argument));

        QFile file(written);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
        QVERIFY(file.readAll().endsWith("  exported line\n"));
        QCOMPARE(logMessages(), QStringList());
    }

    // Nothing to write to: false, and the log keeps its entries.
    void exportLogRefusesAnEmptyPath_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("empty") << QString();
        QTest::newRow("file URL without a path") << QStringLiteral("file:");
        QTest::newRow("file URL with an empty host and path") << QStringLiteral("file://");
    }

    void exportLogRefusesAnEmptyPath()
    {
        QFETCH(QString, argument);
        LoggerManager::instance() << "kept line" << std::endl;
        QVERIFY(!PdfExporter::instance()->exportLog(argument));
        QVERIFY(logMessages().contains(QStringLiteral("kept line")));
        QVERIFY(LoggerManager::instance().exportLog(scratch.filePath(QStringLiteral("discard.log"))));
    }

    void exportLogReportsAFailedWrite()
    {
        LoggerManager::instance() << "kept line" << std::endl;
        // A folder stands where the file should go.
        QVERIFY(!PdfExporter::instance()->exportLog(QUrl::fromLocalFile(scratch.path()).toString()));
        QVERIFY(logMessages().contains(QStringLiteral("kept line")));
    }

    // The engine must neither build a second object nor delete the process-wide one at its end.
    void qmlEngineSharesAndNeverDeletesTheInstance()
    {
        qml_register_types_Quorvantine();
        const int typeId = qmlTypeId("Quorvantine", 1, 0, "PdfExporter");
        QVERIFY(typeId >= 0);

        QPointer<PdfExporter> shared = PdfExporter::instance();
        {
            QQmlEngine engine;
            QCOMPARE(engine.singletonInstance<PdfExporter*>(typeId), shared.data());
            QCOMPARE(QJSEngine::objectOwnership(shared), QJSEngine::CppOwnership);
        }
        QVERIFY(!shared.isNull());
        QQmlEngine second;
        QCOMPARE(second.singletonInstance<PdfExporter*>(typeId), shared.data());
    }
};

QTEST_GUILESS_MAIN(TestPdfExporter)

#include "tst_pdfexporter.moc"
