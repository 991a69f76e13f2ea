#pragma once

#include <atomic>
#include <cstdint>

// TEA in electronic-codebook mode over a length-prefixed, padded block layout:
//   [n: u16 little-endian][n message bytes][p pad bytes], p = (6 - n) mod 8,
// so the ciphertext is the smallest multiple of 8 that holds n + 2 bytes.
// Keys are 16 bytes read as four little-endian 32-bit words.

inline constexpr uint16_t kTeaMaxMessageLength = 54;
inline constexpr uint16_t kTeaMaxCipherLength = 64;

// Process-wide pad generator state (xorshift, starts at 0x5A, never 0).
// Pad bytes carry no meaning; the state is atomic only so that concurrent
// encipherments never race, not to give each caller distinct pad bytes.
extern std::atomic<uint8_t> teaPadState;

// One TEA block (32 cycles), words as numbers; the callers below read and write them little-endian.
void comp_tea_encipher_block(const uint32_t key[4], uint32_t& first, uint32_t& second);
void comp_tea_decipher_block(const uint32_t key[4], uint32_t& first, uint32_t& second);

// Ciphertext length for a message of `length` bytes; 0 when length is 0 or above 54.
uint16_t comp_tea_calc_enc_len(uint16_t length);

// Enciphers `length` (1..54) bytes. `outLength` holds the capacity of `out` on entry and
// the ciphertext length on success. On failure nothing is written and the pad state stays.
bool comp_tea_encrypt(const uint8_t* key, const uint8_t* plaintext, uint16_t length, uint8_t* out,
                      uint16_t* outLength);

// Deciphers `length` bytes (a multiple of 8, 8..64) whose length header must match `length`
// exactly. `outLength` holds the capacity of `out` on entry and the message length on success.
bool comp_tea_decrypt(const uint8_t* key, const uint8_t* ciphertext, uint16_t length, uint8_t* out,
                      uint16_t* outLength);
