/*
 * Simulates the device end of the power bank's HID link: it checks and deciphers each output
 * report, records the request, asks the registered handler for a reply, and queues that reply as
 * an enciphered input report for reads to collect. write runs parseRequest, then the handler, then
 * buildReportLocked and queueLocked, and read takes reports from the queue in order. All of this
 * state sits in Impl under one mutex, and reportQueued wakes blocked readers. A handle works only
 * while its generation matches the bank's and the device is present, so dropConnectionLocked shuts
 * out every handle opened before it.
 */
#include "SimulatedPowerBankImpl.h"

#include "common/crc16.h"
#include "protocol/TeaCipher.h"

#include <algorithm>

// The bank reads and writes frames from the frame tables on its own, so that tests of the
// product's codec are checked against an independent implementation, not against itself.

namespace quorvantine::testing {

namespace {

using Clock = std::chrono::steady_clock;
using common::crc16;

// The device's copy of the link keys: it deciphers with the host-to-device key and enciphers
// with the device-to-host key.
constexpr uint8_t kHostToDeviceKey[16] = {0x6b, 0x2f, 0x0e, 0x9a, 0xd4, 0x17, 0x3c, 0x58,
                                          0xb1, 0xe7, 0xa2, 0x40, 0x9f, 0xd3, 0x6c, 0x15};
constexpr uint8_t kDeviceToHostKey[16] = {0xe0, 0x5a, 0x93, 0xc7, 0x18, 0x2b, 0xf6, 0x4d,
                                          0x7a, 0xc9, 0x31, 0x5e, 0x20, 0xb8, 0xd4, 0xf1};

constexpr uint8_t kStart = 0xAA;
constexpr uint8_t kStart2 = 0x55;
constexpr size_t kMaxPayload = 48;
// 56 is the multiple of 8 just above 54, the largest inner frame (48 payload bytes plus 6 bytes of
// framing); parseRequest rejects any larger cipher length.
constexpr size_t kMaxCipher = 56;

// Reads two bytes, low byte first, as both CRCs are stored.
uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Appends the four bytes low first: 20000 (0x4E20) becomes 20 4E 00 00.
void putLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}

void putLe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Command 0x10 with subcommand 0x06 gives key 0x1006.
uint16_t handlerKey(uint8_t command, uint8_t subcommand)
{
    return uint16_t(command << 8 | subcommand);
}

// An output report as hid_write passes it: 00 AA 55 seq E cipher[E] crc16(seq..cipher) 0D 0A,
// the cipher holding AA cmd sub L payload[L] crc16(cmd..payload). Bytes after the trailer are
// ignored (a report may be padded); anything else out of place rejects the whole write.
std::optional<SimRequest> parseRequest(const uint8_t* data, size_t length)
{
    // 9 bytes of framing (report id, AA, 55, seq, E, two CRC bytes, 0D 0A) plus at least one
    // 8-byte cipher block, so 17 is the shortest possible write.
    if (length < 9 + 8 || data[0] != 0x00 || data[1] != kStart || data[2] != kStart2)
        return std::nullopt;
    const size_t cipherLength = data[4];
    // E must be a nonzero multiple of 8, at most 56, and fit in the write: E = 16 needs at least
    // 25 bytes.
    if (cipherLength == 0 || cipherLength % 8 != 0 || cipherLength > kMaxCipher || cipherLength + 9 > length)
        return std::nullopt;
    // The outer CRC covers seq, E and the cipher: with E = 16 it runs over 18 bytes from data[3],
    // is stored at data[21..22], and the trailer sits at data[23..24].
    if (crc16(data + 3, cipherLength + 2) != le16(data + 5 + cipherLength))
        return std::nullopt;
    if (data[7 + cipherLength] != 0x0D || data[8 + cipherLength] != 0x0A)
        return std::nullopt;

    // 64 bytes holds the largest cipher of 56; after the call plainLength is treated as the
    // deciphered length.
    uint8_t plain[64] = {};
    uint16_t plainLength = sizeof plain;
    if (!comp_tea_decrypt(kHostToDeviceKey, data + 5, uint16_t(cipherLength), plain, &plainLength))
        return std::nullopt;
    // 6 is the smallest inner frame: AA, cmd, sub, L and a two-byte CRC with no payload.
    if (plainLength < 6 || plain[0] != kStart)
        return std::nullopt;
    const size_t payloadLength = plain[3];
    // The host enciphers exactly the inner frame, never anything after its CRC.
    if (payloadLength > kMaxPayload || payloadLength + 6 != plainLength)
        return std::nullopt;
    // The inner CRC covers cmd, sub, L and the payload: with L = 2 it runs over 5 bytes from
    // plain[1] and is stored at plain[6..7].
    if (crc16(plain + 1, payloadLength + 3) != le16(plain + 4 + payloadLength))
        return std::nullopt;

    SimRequest request;
    request.command = plain[1];
    request.subcommand = plain[2];
    request.payload.assign(plain + 4, plain + 4 + payloadLength);
    // The sequence comes from the outer header, which is not enciphered.
    request.sequence = data[3];
    return request;
}

} // namespace

