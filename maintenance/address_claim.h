#pragma once
// Temporary addresses in use on one adapter, shared by every instance of the tool on this PC
// and by the jobs of one instance: one lock file per address, in a folder per adapter, held
// with an OS lock (flock, LockFileEx) while a device is sent to that address. The OS drops the
// lock when the process ends, however it ends, so a crash leaves no address claimed.
//
// A release stamps the file's time: the PC's neighbour cache may still send what is meant for
// the address to the device that just left it (measured: up to 51 s on Linux), so the tool
// prefers addresses left longer ago.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexlor {

enum class ClaimResult {
    Claimed,
    Held,         // another job or instance holds the address
    Unavailable,  // no lock can be taken here (folder not writable): the address is not locked
};

class CTemporaryAddressClaim {
  public:
    CTemporaryAddressClaim() = default;
    ~CTemporaryAddressClaim() { Release(); }
    CTemporaryAddressClaim(CTemporaryAddressClaim&& other) noexcept;
    CTemporaryAddressClaim& operator=(CTemporaryAddressClaim&& other) noexcept;
    CTemporaryAddressClaim(const CTemporaryAddressClaim&) = delete;
    CTemporaryAddressClaim& operator=(const CTemporaryAddressClaim&) = delete;

    // Claims `ip` for a device moved through adapter `adapterIp`; releases a claim held before.
    ClaimResult Claim(const std::string& folder, std::string_view adapterIp, std::string_view ip);
    // Gives the address up (stamping when); nothing when none is held.
    void Release();
    // Gives up an address that no device was sent to: no stamp, since nothing left it (an
    // earlier stamp stays as it was).
    void Abandon();
    bool Held() const { return m_handle != kNone; }
    const std::string& Address() const { return m_ip; }

    // How long ago the address was last given up; nothing when it never was (as far as the
    // folder knows).
    static std::optional<std::chrono::seconds> SinceReleased(const std::string& folder,
                                                             std::string_view adapterIp,
                                                             std::string_view ip);
    // <per-user state folder>/vexlor/addresses; empty when none is known.
    static std::string DefaultFolder();

  private:
    static constexpr intptr_t kNone = -1;
    intptr_t m_handle = kNone;  // a descriptor, or a HANDLE on Windows
    std::string m_path;
    std::string m_ip;
    // The file's time when it was claimed; none for a file this claim made.
    std::optional<std::filesystem::file_time_type> m_stampBefore;
};

}  // namespace vexlor
