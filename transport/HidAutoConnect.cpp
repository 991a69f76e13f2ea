/*
 * Keeps a HID power bank connected through the shared HidBridge. A single-shot timer runs
 * reconnectNow, which asks the bridge to open a supported device; each failure shortens the retry
 * interval by one step down to a floor and re-arms the timer, while success or a bridge report of
 * connection stops it and restores the initial interval. The shuttingDown, closing, connecting and
 * active flags decide whether a new attempt may be scheduled.
 */
#include "HidAutoConnect.h"

#include "common/LoggerManager.h"
#include "transport/HidBridge.h"

namespace quorvantine::transport {

using common::LoggerManager;

HidAutoConnect::HidAutoConnect()
{
    HidBridge* bridge = HidBridge::instance();
    // Each timeout fires once; scheduleReconnect re-arms it after a failure.
    reconnectTimer.setSingleShot(true);
    connect(&reconnectTimer, &QTimer::timeout, this, &HidAutoConnect::reconnectNow);
    // The first attempt is scheduled once the event loop runs.
    QTimer::singleShot(0, this, &HidAutoConnect::scheduleReconnect);
    bridgeConnectedConnection =
        connect(bridge, &HidBridge::connectedChanged, this, &HidAutoConnect::handleBridgeConnectedChanged);
    // Bridge errors are dropped once shutdown starts.
    bridgeErrorConnection = connect(bridge, &HidBridge::errorOccurred, this, [this](const QString& message) {
        if (shuttingDown)
            return;
        emit errorOccurred(message);
        LoggerManager::instance() << "onErrorMsgRecv:" << message << std::endl;
    });
}

HidAutoConnect::~HidAutoConnect()
{
    // Set first so the following calls neither emit signals nor schedule another attempt.
    shuttingDown = true;
    stopAutoReconnect();
    disconnect(bridgeConnectedConnection);
    disconnect(bridgeErrorConnection);
    // Bridge signals are cut before closing so the bridge's disconnect notification does not reach
    // this object.
    HidBridge::instance()->disconnect(this);
    closeDevice();
}

bool HidAutoConnect::connected() const
{
    return HidBridge::instance()->connected();
}

bool HidAutoConnect::canReconnect() const
{
    return !shuttingDown && !closing && activeFlag && !HidBridge::instance()->connected();
}

void HidAutoConnect::scheduleReconnect()
{
    if (!canReconnect()) {
        reconnectTimer.stop();
        return;
    }
    // Leaves a running timer alone rather than pushing its deadline back, and skips scheduling
    // while an open call is still in progress.
    if (connecting || reconnectTimer.isActive())
        return;
    reconnectTimer.start(retryIntervalMs);
}

void HidAutoConnect::reconnectNow()
{
    if (!canReconnect())
        return;
    connecting = true;
    const bool ok = HidBridge::instance()->openSupportedPowerBank();
    connecting = false;
    if (ok) {
        reconnectTimer.stop();
        resetRetryInterval();
        LoggerManager::instance() << "reconnectNow: connected to device" << std::endl;
        return;
    }
    decreaseRetryInterval();
    scheduleReconnect();
}

void HidAutoConnect::handleBridgeConnectedChanged(bool connected)
{
    if (shuttingDown)
        return;
    emit connectedChanged();
    if (!connected) {
        LoggerManager::instance() << "handleBridgeConnectedChanged: schedule reconnect" << std::endl;
        scheduleReconnect();
        return;
    }
    reconnectTimer.stop();
    resetRetryInterval();
}

void HidAutoConnect::stopAutoReconnect()
{
    reconnectTimer.stop();
    resetRetryInterval();
}

void HidAutoConnect::closeDevice()
{
    if (closing)
        return;
    // While closing is set, canReconnect is false, so a disconnect signal raised by the bridge's
    // close does not schedule a reconnect; a nested call returns at once.
    closing = true;
    stopAutoReconnect();
    HidBridge::instance()->closeDevice();
    closing = false;
}

void HidAutoConnect::resetRetryInterval()
{
    // The signal is emitted only when the value actually changes.
    if (retryIntervalMs == kInitialRetryMs)
        return;
    retryIntervalMs = kInitialRetryMs;
    if (!shuttingDown)
        emit retryIntervalChanged();
}

void HidAutoConnect::decreaseRetryInterval()
{
    // Any interval at or below kMinRetryMs plus kRetryStepMs yields kMinRetryMs, so the floor is
    // never crossed; once at the floor, next equals the current value and nothing is emitted.
    const int next =
        (retryIntervalMs < kMinRetryMs + kRetryStepMs + 1 ? kMinRetryMs + kRetryStepMs : retryIntervalMs) -
        kRetryStepMs;
    if (next == retryIntervalMs)
        return;
    retryIntervalMs = next;
    LoggerManager::instance() << "decreaseRetryInterval:" << next << "MS" << std::endl;
    if (!shuttingDown)
        emit retryIntervalChanged();
}

void HidAutoConnect::setActive(bool active)
{
    if (active == activeFlag)
        return;
    activeFlag = active;
    emit activeChanged();
    if (active) {
        LoggerManager::instance() << "setActive: schedule reconnect" << std::endl;
        scheduleReconnect();
    } else {
        // Deactivating closes the device, which also stops the timer.
        closeDevice();
    }
}

} // namespace quorvantine::transport