// ---- Impl ----

std::vector<uint8_t> SimulatedPowerBank::Impl::buildReportLocked(uint8_t command, uint8_t subcommand,
                                                                 const std::vector<uint8_t>& payload)
{
    // Corruption is read when the report is built, so it applies to handler replies, pushReply and
    // buildReport alike. WrongCommand turns 0xFF into 0x00.
    if (corruption == Corruption::WrongCommand)
        command = uint8_t(command + 1);
    size_t payloadLength = std::min(payload.size(), kMaxPayload); // more does not fit a report
    // The payload is cut before the CRC is computed, so the shortened frame is still
    // self-consistent.
    if (corruption == Corruption::ShortPayload)
        payloadLength = std::min(payloadLength, shortPayloadLength);

    // Bytes past the inner CRC stay zero and are not enciphered.
    uint8_t inner[kMaxPayload + 6] = {kStart, command, subcommand, uint8_t(payloadLength)};
    std::copy_n(payload.begin(), payloadLength, inner + 4);
    uint16_t innerCrc = crc16(inner + 1, payloadLength + 3);
    if (corruption == Corruption::BadInnerCrc)
        innerCrc ^= 0xFFFF;
    putLe16(inner + 4 + payloadLength, innerCrc);
    // The length byte is changed after the CRC is computed, so the CRC still matches the true
    // length: a 15-byte payload is announced as 16.
    if (corruption == Corruption::LengthOverrun)
        inner[3] = uint8_t(payloadLength + 1);
    else if (corruption == Corruption::OversizedLength)
        inner[3] = uint8_t(kMaxPayload + 1);

    // Input reports carry no leading report id; 4 header bytes, 56 cipher bytes, CRC and trailer
    // fill exactly 64, and any unused tail stays zero.
    std::vector<uint8_t> report(kSimInputReportSize, 0);
    uint16_t cipherLength = uint16_t(kMaxCipher);
    // 6..54 plaintext bytes always encipher into 56 bytes or fewer.
    comp_tea_encrypt(kDeviceToHostKey, inner, uint16_t(payloadLength + 6), report.data() + 4, &cipherLength);
    report[0] = kStart;
    report[1] = kStart2;
    // Each built report takes the next number, wrapping after 255; buildReport uses up numbers
    // too, even though it queues nothing.
    report[2] = replySequence++;
    report[3] = uint8_t(cipherLength);
    // Covers seq, the length byte and the cipher, report[2] through report[3 + cipherLength].
    uint16_t outerCrc = crc16(report.data() + 2, size_t(cipherLength) + 2);
    if (corruption == Corruption::BadOuterCrc)
        outerCrc ^= 0xFFFF;
    putLe16(report.data() + 4 + cipherLength, outerCrc);
    report[6 + cipherLength] = 0x0D;
    report[7 + cipherLength] = 0x0A;
    return report;
}

void SimulatedPowerBank::Impl::queueLocked(std::vector<uint8_t> report, Clock::time_point readyAt)
{
    queue.push_back({std::move(report), readyAt});
    // Wakes readers so they can recheck the queue front and its readyAt.
    reportQueued.notify_all();
}

void SimulatedPowerBank::Impl::dropConnectionLocked()
{
    // Every handle bound to the old generation now fails aliveLocked for good, even if present is
    // set again.
    ++generation;
    queue.clear();
    reportQueued.notify_all();
}

