#pragma once
// SHA-256 of a file, for a batch report's package checksum.
#include <string>

namespace vexlor::frontend {

// Lower-case hexadecimal digest; empty when the file cannot be read.
std::string Sha256OfFile(const std::string& path);
// Of bytes in memory (tests check it against known digests).
std::string Sha256Hex(const void* data, size_t size);

}  // namespace vexlor::frontend
