// The test-only hidapi: the hid_* functions of hidapi 0.13 over the simulated devices, with
// the error texts of the hidraw backend, plus checks of the caller's discipline. Broken rules
// are recorded as violation texts, never crash the test, so one test can assert on them.

#include "SimulatedPowerBankImpl.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>

using quorvantine::testing::SimulatedPowerBank;

// The opaque handle type that hidapi's header declares. hid_open_path creates each instance, and
// only SimulatedHid::reset() deletes one, never hid_close.
struct hid_device_ {
    std::shared_ptr<SimulatedPowerBank> bank;
    uint64_t generation = 0; // the bank's generation when opened; a newer one means unplugged
    std::string path;
    // Atomic because hid_read reads it outside any lock while another thread may set it.
    std::atomic<bool> nonblocking{false};
    // How many HandleCall guards are currently admitted on this handle. Above 1 means concurrent
    // use, and reset() frees a closed handle only when this is 0.
    std::atomic<int> callsInFlight{0};
    bool closed = false; // guarded by the table mutex
    bool counted = true; // false once reset() has forgotten the handle; guarded by the table mutex

    // Kept apart from the table mutex, so an error can be set while calls on other handles hold or
    // wait for the table.
    std::mutex errorMutex;
    std::wstring lastError; // empty: the last call succeeded
};

namespace {

// Restored by reset() after setGlobalErrorText() has changed it.
const std::wstring kDefaultEmptyEnumerationText =
    L"No HID devices with requested VID/PID found in the system.";

struct Table {
    std::mutex mutex;
    std::vector<std::shared_ptr<SimulatedPowerBank>> devices; // plugged, in plug order
    // Every handle not freed yet: open ones, closed ones (the graveyard, so a call after
    // hid_close is caught instead of touching freed memory) and ones reset() forgot.
    std::set<hid_device*> handles;
    std::set<hid_device_info*> lists;       // enumerations not freed yet
    std::set<hid_device_info*> orphanLists; // not freed before reset(): freed quietly if ever
    // When set, hid_enumerate lists plugged banks whatever vendor id is asked for. The product id
    // filter still applies.
    bool ignoreVendor = false;
    std::wstring emptyEnumerationText = kDefaultEmptyEnumerationText;
    std::wstring globalError; // empty: the last global call succeeded
    // Counts every hid_open_path call, including failed ones and null paths.
    size_t openCalls = 0;
    // Only counted. Apart from hid_init clearing the global error, neither call changes any other
    // state.
    int initCalls = 0;
    int exitCalls = 0;
    std::vector<std::string> violations;
};

// Never destroyed: worker threads may still call in while static destructors run.
Table& table()
{
    static Table* instance = new Table;
    return *instance;
}

// The caller holds t.mutex. The text also goes to stderr, so it shows in the test log even if no
// assertion reads it.
void violationLocked(Table& t, std::string text)
{
    std::fprintf(stderr, "SimulatedHid violation: %s\n", text.c_str());
    t.violations.push_back(std::move(text));
}

std::string describe(const hid_device* dev)
{
    return "handle of '" + dev->path + "'";
}

std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

void setDeviceError(hid_device* dev, std::wstring text)
{
    std::lock_guard lock(dev->errorMutex);
    dev->lastError = std::move(text);
}

// Admits one call on a handle, or refuses it (null, unknown, closed). Two calls in flight on
// the same handle are recorded but both go ahead, as they would on real hardware.
class HandleCall
{
public:
    // Admission runs under the table mutex, so hid_close and reset() see a consistent in-flight
    // count. A refused call leaves device null, and each caller then returns its failure value
    // without touching the handle.
    HandleCall(hid_device* dev, const char* function)
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        if (!dev) {
            violationLocked(t, std::string(function) + " called with a null handle");
            return;
        }
        // Membership is checked before any dereference, because a pointer outside the set may be
        // freed memory. Closed handles stay in the set and can still be inspected.
        if (!t.handles.contains(dev)) {
            violationLocked(t, std::string(function) + " on an unknown or freed handle");
            return;
        }
        if (dev->closed) {
            violationLocked(t, std::string(function) + " on a closed " + describe(dev));
            return;
        }
        // The counter is raised even when another call is running, so both calls go ahead and the
        // destructor's decrement stays balanced.
        if (dev->callsInFlight.fetch_add(1) != 0)
            violationLocked(t, std::string(function) + " while another call on the " + describe(dev) +
                                   " is running");
        device = dev;
    }
    // Only admitted calls raised the counter, so only they lower it.
    ~HandleCall()
    {
        if (device)
            device->callsInFlight.fetch_sub(1);
    }
    HandleCall(const HandleCall&) = delete;
    HandleCall& operator=(const HandleCall&) = delete;

