#pragma once
// Streams one package member from the file: read in chunks (a multiple of the piece size, so
// the pieces are those of the whole member: 3001 bytes go as 1500, 1500, 1), handed to the
// sender piece by piece. Memory stays one chunk whatever the member's size.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>

namespace vexlor {

enum class StreamEnd {
    Sent,           // every piece was handed over
    ReadFailed,     // the file ended or could not be read before the member's end
    SenderStopped,  // the sender refused a piece; no more were offered
};

// sendPiece returns false to stop. chunkBytes is rounded down to whole pieces (at least one).
StreamEnd StreamMember(FILE* file, int64_t offset, int64_t size, size_t chunkBytes,
                       const std::function<bool(std::span<const uint8_t>)>& sendPiece);

}  // namespace vexlor
