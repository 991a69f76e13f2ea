#pragma once

#include "LogWatch.h"
#include "RequestText.h"
#include "SimulatedDevice.h"
#include "SimulatedPowerBank.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace quorvantine::testing {

// The simulated power bank as QML tests see it: plug it in, choose the current event it
// reports, count the requests it has received, unplug it.
class QmlSimulatedDevice : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QmlSimulatedDevice() override { unplug(); }

    Q_INVOKABLE void plug()
    {
        unplug();
        bank = SimulatedHid::plug(0x3A7C, 0x0001, "/dev/hidraw-qml");
        bank->setHandler(0x20, 0x04, [this](const SimRequest&) -> std::optional<std::vector<uint8_t>> {
            // seq, ts (u64), flags (status in bits 0-3, type in bits 4-5), unused, info, unused, code.
            std::vector<uint8_t> record(16, 0);
            record[0] = 7;
            record[10] = static_cast<uint8_t>(currentEventFlags);
            record[12] = static_cast<uint8_t>(currentEventInfo);
            return record;
        });
    }

    // A whole device instead: every request answered from its state, settings included.
    Q_INVOKABLE void plugDevice()
    {
        unplug();
        device = std::make_unique<SimulatedDevice>();
        bank = std::make_shared<SimulatedPowerBank>(0x3A7C, 0x0001, "/dev/hidraw-qml");
        device->attach(*bank);
        SimulatedHid::plug(bank);
    }

    // Every request received, oldest first, as "cmd/sub:payload" in hex.
    Q_INVOKABLE QStringList requests() const { return bank ? describe(bank->requests()) : QStringList(); }
    Q_INVOKABLE void clearRequests()
    {
        if (bank)
            bank->clearRequests();
    }

    Q_INVOKABLE void unplug()
    {
        if (bank) {
            SimulatedHid::unplug(bank);
            bank.reset();
        }
    }

    // Read by the bank's reply handler on the I/O worker thread; ints are enough for a test
    // that sets them before the request they answer.
    Q_INVOKABLE void setCurrentEvent(int type, int info)
    {
        currentEventFlags = (type & 3) << 4;
        currentEventInfo = info;
    }

    Q_INVOKABLE int requestCount(int command, int subcommand) const
    {
        if (!bank)
            return 0;
        int count = 0;
        for (const SimRequest& request : bank->requests())
            count += request.command == command && request.subcommand == subcommand;
        return count;
    }

    // ---- the whole device's state, for the Settings page (plugDevice() first) ----

    // A static-information text by the subcommand that reads it (a two-part text by its first
    // part's), stored as UTF-8.
    Q_INVOKABLE void setDeviceText(int subcommand, const QString& text)
    {
        if (device)
            device->setText(SimulatedDevice::Text(subcommand), text.toStdString());
    }

    // Doubles: the capacity and voltage are unsigned 32-bit on the wire.
    Q_INVOKABLE void setBatteryInfo(int cells, double capacityMah, double voltageMv)
    {
        if (!device)
            return;
        device->update([&](SimulatedDevice::State& s) {
            s.battery.cells = uint8_t(cells);
            s.battery.capacityMah = uint32_t(capacityMah);
            s.battery.voltageMv = uint32_t(voltageMv);
        });
    }

    Q_INVOKABLE void setSupportedProtocols(double mask)
    {
        if (device)
            device->update([&](SimulatedDevice::State& s) { s.supportedProtocols = uint32_t(mask); });
    }

    Q_INVOKABLE void setDisplay(int brightness, int timeoutSeconds)
    {
        if (!device)
            return;
        device->update([&](SimulatedDevice::State& s) {
            s.brightness = uint8_t(brightness);
            s.screenTimeoutS = uint16_t(timeoutSeconds);
        });
    }

    Q_INVOKABLE int deviceBrightness() const { return device ? device->state().brightness : -1; }
    Q_INVOKABLE int deviceScreenTimeout() const { return device ? device->state().screenTimeoutS : -1; }

    // Config writes of this subcommand answered with `status` (1 failed, 2 not supported);
    // a negative status lets them through again.
    Q_INVOKABLE void setForcedConfigStatus(int subcommand, int status)
    {
        if (!device)
            return;
        device->update([&](SimulatedDevice::State& s) {
            if (status < 0)
                s.forcedConfigStatus.erase(uint8_t(subcommand));
            else
                s.forcedConfigStatus[uint8_t(subcommand)] = uint8_t(status);
        });
    }

    // One cell's serial and production-date replies, unasked, in that order.
    Q_INVOKABLE void pushCellTexts(int index, const QString& serial, const QString& activated)
    {
        if (!bank)
            return;
        auto reply = [&](const QString& text) {
            const QByteArray bytes = text.toUtf8();
            std::vector<uint8_t> payload{uint8_t(index)};
            payload.insert(payload.end(), bytes.begin(), bytes.end());
            return payload;
        };
        bank->pushReply(0x10, 0x0A, reply(serial));
        bank->pushReply(0x20, 0x05, reply(activated));
    }

private:
    std::shared_ptr<SimulatedPowerBank> bank;
    std::unique_ptr<SimulatedDevice> device;
    std::atomic<int> currentEventFlags = 0;
    std::atomic<int> currentEventInfo = 0;

    // ---- Diagnostics: the whole device's event logs (after plugDevice) and the process log ----
public:
    // Log 0 is the activity log, 1 the abnormal log. Without a whole device nothing happens.
    Q_INVOKABLE void startNewLog(int log, int number)
    {
        if (device)
            device->startNewLog(SimulatedDevice::Log(log), uint8_t(number));
    }
    // Records one minute apart after the newest.
    Q_INVOKABLE void appendEvents(int log, int count)
    {
        if (device)
            device->appendEvents(SimulatedDevice::Log(log), size_t(count));
    }
    // The process log from the last markLog() on.
    Q_INVOKABLE void markLog() { logWatch.restart(); }
    Q_INVOKABLE QStringList logLines() const { return logWatch.lines(); }

private:
    LogWatch logWatch;
};

} // namespace quorvantine::testing
