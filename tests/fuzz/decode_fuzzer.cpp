// Feeds random sequences of trace records through the record decoder, with
// one decoder state across the sequence as the capture worker keeps it.
//
// Input: one settings byte (bit 0 the initial byte order, bits 1 to 7 the
// maximum displayed payload length minus 8, so that values below 1 occur),
// then records: a kind byte, a length byte and that many payload bytes (fewer
// at the end of the input). Kind modulo 8: 0 to 4 the record types, 5 an
// unlisted type, 6 an overflow marker, 7 the user switching the byte order.
//
// Every payload is copied to a heap block of exactly its length, so that a
// read past a packet's end is caught by AddressSanitizer. The texts the
// decoder builds are checked to be printable and bounded.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "record_decoder.h"

namespace {

using pelorin::TraceRow;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool printable(const std::string& text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

void checkRow(const TraceRow& row, std::uint8_t type, int length, int maxShown) {
    require(row[pelorin::kRef].empty());
    for (std::size_t cell = 1; cell < row.size(); ++cell) {
        // A comment's text is the producer's, byte for byte.
        if (!(type == pelorin::kComment && cell == pelorin::kParameters)) {
            require(printable(row[cell]));
        }
    }
    const int shown = length < maxShown ? length : maxShown;
    require(row[pelorin::kData].size() <= static_cast<std::size_t>(3 * shown + 3));
    // No cell is longer than a few dumps of the shown bytes and a format text.
    for (const std::string& cell : row) {
        require(cell.size() <= static_cast<std::size_t>(3 * maxShown + 256 + length));
    }
    if (type == pelorin::kXcpFromEcu || type == pelorin::kXcpFromMaster) {
        require(row[pelorin::kCmdCtr].empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::atomic<std::uint8_t> motorola{static_cast<std::uint8_t>(data[0] & 1)};
    const std::int32_t maxPayload = (data[0] >> 1) - 8;
    const int maxShown = maxPayload < 1 ? 8 : maxPayload;
    pelorin::DecodeSettings settings{&motorola, maxPayload, {23, 59, 58, 999}};
    pelorin::DecoderState state;
    pelorin::RecordDecoder decoder;
    TraceRow row;

    std::size_t pos = 1;
    std::uint32_t timestamp = 0;
    while (pos + 2 <= size) {
        const std::uint8_t kind = data[pos] % 8;
        std::size_t length = data[pos + 1];
        pos += 2;
        if (length > size - pos) {
            length = size - pos;
        }
        const std::uint8_t* bytes = data + pos;
        pos += length;
        timestamp += 997u * static_cast<std::uint32_t>(length);
        for (std::string& cell : row) {
            cell.clear();
        }
        if (kind == 7) {
            motorola.store(motorola.load() ^ 1, std::memory_order_relaxed);
            continue;
        }
        if (kind == 6) {
            decoder.decode({-1, 0, nullptr, 0, timestamp}, state, settings, row);
            require(state.lastCommandCode == 0);
            continue;
        }
        const std::uint8_t type = kind == 5 ? 0x80 : kind;
        auto payload = std::make_unique<std::uint8_t[]>(length);
        std::memcpy(payload.get(), bytes, length);
        decoder.decode({1, type, payload.get(), static_cast<std::uint16_t>(length), timestamp},
                       state, settings, row);
        checkRow(row, type, static_cast<int>(length), maxShown);
    }
    return 0;
}
