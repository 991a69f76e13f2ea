#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quorvantine::transport {

// Keeps the application connected without any user action: connection attempts on a single-shot
// timer, 2000 ms apart at first and then 1600, 1200 and 1000 ms; stopped while a device is
// connected, started again when it is lost. The QML engine constructs it.
class HidAutoConnect : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(int retryInterval READ retryInterval NOTIFY retryIntervalChanged)

public:
    static constexpr int kInitialRetryMs = 2000;
    static constexpr int kRetryStepMs = 400;
    static constexpr int kMinRetryMs = 1000;

    HidAutoConnect();
    ~HidAutoConnect() override;

    bool active() const { return activeFlag; }
    bool connected() const;
    int retryInterval() const { return retryIntervalMs; }

    Q_INVOKABLE void setActive(bool active);

signals:
    void activeChanged();
    void connectedChanged();
    void retryIntervalChanged();
    void errorOccurred(QString message);

private:
    void reconnectNow();
    void scheduleReconnect();
    void handleBridgeConnectedChanged(bool connected);
    void stopAutoReconnect();
    void closeDevice();
    void resetRetryInterval();
    void decreaseRetryInterval();
    bool canReconnect() const;

    bool activeFlag = true;
    bool shuttingDown = false;
    bool closing = false;
    bool connecting = false;
    int retryIntervalMs = kInitialRetryMs;
    QTimer reconnectTimer;
    QMetaObject::Connection bridgeConnectedConnection;
    QMetaObject::Connection bridgeErrorConnection;
};

} // namespace quorvantine::transport
