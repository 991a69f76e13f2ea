#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvantine::common {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
// Both frame layers store it little-endian. An empty input yields 0xFFFF.
uint16_t crc16(const uint8_t* data, size_t length);

} // namespace quorvantine::common
