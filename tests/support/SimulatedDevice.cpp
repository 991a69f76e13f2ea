/*
 * Implements the device side of the simulated power bank: a State guarded by one mutex inside a
 * Shared block, and attach(), which installs one handler per command and subcommand on a
 * SimulatedPowerBank. Each handler holds its own shared_ptr to the Shared block, locks its mutex,
 * and builds a little-endian reply from the state as it stands at that moment, so config writes
 * (0xA1) show up in later reads. The test-facing methods lock the same mutex to read, change or
 * extend the state. They also script lost event-page replies (dropNextPages) and delayed ones
 * (holdNextPages, releaseHeldPages). defaultState() and the constructor fill in a complete device
 * before any handler can run.
 */
#include "SimulatedDevice.h"

#include "SimulatedPowerBank.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

namespace quorvantine::testing {

namespace {

using Bytes = std::vector<uint8_t>;
using Reply = std::optional<Bytes>;

// Event-page replies carry at most this many records, whatever count the host asks for.
constexpr size_t kMaxRecordsPerPage = 3;
// A port reply lists at most this many ports, even when the requested index range covers more.
constexpr size_t kMaxPortsPerReply = 4;

// Appends the low `bytes` bytes of value, least significant first. put(out, 0x1234, 2) appends
// 0x34 then 0x12, and any higher bytes are dropped.
void put(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void put8(Bytes& out, uint8_t v)
{
    put(out, v, 1);
}
void put16(Bytes& out, uint16_t v)
{
    put(out, v, 2);
}
void put32(Bytes& out, uint32_t v)
{
    put(out, v, 4);
}
void put64(Bytes& out, uint64_t v)
{
    put(out, v, 8);
}

// Reads a little-endian number of up to 8 bytes, and the caller must already have checked that
// `bytes` are available. The bytes {0x05, 0x01} give 0x0105 = 261.
uint64_t le(const uint8_t* in, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= uint64_t(in[i]) << (8 * i);
    return value;
}

// Writes one record as 16 bytes: seq (2), ts (8), then a byte with status in bits 0-3 and the log
// type in bits 4-5, a zero byte, info, a zero byte, and code (2). Status 2 in the abnormal log
// (type 1) packs to 0x12.
void putEvent(Bytes& out, const SimulatedDevice::EventRecord& e)
{
    put16(out, e.seq);
    put64(out, e.ts);
    put8(out, uint8_t((e.status & 0x0F) | (e.type & 0x03) << 4));
    put8(out, 0);
    put8(out, e.info);
    put8(out, 0);
    put16(out, uint16_t(e.code));
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Gives the subcommand carrying the second part of a two-part text, or 0 for a single-part text.
// setText() and text() treat 0 as "no second part".
uint8_t secondPart(SimulatedDevice::Text text)
{
    using T = SimulatedDevice::Text;
    switch (text) {
    case T::OriginManufacturer:
        return 0x2F;
    case T::AppTitle:
        return 0x21;
    case T::BatteryManufacturerCn:
        return 0x22;
    default:
        return 0;
    }
}

// Any Log value other than Activity selects the abnormal log.
SimulatedDevice::EventLog& logOf(SimulatedDevice::State& s, SimulatedDevice::Log log)
{
    return log == SimulatedDevice::Log::Activity ? s.activity : s.abnormal;
}

// Drops the oldest records until the log fits its capacity, so a capacity of 0 empties it.
void trim(SimulatedDevice::EventLog& log)
{
    while (log.records.size() > log.capacity)
        log.records.pop_front();
}

// Overwrites whatever seq and type the caller set. seq takes the log's next number, which wraps
// after 65535 because it is a uint16_t. The returned copy is what was stored, even if a tiny
// capacity trimmed it away at once.
SimulatedDevice::EventRecord append(SimulatedDevice::EventLog& log, SimulatedDevice::Log type,
                                    SimulatedDevice::EventRecord record)
{
    record.seq = log.nextSeq++;
    record.type = uint8_t(type);
    log.records.push_back(record);
    trim(log);
    return record;
}

// Believable histories: port plug-ins with the charging they caused, and the odd protection.
// An empty log starts from `from`; otherwise the records follow the newest.
void appendBelievable(SimulatedDevice::EventLog& log, SimulatedDevice::Log type, size_t count, uint64_t from,
                      uint64_t spacing)
{
    // info = activity code, status = what the bank was doing afterwards
    static constexpr std::pair<uint8_t, uint8_t> kActivity[] = {
        {8, 0}, {2, 1}, {3, 0}, {9, 0}, {6, 0}, {2, 1}, {3, 0}, {7, 0}, {0, 2}, {1, 0},
    };
    // info = abnormal code, code = the reading that tripped it
    static constexpr std::pair<uint8_t, int16_t> kAbnormal[] = {{0, 612}, {4, 3400}, {1, -105}};
    // Continuing from the newest record keeps timestamps rising across calls. The first new record
    // lands one spacing after the start, not on it.
    uint64_t ts = log.records.empty() ? from : log.records.back().ts;
    for (size_t i = 0; i < count; ++i) {
        ts += spacing;
        SimulatedDevice::EventRecord record;
        record.ts = ts;
        // The pattern is indexed by sequence number, not by i, so a later call picks up the cycle
        // where the last one stopped instead of restarting it.
        const size_t n = log.nextSeq;
        if (type == SimulatedDevice::Log::Activity) {
            record.info = kActivity[n % std::size(kActivity)].first;
            record.status = kActivity[n % std::size(kActivity)].second;
        } else {
            record.info = kAbnormal[n % std::size(kAbnormal)].first;
            record.code = kAbnormal[n % std::size(kAbnormal)].second;
            record.status = 1;
        }
        append(log, type, record);
    }
}

SimulatedDevice::State defaultState()
{
    using namespace std::chrono;
    // Wall-clock seconds at construction. The histories and the current event are placed relative
    // to this value, and deviceTime starts at it and does not advance by itself.
    const auto now = uint64_t(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());

    SimulatedDevice::State s;
    s.battery = {4, 20000, 3850, 65, 500, 4200};
    // APPLE2.4, QC2.0, QC3.0, AFC, FCP, SCP, PD2.0, PD3.0, BC1.2, PD, QC, BPP, QI
    s.supportedProtocols = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 11 | 1u << 12 |
                           1u << 16 | 1u << 17 | 1u << 18 | 1u << 21 | 1u << 27;
    s.soc = 76;
    s.soh = 97;
    s.cycles = 132;
    s.ports = {
        {0, 2, 1, 20000, 2250, 312, 33, 450}, // C1: 45 W out over PD3.0
        {1, 0, 1, 0, 0, 268, 0, 0},           // C2: idle
        {2, 2, 2, 5000, 1200, 281, 4, 60},    // A: 6 W out, DCP
        {3, 0, 3, 0, 0, 255, 0, 0},           // wireless pad: idle
    };
    // The pack is record 0 of the 0x30 cell reply, and its serial and activation texts stay empty.
    s.pack = {3861, 7450, 298, {}, {}};
    s.cells = {
        {3862, 1860, 296, "TC2603110041", "2026-03-18 09:12:40"},
        {3860, 1865, 301, "TC2603110042", "2026-03-18 09:12:41"},
        {3861, 1862, 299, "TC2603110057", "2026-03-18 09:12:43"},
        {3859, 1863, 303, "TC2603110058", "2026-03-18 09:12:44"},
    };
    s.brightness = 80;
    s.screenTimeoutS = 30;
    s.deviceTime = now;
    s.currentEvent = {0, now - 300, 1, 0, 2, 0}; // output charging started a while ago
    s.extremes = {468, 52, 4198, 3012, 3000, 4650};

    // Histories that end before now: the activity log over a day, the abnormal one over weeks.
    appendBelievable(s.activity, SimulatedDevice::Log::Activity, 40, now - 86400, 1800);
    // Traced through: 40 activity records every 1800 s from a day ago end at now - 14400, four
    // hours back. Six abnormal records every 349321 s from 30 days ago end at now - 496074, under
    // six days back.
    appendBelievable(s.abnormal, SimulatedDevice::Log::Abnormal, 6, now - 30 * 86400, 4 * 86400 + 3721);
    return s;
}

} // namespace

// Holds everything the handlers and the test both touch, behind one mutex. Handlers keep this
// block alive through their own shared_ptr copies, so it outlives the SimulatedDevice for as long
// as the bank keeps the handlers.
struct SimulatedDevice::Shared {
    mutable std::mutex mutex;
    State state;
    // Set by dropNextPages() and holdNextPages(). The page handler lowers one of these by one for
    // each request it drops or holds.
    size_t dropPages = 0;
    size_t holdPages = 0;
    // Held replies, oldest first, waiting for the next unheld page reply or for
    // releaseHeldPages().
    std::vector<Bytes> held;
    SimulatedPowerBank* bank = nullptr; // the last attached; held pages go out there
};

// defaultState() must be assigned first, because assigning it after the setText() calls would
// replace the texts they stored.
SimulatedDevice::SimulatedDevice() : d(std::make_shared<Shared>())
{
    d->state = defaultState();
    setText(Text::Brand, "Quorvantine");
    setText(Text::Factory, "Tavrel Works");
    setText(Text::BatteryManufacturer, "Tavrel Cell Technology");
    setText(Text::ProductSerial, "QV20K4C260318A0417");
    setText(Text::BatteryType, "Li-ion");
    setText(Text::ProductionDate, "2026-03-18");
    setText(Text::Model, "QV-PB20K");
    setText(Text::ProductName, "Quorvantine 20K Power Bank");
    setText(Text::HardwareVersion, "H1.2");
    setText(Text::SoftwareVersion, "V1.0.8");
    setText(Text::BatteryModel, "TC-21700-50");
    setText(Text::OriginManufacturer, "Tavrel Works Precision Electronics Manufacturing Company Limited");
    setText(Text::AppTitle, "Quorvantine Power Bank Companion for Desktop and Laptop Computers");
    // 13 three-byte characters: the default split (19 bytes) falls inside the seventh.
    setText(Text::BatteryManufacturerCn, "塔夫雷尔新能源电池科技有限公司");
}

// May be called for several banks, and each one gets handlers over the same state. Pages released
// by releaseHeldPages() go only to the last bank attached.
void SimulatedDevice::attach(SimulatedPowerBank& bank)
{
    // A local copy, so each handler captures the shared_ptr by value rather than `this` and does
    // not depend on this object's lifetime.
    const std::shared_ptr<Shared> shared = d;
    {
        std::lock_guard lock(shared->mutex);
        shared->bank = &bank;
    }
    // Every answer is computed under the device's lock from the state as it is then.
    auto on = [&](uint8_t command, uint8_t subcommand, std::function<Reply(State&, const Bytes&)> answer) {
        // The handler copies `shared` and `answer`. The reference captures of `on` itself are used
        // only while attach() runs.
        bank.setHandler(command, subcommand, [shared, answer](const SimRequest& request) {
            std::lock_guard lock(shared->mutex);
            return answer(shared->state, request.payload);
        });
    };
    // For plain reads: the payload is ignored, and a reply, possibly empty, is always sent.
    auto value = [&](uint8_t command, uint8_t subcommand, std::function<Bytes(const State&)> read) {
        on(command, subcommand, [read](State& s, const Bytes&) { return Reply(read(s)); });
    };

    // ---- 0x10 static info ----
    for (uint8_t sub : {0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12,
                        0x2F, 0x21, 0x22})
        value(0x10, sub, [sub](const State& s) {
            // A text that was never set answers with an empty payload rather than no reply.
            const auto found = s.texts.find(sub);
            return found == s.texts.end() ? Bytes{} : textBytes(found->second);
        });
    // Battery info is 15 bytes: cells (1), capacity (4), voltage (4), power (2), rated cycles (2)
    // and full-charge voltage (2).
    value(0x10, 0x06, [](const State& s) {
        Bytes out;
        put8(out, s.battery.cells);
        put32(out, s.battery.capacityMah);
        put32(out, s.battery.voltageMv);
        put16(out, s.battery.powerW);
        put16(out, s.battery.ratedCycles);
        put16(out, s.battery.fullChargeMv);
        return out;
    });
    value(0x10, 0x07, [](const State& s) { return Bytes{uint8_t(s.ports.size())}; });
    value(0x10, 0x0E, [](const State& s) {
        Bytes out;
        put32(out, s.supportedProtocols);
        return out;
    });
    // Cell texts echo the index asked for, counted from 0 (the host asks for cells 0 to
    // count - 1); an index with no cell gets no text.
    auto cellText = [&](uint8_t command, uint8_t subcommand, std::string Cell::*field) {
        // A payload {2} answers {2} followed by the text of cells[2]. With four cells, {9} answers
        // just {9}. An empty or two-byte payload gets no reply.
        on(command, subcommand, [field](State& s, const Bytes& request) -> Reply {
            if (request.size() != 1)
                return std::nullopt;
            Bytes out{request[0]};
            if (request[0] < s.cells.size()) {
                const std::string& text = s.cells[request[0]].*field;
                out.insert(out.end(), text.begin(), text.end());
            }
            return out;
        });
    };
    cellText(0x10, 0x0A, &Cell::serial);

    // ---- 0x11 device events ----
    value(0x11, 0x01, [](const State& s) {
        Bytes out;
        put8(out, s.abnormal.number);
        put8(out, s.activity.number);
        put16(out, uint16_t(s.abnormal.records.size()));
        put16(out, uint16_t(s.activity.records.size()));
        put16(out, uint16_t(s.extremes.maxTempDeciC));
        put16(out, uint16_t(s.extremes.minTempDeciC));
        put16(out, s.extremes.maxVoltageMv);
        put16(out, s.extremes.minVoltageMv);
        put16(out, s.extremes.maxChargeMa);
        put16(out, s.extremes.maxDischargeMa);
        return out;
    });
    // Registered directly rather than through `on`, because it must push replies after releasing
    // the device lock. The payload is the log (0 activity, 1 abnormal), a 2-byte little-endian
    // start and a count. A malformed payload is ignored before the drop counter is checked, so it
    // uses up no scripted drop.
    bank.setHandler(0x11, 0x02, [shared, &bank](const SimRequest& request) -> Reply {
        Bytes answer;
        std::vector<Bytes> late;
        {
            std::lock_guard lock(shared->mutex);
            const Bytes& p = request.payload;
            if (p.size() != 4 || p[0] > 1)
                return std::nullopt;
            // Dropping is checked before holding, so a dropped request uses up no hold.
            if (shared->dropPages > 0) {
                --shared->dropPages;
                return std::nullopt;
            }
            // start counts back from the newest record. With 40 records, start 0 and count 5, the
            // count is capped at 3 and the reply holds records[39], [38] and [37], 48 bytes in
            // all. A start past the end gives an empty page.
            const auto& records = logOf(shared->state, Log(p[0])).records;
            const size_t start = size_t(le(p.data() + 1, 2));
            const size_t count = std::min<size_t>(p[3], kMaxRecordsPerPage);
            for (size_t i = start; i < records.size() && i < start + count; ++i)
                putEvent(answer, records[records.size() - 1 - i]);
            if (shared->holdPages > 0) {
                --shared->holdPages;
                shared->held.push_back(std::move(answer));
                return std::nullopt;
            }
            // An unheld reply takes every held one with it, so the held pages are pushed, oldest
            // first, before this reply is returned.
            late.swap(shared->held);
        }
        // Outside the device's lock: the bank takes its own.
        for (const Bytes& reply : late)
            bank.pushReply(0x11, 0x02, reply);
        return answer;
    });

    // ---- 0x12 device settings ----
    value(0x12, 0x01, [](const State& s) {
        Bytes out;
        put64(out, s.deviceTime);
        return out;
    });
    value(0x12, 0x02, [](const State& s) { return Bytes{s.brightness}; });
    value(0x12, 0x03, [](const State& s) {
        Bytes out;
        put16(out, s.screenTimeoutS);
        return out;
    });

    // ---- 0x20 live status ----
    value(0x20, 0x01, [](const State& s) { return Bytes{s.soc}; });
    value(0x20, 0x02, [](const State& s) { return Bytes{s.soh}; });
    value(0x20, 0x03, [](const State& s) {
        Bytes out;
        put16(out, s.cycles);
        return out;
    });
    value(0x20, 0x04, [](const State& s) {
        Bytes out;
        putEvent(out, s.currentEvent);
        return out;
    });
    cellText(0x20, 0x05, &Cell::activated);

    // ---- 0x30 cells, 0x31 ports ----
    value(0x30, 0x00, [](const State& s) {
        Bytes out;
        // Runs to cells.size() inclusive because record 0 is the pack: the default four cells give
        // five 8-byte records, 40 bytes.
        for (size_t i = 0; i <= s.cells.size(); ++i) {
            const Cell& c = i == 0 ? s.pack : s.cells[i - 1];
            put8(out, uint8_t(i));
            put16(out, c.voltageMv);
            put16(out, c.currentMa);
            put16(out, uint16_t(c.tempDeciC));
            put8(out, 0);
        }
        return out;
    });
    // The payload is the first port index and how many indexes to cover. {1, 2} selects ports with
    // index 1 or 2, and {0, 255} selects all but sends at most four. Each port takes 12 bytes,
    // with status in the high nibble and type in the low one. A payload that is not two bytes long
    // gets no reply.
    on(0x31, 0x00, [](State& s, const Bytes& request) -> Reply {
        if (request.size() != 2)
            return std::nullopt;
        const int first = request[0];
        // Computed in int, so first plus count (up to 510) cannot wrap as it would in a byte.
        const int end = first + request[1];
        Bytes out;
        size_t sent = 0;
        for (const Port& port : s.ports) {
            // Ports are matched by their index field, not by their position in the vector.
            if (port.index < first || port.index >= end || sent == kMaxPortsPerReply)
                continue;
            ++sent;
            put8(out, port.index);
            put8(out, uint8_t(port.status << 4 | (port.type & 0x0F)));
            put16(out, port.voltageMv);
            put16(out, port.currentMa);
            put16(out, uint16_t(port.tempDeciC));
            put8(out, port.protocol);
            put16(out, port.powerDeciW);
            put8(out, 0);
        }
        return out;
    });

    // ---- 0xA1 config writes: status 0 applied, 1 failed, 2 not supported ----
    // apply() checks and stores a well-sized value, returning the status; a forced status wins.
    auto config = [&](uint8_t subcommand, size_t size, std::function<uint8_t(State&, uint64_t)> apply) {
        on(0xA1, subcommand, [subcommand, size, apply](State& s, const Bytes& request) -> Reply {
            const auto forced = s.forcedConfigStatus.find(subcommand);
            // A wrong-sized payload is never applied. It answers with the forced status if there
            // is one, otherwise 1.
            if (request.size() != size)
                return Bytes{forced == s.forcedConfigStatus.end() ? uint8_t(1) : forced->second};
            if (forced == s.forcedConfigStatus.end())
                return Bytes{apply(s, le(request.data(), size))};
            // With a forced status, the reply is that status even if apply() refused. Forcing 0 on
            // a brightness write of 150 answers 0 but leaves brightness unchanged.
            if (forced->second == 0)
                apply(s, le(request.data(), size));
            return Bytes{forced->second};
        });
    };
    // Any 8-byte value is taken as the clock without checks.
    config(0x01, 8, [](State& s, uint64_t time) {
        s.deviceTime = time;
        return uint8_t(0);
    });
    // Values above 100 are refused with status 1 and not stored.
    config(0x02, 1, [](State& s, uint64_t brightness) {
        if (brightness > 100)
            return uint8_t(1);
        s.brightness = uint8_t(brightness);
        return uint8_t(0);
    });
    // Any 2-byte value is taken, 0 included.
    config(0x03, 2, [](State& s, uint64_t timeout) {
        s.screenTimeoutS = uint16_t(timeout);
        return uint8_t(0);
    });
}

// Returns a copy taken under the lock, so a test can inspect it while handlers keep running.
SimulatedDevice::State SimulatedDevice::state() const
{
    std::lock_guard lock(d->mutex);
    return d->state;
}

// Trimming afterwards lets a change lower a capacity or push records directly and still end within
// capacity. The change runs under the non-recursive lock, so it must not call other methods of
// this object that lock again.
void SimulatedDevice::update(const std::function<void(State&)>& change)
{
    std::lock_guard lock(d->mutex);
    change(d->state);
    trim(d->state.activity);
    trim(d->state.abnormal);
}

// With kHalf, a 10-byte value stores bytes 0-4 under the first subcommand and bytes 5-9 under the
// second. A firstPartBytes of 20 clamps to 10, leaving the second part empty. The split counts
// bytes, so it may fall inside a multi-byte UTF-8 character.
void SimulatedDevice::setText(Text text, std::string value, size_t firstPartBytes)
{
    std::lock_guard lock(d->mutex);
    const uint8_t first = uint8_t(text);
    const uint8_t second = secondPart(text);
    if (!second) {
        d->state.texts[first] = std::move(value);
        return;
    }
    const size_t split = std::min(firstPartBytes == kHalf ? value.size() / 2 : firstPartBytes, value.size());
    d->state.texts[second] = value.substr(split);
    value.resize(split);
    d->state.texts[first] = std::move(value);
}

std::string SimulatedDevice::text(Text text) const
{
    std::lock_guard lock(d->mutex);
    std::string joined;
    // Subcommand 0 is skipped, so a single-part text reads only its own entry, and a missing part
    // adds nothing.
    for (uint8_t sub : {uint8_t(text), secondPart(text)}) {
        const auto found = d->state.texts.find(sub);
        if (sub && found != d->state.texts.end())
            joined += found->second;
    }
    return joined;
}

SimulatedDevice::EventRecord SimulatedDevice::appendEvent(Log log, EventRecord record)
{
    std::lock_guard lock(d->mutex);
    return append(logOf(d->state, log), log, record);
}

void SimulatedDevice::appendEvents(Log log, size_t count)
{
    std::lock_guard lock(d->mutex);
    // An empty log starts at deviceTime, which does not move by itself. Otherwise the new records
    // follow the newest one, 60 s apart.
    appendBelievable(logOf(d->state, log), log, count, d->state.deviceTime, 60);
}

void SimulatedDevice::startNewLog(Log log, uint8_t number)
{
    std::lock_guard lock(d->mutex);
    EventLog& target = logOf(d->state, log);
    target.number = number;
    // The sequence restarts at 1 whatever value it had reached.
    target.nextSeq = 1;
    target.records.clear();
}

void SimulatedDevice::dropNextPages(size_t count)
{
    std::lock_guard lock(d->mutex);
    // Replaces any remaining count instead of adding to it, so 0 cancels.
    d->dropPages = count;
}

void SimulatedDevice::holdNextPages(size_t count)
{
    std::lock_guard lock(d->mutex);
    // Replaces any remaining count instead of adding to it. Replies already held stay held.
    d->holdPages = count;
}

// Swaps the held replies out under the lock and pushes them outside it, because pushReply() takes
// the bank's own lock. Returns how many were pushed.
size_t SimulatedDevice::releaseHeldPages()
{
    std::vector<Bytes> late;
    SimulatedPowerBank* bank = nullptr;
    {
        std::lock_guard lock(d->mutex);
        late.swap(d->held);
        bank = d->bank;
    }
    for (const Bytes& reply : late)
        bank->pushReply(0x11, 0x02, reply);
    return late.size();
}

} // namespace quorvantine::testing
