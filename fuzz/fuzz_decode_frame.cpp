#include "protocol/FrameCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any byte string is a possible input report. decodeFrame must either fail cleanly or hand back
// a frame whose declared payload lies inside what it returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto result = quorvantine::protocol::decodeFrame(data, size);
    if (!result)
        std::abort();
    const bool ok = result->length != 0;
    if (ok != (result->data != nullptr) || ok == !result->error.isNull())
        std::abort();
    if (ok) {
        const size_t payloadLength = result->data[3];
        if (result->length > quorvantine::protocol::kInputReportSize || payloadLength + 6 > result->length ||
            result->data[0] != 0xAA)
            std::abort();
    }
    return 0;
}
