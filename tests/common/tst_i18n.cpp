/*
 * Exercises the I18n language service. It covers how a fresh instance picks its language from a
 * stored preference or the system locale, and how setLanguage and toggleLanguage change it, store
 * it under Language/l and swap the installed catalog. It also checks that the process-wide
 * instance is shared with a QML engine. Settings go to a temporary config directory set up before
 * the first QSettings, and init clears the Language group so every case starts without a
 * preference. The remaining tests are table-driven checks of the static text chooser and the
 * code-to-text resolvers, mostly in English and Chinese, some also in French to show the English
 * fallback.
 */
#include "common/I18n.h"
#include "common/LoggerManager.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Generated with the QML module; registers its types without importing it.
void qml_register_types_Quorvantine();

using quorvantine::common::I18n;

namespace {

// Starts the service afresh, as the program does, with a chosen system locale.
class FreshI18n : public I18n
{
public:
    // Passes the chosen locale and nullptr to the two-argument constructor, so each case decides
    // which system locale the new instance sees.
    explicit FreshI18n(const QLocale& systemLocale) : I18n(systemLocale, nullptr) {}
};

// Chinese here means zh_CN; zh_TW and other Chinese variants count as not Chinese throughout these
// tests.
const QLocale kChinese(QLocale::Chinese, QLocale::China);
// en_US is the only locale for which isEn holds; a kept en_GB still reports isEn false.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
// Stands for any other locale: the resolvers answer it with English text.
const QLocale kFrench(QLocale::French, QLocale::France);

QVariant storedLanguage()
{
    // A fresh QSettings each time sees what the service wrote through its own; an invalid QVariant
    // means nothing is stored.
    return QSettings().value(QStringLiteral("Language/l"));
}

void storeLanguage(const QString& name)
{
    // Written before the service is created so that its constructor finds a preference.
    QSettings().setValue(QStringLiteral("Language/l"), name);
}

// A label text as the installed catalog gives it.
QString catalogText(const char* id)
{
    // qtTrId goes through the translators installed in the application, so this shows which
    // catalog the service loaded last.
    return qtTrId(id);
}

} // namespace

class TestI18n : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run, so every setting the tests write stays out of the real
    // configuration and is removed afterwards.
    QTemporaryDir configHome;

