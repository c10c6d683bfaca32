/*
 * Sends every piece of text through write, which flushes it at once and keeps the errno of the
 * first failure. Once that is set, every later write returns false, so a header or batch stops at
 * the first failed line.
 */
#include "line_output_store.h"

#include <cerrno>

namespace vantrel_dump {

bool LineOutputStore::write(std::string_view text) {
    if (error_ != 0)
        return false;
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool LineOutputStore::writeHeader(const std::tm& localTime) {
    return write(lines_.headerLine(localTime)) && write(lines_.ruledLine()) &&
           write(lines_.nameLine()) && write(lines_.ruledLine());
}

void LineOutputStore::apply(pelorin::RowBatch& batch) {
    for (const pelorin::TraceRow& row : batch.rows) {
        const std::string_view line = lines_.rowLine(row);
        if (line.empty()) {
            // An empty row line counts as a failure. ENOMEM is kept only when no earlier error is
            // already held.
            error_ = error_ != 0 ? error_ : ENOMEM;
            return;
        }
        if (!write(line))
            return;
    }
}

}  // namespace vantrel_dump
