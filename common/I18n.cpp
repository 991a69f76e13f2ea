#include "I18n.h"

#include "LoggerManager.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QSettings>
#include <QTranslator>

namespace quorvantine::common {

namespace {

const QString kSettingsGroup = QStringLiteral("Language");
const QString kSettingsKey = QStringLiteral("l");

QTranslator& translator()
{
    static QTranslator shared;
    return shared;
}

// A QPointer, not a plain pointer: a test runner destroys its engine and creates another, and a
// language switch in between must not retranslate a deleted engine.
QPointer<QQmlEngine>& recordedEngine()
{
    static QPointer<QQmlEngine> engine;
    return engine;
}

bool isChinese(const QLocale& locale)
{
    static const QString chineseName = I18n::chineseLocale().bcp47Name();
    return locale.bcp47Name() == chineseName;
}

} // namespace

I18n::I18n(QObject* parent) : I18n(QLocale::system(), parent) {}

I18n::I18n(const QLocale& systemLocale, QObject* parent) : QObject(parent)
{
    LoggerManager::instance() << "Create 118 Once" << std::endl;

    m_isEn.setBinding([this] { return m_language.value() == englishLocale(); });

    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    const QString stored = settings.value(kSettingsKey).toString();
    settings.endGroup();

    // A stored name is taken as it is, even one that is neither of the two languages.
    if (!stored.isEmpty()) {
        m_language.setValue(QLocale(stored));
    } else {
        m_language.setValue(isChinese(systemLocale) ? chineseLocale() : englishLocale());
    }
}

I18n* I18n::instance()
{
    static I18n* const self = new I18n();
    return self;
}

I18n* I18n::create(QQmlEngine* engine, QJSEngine*)
{
    I18n* self = instance();
    // The engine would otherwise delete the process-wide object with itself.
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    recordedEngine() = engine;
    self->reloadTranslator();
    if (engine) {
        engine->retranslate();
    }
    return self;
}

QLocale I18n::chineseLocale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

QLocale I18n::englishLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString I18n::text(const char* en, const char* zh, const QLocale& locale)
{
    const char* chosen = isChinese(locale) ? zh : en;
    return chosen ? QString::fromUtf8(chosen) : QStringLiteral("");
}

void I18n::setLanguage(const QLocale& locale)
{
    if (locale.bcp47Name() == m_language.value().bcp47Name()) {
        return;
    }
    m_language.setValue(isChinese(locale) ? chineseLocale() : englishLocale());

    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    settings.setValue(kSettingsKey, locale.name());
    settings.endGroup();

    reloadTranslator();
    if (QQmlEngine* engine = recordedEngine()) {
        engine->retranslate();
    }
}

void I18n::toggleLanguage()
{
    setLanguage(m_language.value() == chineseLocale() ? englishLocale() : chineseLocale());
}

void I18n::reloadTranslator()
{
    QTranslator& shared = translator();
    QCoreApplication::removeTranslator(&shared);

    // Only two catalogs exist. A stored language that is neither (kept as it is) would find no
    // catalog and leave every label showing its raw id; the resolvers answer it in English, so
    // the labels follow them.
    const QLocale catalogLocale = isChinese(language()) ? chineseLocale() : englishLocale();
    if (shared.load(catalogLocale, QStringLiteral("qml"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        QCoreApplication::installTranslator(&shared);
    } else {
        LoggerManager::instance() << "reloadTranslator: no catalog for " << catalogLocale.name() << std::endl;
    }
}

} // namespace quorvantine::common
