#pragma once
// Temporary addresses asked ahead of the jobs that need them. A batch keeps one scout: before
// each start it names the addresses that the next jobs will claim, so they are asked while
// earlier jobs run and while the pauses between starts pass, and a job reads the scout's
// verdict where it would otherwise probe for itself (ProbeAddresses, 600 ms on its own path).
//
// What a verdict means (each address on its own):
//  - From the first request on, the address is asked again every `repeat` (a search, and off
//    127.0.0.0/8 the discard port and an ICMP echo, as ProbeAddresses asks), until a job takes
//    it or nobody has named it for a while.
//  - Every answer since the first request counts, however long ago: an address once seen
//    taken stays taken for every later job (what one job's probe learned, the next job knows).
//  - Free only after `timeout` of asking without any answer. At that moment the newest
//    request whose whole `timeout` has passed was sent at most `repeat` earlier than a probe of
//    its own would have sent it, and the requests sent since then count as far as they were
//    answered.
//  - The job reads it right before it moves its device: an answer that came a moment earlier
//    still counts, so an address that became taken after it was first found free is not used.
// The move itself is checked again at the address (a search answered by the moved device
// alone), as without the scout.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <thread>

#include "maintenance/address_probe.h"
#include "maintenance/maintenance_options.h"

namespace vexlor {

inline constexpr std::chrono::milliseconds kScoutRepeat{100};

// How a job with these options probes a candidate address (port, time-out, host probes).
ProbeSettings ScoutSettings(const MaintenanceOptions& options);

class CAddressScout {
  public:
    // `settings.timeout`: how long an address must be asked without an answer to count as free.
    explicit CAddressScout(const ProbeSettings& settings,
                           std::chrono::milliseconds repeat = kScoutRepeat);
    ~CAddressScout();  // stops asking; no request leaves afterwards
    CAddressScout(const CAddressScout&) = delete;
    CAddressScout& operator=(const CAddressScout&) = delete;

    const ProbeSettings& Settings() const { return m_settings; }

    // Starts asking each address that is not asked yet, and keeps asking each of them at
    // least `keepFor` from now. Addresses handed to a job (Taken) are not asked again.
    void Watch(std::span<const Ipv4Bytes> addresses, std::chrono::milliseconds keepFor);
    // What answered at `address` since it was first asked, once that is known: at once when
    // a host or a device with another MAC than `ownMac` answered, else when the address has
    // been asked for the whole time-out. Starts asking it when nobody did yet. Bounded: when
    // the scout could not ask within the time-out and a second, the address is probed here.
    ProbeResult Await(const Ipv4Bytes& address, std::string_view ownMac);
    // A job moves its device to `address` now: it is asked no more (its device would answer).
    void Taken(const Ipv4Bytes& address);

    // Requests sent so far (every kind; for tests and the benchmark).
    uint64_t RequestsSent() const;

  private:
    struct Entry;
    struct HostProbe;
    struct Io;
    using Clock = std::chrono::steady_clock;

    // On the io thread.
    void tick();  // asks what is due, drops what nobody needs any more
    void ask(const Ipv4Bytes& address, Entry& e);
    void armSearch();
    void armPing();
    void armHost(const Ipv4Bytes& address, std::shared_ptr<HostProbe> probe);
    void answered(const Ipv4Bytes& address, AddressUse use, std::string_view mac);

    ProbeSettings m_settings;
    std::chrono::milliseconds m_repeat;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Ipv4Bytes, std::unique_ptr<Entry>> m_entries;  // under m_mutex
    std::set<Ipv4Bytes> m_taken;                            // under m_mutex
    uint64_t m_sent = 0;                                    // under m_mutex
    std::unique_ptr<Io> m_io;
    std::thread m_thread;
};

}  // namespace vexlor