int SimulatedPowerBank::Impl::read(uint64_t handleGeneration, uint8_t* data, size_t length, int timeoutMs,
                                   std::wstring& error)
{
    std::unique_lock lock(mutex);
    // Counted before any check, so reads that fail or time out also count toward readsBefore and
    // zeroWriteReads.
    ++readCalls;
    const bool forever = timeoutMs < 0;
    // A negative timeout waits forever. A zero timeout makes the deadline now, so a read returns a
    // report that is already ready or 0.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // Checked on every wake-up, so unplugging or failReads ends a blocked read at once.
        if (!aliveLocked(handleGeneration)) {
            error = L"hid_read_timeout: unexpected poll error (device disconnected)";
            return -1;
        }
        if (!readFailText.empty()) {
            error = readFailText;
            return -1;
        }
        const auto now = Clock::now();
        // First in, first out: a delayed reply holds back whatever was queued after it.
        if (!queue.empty() && queue.front().readyAt <= now) {
            const std::vector<uint8_t> report = std::move(queue.front().bytes);
            queue.pop_front();
            // A short buffer receives only the first bytes; the rest of the report is lost, not
            // kept for the next read.
            const size_t copied = std::min(length, report.size());
            std::copy_n(report.begin(), copied, data);
            return int(copied);
        }
        if (!forever && now >= deadline)
            return 0;
        // Waits until the earlier of the deadline and the front report's readyAt; the loop
        // rechecks everything after spurious wake-ups.
        if (!queue.empty())
            reportQueued.wait_until(lock, forever ? queue.front().readyAt
                                                  : std::min(deadline, queue.front().readyAt));
        else if (forever)
            reportQueued.wait(lock);
        else
            reportQueued.wait_until(lock, deadline);
    }
}

int SimulatedPowerBank::Impl::write(uint64_t handleGeneration, const uint8_t* data, size_t length,
                                    std::wstring& error)
{
    std::unique_lock lock(mutex);
    if (!aliveLocked(handleGeneration)) {
        error = L"No such device";
        return -1;
    }
    if (!writeFailText.empty()) {
        error = writeFailText;
        return -1;
    }
    // A zero-byte write neither parses nor records the frame, so the host must send it again.
    if (zeroWritesLeft > 0) {
        --zeroWritesLeft;
        zeroWriteReads.push_back(readCalls);
        return 0;
    }

    const int written = int(length);
    std::optional<SimRequest> request = parseRequest(data, length);
    // A malformed frame still reports every byte as written, as a device would; only
    // rejectedWrites shows it.
    if (!request) {
        ++rejectedWrites;
        return written;
    }
    request->receivedAt = Clock::now();
    request->readsBefore = readCalls;
    // Recorded before the silence and handler checks, so requests() lists requests that got no
    // reply as well.
    requests.push_back(*request);
    if (silent)
        return written;
    const auto found = handlers.find(handlerKey(request->command, request->subcommand));
    if (found == handlers.end())
        return written;

    // Handlers are test code and may call back into the bank: run them unlocked.
    const Handler handler = found->second;
    lock.unlock();
    const std::optional<std::vector<uint8_t>> answer = handler(*request);
    lock.lock();
    // Rechecked after relocking: an unplug or setSilent during the handler drops the reply.
    if (!answer || !aliveLocked(handleGeneration) || silent)
        return written;
    // The delay counts from the end of the handler, not from the moment the request arrived.
    queueLocked(buildReportLocked(request->command, request->subcommand, *answer), Clock::now() + replyDelay);
    return written;
}

// ---- SimulatedPowerBank ----

std::vector<uint8_t> SimulatedPowerBank::defaultBatteryInfo()
{
    std::vector<uint8_t> record;
    // 1 + 4 + 4 + 2 + 2 + 2 bytes give the 15-byte record.
    record.push_back(4);    // cells
    putLe32(record, 20000); // capacity, mAh
    putLe32(record, 3850);  // voltage, mV
    putLe16(record, 65);    // power, W
    putLe16(record, 500);   // rated charge cycles
    putLe16(record, 4200);  // full-charge voltage, mV
    return record;
}

SimulatedPowerBank::SimulatedPowerBank(uint16_t vendorId, uint16_t productId, std::string path)
    : d(std::make_unique<Impl>(vendorId, productId, std::move(path)))
{
    // Tests can replace this default with setHandler or drop it with removeHandler.
    setHandler(0x10, 0x06, [](const SimRequest&) { return std::optional(defaultBatteryInfo()); });
}