private slots:
    void initTestCase()
    {
        QVERIFY(configHome.isValid());
        // Before the first QSettings, so that nothing reaches the user's own preference.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        // Organization and application names choose the settings file inside that directory, so
        // they too must be set before any QSettings is built.
        QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
        QCoreApplication::setApplicationName(QStringLiteral("Quorvantine"));
        // Needed before qmlEngineSharesAndNeverDeletesTheInstance looks up the I18n type id.
        qml_register_types_Quorvantine();
    }

    // QtTest calls this before each test run, so a preference stored by one case never reaches the
    // next.
    void init() { QSettings().remove(QStringLiteral("Language")); }

    // ---- start-up and catalogs ----

    void startUp_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QLocale>("language");
        QTest::addColumn<bool>("isEn");
        QTest::addColumn<QString>("label");

        // Expected catalog texts for the battery_health_u id.
        const QString en = QStringLiteral("Battery Health");
        const QString zh = QStringLiteral("电池健康度");
        // Without a stored name only zh_CN, or a plain zh that QLocale fills out to zh_CN, selects
        // Chinese; every other system locale falls back to en_US.
        QTest::newRow("none, system zh_CN") << QString() << kChinese << kChinese << false << zh;
        QTest::newRow("none, system zh")
            << QString() << QLocale(QStringLiteral("zh")) << kChinese << false << zh;
        QTest::newRow("none, system zh_TW")
            << QString() << QLocale(QLocale::Chinese, QLocale::Taiwan) << kEnglish << true << en;
        QTest::newRow("none, system de_DE")
            << QString() << QLocale(QLocale::German, QLocale::Germany) << kEnglish << true << en;
        QTest::newRow("none, system C") << QString() << QLocale::c() << kEnglish << true << en;
        // A stored en_US or zh_CN overrides the system locale.
        QTest::newRow("en_US, system zh_CN") << QStringLiteral("en_US") << kChinese << kEnglish << true << en;
        QTest::newRow("zh_CN, system en_US")
            << QStringLiteral("zh_CN") << kEnglish << kChinese << false << zh;
        // Other stored names are kept as they are; their labels come from the English catalog.
        QTest::newRow("fr_FR kept") << QStringLiteral("fr_FR") << kChinese << kFrench << false << en;
        // en_GB and zh_TW are kept as the language but count as neither en_US nor Chinese: isEn is
        // false and the English catalog loads.
        QTest::newRow("en_GB kept") << QStringLiteral("en_GB") << kChinese
                                    << QLocale(QLocale::English, QLocale::UnitedKingdom) << false << en;
        QTest::newRow("zh_TW kept") << QStringLiteral("zh_TW") << kChinese
                                    << QLocale(QLocale::Chinese, QLocale::Taiwan) << false << en;
    }

    void startUp()
    {
        QFETCH(QString, stored);
        QFETCH(QLocale, system);
        QFETCH(QLocale, language);
        QFETCH(bool, isEn);
        QFETCH(QString, label);

        // An empty stored column means no preference; init has already cleared any earlier one.
        if (!stored.isEmpty()) {
            storeLanguage(stored);
        }
        FreshI18n i18n(system);
        // The constructor's message must be the newest entry in the process-wide logger.
        QCOMPARE(quorvantine::common::LoggerManager::instance().entries().last().message,
                 QStringLiteral("Create 118 Once"));
        QCOMPARE(i18n.language(), language);
        QCOMPARE(i18n.isEn(), isEn);

        // Loads the catalog of the resolved language so that qtTrId below reflects it.
        i18n.reloadTranslator();
        QCOMPARE(catalogText("battery_health_u"), label);
        // Starting never writes the preference.
        QCOMPARE(storedLanguage(), stored.isEmpty() ? QVariant() : QVariant(stored));
    }

    void foreignStoredLanguageTogglesToChinese()
    {
        storeLanguage(QStringLiteral("fr_FR"));
        FreshI18n i18n(kEnglish);
        // With the kept fr_FR language the resolvers answer in English, matching the English
        // catalog.
        QCOMPARE(i18n.resolveEventStatus(0, i18n.language()), QStringLiteral("Idle"));

        // Toggling from anything that is not Chinese lands on zh_CN; the switch itself stores the
        // name and installs the Chinese catalog, with no reloadTranslator call.
        i18n.toggleLanguage();
        QCOMPARE(i18n.language(), kChinese);
        QCOMPARE(storedLanguage().toString(), QStringLiteral("zh_CN"));
        QCOMPARE(catalogText("battery_health_u"), QStringLiteral("电池健康度"));
    }

    void toggleTwiceReturnsAndStoresEachTime()
    {
        FreshI18n i18n(kEnglish);
        QVERIFY(i18n.isEn());

        // Each toggle writes the new name at once, so the preference always matches the language
        // shown.
        i18n.toggleLanguage();
        QCOMPARE(i18n.language(), kChinese);
        QVERIFY(!i18n.isEn());
        QCOMPARE(storedLanguage().toString(), QStringLiteral("zh_CN"));
        QCOMPARE(catalogText("export_log_u"), QStringLiteral("导出日志"));

        i18n.toggleLanguage();
        QCOMPARE(i18n.language(), kEnglish);
        QVERIFY(i18n.isEn());
        QCOMPARE(storedLanguage().toString(), QStringLiteral("en_US"));
        QCOMPARE(catalogText("export_log_u"), QStringLiteral("Export Log"));
    }

    void storedLanguageSurvivesRestart()
    {
        {
            FreshI18n first(kEnglish);
            first.toggleLanguage();
        }
        FreshI18n second(kEnglish);
        // The stored name wins over the English system locale.
        QCOMPARE(second.language(), kChinese);
    }

    void setLanguage_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QLocale>("requested");
        QTest::addColumn<QLocale>("language");
        QTest::addColumn<QString>("stored");

        QTest::newRow("en -> zh_CN") << kEnglish << kChinese << kChinese << "zh_CN";
        // The stored text is the requested locale's name, so QLocale("zh") is stored as zh_CN.
        QTest::newRow("en -> zh") << kEnglish << QLocale(QStringLiteral("zh")) << kChinese << "zh_CN";
        // The language is reduced to the two; the preference keeps the argument's own name.
        QTest::newRow("zh -> en_GB") << kChinese << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                     << kEnglish << "en_GB";
        QTest::newRow("zh -> de_DE") << kChinese << QLocale(QLocale::German, QLocale::Germany) << kEnglish
                                     << "de_DE";
        // zh_TW maps to English yet is stored as zh_TW, so a later start keeps zh_TW as its
        // language, as the startUp rows show.
        QTest::newRow("en -> zh_TW") << kEnglish << QLocale(QLocale::Chinese, QLocale::Taiwan) << kEnglish
                                     << "zh_TW";
    }

    void setLanguage()
    {
        QFETCH(QLocale, system);
        QFETCH(QLocale, requested);
        QFETCH(QLocale, language);
        QFETCH(QString, stored);

        FreshI18n i18n(system);
        i18n.setLanguage(requested);
        QCOMPARE(i18n.language(), language);
        QCOMPARE(storedLanguage().toString(), stored);
    }

    void setLanguageWithCurrentLanguageChangesNothing_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QLocale>("requested");
        QTest::newRow("en_US") << kEnglish << kEnglish;
        // Built from the short name, it still counts as the current language.
        QTest::newRow("en (same BCP 47 name)") << kEnglish << QLocale(QStringLiteral("en"));
        QTest::newRow("zh_CN") << kChinese << kChinese;
    }

    void setLanguageWithCurrentLanguageChangesNothing()
    {
        QFETCH(QLocale, system);
        QFETCH(QLocale, requested);

        FreshI18n i18n(system);
        const QLocale before = i18n.language();
        int notifications = 0;
        // The returned handle must stay alive for the whole test; dropping it unregisters the
        // callback, and the count would stay zero even if the language changed.
        const auto notifier = i18n.bindableLanguage().addNotifier([&] { ++notifications; });

        i18n.setLanguage(requested);
        QCOMPARE(i18n.language(), before);
        QCOMPARE(notifications, 0);
        // No write either: the preference stays absent rather than being set to the same value.
        QVERIFY(!storedLanguage().isValid());
    }

    void isEnIsBoundToLanguage()
    {
        FreshI18n i18n(kEnglish);
        // isEn cannot be set directly; it only follows language.
        QVERIFY(i18n.bindableIsEn().isReadOnly());

        QProperty<bool> shown;
        // A binding that reads isEn() records it as a dependency, so shown recomputes whenever the
        // language changes.
        shown.setBinding([&] { return i18n.isEn(); });
        QVERIFY(shown.value());
        i18n.setLanguage(kChinese);
        QVERIFY(!shown.value());
        // Toggling from Chinese goes to en_US, the one locale with isEn true.
        i18n.toggleLanguage();
        QVERIFY(shown.value());
    }

    // ---- the process-wide object and the QML engine ----

    void qmlEngineSharesAndNeverDeletesTheInstance()
    {
        // qmlTypeId gives -1 for an unknown type, which would mean the registration in
        // initTestCase did not happen.
        const int typeId = qmlTypeId("Quorvantine", 1, 0, "I18n");
        QVERIFY(typeId >= 0);

        // QPointer becomes null if the object is deleted, which is how the test sees whether the
        // engine destroyed it.
        QPointer<I18n> shared = I18n::instance();
        const QLocale before = shared->language();
        {
            QQmlEngine engine;
            // The engine's singleton must be the object I18n::instance() returns, not a second
            // one.
            QCOMPARE(engine.singletonInstance<I18n*>(typeId), shared.data());
            // C++ ownership keeps the engine from deleting the shared instance when the engine is
            // destroyed at the end of this block.
            QCOMPARE(QJSEngine::objectOwnership(shared), QJSEngine::CppOwnership);
            // create() loaded the catalog of the current language.
            QCOMPARE(catalogText("battery_health_u"),
                     shared->isEn() ? QStringLiteral("Battery Health") : QStringLiteral("电池健康度"));
        }
        // The engine is gone at this point; the instance must have outlived it.
        QVERIFY(!shared.isNull());

        // The engine it recorded is gone: switching must not touch it.
        shared->toggleLanguage();
        // The second toggle restores the starting language for the tests that follow.
        shared->toggleLanguage();
        QCOMPARE(shared->language(), before);
    }

    // ---- text selection ----

    void text_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        // Only zh_CN and locales QLocale reads as mainland Chinese (zh, zh_Hans_CN) pick the
        // second text; Taiwan, French and C pick the first.
        QTest::newRow("zh_CN") << kChinese << "B";
        QTest::newRow("zh") << QLocale(QStringLiteral("zh")) << "B";
        QTest::newRow("zh_Hans_CN") << QLocale(QStringLiteral("zh_Hans_CN")) << "B";
        QTest::newRow("en_US") << kEnglish << "A";
        QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "A";
        QTest::newRow("fr_FR") << kFrench << "A";
        QTest::newRow("C") << QLocale::c() << "A";
    }

    void text()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // text is static and needs no instance; the second argument is the text used for Chinese.
        QCOMPARE(I18n::text("A", "B", locale), expected);
    }

    void textOfNullPointerIsEmpty()
    {
        // A null pointer for the chosen language yields an empty string; a null in the other slot
        // does not matter.
        QCOMPARE(I18n::text("A", nullptr, kChinese), QString(""));
        QCOMPARE(I18n::text(nullptr, "B", kEnglish), QString(""));
        QCOMPARE(I18n::text("A", nullptr, kEnglish), QStringLiteral("A"));
    }

    // ---- device code vocabularies: each row checked in English, Chinese and another locale ----

    void activityEvent_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        // Row index is the event code; codes 10 and 11 list C2 disconnected before connected, in
        // the opposite order to the other port pairs.
        const char* rows[][3] = {
            {"Input Charging Initiated", "输入充电启动"},
            {"Input Charging Ended", "输入充电结束"},
            {"Output Charging Initiated", "输出充电启动"},
            {"Output Charging Ended", "输出充电结束"},
            {"Passthrough Charging Initiated", "直通充电启动"},
            {"Passthrough Charging Ended", "直通充电结束"},
            {"A Port Connected", "A端口连接成功"},
            {"A Port Disconnected", "A端口断开连接"},
            {"C1 Port Connected", "C1端口连接成功"},
            {"C1 Port Disconnected", "C1端口断开连接"},
            {"C2 Port Disconnected", "C2端口断开连接"},
            {"C2 Port Connected", "C2端口连接成功"},
            {"Wireless Connected", "无线连接成功"},
            {"Wireless Disconnected", "无线断开连接"},
            {"C3 Port Connected", "C3端口连接成功"},
            {"C3 Port Disconnected", "C3端口断开连接"},
            {"C4 Port Connected", "C4端口连接成功"},
            {"C4 Port Disconnected", "C4端口断开连接"},
        };
        // Codes 0 to 17 fill the table; 18 and 255 check the fallback just past it and at the top
        // of the byte.
        for (int code = 0; code < 18; ++code) {
            QTest::addRow("%d", code)
                << code << QString::fromUtf8(rows[code][0]) << QString::fromUtf8(rows[code][1]);
        }
        QTest::newRow("18 unknown") << 18 << "Unknown"
                                    << "未知事件";
        QTest::newRow("255 unknown") << 255 << "Unknown"
                                     << "未知事件";
    }

    void activityEvent()
    {
        QFETCH(int, code);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        const I18n* i18n = I18n::instance();
        QCOMPARE(i18n->resolveActivityEvent(uint8_t(code), kEnglish), en);
        QCOMPARE(i18n->resolveActivityEvent(uint8_t(code), kChinese), zh);
        // French gets the English text.
        QCOMPARE(i18n->resolveActivityEvent(uint8_t(code), kFrench), en);
    }

    void abnormalEvent_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        // Only code 0 reads the state: 0 and 1 have their own texts, while 2, 3 and 255 all give
        // the charging text, so any other state counts as charging.
        QTest::newRow("0 idle") << 0 << 0 << "OTP Idle-State Overtemperature Protection"
                                << "静置高温温度异常已激活";
        QTest::newRow("0 discharging") << 0 << 1 << "OTP Discharging Overtemperature Protection"
                                       << "高温放电保护已激活";
        QTest::newRow("0 charging") << 0 << 2 << "OTP Charging Overtemperature Protection"
                                    << "高温充电保护已激活";
        QTest::newRow("0 pass-through") << 0 << 3 << "OTP Charging Overtemperature Protection"
                                        << "高温充电保护已激活";
        QTest::newRow("0 state 255") << 0 << 255 << "OTP Charging Overtemperature Protection"
                                     << "高温充电保护已激活";
        QTest::newRow("1") << 1 << 0 << "UTP Protection Activated"
                           << "低温保护已激活";
        QTest::newRow("2") << 2 << 1 << "OVP Protection Activated"
                           << "过压保护已激活";
        QTest::newRow("3") << 3 << 2 << "UVP Protection Activated"
                           << "低压保护已激活";
        QTest::newRow("4") << 4 << 0 << "OCP Protection Activated"
                           << "过流保护已激活";
        // Codes 1 to 5 ignore the state.
        QTest::newRow("5 state ignored") << 5 << 1 << "Battery imbalance Activated"
                                         << "电池失衡已激活";
        // Anything from 6 up is unknown, with a Chinese fallback distinct from the activity one.
        QTest::newRow("6 unknown") << 6 << 0 << "Unknown"
                                   << "未知异常事件";
        QTest::newRow("9 unknown") << 9 << 0 << "Unknown"
                                   << "未知异常事件";
        QTest::newRow("255 unknown") << 255 << 1 << "Unknown"
                                     << "未知异常事件";
    }

    void abnormalEvent()
    {
        QFETCH(int, code);
        QFETCH(int, state);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        const I18n* i18n = I18n::instance();
        QCOMPARE(i18n->resolveAbnormalEvent(uint8_t(code), uint8_t(state), kEnglish), en);
        QCOMPARE(i18n->resolveAbnormalEvent(uint8_t(code), uint8_t(state), kChinese), zh);
        QCOMPARE(i18n->resolveAbnormalEvent(uint8_t(code), uint8_t(state), kFrench), en);
    }

    void statuses_data()
    {
        QTest::addColumn<bool>("port");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        // Event and port statuses share codes but not meanings: 1 and 2 are swapped between them,
        // and port 3 is Abnormal where event 3 is pass-through.
        QTest::newRow("event 0") << false << 0 << "Idle"
                                 << "空闲";
        QTest::newRow("event 1") << false << 1 << "Discharge"
                                 << "放电";
        QTest::newRow("event 2") << false << 2 << "Charge"
                                 << "充电";
        QTest::newRow("event 3") << false << 3 << "Passthrouh"
                                 << "直通充电中";
        // Each vocabulary has its own Chinese unknown text, while English always says Unknown.
        QTest::newRow("event 4") << false << 4 << "Unknown"
                                 << "未知状态";
        QTest::newRow("event 255") << false << 255 << "Unknown"
                                   << "未知状态";
        QTest::newRow("port 0") << true << 0 << "Idle"
                                << "空闲";
        QTest::newRow("port 1") << true << 1 << "Charge"
                                << "充电";
        QTest::newRow("port 2") << true << 2 << "Discharge"
                                << "放电";
        QTest::newRow("port 3") << true << 3 << "Abnormal"
                                << "异常";
        QTest::newRow("port 4") << true << 4 << "Unknown"
                                << "未知端口状态";
        QTest::newRow("port 255") << true << 255 << "Unknown"
                                  << "未知端口状态";
    }

    void statuses()
    {
        QFETCH(bool, port);
        QFETCH(int, value);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        const I18n* i18n = I18n::instance();
        // One lambda serves both resolvers, so every row runs the same three locale checks.
        const auto resolve = [&](const QLocale& locale) {
            return port ? i18n->resolvePortStatus(uint8_t(value), locale)
                        : i18n->resolveEventStatus(uint8_t(value), locale);
        };
        QCOMPARE(resolve(kEnglish), en);
        QCOMPARE(resolve(kChinese), zh);
        QCOMPARE(resolve(kFrench), en);
    }

    void portType_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        // Known port type names are the same in both languages; only the unknown text is
        // translated.
        QTest::newRow("0") << 0 << "TYPE-C"
                           << "TYPE-C";
        QTest::newRow("1") << 1 << "USBA"
                           << "USBA";
        QTest::newRow("2") << 2 << "Wireless"
                           << "Wireless";
        QTest::newRow("3") << 3 << "AC"
                           << "AC";
        QTest::newRow("4") << 4 << "Unknown"
                           << "未知端口类型";
        QTest::newRow("255") << 255 << "Unknown"
                             << "未知端口类型";
    }

    void portType()
    {
        QFETCH(int, value);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        const I18n* i18n = I18n::instance();
        QCOMPARE(i18n->resolvePortType(uint8_t(value), kEnglish), en);
        QCOMPARE(i18n->resolvePortType(uint8_t(value), kChinese), zh);
    }

    void portProtocol_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        // Codes are sparse: gaps such as 17, 20, 31, 40, 50, 58 and 255 fall back to N/A, as does
        // code 0 itself.
        const std::pair<int, const char*> rows[] = {
            {0, "N/A"},          {1, "APPLE2.4"}, {2, "SDP"},   {5, "HVDCP"},  {9, "QC5.0"},  {13, "VOOC"},
            {15, "HyperCharge"}, {16, "QC"},      {17, "N/A"},  {20, "N/A"},   {31, "N/A"},   {32, "PD2.0"},
            {35, "PD3.2"},       {36, "PD"},      {37, "AVS"},  {38, "PD3.3"}, {39, "PD3.4"}, {40, "N/A"},
            {50, "N/A"},         {51, "APL"},     {52, "PPDE"}, {53, "BPP"},   {54, "Qi"},    {55, "Qi2"},
            {56, "Qi2.3"},       {57, "Qi2.4"},   {58, "N/A"},  {255, "N/A"},
        };
        for (const auto& [code, name] : rows) {
            QTest::addRow("%d", code) << code << QString::fromLatin1(name);
        }
    }

    void portProtocol()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        const I18n* i18n = I18n::instance();
        QCOMPARE(i18n->resolvePortProtocol(uint8_t(code), kEnglish), name);
        // Protocol names are not translated.
        QCOMPARE(i18n->resolvePortProtocol(uint8_t(code), kChinese), name);
    }

    void supportedProtocols_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << 0u << QStringList();
        // Names come out in the resolver's fixed list order, not in bit order.
        QTest::newRow("bits 16, 17, 0 in list order")
            << ((1u << 16) | (1u << 17) | 1u) << QStringList{"APPLE2.4", "PD", "BC1.2"};
        // These four bits map to nothing, which leaves 28 names for the other 28 bits in the
        // all-ones row.
        QTest::newRow("ignored bits only")
            << ((1u << 19) | (1u << 20) | (1u << 30) | (1u << 31)) << QStringList();
        // Bits 25 to 29 give QI-spelt names, unlike the Qi spelling of resolvePortProtocol.
        QTest::newRow("wireless spelt QI") << ((1u << 25) | (1u << 26) | (1u << 27) | (1u << 28) | (1u << 29))
                                           << QStringList{"QI2.0", "QI2.2", "QI", "QI2.3", "QI2.4"};
        QTest::newRow("all") << 0xFFFFFFFFu
                             << QStringList{"APPLE2.4", "QC2.0", "QC3.0", "QC4.0", "QC5.0",       "AFC",
                                            "FCP",      "SCP",   "VOOC",  "UFCS",  "HyperCharge", "PD2.0",
                                            "PD3.0",    "PD3.1", "PD3.2", "PD3.3", "PD",          "QC",
                                            "BC1.2",    "BPP",   "EPP",   "PPDE",  "APL",         "QI2.0",
                                            "QI2.2",    "QI",    "QI2.3", "QI2.4"};
    }

    void supportedProtocols()
    {
        QFETCH(quint32, mask);
        QFETCH(QStringList, names);
        const I18n* i18n = I18n::instance();
        QCOMPARE(i18n->resolveSupportedProtocolName(mask, kEnglish), names);
        QCOMPARE(i18n->resolveSupportedProtocolName(mask, kChinese), names);
    }

    void currentEvent_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("info");
        QTest::addColumn<QStringList>("en");
        QTest::addColumn<QStringList>("zh");

        const QString temporaryEn = "Temporary";
        const QString temporaryZh = "临时";
        const QString latchEn = "Latch off (permanently disabled).";
        const QString latchZh = "上锁（永久禁用）。";
        const QString stopEn =
            "All functions disabled. Please stop using the product and contact customer support.";
        const QString stopZh = "所有功能均已禁用。请停止使用该产品并联系客户支持。";
        // Four strings per event: title, description, a temporary or latch-off kind and the
        // effect; the normal set uses -- for the last two.
        const QStringList normalEn{"System Check Complete", "All functions active and available.", "--",
                                   "--"};
        const QStringList normalZh{"系统检查完成", "设备运行正常。", "--", "--"};

        // Only type 1 with info 0 to 4 or 6 has its own text; the voltage faults (2 and 3) are
        // latch-off with the stop message, the rest temporary.
        QTest::newRow("1/0")
            << 1 << 0
            << QStringList{"Over Temperature Protection",
                           "Your power bank has detected an unsafe high internal temperature.", temporaryEn,
                           "All functions disabled."}
            << QStringList{"过温保护", "移动电源检测到内部温度过高。", temporaryZh, "所有功能已禁用。"};
        QTest::newRow("1/1")
            << 1 << 1
            << QStringList{"Under Temperature Protection",
                           "Your power bank has detected an unsafe low internal temperature.", temporaryEn,
                           "All functions disabled."}
            << QStringList{"低温保护", "移动电源检测到内部温度过低。", temporaryZh, "所有功能已禁用。"};
        QTest::newRow("1/2")
            << 1 << 2
            << QStringList{"Over Voltage Protection",
                           "An unexpected voltage level has been detected, and the power bank "
                           "has stopped working to protect your devices.",
                           latchEn, stopEn}
            << QStringList{"过压保护", "检测到意外的电压电平，移动电源已停止工作以保护您的设备。", latchZh,
                           stopZh};
        QTest::newRow("1/3")
            << 1 << 3
            << QStringList{"Under Voltage Protection",
                           "The battery voltage has dropped below a critical level, and a safety "
                           "protection has permanently disabled the power bank to prevent damage.",
                           latchEn, stopEn}
            << QStringList{"低压保护",
                           "电池电压已降至临界水平以下，安全保护机制已永久禁用移动电源以防止损坏。", latchZh,
                           stopZh};
        QTest::newRow("1/4") << 1 << 4
                             << QStringList{"Over Current Protection",
                                            "Your power bank has detected an unsafe connection.", temporaryEn,
                                            "Discharging function disabled."}
                             << QStringList{"过流保护", "移动电源检测到不安全连接。", temporaryZh,
                                            "放电功能已禁用。"};
        QTest::newRow("1/6")
            << 1 << 6
            << QStringList{"Low Voltage Warning",
                           "The battery level is very low due to prolonged storage or "
                           "self-discharge. Please recharge the power bank to maintain normal "
                           "operation.",
                           temporaryEn,
                           "Please recharge the power bank as soon as possible to prevent it "
                           "from shutting down."}
            << QStringList{"低电量保护",
                           "由于长时间储存或自放电，电池电量非常低。请给移动电源充电以保持正常运行。",
                           temporaryZh, "请尽快给移动电源充电，以防止其关闭。"};
        // Info 5, 7 and 255 under type 1, and any info under other types, give the normal set.
        QTest::newRow("1/5 normal") << 1 << 5 << normalEn << normalZh;
        QTest::newRow("1/7 normal") << 1 << 7 << normalEn << normalZh;
        QTest::newRow("1/255 normal") << 1 << 255 << normalEn << normalZh;
        QTest::newRow("0/0 normal") << 0 << 0 << normalEn << normalZh;
        QTest::newRow("0/2 activity type") << 0 << 2 << normalEn << normalZh;
        QTest::newRow("2/0 other type") << 2 << 0 << normalEn << normalZh;
    }

    void currentEvent()
    {
        QFETCH(int, type);
        QFETCH(int, info);
        QFETCH(QStringList, en);
        QFETCH(QStringList, zh);
        const I18n* i18n = I18n::instance();
        QCOMPARE(i18n->resolveCurrentEvent(uint8_t(type), uint8_t(info), kEnglish), en);
        QCOMPARE(i18n->resolveCurrentEvent(uint8_t(type), uint8_t(info), kChinese), zh);
        QCOMPARE(i18n->resolveCurrentEvent(uint8_t(type), uint8_t(info), kFrench), en);
    }

    void timeZoneAbbreviation_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("abbreviation");
        // Offsets are minutes from UTC in int16_t; only exact table offsets match, so 345 and 1
        // give an empty string.
        QTest::newRow("-720") << -720 << "BIT";
        // -360 and 480 share the abbreviation CST.
        QTest::newRow("-360 CST") << -360 << "CST";
        QTest::newRow("-210 half hour") << -210 << "NST";
        QTest::newRow("0") << 0 << "UTC";
        QTest::newRow("330") << 330 << "IST";
        QTest::newRow("480 CST again") << 480 << "CST";
        QTest::newRow("570") << 570 << "ACST";
        QTest::newRow("720") << 720 << "NZST";
        QTest::newRow("345 not listed") << 345 << "";
        QTest::newRow("1 not listed") << 1 << "";
        QTest::newRow("-780 beyond") << -780 << "";
        QTest::newRow("780 beyond") << 780 << "";
        QTest::newRow("int16 min") << -32768 << "";
        QTest::newRow("int16 max") << 32767 << "";
    }

    void timeZoneAbbreviation()
    {
        QFETCH(int, offset);
        QFETCH(QString, abbreviation);
        const QString result = I18n::instance()->offsetToAbbreviation(int16_t(offset));
        QCOMPARE(result, abbreviation);
        // An unlisted offset must give an empty but non-null QString.
        QVERIFY(!result.isNull());
    }

    void timeZoneTableHasTwentyEightEntries()
    {
        int found = 0;
        // The counter is int so the loop can end; an int16_t counter would wrap past 32767 and
        // never fail the condition.
        for (int offset = -32768; offset <= 32767; ++offset) {
            found += I18n::instance()->offsetToAbbreviation(int16_t(offset)).isEmpty() ? 0 : 1;
        }
        // Exactly 28 offsets across the whole int16 range have an abbreviation, so an added or
        // removed entry fails here even if the rows above pass.
        QCOMPARE(found, 28);
    }
};

QTEST_MAIN(TestI18n)
#include "tst_i18n.moc"
