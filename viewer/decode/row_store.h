// The list that the capture worker fills. Rows cross to it whole and in
// batches of at most kMaxBatchRows, each batch one call, so that a store
// owned by another thread (the viewer's list) is reached once per batch and
// never once per cell.
#pragma once

#include <cstddef>
#include <vector>

#include "trace_row.h"

namespace pelorin {

inline constexpr std::size_t kMaxBatchRows = 60;

// One batch of list operations, applied in this order.
struct RowBatch {
    bool clearAll = false;  // delete all rows, then reserve reserveRows
    int reserveRows = 0;
    bool suspendRedraw = false;
    int deleteFromTop = 0;       // rows deleted at the top, before appending
    std::vector<TraceRow> rows;  // appended at the end, in order
    bool resumeRedraw = false;   // repaint with the current content
    bool scrollToLast = false;   // make the last row visible

    bool empty() const {
        return !clearAll && !suspendRedraw && deleteFromTop == 0 && rows.empty() && !resumeRedraw &&
               !scrollToLast;
    }
};

class RowStore {
  public:
    virtual ~RowStore() = default;
    // Carries out the batch; the worker waits until it is done. The rows may
    // be moved from.
    virtual void apply(RowBatch& batch) = 0;
};

}  // namespace pelorin
