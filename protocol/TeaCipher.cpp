/*
 * Encrypts and decrypts short messages with the TEA block cipher, each 8-byte block on its own,
 * with every word little-endian. A message is laid out as a 2-byte little-endian length, the bytes
 * themselves and enough pad bytes to reach a multiple of 8. The pad bytes come from an 8-bit
 * xorshift whose state carries over between calls in teaPadState. Decryption deciphers every block
 * and accepts the result only when the stored length predicts exactly the ciphertext length it was
 * given.
 */
#include "TeaCipher.h"

#include <cstring>

// Keeps the pad sequence running across calls instead of restarting it for each message.
std::atomic<uint8_t> teaPadState{0x5A};

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;

uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The 16 key bytes, read as four little-endian words in the order the round function uses them.
struct Key {
    uint32_t k[4];
    explicit Key(const uint8_t* bytes)
    {
        for (int i = 0; i < 4; ++i)
            k[i] = readLe32(bytes + 4 * i);
    }
};

void encipherBlock(const Key& key, const uint8_t* in, uint8_t* out)
{
    uint32_t first = readLe32(in);
    uint32_t second = readLe32(in + 4);
    comp_tea_encipher_block(key.k, first, second);
    writeLe32(out, first);
    writeLe32(out + 4, second);
}

void decipherBlock(const Key& key, const uint8_t* in, uint8_t* out)
{
    uint32_t first = readLe32(in);
    uint32_t second = readLe32(in + 4);
    comp_tea_decipher_block(key.k, first, second);
    writeLe32(out, first);
    writeLe32(out + 4, second);
}

// Each of the three steps can be undone, so a nonzero state never becomes zero.
uint8_t nextPad(uint8_t x)
{
    x ^= uint8_t(x << 3);
    x ^= uint8_t(x >> 5);
    x ^= uint8_t(x << 4);
    return x;
}

// Pads that make length + 2 header bytes + pads a multiple of 8: 7 bytes take 7 pads (16 in all),
// 6 bytes take none (8).
uint16_t padCount(uint16_t length)
{
    return uint16_t((6 + 8 - length % 8) % 8);
}

} // namespace

void comp_tea_encipher_block(const uint32_t key[4], uint32_t& first, uint32_t& second)
{
    uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        first += ((second << 4) + key[0]) ^ (second + sum) ^ ((second >> 5) + key[1]);
        second += ((first << 4) + key[2]) ^ (first + sum) ^ ((first >> 5) + key[3]);
    }
}

void comp_tea_decipher_block(const uint32_t key[4], uint32_t& first, uint32_t& second)
{
    // Starts where encipherment ended, at delta × 32 modulo 2^32, and undoes the rounds in reverse
    // order, second half first.
    uint32_t sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i) {
        second -= ((first << 4) + key[2]) ^ (first + sum) ^ ((first >> 5) + key[3]);
        first -= ((second << 4) + key[0]) ^ (second + sum) ^ ((second >> 5) + key[1]);
        sum -= kDelta;
    }
}

uint16_t comp_tea_calc_enc_len(uint16_t length)
{
    // Zero marks an empty or oversized message, and both callers treat it as failure.
    if (length == 0 || length > kTeaMaxMessageLength)
        return 0;
    return uint16_t(length + 2 + padCount(length));
}

bool comp_tea_encrypt(const uint8_t* key, const uint8_t* plaintext, uint16_t length, uint8_t* out,
                      uint16_t* outLength)
{
    if (!key || !plaintext || !out || !outLength)
        return false;
    const uint16_t total = comp_tea_calc_enc_len(length);
    // *outLength comes in as the output capacity and is replaced by the ciphertext length on
    // success.
    if (total == 0 || *outLength < total)
        return false;

    // The message is assembled here, so the caller's plaintext is only read.
    uint8_t block[kTeaMaxCipherLength] = {};
    block[0] = uint8_t(length);
    block[1] = uint8_t(length >> 8);
    std::memcpy(block + 2, plaintext, length);
    const uint16_t pads = padCount(length);
    if (pads > 0) {
        // The run of pads continues from the stored state and leaves its last value for the next
        // call.
        uint8_t state = teaPadState.load(std::memory_order_relaxed);
        for (uint16_t i = 0; i < pads; ++i) {
            state = nextPad(state);
            block[2 + length + i] = state;
        }
        teaPadState.store(state, std::memory_order_relaxed);
    }

    const Key k(key);
    for (uint16_t offset = 0; offset < total; offset += 8)
        encipherBlock(k, block + offset, out + offset);
    *outLength = total;
    return true;
}

bool comp_tea_decrypt(const uint8_t* key, const uint8_t* ciphertext, uint16_t length, uint8_t* out,
                      uint16_t* outLength)
{
    if (!key || !ciphertext || !out || !outLength)
        return false;
    // Only whole blocks, from one block up to the cipher limit, can be valid.
    if (length < 8 || length > kTeaMaxCipherLength || length % 8 != 0)
        return false;

    uint8_t block[kTeaMaxCipherLength];
    const Key k(key);
    for (uint16_t offset = 0; offset < length; offset += 8)
        decipherBlock(k, ciphertext + offset, block + offset);

    // A wrong key or a damaged ciphertext shows up here, as a header that does not fit.
    const uint16_t n = uint16_t(block[0] | block[1] << 8);
    // For a 16-byte ciphertext the length formula fits only n from 7 to 14. A stored n of 0 yields
    // 0 and always fails.
    if (comp_tea_calc_enc_len(n) != length || *outLength < n)
        return false;
    // The pad bytes are dropped without being checked.
    std::memcpy(out, block + 2, n);
    *outLength = n;
    return true;
}
