/*
 * Tests StreamMember, which reads one tar member from a file by absolute offset and size, in reads
 * of a given chunk size, and hands it to a callback in pieces. The pieces come out at most 1500
 * bytes whatever the chunk; the callback returning false stops the stream, and a read that comes
 * up short ends it before anything goes out.
 */
#include "maintenance/member_stream.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/maintenance/tar_builder.h"

namespace vexlor {
namespace {

struct Pieces {
    std::vector<size_t> sizes;
    std::vector<uint8_t> bytes;
};

// The write leaves the file position at the end, so StreamMember must seek to the offset itself.
std::unique_ptr<FILE, int (*)(FILE*)> fileWith(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::tmpfile(), &std::fclose);
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    return f;
}

TEST(MemberStream, PiecesAreThoseOfTheWholeMemberWhateverTheChunk) {
    const auto data = testing::Bytes(10000);
    auto f = fileWith(data);
    for (size_t chunk : {size_t(1), size_t(1500), size_t(3000), size_t(4000), size_t(65536)}) {
        Pieces got;
        // 3001 bytes from offset 100 give pieces of 1500, 1500 and 1 for every chunk size, from 1
        // byte to 64 KiB.
        const StreamEnd end = StreamMember(f.get(), 100, 3001, chunk, [&](auto piece) {
            got.sizes.push_back(piece.size());
            got.bytes.insert(got.bytes.end(), piece.begin(), piece.end());
            return true;
        });
        EXPECT_EQ(end, StreamEnd::Sent);
        EXPECT_EQ(got.sizes, (std::vector<size_t>{1500, 1500, 1})) << chunk;
        EXPECT_EQ(got.bytes, std::vector<uint8_t>(data.begin() + 100, data.begin() + 3101));
    }
}

TEST(MemberStream, StopsAtTheFirstRefusedPiece) {
    auto f = fileWith(testing::Bytes(10000));
    int offered = 0;
    // The callback accepts the first piece and refuses the second, so exactly two pieces of the
    // 9000 bytes are offered.
    EXPECT_EQ(StreamMember(f.get(), 0, 9000, 3000, [&](auto) { return ++offered < 2; }),
              StreamEnd::SenderStopped);
    EXPECT_EQ(offered, 2);
}

TEST(MemberStream, ShortFileAndEmptyMember) {
    auto f = fileWith(testing::Bytes(2000));
    size_t sent = 0;
    EXPECT_EQ(StreamMember(f.get(), 1000, 1500, 64 * 1024,
                           [&](auto p) {
                               sent += p.size();
                               return true;
                           }),
              StreamEnd::ReadFailed);
    EXPECT_EQ(sent, 0u);  // a chunk is read whole before any of it goes out
    // A member of zero bytes ends as Sent although the callback would refuse any piece.
    EXPECT_EQ(StreamMember(f.get(), 0, 0, 1500, [&](auto) { return false; }), StreamEnd::Sent);
}

}  // namespace
}  // namespace vexlor