SimulatedPowerBank::~SimulatedPowerBank() = default;

// No lock: the ids are const after construction.
uint16_t SimulatedPowerBank::vendorId() const
{
    return d->vendorId;
}

uint16_t SimulatedPowerBank::productId() const
{
    return d->productId;
}

std::string SimulatedPowerBank::path() const
{
    std::lock_guard lock(d->mutex);
    return d->path;
}

void SimulatedPowerBank::setHandler(uint8_t command, uint8_t subcommand, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // Passing an empty handler works like removeHandler.
    if (handler)
        d->handlers[handlerKey(command, subcommand)] = std::move(handler);
    else
        d->handlers.erase(handlerKey(command, subcommand));
}

void SimulatedPowerBank::removeHandler(uint8_t command, uint8_t subcommand)
{
    std::lock_guard lock(d->mutex);
    d->handlers.erase(handlerKey(command, subcommand));
}

void SimulatedPowerBank::setOpenFails(bool fails, std::wstring text)
{
    std::lock_guard lock(d->mutex);
    d->openFails = fails;
    d->openFailText = std::move(text);
}

void SimulatedPowerBank::setNonblockingFails(bool fails)
{
    std::lock_guard lock(d->mutex);
    d->nonblockingFails = fails;
}

void SimulatedPowerBank::setSilent(bool silent)
{
    std::lock_guard lock(d->mutex);
    d->silent = silent;
}

void SimulatedPowerBank::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(d->mutex);
    d->replyDelay = delay;
}

void SimulatedPowerBank::setCorruption(Corruption corruption)
{
    std::lock_guard lock(d->mutex);
    d->corruption = corruption;
}

void SimulatedPowerBank::setShortPayloadLength(size_t length)
{
    std::lock_guard lock(d->mutex);
    d->shortPayloadLength = length;
}

void SimulatedPowerBank::failReads(std::wstring text)
{
    std::lock_guard lock(d->mutex);
    d->readFailText = std::move(text);
    d->reportQueued.notify_all(); // a blocked reader fails now, not at its timeout
}

void SimulatedPowerBank::failWrites(std::wstring text)
{
    std::lock_guard lock(d->mutex);
    d->writeFailText = std::move(text);
}

void SimulatedPowerBank::setNextWritesReturnZero(size_t count)
{
    std::lock_guard lock(d->mutex);
    d->zeroWritesLeft = count;
}

void SimulatedPowerBank::pushRawReport(std::vector<uint8_t> report)
{
    std::lock_guard lock(d->mutex);
    // Ready at once: raw reports skip replyDelay, corruption and the reply sequence.
    d->queueLocked(std::move(report), Clock::now());
}

void SimulatedPowerBank::discardPendingReports()
{
    std::lock_guard lock(d->mutex);
    // No notify: waiting readers just go on waiting until their deadline.
    d->queue.clear();
}

void SimulatedPowerBank::pushReply(uint8_t command, uint8_t subcommand, const std::vector<uint8_t>& payload)
{
    std::lock_guard lock(d->mutex);
    // Goes through corruption and takes a sequence number, but ignores replyDelay.
    d->queueLocked(d->buildReportLocked(command, subcommand, payload), Clock::now());
}

std::vector<uint8_t> SimulatedPowerBank::buildReport(uint8_t command, uint8_t subcommand,
                                                     const std::vector<uint8_t>& payload)
{
    std::lock_guard lock(d->mutex);
    return d->buildReportLocked(command, subcommand, payload);
}

std::vector<SimRequest> SimulatedPowerBank::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy, so the caller can inspect it while the I/O thread keeps adding requests.
    return d->requests;
}

std::vector<uint64_t> SimulatedPowerBank::zeroWrites() const
{
    std::lock_guard lock(d->mutex);
    return d->zeroWriteReads;
}

size_t SimulatedPowerBank::rejectedWrites() const
{
    std::lock_guard lock(d->mutex);
    return d->rejectedWrites;
}

size_t SimulatedPowerBank::pendingReports() const
{
    std::lock_guard lock(d->mutex);
    return d->queue.size();
}

void SimulatedPowerBank::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

SimulatedPowerBank::Impl& SimulatedPowerBank::impl() const
{
    // Returns the state without locking; callers take Impl::mutex themselves before using the
    // Locked members.
    return *d;
}

} // namespace quorvantine::testing
