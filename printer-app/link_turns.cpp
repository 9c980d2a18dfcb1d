#include "printer-app/link_turns.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "printer-app/printer_state.hpp"

namespace inkless::app {

namespace {

// How often a job waiting for its turn looks again at the jobs PAPPL has started.
constexpr auto kLookAgain = std::chrono::milliseconds(20);

// The ids of the printer's jobs older than `job` that PAPPL is processing.
std::vector<int> older_at_work(pappl_job_t* job) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    struct Seen {
        int id;
        std::vector<int> older;
    } seen{papplJobGetID(job), {}};
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* other, void* data) {
            auto& s = *static_cast<Seen*>(data);
            const int id = papplJobGetID(other);
            if (id < s.id && papplJobGetState(other) == IPP_JSTATE_PROCESSING) {
                s.older.push_back(id);
            }
        },
        &seen, 1, kEveryJob);
    return seen.older;
}

}  // namespace

void LinkTurns::take(pappl_job_t* job) {
    const int id = papplJobGetID(job);
    {
        const std::lock_guard lock(_mutex);
        _asking.insert(id);
    }
    for (;;) {
        // PAPPL's own locks are taken outside ours.
        const std::vector<int> older = older_at_work(job);
        std::unique_lock lock(_mutex);
        const bool first = *_asking.begin() == id;
        const bool none_older_coming = std::all_of(older.begin(), older.end(), [&](int other) {
            return _asking.contains(other) || _owner == other;
        });
        if (!_owner && first && none_older_coming) {
            _asking.erase(id);
            _owner = id;
            return;
        }
        _changed.wait_for(lock, kLookAgain);
    }
}

void LinkTurns::give_back(pappl_job_t* job) {
    {
        const std::lock_guard lock(_mutex);
        if (_owner == papplJobGetID(job)) _owner.reset();
    }
    _changed.notify_all();
}

}  // namespace inkless::app
