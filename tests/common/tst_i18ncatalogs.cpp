// The translation catalogs against each other, against the QML that uses them and against
// what the build compiled into the resources.

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Result of reading one .ts file: the id-to-text map plus every defect found on the way, so one
// run reports all problems at once.
struct Catalog {
    QMap<QString, QString> translations; // id -> translation text
    // Empty means the file passed every check in readCatalog.
    QStringList problems;
};

Catalog readCatalog(const QString& path)
{
    Catalog catalog;
    QFile file(path);
    // An unreadable file yields no translations and a single problem.
    if (!file.open(QIODevice::ReadOnly)) {
        catalog.problems << QStringLiteral("cannot open %1").arg(path);
        return catalog;
    }
    QXmlStreamReader xml(&file);
    // Holds the id of the most recent message element; each translation element is filed under it.
    QString id;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("message")) {
            id = xml.attributes().value(QLatin1String("id")).toString();
            if (id.isEmpty()) {
                catalog.problems << QStringLiteral("message without id at line %1").arg(xml.lineNumber());
            }
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            // readElementText consumes the element up to its end tag, so the loop does not revisit
            // its contents.
            const QString text = xml.readElementText();
            // Any type attribute, such as Qt Linguist's unfinished or obsolete, counts as a
            // problem.
            if (!type.isEmpty()) {
                catalog.problems << QStringLiteral("%1 is marked %2").arg(id, type);
            }
            if (text.trimmed().isEmpty()) {
                catalog.problems << QStringLiteral("%1 has an empty translation").arg(id);
            }
            // The duplicate is reported before insert overwrites the earlier text, so the map
            // keeps the last one.
            if (catalog.translations.contains(id)) {
                catalog.problems << QStringLiteral("%1 appears twice").arg(id);
            }
            catalog.translations.insert(id, text);
        }
    }
    if (xml.hasError()) {
        catalog.problems << QStringLiteral("%1: %2").arg(path, xml.errorString());
    }
    return catalog;
}

QString catalogPath(const char* language)
{
    // QV_SOURCE_DIR comes from the build and must expand to a string literal for the
    // concatenation.
    return QStringLiteral(QV_SOURCE_DIR "/i18n/qml_%1.ts").arg(QLatin1String(language));
}

// id -> the QML files that call qsTrId with it.
QMap<QString, QStringList> idsUsedByQml()
{
    // Matches qsTrId with one quoted literal, the backreference requiring the same closing quote;
    // ids built at run time, or calls with more arguments, are not found.
    static const QRegularExpression call(QStringLiteral("qsTrId\\s*\\(\\s*([\"'])([^\"']+)\\1\\s*\\)"));
    QMap<QString, QStringList> used;
    const QString root = QStringLiteral(QV_SOURCE_DIR "/app/qml");
    QDirIterator files(root, {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Unreadable files are skipped without a problem being recorded.
            continue;
        }
        const QString source = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : call.globalMatch(source)) {
            // Stores the path relative to app/qml, cutting off the root and its separator.
            used[match.captured(2)] << path.mid(root.size() + 1);
        }
    }
    return used;
}

} // namespace

class TestI18nCatalogs : public QObject
{
    Q_OBJECT

private slots:
    void catalogsAreWellFormed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("en") << catalogPath("en");
        QTest::newRow("zh") << catalogPath("zh");
    }

    void catalogsAreWellFormed()
    {
        QFETCH(QString, path);
        const Catalog catalog = readCatalog(path);
        QVERIFY2(catalog.problems.isEmpty(), qPrintable(catalog.problems.join(QLatin1String("; "))));
        QVERIFY(!catalog.translations.isEmpty());
    }

    void catalogsHoldTheSameIds()
    {
        const QStringList en = readCatalog(catalogPath("en")).translations.keys();
        const QStringList zh = readCatalog(catalogPath("zh")).translations.keys();
        // QMap keys come sorted, so only the sets of ids are compared, not their order in the
        // files.
        QCOMPARE(zh, en);
    }

    void everyIdUsedByQmlIsInBothCatalogs()
    {
        const QMap<QString, QString> en = readCatalog(catalogPath("en")).translations;
        const QMap<QString, QString> zh = readCatalog(catalogPath("zh")).translations;
        QStringList missing;
        const QMap<QString, QStringList> used = idsUsedByQml();
        for (auto it = used.cbegin(); it != used.cend(); ++it) {
            // An id missing from either catalog is listed together with the files that use it.
            if (!en.contains(it.key()) || !zh.contains(it.key())) {
                missing << QStringLiteral("%1 (%2)").arg(it.key(), it.value().join(QLatin1String(", ")));
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String("; "))));
    }

    // The compiled catalogs must be id-based: without -idbased every qsTrId lookup falls through
    // to the raw id.
    void compiledCatalogsResolveEveryId_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("zh") << "zh";
    }

    void compiledCatalogsResolveEveryId()
    {
        QFETCH(QString, language);
        QTranslator translator;
        // The .qm file comes from the resources compiled into the test.
        QVERIFY(translator.load(QStringLiteral(":/i18n/qml_%1.qm").arg(language)));

        const Catalog catalog = readCatalog(catalogPath(qPrintable(language)));
        QVERIFY(!catalog.translations.isEmpty());
        for (auto it = catalog.translations.cbegin(); it != catalog.translations.cend(); ++it) {
            // Id-based catalogs store messages with no context and the id as source text; a lookup
            // that misses returns an empty string, so an id absent from the .qm fails the
            // comparison.
            const QString compiled = translator.translate(nullptr, it.key().toUtf8().constData());
            QVERIFY2(
                compiled == it.value(),
                qPrintable(
                    QStringLiteral("%1: \"%2\" compiled as \"%3\"").arg(it.key(), it.value(), compiled)));
        }
    }
};

// No GUI is needed, since only file, XML and translator classes are used.
QTEST_GUILESS_MAIN(TestI18nCatalogs)
#include "tst_i18ncatalogs.moc"
