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
    SubStaticBrand = 0x01,
    SubStaticFactory = 0x02,
    SubStaticBatteryManufacturer = 0x03,
    SubStaticProductSn = 0x04,
    SubStaticBatteryType = 0x05,
    SubStaticBatteryInfo = 0x06,
    SubStaticPortCount = 0x07,
    SubStaticProductionDate = 0x08,
    SubStaticModel = 0x09,
    SubStaticCellItemSn = 0x0A,
    SubStaticProductName = 0x0B,
    SubStaticHardwareVersion = 0x0C,
    SubStaticSoftwareVersion = 0x0D,
    SubStaticSupportProtocol = 0x0E,
    SubStaticOriginManufacturer1 = 0x0F,
    SubStaticBatteryModel = 0x10,
    SubStaticAppTitle1 = 0x11,
    SubStaticBatteryManufacturerCn1 = 0x12,
    SubStaticAppTitle2 = 0x21,
    SubStaticBatteryManufacturerCn2 = 0x22,
    SubStaticOriginManufacturer2 = 0x2F,
};

enum DeviceEventSubcommand : uint8_t {
    SubEventStatistic = 0x01,
    SubEventRecords = 0x02,
};

enum DeviceSettingSubcommand : uint8_t {
    SubSettingCurrentTime = 0x01,
    SubSettingBrightness = 0x02,
    SubSettingScreenTimeout = 0x03,
};

enum CellRealtimeSubcommand : uint8_t {
    SubCellSoc = 0x01,
    SubCellSoh = 0x02,
    SubCellCycleCount = 0x03,
    SubCellCurrentEvent = 0x04,
    SubCellItemAts = 0x05,
};

enum AllRecordsSubcommand : uint8_t {
    SubCellDetailAll = 0x00,
    SubInputOutputAll = 0x00,
};

enum SendConfigSubcommand : uint8_t {
    SubConfigCurrentTime = 0x01,
    SubConfigBrightness = 0x02,
    SubConfigScreenTimeout = 0x03,
};

// Acknowledgement status of a configuration write: anything else means supported, not applied.
enum ConfigStatus : uint8_t {
    ConfigApplied = 0,
    ConfigNotSupported = 2,
};

// The write queue a request goes to: Normal (0) or Background (any other value).
enum HidRequestPriority : uint8_t {
    Normal = 0,
    Background = 1,
};

} // namespace quorvantine::transport