    hid_device* device = nullptr;
};

int readReport(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    if (!data) {
        setDeviceError(dev, L"hid_read_timeout: null buffer");
        return -1;
    }
    std::wstring error;
    // The handle's generation goes along with the read; see the field.
    const int result = dev->bank->impl().read(dev->generation, data, length, milliseconds, error);
    // A result of 0 or more clears the handle's error, so hid_error reports "Success" after a read
    // that timed out with 0 bytes.
    setDeviceError(dev, result < 0 ? std::move(error) : std::wstring());
    return result;
}

// Frees with delete[] and delete, matching the allocations in hid_enumerate.
void freeList(hid_device_info* list)
{
    while (list) {
        hid_device_info* next = list->next;
        delete[] list->path;
        delete list;
        list = next;
    }
}

} // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    ++t.initCalls;
    t.globalError.clear();
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    ++t.exitCalls;
    return 0;
}

// Vendor or product id 0 matches any. Entries follow plug order, appended through a tail pointer.
// Only the head is registered, so hid_free_enumeration accepts nothing but the head. An empty
// result returns null, sets the configured global error and registers nothing.
struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id)
{
    try {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        hid_device_info* head = nullptr;
        hid_device_info** tail = &head;
        for (const auto& bank : t.devices) {
            if (!t.ignoreVendor && vendor_id != 0 && bank->vendorId() != vendor_id)
                continue;
            if (product_id != 0 && bank->productId() != product_id)
                continue;
            const std::string path = bank->path();
            auto* info = new hid_device_info{};
            info->path = new char[path.size() + 1];
            std::memcpy(info->path, path.c_str(), path.size() + 1);
            info->vendor_id = bank->vendorId();
            info->product_id = bank->productId();
            *tail = info;
            tail = &info->next;
        }
        if (!head) {
            t.globalError = t.emptyEnumerationText;
            return nullptr;
        }
        t.globalError.clear();
        t.lists.insert(head);
        return head;
    } catch (...) {
        return nullptr;
    }
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs)
{
    if (!devs)
        return;
    try {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        // A list from before reset() is still accepted once, without a violation. Any other
        // pointer, a second free included, is recorded and left alone.
        if (t.lists.erase(devs) == 0 && t.orphanLists.erase(devs) == 0) {
            violationLocked(t, "hid_free_enumeration of a list hid_enumerate did not return or that was "
                               "already freed");
            return;
        }
        freeList(devs);
    } catch (...) {
    }
}

