// Where the capture worker takes its records from: the trace buffer library
// in the viewer and the headless tool, a script in tests.
#pragma once

#include <cstdint>

namespace pelorin {

class RecordSource {
  public:
    virtual ~RecordSource() = default;
    // Takes the oldest entry, with GetXcpCommand's results: n >= 1 a record
    // (n entries were waiting), -1 an overflow marker (timestamp set), 0
    // nothing waiting. `payload` has room for 65,529 bytes.
    virtual int take(std::uint8_t* payload, std::uint16_t* length, std::uint8_t* type,
                     std::uint32_t* timestamp) = 0;
};

}  // namespace pelorin
