#include "crc16.h"

#include <array>

namespace quorvantine::common {

namespace {

// The CRC of each byte value: every frame in both directions is checked twice, a byte a step.
constexpr std::array<uint16_t, 256> kByteCrc = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned value = 0; value < table.size(); ++value) {
        auto crc = uint16_t(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? uint16_t((crc >> 1) ^ 0xA001u) : uint16_t(crc >> 1);
        table[value] = crc;
    }
    return table;
}();

} // namespace

uint16_t crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        crc = uint16_t((crc >> 8) ^ kByteCrc[(crc ^ data[i]) & 0xFFu]);
    return crc;
}

} // namespace quorvantine::common
