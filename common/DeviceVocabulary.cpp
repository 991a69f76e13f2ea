// The texts of the device's numeric codes: I18n's resolvers, kept apart from the language
// switching so the tables can be read on their own.

#include "I18n.h"

#include <array>
#include <iterator>

namespace quorvantine::common {

namespace {

// One text in both languages the resolvers offer; localised hands both halves to I18n::text
// together with the requested language.
struct Pair {
    const char* en;
    const char* zh;
};

// Indexed by ActivityEventCode. C2 has its two codes the other way round from every other port.
constexpr std::array<Pair, 18> kActivityEvents{{
    {"Input Charging Initiated", "输入充电启动"},
    {"Input Charging Ended", "输入充电结束"},
    {"Output Charging Initiated", "输出充电启动"},
    {"Output Charging Ended", "输出充电结束"},
    {"Passthrough Charging Initiated", "直通充电启动"},
    {"Passthrough Charging Ended", "直通充电结束"},
    {"A Port Connected", "A端口连接成功"},
    {"A Port Disconnected", "A端口断开连接"},
    {"C1 Port Connected", "C1端口连接成功"},
    {"C1 Port Disconnected", "C1端口断开连接"},
    {"C2 Port Disconnected", "C2端口断开连接"},
    {"C2 Port Connected", "C2端口连接成功"},
    {"Wireless Connected", "无线连接成功"},
    {"Wireless Disconnected", "无线断开连接"},
    {"C3 Port Connected", "C3端口连接成功"},
    {"C3 Port Disconnected", "C3端口断开连接"},
    {"C4 Port Connected", "C4端口连接成功"},
    {"C4 Port Disconnected", "C4端口断开连接"},
}};

// Indexed by AbnormalEventCode 1..5; code 0 (over-temperature) depends on the battery state.
constexpr std::array<Pair, 5> kAbnormalEvents{{
    {"UTP Protection Activated", "低温保护已激活"},
    {"OVP Protection Activated", "过压保护已激活"},
    {"UVP Protection Activated", "低压保护已激活"},
    {"OCP Protection Activated", "过流保护已激活"},
    {"Battery imbalance Activated", "电池失衡已激活"},
}};

// Indexed by event status code 0..3, read only by resolveEventStatus.
constexpr std::array<Pair, 4> kEventStatuses{{
    {"Idle", "空闲"},
    {"Discharge", "放电"},
    {"Charge", "充电"},
    {"Passthrouh", "直通充电中"},
}};

// Charge and Discharge are in the opposite order to kEventStatuses.
constexpr std::array<Pair, 4> kPortStatuses{{
    {"Idle", "空闲"},
    {"Charge", "充电"},
    {"Discharge", "放电"},
    {"Abnormal", "异常"},
}};

// Indexed by port type code; these names are the same in both languages, so only an out-of-range
// code gets a localised text.
constexpr std::array<const char*, 4> kPortTypes{"TYPE-C", "USBA", "Wireless", "AC"};

// Entry = protocol code - 1; ten codes a row (1-10, 11-20, ...).
constexpr std::array<const char*, 57> kPortProtocols{
    "APPLE2.4", "SDP",   "CDP",   "DCP",   "HVDCP",       "QC2.0", "QC3.0", "QC4.0", "QC5.0", "AFC",
    "FCP",      "SCP",   "VOOC",  "UFCS",  "HyperCharge", "QC",    "N/A",   "N/A",   "N/A",   "N/A",
    "N/A",      "N/A",   "N/A",   "N/A",   "N/A",         "N/A",   "N/A",   "N/A",   "N/A",   "N/A",
    "N/A",      "PD2.0", "PD3.0", "PD3.1", "PD3.2",       "PD",    "AVS",   "PD3.3", "PD3.4", "N/A",
    "N/A",      "N/A",   "N/A",   "N/A",   "N/A",         "N/A",   "N/A",   "N/A",   "N/A",   "N/A",
    "APL",      "PPDE",  "BPP",   "Qi",    "Qi2",         "Qi2.3", "Qi2.4",
};

// One bit position of the supported-protocol mask and the name listed when that bit is set.
struct MaskBit {
    int bit;
    const char* name;
};

// In the order the names are listed, which is not bit order (PD and QC come before BC1.2).
// Bits 19, 20, 30 and 31 name nothing.
constexpr std::array<MaskBit, 28> kSupportedProtocols{{
    {0, "APPLE2.4"}, {1, "QC2.0"},  {2, "QC3.0"},  {3, "QC4.0"},  {4, "QC5.0"},        {5, "AFC"},
    {6, "FCP"},      {7, "SCP"},    {8, "VOOC"},   {9, "UFCS"},   {10, "HyperCharge"}, {11, "PD2.0"},
    {12, "PD3.0"},   {13, "PD3.1"}, {14, "PD3.2"}, {15, "PD3.3"}, {17, "PD"},          {18, "QC"},
    {16, "BC1.2"},   {21, "BPP"},   {22, "EPP"},   {23, "PPDE"},  {24, "APL"},         {25, "QI2.0"},
    {26, "QI2.2"},   {27, "QI"},    {28, "QI2.3"}, {29, "QI2.4"},
}};

// An offset from UTC in minutes and the abbreviation shown for it.
struct Zone {
    int16_t minutes;
    const char* abbreviation;
};

// Sorted by offset, and each offset appears once, so a lookup finds at most one entry; half-hour
// offsets such as 330 and 570 have their own rows, while an unlisted offset such as 345 finds
// none.
constexpr std::array<Zone, 28> kTimeZones{{
    {-720, "BIT"}, {-660, "SST"}, {-600, "HST"}, {-540, "AKST"}, {-480, "PST"}, {-420, "MST"}, {-360, "CST"},
    {-300, "EST"}, {-240, "AST"}, {-210, "NST"}, {-180, "BRT"},  {-120, "FNT"}, {-60, "CVT"},  {0, "UTC"},
    {60, "CET"},   {120, "EET"},  {180, "MSK"},  {240, "GST"},   {300, "PKT"},  {330, "IST"},  {360, "BST"},
    {420, "WIB"},  {480, "CST"},  {540, "JST"},  {570, "ACST"},  {600, "AEST"}, {660, "SBT"},  {720, "NZST"},
}};

// The four texts resolveCurrentEvent returns, in this order: title, description, warning, product
// status.
struct CurrentEvent {
    Pair title;
    Pair description;
    Pair warning;
    Pair productStatus;
};

// Warnings and product statuses that several abnormal current events share.
constexpr Pair kTemporary{"Temporary", "临时"};
constexpr Pair kLatchOff{"Latch off (permanently disabled).", "上锁（永久禁用）。"};
constexpr Pair kAllDisabled{"All functions disabled.", "所有功能已禁用。"};
constexpr Pair kAllDisabledContactSupport{
    "All functions disabled. Please stop using the product and contact customer support.",
    "所有功能均已禁用。请停止使用该产品并联系客户支持。"};

// Answers any current event that is not of the abnormal type, any abnormal info code past the
// table, and abnormal info 5.
constexpr CurrentEvent kNormalEvent{
    {"System Check Complete", "系统检查完成"},
    {"All functions active and available.", "设备运行正常。"},
    {"--", "--"},
    {"--", "--"},
};

// Abnormal current events by info code 0..6; info 5 has no texts of its own.
constexpr std::array<CurrentEvent, 7> kAbnormalCurrentEvents{{
    {{"Over Temperature Protection", "过温保护"},
     {"Your power bank has detected an unsafe high internal temperature.", "移动电源检测到内部温度过高。"},
     kTemporary,
     kAllDisabled},
    {{"Under Temperature Protection", "低温保护"},
     {"Your power bank has detected an unsafe low internal temperature.", "移动电源检测到内部温度过低。"},
     kTemporary,
     kAllDisabled},
    {{"Over Voltage Protection", "过压保护"},
     {"An unexpected voltage level has been detected, and the power bank has stopped working to protect "
      "your devices.",
      "检测到意外的电压电平，移动电源已停止工作以保护您的设备。"},
     kLatchOff,
     kAllDisabledContactSupport},
    {{"Under Voltage Protection", "低压保护"},
     {"The battery voltage has dropped below a critical level, and a safety protection has permanently "
      "disabled the power bank to prevent damage.",
      "电池电压已降至临界水平以下，安全保护机制已永久禁用移动电源以防止损坏。"},
     kLatchOff,
     kAllDisabledContactSupport},
    {{"Over Current Protection", "过流保护"},
     {"Your power bank has detected an unsafe connection.", "移动电源检测到不安全连接。"},
     kTemporary,
     {"Discharging function disabled.", "放电功能已禁用。"}},
    kNormalEvent,
    {{"Low Voltage Warning", "低电量保护"},
     {"The battery level is very low due to prolonged storage or self-discharge. Please recharge the "
      "power bank to maintain normal operation.",
      "由于长时间储存或自放电，电池电量非常低。请给移动电源充电以保持正常运行。"},
     kTemporary,
     {"Please recharge the power bank as soon as possible to prevent it from shutting down.",
      "请尽快给移动电源充电，以防止其关闭。"}},
}};

// The current event type that selects kAbnormalCurrentEvents; every other type gives kNormalEvent.
constexpr uint8_t kAbnormalEventType = 1;

QString localised(const Pair& pair, const QLocale& language)
{
    return I18n::text(pair.en, pair.zh, language);
}

} // namespace

// The code is the table index, so 10 gives "C2 Port Disconnected" because of C2's swapped pair;
// any code of 18 or more gives the localised "Unknown".
QString I18n::resolveActivityEvent(uint8_t event, const QLocale& language) const
{
    if (event < kActivityEvents.size()) {
        return localised(kActivityEvents[event], language);
    }
    return text("Unknown", "未知事件", language);
}

// Code 0 is over-temperature, whose text depends on the battery state: 0 idle, 1 discharging, and
// any other value charging. Codes 1..5 use entry code - 1, so 3 gives "UVP Protection Activated".
QString I18n::resolveAbnormalEvent(uint8_t event, uint8_t state, const QLocale& language) const
{
    if (event == 0) {
        switch (state) {
        case 0:
            return text("OTP Idle-State Overtemperature Protection", "静置高温温度异常已激活", language);
        case 1:
            return text("OTP Discharging Overtemperature Protection", "高温放电保护已激活", language);
        default:
            return text("OTP Charging Overtemperature Protection", "高温充电保护已激活", language);
        }
    }
    // event is at least 1 here, so event - 1 cannot wrap; codes above 5 fall through to "Unknown".
    if (event <= kAbnormalEvents.size()) {
        return localised(kAbnormalEvents[event - 1], language);
    }
    return text("Unknown", "未知异常事件", language);
}

// Always returns four strings, since every type and info code resolves to some CurrentEvent; for
// example type 1 with info 4 gives the over-current texts, and type 1 with info 9 gives the normal
// ones.
QStringList I18n::resolveCurrentEvent(uint8_t type, uint8_t info, const QLocale& language) const
{
    const CurrentEvent& event = (type == kAbnormalEventType && info < kAbnormalCurrentEvents.size())
                                    ? kAbnormalCurrentEvents[info]
                                    : kNormalEvent;
    return {localised(event.title, language), localised(event.description, language),
            localised(event.warning, language), localised(event.productStatus, language)};
}

// Status 1 means Discharge here but Charge in resolvePortStatus, because the two tables order
// those entries differently; codes of 4 or more give "Unknown".
QString I18n::resolveEventStatus(uint8_t status, const QLocale& language) const
{
    if (status < kEventStatuses.size()) {
        return localised(kEventStatuses[status], language);
    }
    return text("Unknown", "未知状态", language);
}

// Status 3 is Abnormal, a value the event statuses lack; codes of 4 or more give "Unknown".
QString I18n::resolvePortStatus(uint8_t status, const QLocale& language) const
{
    if (status < kPortStatuses.size()) {
        return localised(kPortStatuses[status], language);
    }
    return text("Unknown", "未知端口状态", language);
}

QString I18n::resolvePortType(uint8_t portType, const QLocale& language) const
{
    if (portType < kPortTypes.size()) {
        return QString::fromLatin1(kPortTypes[portType]);
    }
    return text("Unknown", "未知端口类型", language);
}

// The language is ignored because protocol names are not translated. The code is one-based: 32
// gives entry 31, "PD2.0". Code 0 and codes above 57 give "N/A", the same text as the table's
// gaps.
QString I18n::resolvePortProtocol(uint8_t protocol, const QLocale&) const
{
    if (protocol >= 1 && protocol <= kPortProtocols.size()) {
        return QString::fromLatin1(kPortProtocols[protocol - 1]);
    }
    return QStringLiteral("N/A");
}

// Names come in table order, not bit order: a mask with bits 16 and 17 set gives "PD" then
// "BC1.2". Bits missing from the table add nothing, and a zero mask gives an empty list.
QStringList I18n::resolveSupportedProtocolName(uint32_t protocol, const QLocale&) const
{
    QStringList names;
    for (const MaskBit& entry : kSupportedProtocols) {
        // The shift is done on an unsigned 32-bit one, matching the type of the mask it is tested
        // against.
        if (protocol & (uint32_t(1) << entry.bit)) {
            names.append(QString::fromLatin1(entry.name));
        }
    }
    return names;
}

// Linear search for an exact match in minutes; 480 gives "CST", as does -360, so the abbreviation
// alone does not identify the offset.
QString I18n::offsetToAbbreviation(int16_t offset) const
{
    for (const Zone& zone : kTimeZones) {
        if (zone.minutes == offset) {
            return QString::fromLatin1(zone.abbreviation);
        }
    }
    // An offset missing from the table gives an empty string rather than a number.
    return QStringLiteral("");
}

} // namespace quorvantine::common
