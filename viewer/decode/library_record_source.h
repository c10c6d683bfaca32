// The production record source: GetXcpCommand of the trace buffer library,
// with a buffer size of 0 (room for 65,529 payload bytes).
#pragma once

#include "record_source.h"

namespace pelorin {

class LibraryRecordSource : public RecordSource {
  public:
    int take(std::uint8_t* payload, std::uint16_t* length, std::uint8_t* type,
             std::uint32_t* timestamp) override;
};

}  // namespace pelorin
