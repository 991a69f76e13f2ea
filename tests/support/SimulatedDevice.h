#pragma once

// A believable power bank behind SimulatedPowerBank: it owns the device's state and answers
// every request of the protocol from it, so writes change what later reads return.
//
// Thread-safe: the handlers run on the product's I/O thread while a test reads or changes the
// state on its own. The handlers share the state with this object, so either may go first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvantine::testing {

class SimulatedPowerBank;

class SimulatedDevice
{
public:
    struct Port {
        uint8_t index = 0;  // what the port request's position counts in
        uint8_t status = 0; // 0 idle, 1 input, 2 output
        uint8_t type = 1;   // 1 USB-C, 2 USB-A, 3 wireless, 4 AC
        uint16_t voltageMv = 0;
        uint16_t currentMa = 0;
        int16_t tempDeciC = 0;
        uint8_t protocol = 0; // protocol code, 0 for none
        uint16_t powerDeciW = 0;
    };

    // Also the pack's own temperature sensor (record 0 of the cell records), whose texts are unused.
    struct Cell {
        uint16_t voltageMv = 0;
        uint16_t currentMa = 0;
        int16_t tempDeciC = 0;
        std::string serial;
        std::string activated;
    };

    struct BatteryInfo {
        uint8_t cells = 0;
        uint32_t capacityMah = 0;
        uint32_t voltageMv = 0;
        uint16_t powerW = 0;
        uint16_t ratedCycles = 0;
        uint16_t fullChargeMv = 0;
    };

    enum class Log : uint8_t { Activity = 0, Abnormal = 1 };

    struct EventRecord {
        uint16_t seq = 0;
        uint64_t ts = 0;    // seconds since 1970 UTC
        uint8_t status = 0; // 4 bits: 0 idle, 1 discharge, 2 charge, 3 passthrough
        uint8_t type = 0;   // a Log value
        uint8_t info = 0;   // event code
        int16_t code = 0;
        bool operator==(const EventRecord&) const = default;
    };

    struct EventLog {
        uint8_t number = 1;
        size_t capacity = 3000;          // the oldest records go when it is exceeded
        uint16_t nextSeq = 1;            // wraps after 65535
        std::deque<EventRecord> records; // oldest first
    };

    // The statistics record's extremes; its log numbers and counts come from the logs.
    struct Extremes {
        int16_t maxTempDeciC = 0;
        int16_t minTempDeciC = 0;
        uint16_t maxVoltageMv = 0;
        uint16_t minVoltageMv = 0;
        uint16_t maxChargeMa = 0;
        uint16_t maxDischargeMa = 0;
    };

    // Texts by the subcommand that reads them; a two-part text by its first part's.
    enum class Text : uint8_t {
        Brand = 0x01,
        Factory = 0x02,
        BatteryManufacturer = 0x03,
        ProductSerial = 0x04,
        BatteryType = 0x05,
        ProductionDate = 0x08,
        Model = 0x09,
        ProductName = 0x0B,
        HardwareVersion = 0x0C,
        SoftwareVersion = 0x0D,
        OriginManufacturer = 0x0F, // second part 0x2F
        BatteryModel = 0x10,
        AppTitle = 0x11,              // second part 0x21
        BatteryManufacturerCn = 0x12, // second part 0x22
    };
    static constexpr size_t kHalf = size_t(-1);

    struct State {
        std::map<uint8_t, std::string> texts; // by static-info subcommand; see setText()
        BatteryInfo battery;
        uint32_t supportedProtocols = 0;
        uint8_t soc = 0;
        uint8_t soh = 0;
        uint16_t cycles = 0;
        std::vector<Port> ports;
        Cell pack;
        std::vector<Cell> cells; // cell i (1-based, as in the cell records) is cells[i - 1]
        uint8_t brightness = 0;
        uint16_t screenTimeoutS = 0;
        uint64_t deviceTime = 0; // stands still unless a test moves it, so it can be compared exactly
        // Config writes answered with this status, by subcommand; the write takes effect only when
        // it is 0 (and the value is one the device takes).
        std::map<uint8_t, uint8_t> forcedConfigStatus;
        EventRecord currentEvent;
        Extremes extremes;
        EventLog activity;
        EventLog abnormal;
    };

    // The default bank: 4 cells, 20000 mAh, four ports, 40 activity and 6 abnormal records.
    SimulatedDevice();

    // Installs a handler for every request the device answers, replacing the bank's own.
    void attach(SimulatedPowerBank& bank);

    State state() const;
    // Runs under the device's lock; logs over their capacity lose their oldest records afterwards.
    void update(const std::function<void(State&)>& change);

    // A two-part text is stored as its two parts: the first firstPartBytes bytes (by default
    // half, so both parts carry something) and the rest. Single-part texts ignore the split.
    void setText(Text text, std::string value, size_t firstPartBytes = kHalf);
    std::string text(Text text) const; // both parts joined

    // Appends with the log's next sequence number and the log's type; returns what was stored.
    EventRecord appendEvent(Log log, EventRecord record);
    // Appends count believable records, one minute apart after the newest (an empty log starts
    // at the device clock).
    void appendEvents(Log log, size_t count);
    // A fresh log: no records, the given number, sequence numbers from 1 again.
    void startNewLog(Log log, uint8_t number);

    // The next count event page requests get no reply at all.
    void dropNextPages(size_t count);
    // The next count event page replies are held back, to go out, oldest first, ahead of the
    // next page reply that is not held, or on releaseHeldPages(); returns how many went out.
    void holdNextPages(size_t count);
    size_t releaseHeldPages();

private:
    struct Shared;
    std::shared_ptr<Shared> d;
};

} // namespace quorvantine::testing
