#pragma once

#include <QLocale>
#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

class QQmlEngine;
class QJSEngine;

namespace quorvantine::common {

// The application's language (English or Chinese): chosen at start from the stored preference
// or the system locale, switched and stored on request, and applied to QML by installing the
// matching id-based catalog and retranslating the engine. Also turns device codes into text;
// those resolvers take the language as their last argument so that QML bindings passing
// `I18n.language` are evaluated again on a switch.
//
// Neither property has a change signal: QML tracks them through their bindable interfaces.
// `isEn` is a stored property bound to `language` because on Qt 6.4 a computed property does
// not re-evaluate the QML bindings that read it.
class I18n : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QLocale language READ language WRITE setLanguage BINDABLE bindableLanguage)
    Q_PROPERTY(bool isEn READ isEn BINDABLE bindableIsEn)

public:
    static I18n* instance();
    static I18n* create(QQmlEngine* engine, QJSEngine* jsEngine);

    static QLocale chineseLocale();
    static QLocale englishLocale();

    // `zh` when `locale` is Chinese (China) by its BCP 47 name, otherwise `en`;
    // a null pointer gives an empty string.
    static QString text(const char* en, const char* zh, const QLocale& locale);

    QLocale language() const { return m_language.value(); }
    QBindable<QLocale> bindableLanguage() { return QBindable<QLocale>(&m_language); }
    bool isEn() const { return m_isEn.value(); }
    QBindable<bool> bindableIsEn() const { return QBindable<bool>(&m_isEn); }

    void setLanguage(const QLocale& locale);
    Q_INVOKABLE void toggleLanguage();
    void reloadTranslator();

    // Device code vocabularies (defined in DeviceVocabulary.cpp).
    Q_INVOKABLE QString resolveActivityEvent(uint8_t event, const QLocale& language) const;
    Q_INVOKABLE QString resolveAbnormalEvent(uint8_t event, uint8_t state, const QLocale& language) const;
    // [0] title, [1] description, [2] warning status, [3] product status.
    Q_INVOKABLE QStringList resolveCurrentEvent(uint8_t type, uint8_t info, const QLocale& language) const;
    Q_INVOKABLE QString resolveEventStatus(uint8_t status, const QLocale& language) const;
    Q_INVOKABLE QString resolvePortStatus(uint8_t status, const QLocale& language) const;
    Q_INVOKABLE QString resolvePortType(uint8_t portType, const QLocale& language) const;
    Q_INVOKABLE QString resolvePortProtocol(uint8_t protocol, const QLocale& language) const;
    Q_INVOKABLE QStringList resolveSupportedProtocolName(uint32_t protocol, const QLocale& language) const;
    Q_INVOKABLE QString offsetToAbbreviation(int16_t offset) const;

protected:
    // Not public: with a public default constructor Qt 6.4 builds a second object for QML
    // instead of calling create(). Tests derive from the class to start it afresh with a
    // chosen system locale.
    explicit I18n(QObject* parent = nullptr);
    I18n(const QLocale& systemLocale, QObject* parent);

private:
    Q_OBJECT_BINDABLE_PROPERTY(I18n, QLocale, m_language)
    Q_OBJECT_BINDABLE_PROPERTY(I18n, bool, m_isEn)
};

} // namespace quorvantine::common
