// Turns one trace record into the cells 1 to 7 of its trace row: protocol,
// time, sender, payload in hex, and the XCP or CCP meaning (command, response,
// error, event or data message with its parameters, CCP command counter).
// Shared by the capture worker, the headless tools, the tests, the fuzzer and
// the benchmarks; no Qt.
//
// Bytes past the end of a packet are never read and never shown, and no byte
// of an earlier record ever appears: a hex dump shows only the bytes that are
// there, a numeric field with any byte past the end shows "?" in place of its
// number, and a decision that needs a missing byte takes the text for "any
// other value".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "c_buffer.h"
#include "trace_row.h"

namespace pelorin {

// Local wall-clock time at which capture was switched on.
struct CaptureStartTime {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// One entry taken from the trace buffer, as GetXcpCommand reported it.
struct TraceRecord {
    int result;                   // GetXcpCommand's result: -1 overflow marker, >= 1 a record
    std::uint8_t type;            // record type 0..4 or any other value
    const std::uint8_t* payload;  // exactly `length` readable bytes (nothing past them)
    std::uint16_t length;
    std::uint32_t timestamp;  // ms since capture start
};

// Record types.
inline constexpr std::uint8_t kXcpFromEcu = 0;
inline constexpr std::uint8_t kXcpFromMaster = 1;
inline constexpr std::uint8_t kComment = 2;
inline constexpr std::uint8_t kCcpFromMaster = 3;
inline constexpr std::uint8_t kCcpFromEcu = 4;

// What a response needs to know of the packets before it. The capture worker
// keeps one for its whole life; both protocols share it.
struct DecoderState {
    // Code of the most recent command from the master, of either protocol;
    // 0 when none is remembered.
    std::uint8_t lastCommandCode = 0;
    // Set with lastCommandCode: the code came from a CCP command. A response
    // of one protocol never reads a command code that the other one left.
    bool lastCommandIsCcp = false;
    // Data elements announced by the most recent upload or download command.
    std::uint16_t pendingElementCount = 0;
};

struct DecodeSettings {
    // The process-wide byte-order flag (1 Motorola, 0 Intel), read for every
    // multi-byte field and written by the positive response to XCP CONNECT;
    // relaxed, since it is shared with the user-interface thread and no other
    // value depends on it. Must not be null.
    std::atomic<std::uint8_t>* motorolaByteOrder;
    std::int32_t maxPayloadLength;  // below 1 -> treat as the default 8
    CaptureStartTime captureStart;  // a snapshot, taken whole by the caller
};

class RecordDecoder {
  public:
    RecordDecoder() = default;
    RecordDecoder(const RecordDecoder&) = delete;
    RecordDecoder& operator=(const RecordDecoder&) = delete;

    // `row` arrives with all eight cells empty. Sets cells 1..7 as the record
    // requires (the Ref cell 0 is the worker's). An overflow marker gets the
    // time, "      O V E R F L O W" and "~~ One or more messages are missing
    // here" and makes the state forget the last command; a comment record
    // gets its comment row; a record of an unlisted type, or a result of 0,
    // leaves the row empty. Updates the decoder state as the protocols need.
    void decode(const TraceRecord& record, DecoderState& state, const DecodeSettings& settings,
                TraceRow& row);

    // The payload hex text of `length` bytes, built in this decoder's buffer:
    // valid until the next call on this decoder.
    std::string_view payloadHexText(const std::uint8_t* bytes, int length,
                                    std::int32_t maxPayloadLength);

  private:
    cBuffer hexBuffer_{1024};
    std::string scratch_;  // for texts that go into a %s of a cell text
};

// Two upper-case hex digits per byte, separated by single blanks, cut after
// the maximum displayed payload length (below 1: the default 8) with " ..."
// appended when cut; empty for a length of 0 or less or when the buffer cannot
// grow. The text is built in `buffer` and valid until it is used again.
std::string_view payloadHexText(cBuffer& buffer, const std::uint8_t* bytes, int length,
                                std::int32_t maxPayloadLength);

// The local time of day of a record, "%d:%02d:%02d.%03d", from the capture
// start time and the record's milliseconds since then. Replaces `out`.
void timeText(std::string& out, const CaptureStartTime& start, std::uint32_t timestamp);

// True when `actual` is at least `needed`; otherwise writes "~ wrong message
// size (%d instead of %d)" into the Parameters cell and gives false.
bool sizeCheck(TraceRow& row, int actual, int needed);

}  // namespace pelorin
