/*
 * Takes the capture worker's next record, one per call, from the trace buffer library.
 */
#include "library_record_source.h"

#include "vantrel.h"

namespace pelorin {

int LibraryRecordSource::take(std::uint8_t* payload, std::uint16_t* length, std::uint8_t* type,
                              std::uint32_t* timestamp) {
    // The result passes through unchanged: -1 marks lost records, 0 an empty buffer, and any
    // higher value the entries waiting.
    return GetXcpCommand(0, payload, length, type, timestamp);
}

}  // namespace pelorin