// Locks the table mutex and then the bank's mutex, the same order used by reset(), plug(),
// unplug() and replug().
HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path)
{
    try {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        ++t.openCalls;
        if (!path) {
            violationLocked(t, "hid_open_path called with a null path");
            t.globalError = L"Failed to open a device with path '(null)': Bad address";
            return nullptr;
        }
        std::shared_ptr<SimulatedPowerBank> found;
        for (const auto& bank : t.devices) {
            if (bank->path() == path) {
                found = bank;
                break;
            }
        }
        const std::wstring prefix = L"Failed to open a device with path '" + widen(path) + L"': ";
        if (!found) {
            t.globalError = prefix + L"No such file or directory";
            return nullptr;
        }
        auto& bank = found->impl();
        std::lock_guard bankLock(bank.mutex);
        // openFails lets a test make a present bank refuse to open with its own error text.
        if (bank.openFails) {
            t.globalError = prefix + bank.openFailText;
            return nullptr;
        }
        auto* dev = new hid_device;
        dev->bank = found;
        dev->generation = bank.generation;
        dev->path = path;
        t.handles.insert(dev);
        t.globalError.clear();
        return dev;
    } catch (...) {
        return nullptr;
    }
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock)
{
    try {
        HandleCall call(dev, "hid_set_nonblocking");
        if (!call.device)
            return -1;
        bool fails = false;
        {
            auto& bank = dev->bank->impl();
            std::lock_guard lock(bank.mutex);
            fails = bank.nonblockingFails;
        }
        // On failure the blocking mode is left as it was.
        if (fails) {
            setDeviceError(dev, L"hid_set_nonblocking: Operation not permitted");
            return -1;
        }
        dev->nonblocking = nonblock != 0;
        setDeviceError(dev, {});
        return 0;
    } catch (...) {
        return -1;
    }
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length,
                                                 int milliseconds)
{
    try {
        HandleCall call(dev, "hid_read_timeout");
        return call.device ? readReport(dev, data, length, milliseconds) : -1;
    } catch (...) {
        return -1;
    }
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    try {
        HandleCall call(dev, "hid_read");
        // A blocking handle reads with -1, which waits indefinitely. A non-blocking one reads with
        // 0, which returns at once.
        return call.device ? readReport(dev, data, length, dev->nonblocking ? 0 : -1) : -1;
    } catch (...) {
        return -1;
    }
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    try {
        HandleCall call(dev, "hid_write");
        if (!call.device)
            return -1;
        // Checked before the bank is touched, so nothing is written and the handle's error says
        // why.
        if (!data || length == 0) {
            setDeviceError(dev, L"Invalid argument");
            return -1;
        }
        std::wstring error;
        int result = -1;
        // A handler that throws becomes a -1 result with an error text rather than an exception
        // crossing the C interface.
        try {
            result = dev->bank->impl().write(dev->generation, data, length, error);
        } catch (...) {
            error = L"the simulated device's handler threw";
        }
        setDeviceError(dev, result < 0 ? std::move(error) : std::wstring());
        return result;
    } catch (...) {
        return -1;
    }
}

// The handle is only marked closed and kept in the table. Later calls on it are refused and
// recorded instead of reaching freed memory, and reset() deletes it.
void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev)
{
    if (!dev)
        return;
    try {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        if (!t.handles.contains(dev)) {
            violationLocked(t, "hid_close of an unknown or freed handle");
            return;
        }
        if (dev->closed) {
            violationLocked(t, "hid_close called twice on the " + describe(dev));
            return;
        }
        // Closing during a call is recorded, but the handle is still closed.
        if (dev->callsInFlight.load() != 0)
            violationLocked(t, "hid_close while another call on the " + describe(dev) + " is running");
        dev->closed = true;
    } catch (...) {
    }
}

// A null handle reports the last global call's error. Any other handle goes through HandleCall, so
// hid_error on a closed or freed handle is recorded as a violation and returns a fixed text.
HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev)
{
    static const wchar_t* const kSuccess = L"Success";
    try {
        if (!dev) {
            Table& t = table();
            std::lock_guard lock(t.mutex);
            return t.globalError.empty() ? kSuccess : t.globalError.c_str();
        }
        HandleCall call(dev, "hid_error");
        if (!call.device)
            return L"hid_error on an invalid handle";
        std::lock_guard lock(dev->errorMutex);
        return dev->lastError.empty() ? kSuccess : dev->lastError.c_str();
    } catch (...) {
        return L"hid_error failed";
    }
}

} // extern "C"

