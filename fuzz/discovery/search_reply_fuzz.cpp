// Any datagram, any length: the decoder reads only received bytes and fills only its fields.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "discovery/search_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = vexlor::DecodeSearchReply(std::span(data, size));
    if (r) {
        const vexlor::CamInfo& c = r->info;
        // Every text ends inside its field.
        if (std::memchr(c.szIp, 0, sizeof c.szIp) == nullptr ||
            std::memchr(c.szMac, 0, sizeof c.szMac) == nullptr ||
            std::memchr(c.szDevType, 0, sizeof c.szDevType) == nullptr ||
            std::memchr(c.szUID, 0, sizeof c.szUID) == nullptr ||
            std::memchr(c.szVersion, 0, sizeof c.szVersion) == nullptr)
            __builtin_trap();
    }
    return 0;
}
