#pragma once

#include <cstdint>

namespace quorvantine::transport {

// Command codes of the device protocol; replies carry the command and subcommand they answer.
enum DeviceCommand : uint8_t {
    CmdStaticInfo = 0x10,
    CmdDeviceEvents = 0x11,
    CmdDeviceSettings = 0x12,
    CmdCellRealtimeStatus = 0x20,
    CmdCellDetailInfo = 0x30,
    CmdInputOutputInfo = 0x31,
    CmdSendConfig = 0xA1,
};

enum StaticInfoSubcommand : uint8_t {
    SubStaticBatteryInfo = 0x06,
};

// The write queue a request goes to: Normal (0) or Background (any other value).
enum HidRequestPriority : uint8_t {
    Normal = 0,
    Background = 1,
};

} // namespace quorvantine::transport