namespace quorvantine::testing {

// Runs between tests. Every bank loses its presence and connection, and closed, idle handles are
// freed. Other handles stay in the table but uncounted, so openHandles() starts from 0 while calls
// on them are still checked. Unfreed lists become orphans, and counters, settings and violations
// return to their defaults.
void SimulatedHid::reset()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    for (const auto& bank : t.devices) {
        auto& impl = bank->impl();
        std::lock_guard bankLock(impl.mutex);
        impl.present = false;
        impl.dropConnectionLocked();
    }
    t.devices.clear();
    for (auto it = t.handles.begin(); it != t.handles.end();) {
        hid_device* dev = *it;
        if (dev->closed && dev->callsInFlight.load() == 0) {
            delete dev;
            it = t.handles.erase(it);
        } else {
            dev->counted = false;
            ++it;
        }
    }
    t.orphanLists.merge(t.lists);
    t.lists.clear();
    t.ignoreVendor = false;
    t.emptyEnumerationText = kDefaultEmptyEnumerationText;
    t.globalError.clear();
    t.openCalls = 0;
    t.initCalls = 0;
    t.exitCalls = 0;
    t.violations.clear();
}

std::shared_ptr<SimulatedPowerBank> SimulatedHid::plug(uint16_t vendorId, uint16_t productId,
                                                       std::string path)
{
    auto bank = std::make_shared<SimulatedPowerBank>(vendorId, productId, std::move(path));
    plug(bank);
    return bank;
}

void SimulatedHid::plug(const std::shared_ptr<SimulatedPowerBank>& bank)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    // Plugging a bank that is already listed does nothing, so it is never listed twice.
    if (std::find(t.devices.begin(), t.devices.end(), bank) != t.devices.end())
        return;
    auto& impl = bank->impl();
    std::lock_guard bankLock(impl.mutex);
    impl.present = true;
    t.devices.push_back(bank);
}

void SimulatedHid::unplug(const std::shared_ptr<SimulatedPowerBank>& bank)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::erase(t.devices, bank);
    auto& impl = bank->impl();
    std::lock_guard bankLock(impl.mutex);
    // The connection is dropped only if the bank was present, so a second unplug changes nothing.
    if (impl.present) {
        impl.present = false;
        impl.dropConnectionLocked();
    }
}

// Moves the bank to the end of the plug order, so it enumerates last. A bank that was not plugged
// becomes plugged.
void SimulatedHid::replug(const std::shared_ptr<SimulatedPowerBank>& bank, std::string newPath)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::erase(t.devices, bank);
    auto& impl = bank->impl();
    std::lock_guard bankLock(impl.mutex);
    impl.dropConnectionLocked();
    impl.path = std::move(newPath);
    impl.present = true;
    t.devices.push_back(bank);
}

void SimulatedHid::plugForeign(uint16_t vendorId, uint16_t productId, std::string path)
{
    auto bank = std::make_shared<SimulatedPowerBank>(vendorId, productId, std::move(path));
    bank->setSilent(true); // opens, takes writes, never answers
    plug(bank);
}

void SimulatedHid::setEnumerationIgnoresVendor(bool ignore)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.ignoreVendor = ignore;
}

// Sets the text that hid_enumerate leaves as the global error when nothing matches.
void SimulatedHid::setGlobalErrorText(std::wstring text)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.emptyEnumerationText = std::move(text);
}

std::vector<std::string> SimulatedHid::violations()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.violations;
}

// Counts handles opened since the last reset() and not yet closed.
size_t SimulatedHid::openHandles()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return size_t(std::count_if(t.handles.begin(), t.handles.end(),
                                [](const hid_device* dev) { return dev->counted && !dev->closed; }));
}

// Only lists registered since the last reset(), orphans excluded.
size_t SimulatedHid::unfreedEnumerations()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.lists.size();
}

size_t SimulatedHid::openCalls()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.openCalls;
}

// Sums over every handle in the table, including closed and forgotten ones.
size_t SimulatedHid::callsInProgress()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    size_t calls = 0;
    for (const hid_device* dev : t.handles)
        calls += size_t(dev->callsInFlight.load());
    return calls;
}

int SimulatedHid::initCalls()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.initCalls;
}

int SimulatedHid::exitCalls()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.exitCalls;
}

} // namespace quorvantine::testing
