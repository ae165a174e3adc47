#pragma once
// Builds tar archives byte by byte, for cases that real tar programs will not write (a size
// past the end, a bad magic, members without end blocks).
#include <cstdint>
#include <string>
#include <vector>

namespace vexlor::testing {

struct TarEntry {
    std::string name;
    std::vector<uint8_t> data;
    char type = '0';
    std::string sizeField;  // written as is when not empty (else 11 octal digits + NUL)
};

std::vector<uint8_t> TarHeader(const TarEntry& e, uint64_t size);
// The entries, each padded to 512, then `endBlocks` zero blocks.
std::vector<uint8_t> BuildTar(const std::vector<TarEntry>& entries, int endBlocks = 2);
std::vector<uint8_t> Bytes(size_t n, uint8_t seed = 1);  // deterministic filler
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vexlor::testing
