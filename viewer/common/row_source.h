// Read access to a list of trace rows, as the log writer needs it: the
// viewer's list model and the headless tools' stores both offer it.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelorin {

class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    // The full text of one cell, however long. The view stays valid until the
    // next call on the source.
    virtual std::string_view cellText(int row, std::size_t column) const = 0;
};

}  // namespace pelorin
