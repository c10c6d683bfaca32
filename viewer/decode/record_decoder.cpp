#include "record_decoder.h"

#include <algorithm>
#include <cstring>

#include "decoding.h"
#include "settings_values.h"
#include "text_format.h"

namespace pelorin {

namespace {

constexpr int kOverflowResult = -1;

// What the record types that carry a protocol packet put into their row.
struct PacketKind {
    std::uint8_t type;
    const char* prot;
    const char* sender;
    void (*decode)(Decoding&);
};
constexpr PacketKind kPacketKinds[] = {
    {kXcpFromEcu, "XCP", "ECU", decodeXcpFromEcu},
    {kXcpFromMaster, "XCP", "Master", decodeXcpFromMaster},
    {kCcpFromMaster, "CCP", "Master", decodeCcpFromMaster},
    {kCcpFromEcu, "CCP", "ECU", decodeCcpFromEcu},
};

const PacketKind* packetKind(std::uint8_t type) {
    for (const PacketKind& k : kPacketKinds) {
        if (k.type == type) {
            return &k;
        }
    }
    return nullptr;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string_view payloadHexText(cBuffer& buffer, const std::uint8_t* bytes, int length,
                                std::int32_t maxPayloadLength) {
    if (length <= 0) {
        return {};
    }
    const int shown = std::min(length, usableMaxPayloadLength(maxPayloadLength));
    const bool cut = shown < length;
    // Two digits and a blank (or the terminating NUL) per byte, and " ..." when cut.
    if (!buffer.reserve(3 * static_cast<std::size_t>(shown) + (cut ? 4 : 0))) {
        return {};
    }
    char* out = buffer.data();
    for (int i = 0; i < shown; ++i) {
        if (i > 0) {
            *out++ = ' ';
        }
        *out++ = kHexDigits[bytes[i] >> 4];
        *out++ = kHexDigits[bytes[i] & 0xF];
    }
    if (cut) {
        std::memcpy(out, " ...", 4);
        out += 4;
    }
    *out = '\0';
    return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

std::string_view RecordDecoder::payloadHexText(const std::uint8_t* bytes, int length,
                                               std::int32_t maxPayloadLength) {
    return pelorin::payloadHexText(hexBuffer_, bytes, length, maxPayloadLength);
}

void timeText(std::string& out, const CaptureStartTime& start, std::uint32_t timestamp) {
    int milliseconds = start.millisecond + static_cast<int>(timestamp % 1000);
    int carry = 0;
    if (milliseconds > 999) {
        milliseconds -= 1000;
        carry = 1;
    }
    int seconds = start.second + static_cast<int>(timestamp % 60000 / 1000) + carry;
    carry = 0;
    if (seconds > 59) {
        seconds -= 60;
        carry = 1;
    }
    int minutes = start.minute + static_cast<int>(timestamp % 3600000 / 60000) + carry;
    carry = 0;
    if (minutes > 59) {
        minutes -= 60;
        carry = 1;
    }
    // One subtraction only: a capture that runs past the following midnight
    // shows hours of 24 and more, so the rows stay in order.
    int hours = start.hour + static_cast<int>(timestamp / 3600000) + carry;
    if (hours > 23) {
        hours -= 24;
    }
    assignFormat(out, "%d:%02d:%02d.%03d", Num::of(hours), Num::of(minutes), Num::of(seconds),
                 Num::of(milliseconds));
}

bool sizeCheck(TraceRow& row, int actual, int needed) {
    if (actual >= needed) {
        return true;
    }
    assignFormat(row[kParameters], "~ wrong message size (%d instead of %d)", Num::of(actual),
                 Num::of(needed));
    return false;
}

void RecordDecoder::decode(const TraceRecord& record, DecoderState& state,
                           const DecodeSettings& settings, TraceRow& row) {
    if (record.result == kOverflowResult) {
        timeText(row[kTime], settings.captureStart, record.timestamp);
        row[kCommand] = "      O V E R F L O W";
        row[kParameters] = "~~ One or more messages are missing here";
        // The response after lost records must not be read as the answer to
        // a command before them.
        state.lastCommandCode = 0;
        return;
    }
    if (record.result < 1) {
        return;  // nothing was taken
    }
    if (record.type == kComment) {
        row[kTime] = "------";
        row[kCommand] = "-------------";
        // The comment text ends at its first zero byte or at the payload's end.
        if (record.length > 0) {
            const auto* text = reinterpret_cast<const char*>(record.payload);
            const void* zero = std::memchr(text, 0, record.length);
            row[kParameters].assign(
                text, zero != nullptr ? static_cast<const char*>(zero) : text + record.length);
        }
        return;
    }
    const PacketKind* kind = packetKind(record.type);
    if (kind == nullptr) {
        return;  // an unlisted record type keeps only the worker's Ref cell
    }
    row[kProt] = kind->prot;
    timeText(row[kTime], settings.captureStart, record.timestamp);
    row[kSender] = kind->sender;
    row[kData] = payloadHexText(record.payload, record.length, settings.maxPayloadLength);
    Decoding d(record.payload, record.length, state, settings, hexBuffer_, scratch_, row);
    kind->decode(d);
}

}  // namespace pelorin
