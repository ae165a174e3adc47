/*
 * Splits the ticked rows of a window's device list by the adapter each row answered on. It checks
 * the order against each adapter that has ticked rows and then against the ticked devices, plans
 * each such adapter's rows separately, and joins the records, mapping each record's nIndex back to
 * its row in the full list. MarkListed splits the list the same way for marks. With one adapter,
 * the whole list goes to the planner unchanged.
 */
#include "frontend/window_batch.h"

#include "frontend/job_options.h"
#include "maintenance/batch_plan.h"

namespace vexlor::frontend {

namespace {
size_t adapterAt(const ListedAdapters& where, size_t row) {
    return row < where.adapterOf.size() ? where.adapterOf[row] : 0;
}

// The rows that answered on adapter `k`, in row order.
std::vector<size_t> rowsOf(const ListedAdapters& where, size_t rowCount, size_t k) {
    std::vector<size_t> rows;
    for (size_t r = 0; r < rowCount; ++r)
        if (adapterAt(where, r) == k) rows.push_back(r);
    return rows;
}

std::vector<CamInfo> devicesAt(const std::vector<CamInfo>& devices,
                               const std::vector<size_t>& rows) {
    std::vector<CamInfo> out;
    out.reserve(rows.size());
    for (size_t r : rows) out.push_back(devices[r]);
    return out;
}

void appendNote(std::string& notes, const std::string& note) {
    if (note.empty()) return;
    if (!notes.empty()) notes += "\n";
    notes += note;
}
}  // namespace

WindowBatch PlanWindowBatch(BatchOrder order, const std::vector<CamInfo>& devices,
                            const ListedAdapters& where, const std::vector<bool>& ticked,
                            const MaintenanceOptions& base, const std::string& broadcast,
                            int lang) {
    WindowBatch out;
    const size_t adapters = where.adapters.size();
    const bool several = adapters > 1;
    // With several adapters, only an IP change keeps the typed gateway, so every other command
    // uses each adapter's own gateway.
    if (several && order.updateType != SYSTEM_MODIFY_IP) order.gateway.clear();
    std::vector<size_t> tickedRows;
    std::vector<char> adapterTicked(adapters, 0);
    // Ticks past the device list are ignored; a row whose adapter index is out of range is still
    // counted as ticked but marks no adapter.
    for (size_t r = 0; r < ticked.size() && r < devices.size(); ++r) {
        if (!ticked[r]) continue;
        tickedRows.push_back(r);
        if (adapterAt(where, r) < adapters) adapterTicked[adapterAt(where, r)] = 1;
    }
    const NetCardEntry* first = where.adapters.empty() ? nullptr : &where.adapters.front();
    // With nothing ticked or no adapter, the result is RefuseOrder's answer for that count and
    // adapter, and no records.
    if (tickedRows.empty() || first == nullptr) {
        out.refusal = RefuseOrder(order, tickedRows.size(), first, lang);
        return out;
    }
    for (size_t k = 0; k < adapters; ++k) {
        if (!adapterTicked[k]) continue;
        const NetCardEntry& a = where.adapters[k];
        // The first adapter that refuses stops the whole batch.
        if (Refusal why = RefuseOrder(order, tickedRows.size(), &a, lang)) {
            if (several) why.text = a.strIp + ": " + why.text;
            out.refusal = why;
            return out;
        }
    }
    if (Refusal why = RefuseForDevices(order, devices, tickedRows, lang)) {
        out.refusal = why;
        return out;
    }
    for (size_t k = 0; k < adapters; ++k) {
        if (!adapterTicked[k]) continue;
        const NetCardEntry& a = where.adapters[k];
        const BatchRequest request = MakeBatchRequest(order, a, lang);
        // One adapter plans over the list itself (no copy of 10,000 devices).
        std::vector<size_t> rows;
        BatchPlan plan;
        if (several) {
            rows = rowsOf(where, devices.size(), k);
            std::vector<bool> own(rows.size());
            // The ticks are re-indexed to the adapter's own sublist, so the planner's nIndex
            // counts within `rows`.
            for (size_t i = 0; i < rows.size(); ++i) own[i] = ticked[rows[i]];
            plan = PlanBatch(devicesAt(devices, rows), own, request);
        } else {
            plan = PlanBatch(devices, ticked, request);
        }
        appendNote(out.message,
                   several && !plan.message.empty() ? a.strIp + ": " + plan.message : plan.message);
        const MaintenanceOptions options = JobOptionsFor(base, &a, broadcast);
        for (UpdateInfo u : plan.records) {
            // The cap spans all adapters; once it is reached, later adapters still add their notes
            // but no records.
            if (out.records.size() >= kMaxBatchJobs) break;
            // For example, with rows {2, 5, 9} on this adapter, a record with nIndex 1 becomes row
            // 5.
            if (several) u.nIndex = int32_t(rows[size_t(u.nIndex)]);
            out.records.push_back(u);
            out.options.push_back(options);
        }
    }
    return out;
}

std::vector<DeviceMarks> MarkListed(const std::vector<CamInfo>& devices,
                                    const ListedAdapters& where) {
    // With no adapter, the marks are made against an empty address and mask.
    if (where.adapters.empty()) return MarkDevices(devices, "", "");
    if (where.adapters.size() == 1)
        return MarkDevices(devices, where.adapters[0].strIp, where.adapters[0].strMask);
    std::vector<DeviceMarks> marks(devices.size());
    for (size_t k = 0; k < where.adapters.size(); ++k) {
        const std::vector<size_t> rows = rowsOf(where, devices.size(), k);
        const NetCardEntry& a = where.adapters[k];
        const std::vector<DeviceMarks> some =
            MarkDevices(devicesAt(devices, rows), a.strIp, a.strMask);
        // Each adapter's marks are scattered back to their rows, so the result follows the list's
        // order.
        for (size_t i = 0; i < rows.size(); ++i) marks[rows[i]] = some[i];
    }
    return marks;
}

}  // namespace vexlor::frontend
