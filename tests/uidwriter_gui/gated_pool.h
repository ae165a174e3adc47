/*
 * Gate holds callers of the operations named in its set on a condition variable until the test
 * calls open() or 20 seconds pass. It counts how many callers are waiting now and how many have
 * arrived in all. GatedPool wraps another pool and forwards every call to it. Claim and ClaimMany
 * first pass the gate under the name "Claim", and Confirm and Release under "Settle". GatedOpener
 * wraps each pool the real opener returns, so the window's calls meet the test's shared gate.
 */
#pragma once
// An identity pool whose chosen operations wait at a gate until the test opens it (or, so that
// a window that waits for them cannot hang the run, until a generous bound has passed).
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "pool/identity_pool.h"
#include "uidwriter/pool_factory.h"

namespace vexlor::testing {

class Gate {
  public:
    explicit Gate(std::set<std::string> ops) : m_ops(std::move(ops)) {}
    void pass(const std::string& op) {
        std::unique_lock lk(m_mutex);
        // Operations outside the set pass at once and are not counted.
        if (!m_ops.count(op)) return;
        ++m_waiting;
        // m_arrived never goes down, so it counts every gated pass since construction; m_waiting
        // counts only callers blocked right now.
        ++m_arrived;
        // The predicate is checked before blocking, so once the gate is open, later callers do not
        // wait. A false return means it was still closed after 20 s; m_timedOut then stays true.
        if (!m_changed.wait_for(lk, std::chrono::seconds(20), [this] { return m_open; }))
            m_timedOut = true;
        --m_waiting;
    }
    // Once open, the gate stays open; nothing closes it again.
    void open() {
        std::lock_guard lk(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int waiting() const {
        std::lock_guard lk(m_mutex);
        return m_waiting;
    }
    int arrived() const {
        std::lock_guard lk(m_mutex);
        return m_arrived;
    }
    bool timedOut() const {
        std::lock_guard lk(m_mutex);
        return m_timedOut;
    }

  private:
    // Mutable so the const getters can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_ops;
    bool m_open = false, m_timedOut = false;
    int m_waiting = 0, m_arrived = 0;
};

class GatedPool : public IIdentityPool {
  public:
    GatedPool(std::unique_ptr<IIdentityPool> inner, std::shared_ptr<Gate> gate)
        : m_inner(std::move(inner)), m_gate(std::move(gate)) {}
    int Claim(const PoolClaimant& who, PoolIdentity& out, int from) override {
        m_gate->pass("Claim");
        return m_inner->Claim(who, out, from);
    }
    int ClaimMany(std::vector<PoolClaim>& claims, int from) override {
        // A whole batch passes the gate once, counting as one arrival.
        m_gate->pass("Claim");
        return m_inner->ClaimMany(claims, from);
    }
    int Confirm(int row, int result) override {
        m_gate->pass("Settle");
        return m_inner->Confirm(row, result);
    }
    int Release(int row, int result) override {
        m_gate->pass("Settle");
        return m_inner->Release(row, result);
    }
    int IsUidUsed(const std::string& uid) override { return m_inner->IsUidUsed(uid); }
    int ListReservations(std::vector<PoolReservation>& out) override {
        return m_inner->ListReservations(out);
    }
    int Counts(PoolCounts& out) override { return m_inner->Counts(out); }
    int Persist() override { return m_inner->Persist(); }
    const std::string& Station() const override { return m_inner->Station(); }
    const std::string& LastError() const override { return m_inner->LastError(); }

  private:
    std::unique_ptr<IIdentityPool> m_inner;
    std::shared_ptr<Gate> m_gate;
};

// The window's pool seam: the real pool behind the gate.
inline std::function<OpenedPool(const PoolSource&)> GatedOpener(std::shared_ptr<Gate> gate) {
    // Capturing the shared_ptr keeps the gate alive for as long as the opener is kept.
    return [gate](const PoolSource& source) {
        OpenedPool opened = OpenIdentityPool(source);
        // Only a pool that opened is wrapped; a null pool is returned as it came, with the rest of
        // the result unchanged.
        if (opened.pool) opened.pool = std::make_unique<GatedPool>(std::move(opened.pool), gate);
        return opened;
    };
}

}  // namespace vexlor::testing
