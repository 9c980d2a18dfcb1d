/*
 * Makes labels through a Batch's callbacks, with made() turning each Error into one that names its
 * label. Without keep_going a batch of two or more calls make twice for an index, so make has to
 * give the same result both times.
 */
#include "cli/batch.hpp"

namespace inkless::cli {

namespace {

// Label `i`, or a RowError that names it.
Image made(const Batch& batch, std::size_t i) {
    try {
        return batch.make(i);
    } catch (const Error& e) {
        // Other exceptions than Error pass through unnamed and end the batch, even with
        // keep_going.
        const std::string name = batch.name(i);
        throw RowError(name.empty() ? std::string(e.what()) : name + ": " + e.what());
    }
}

}  // namespace

void run_batch(const Batch& batch, bool keep_going) {
    if (!keep_going) {
        // One label needs no rehearsal: it fails before it is used either way.
        if (batch.count > 1) {
            for (std::size_t i = 0; i < batch.count; ++i) made(batch, i);
        }
        for (std::size_t i = 0; i < batch.count; ++i) batch.use(made(batch, i), i);
        return;
    }
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < batch.count; ++i) {
        std::optional<Image> label;
        try {
            label.emplace(made(batch, i));
        } catch (const RowError& e) {
            failures.emplace_back(e.what());
            continue;
        }
        // Stands outside the try, so an error from use is not counted as a label that could not be
        // made.
        batch.use(*label, i);
    }
    if (failures.empty()) return;
    std::string report;
    for (const auto& failure : failures) report += failure + "\n";
    report += std::to_string(failures.size()) + " of " + std::to_string(batch.count) +
              " labels could not be made";
    throw BatchError(report);
}

}  // namespace inkless::cli
