/*
 * Reads a member's byte range from an open file in blocks of a whole number of pieces, and hands
 * each block to the sender in piece-sized slices. It stops at the first short read or the first
 * refused piece.
 */
#include "maintenance/member_stream.h"

#include <algorithm>
#include <vector>

#include "maintenance/command_codec.h"

namespace vexlor {

namespace {
bool seekTo(FILE* f, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}
}  // namespace

StreamEnd StreamMember(FILE* file, int64_t offset, int64_t size, size_t chunkBytes,
                       const std::function<bool(std::span<const uint8_t>)>& sendPiece) {
    if (!seekTo(file, offset)) return StreamEnd::ReadFailed;
    // With 1500-byte pieces, as in the header's example, the default 65536 bytes rounds down to 43
    // pieces, which is 64500 bytes; a value under one piece still gives one piece.
    const size_t chunk = std::max<size_t>(1, chunkBytes / kMaxPiece) * kMaxPiece;
    // The buffer is never larger than the member. A zero-size member allocates nothing, skips the
    // loop and ends as Sent.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(size, int64_t(chunk))));
    int64_t left = size;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(left, int64_t(buf.size())));
        if (std::fread(buf.data(), 1, want, file) != want) return StreamEnd::ReadFailed;
        left -= int64_t(want);
        for (size_t at = 0; at < want; at += kMaxPiece) {
            if (!sendPiece(std::span(buf.data() + at, std::min(kMaxPiece, want - at))))
                return StreamEnd::SenderStopped;
        }
    }
    return StreamEnd::Sent;
}

}  // namespace vexlor
