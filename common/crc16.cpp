#include "crc16.h"

namespace quorvantine::common {

uint16_t crc16(const uint8_t* data, size_t length)
{
    // Bit by bit on purpose: frames are at most 65 bytes, so a table buys nothing.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace quorvantine::common
