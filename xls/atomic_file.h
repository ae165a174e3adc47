#pragma once
// Replacing a file so that a reader sees the old or the new contents, never a mix: a temporary
// file in the same folder, flushed to disk, renamed over the target, the folder flushed.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vexlor::xls {

// false with `error` set when the file could not be replaced; the old file is then untouched.
// A file or folder without write permission counts as read-only even for a privileged user.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           std::string& error);

}  // namespace vexlor::xls
