#pragma once

// A simulated power bank behind a test-only hidapi. Test executables link this in place of the
// system hidapi, so the product code talks to it through the ordinary hid_* calls.
//
// The bank checks and deciphers every frame written to it with the host-to-device key,
// hands the request to the handler registered for its command and subcommand, and queues the
// reply (enciphered with the device-to-host key) as an input report. It builds and parses
// frames itself; it shares only crc16 and the TEA primitives with the product code.
//
// Every method is thread-safe: tests configure the bank on their own thread while the
// product's I/O worker reads and writes it on another.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvantine::testing {

// One request as the bank received it.
struct SimRequest {
    uint8_t command = 0;
    uint8_t subcommand = 0;
    std::vector<uint8_t> payload;
    uint8_t sequence = 0;
    std::chrono::steady_clock::time_point receivedAt;
    uint64_t readsBefore = 0; // reads the device had served when this arrived: counts polls, not time
};

class SimulatedPowerBank
{
public:
    // Returns the reply payload, or nothing to stay silent for this request.
    using Handler = std::function<std::optional<std::vector<uint8_t>>(const SimRequest&)>;

    enum class Corruption {
        None,
        WrongCommand,    // reply carries command + 1
        ShortPayload,    // reply payload cut to shortPayloadLength() bytes (well-formed otherwise)
        BadOuterCrc,     // outer CRC flipped
        BadInnerCrc,     // inner CRC flipped (before encipherment)
        LengthOverrun,   // inner length byte one more than the payload sent
        OversizedLength, // inner length byte above the protocol's 48
    };

    SimulatedPowerBank(uint16_t vendorId, uint16_t productId, std::string path);
    ~SimulatedPowerBank();

    // The 15-byte battery record the constructor's 0x10/0x06 handler answers: 4 cells,
    // 20000 mAh, 3850 mV, 65 W, 500 rated cycles, 4200 mV full (little-endian fields).
    static std::vector<uint8_t> defaultBatteryInfo();

    uint16_t vendorId() const;
    uint16_t productId() const;
    std::string path() const;

    // ---- behaviour ----
    void setHandler(uint8_t command, uint8_t subcommand, Handler handler);
    void removeHandler(uint8_t command, uint8_t subcommand);
    void setOpenFails(bool fails, std::wstring text = L"Permission denied");
    void setNonblockingFails(bool fails);
    void setSilent(bool silent);                         // answer nothing at all
    void setReplyDelay(std::chrono::milliseconds delay); // replies become readable this late
    void setCorruption(Corruption corruption);
    void setShortPayloadLength(size_t length); // default 14
    void failReads(std::wstring text);         // every read fails with this text; empty to stop
    void failWrites(std::wstring text);        // every write fails with this text; empty to stop
    void setNextWritesReturnZero(size_t count); // the next `count` hid_write calls report 0 bytes

    // Input reports placed straight in the read queue: garbage, foreign frames, floods.
    void pushRawReport(std::vector<uint8_t> report);
    // Input reports not read yet are lost. With reports always waiting the host reads on every
    // poll and writes nothing, so a test can queue several frames and then let them all go.
    void discardPendingReports();
    // A well-formed frame that nobody asked for.
    void pushReply(uint8_t command, uint8_t subcommand, const std::vector<uint8_t>& payload);
    // Builds, without queueing, the input report the bank would send for this reply.
    std::vector<uint8_t> buildReport(uint8_t command, uint8_t subcommand,
                                     const std::vector<uint8_t>& payload);

    // ---- observation ----
    std::vector<SimRequest> requests() const; // every well-formed request, oldest first
    size_t rejectedWrites() const;            // writes that failed the bank's frame checks
    // Writes answered with 0 bytes (setNextWritesReturnZero): the reads served before each one.
    std::vector<uint64_t> zeroWrites() const;
    size_t pendingReports() const;            // input reports not read yet
    void clearRequests();

    // ---- used by the test-only hidapi ----
    struct Impl;
    Impl& impl() const;

private:
    std::unique_ptr<Impl> d;
};

// The test-only hidapi's device table and its discipline checks.
class SimulatedHid
{
public:
    // Forgets every device; open handles stay valid but report "device disconnected".
    static void reset();

    static std::shared_ptr<SimulatedPowerBank> plug(uint16_t vendorId, uint16_t productId, std::string path);
    static void plug(const std::shared_ptr<SimulatedPowerBank>& bank);
    // The device vanishes: it leaves the enumeration, open handles fail reads with
    // "hid_read_timeout: unexpected poll error (device disconnected)" and writes with "No such device".
    static void unplug(const std::shared_ptr<SimulatedPowerBank>& bank);
    // The same device comes back under another path (a fresh handle is needed).
    static void replug(const std::shared_ptr<SimulatedPowerBank>& bank, std::string newPath);

    // A device listed by the enumeration that is not a power bank (any vendor id).
    static void plugForeign(uint16_t vendorId, uint16_t productId, std::string path);
    // Return every device from hid_enumerate whatever vendor id was asked for.
    static void setEnumerationIgnoresVendor(bool ignore);
    // Text of hid_error(nullptr) after an enumeration that found nothing.
    static void setGlobalErrorText(std::wstring text);

    // ---- discipline ----
    static std::vector<std::string> violations(); // broken hidapi rules, one text each
    static size_t openHandles();
    static size_t unfreedEnumerations();
    static size_t openCalls();       // hid_open_path calls since reset
    static size_t callsInProgress(); // hid_* calls on handles that have not returned yet
    static int initCalls();
    static int exitCalls();
};

} // namespace quorvantine::testing
