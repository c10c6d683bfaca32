// A row store in memory, for the headless tools, tests and benchmarks. It
// keeps the rows and counts the list operations that a screen would show.
#pragma once

#include <deque>
#include <vector>

#include "row_source.h"
#include "row_store.h"

namespace pelorin {

class MemoryRowStore : public RowStore, public RowSource {
  public:
    void apply(RowBatch& batch) override {
        ++batches;
        if (batch.clearAll)
            rows.clear();
        if (batch.suspendRedraw)
            redrawOn = false;
        for (int i = 0; i < batch.deleteFromTop && !rows.empty(); ++i)
            rows.pop_front();
        for (TraceRow& r : batch.rows)
            rows.push_back(std::move(r));
        if (batch.resumeRedraw) {
            redrawOn = true;
            repaintsAt.push_back(static_cast<int>(rows.size()));
        }
        if (batch.scrollToLast)
            scrolledTo.push_back(static_cast<int>(rows.size()) - 1);
        largestBatch = std::max(largestBatch, batch.rows.size());
    }

    int rowCount() const override { return static_cast<int>(rows.size()); }
    std::string_view cellText(int row, std::size_t column) const override {
        return rows[static_cast<std::size_t>(row)][column];
    }

    std::deque<TraceRow> rows;
    bool redrawOn = true;
    std::vector<int> repaintsAt;  // list size at each resumed repaint
    std::vector<int> scrolledTo;  // row made visible at each scroll
    std::size_t batches = 0;
    std::size_t largestBatch = 0;
};

}  // namespace pelorin
