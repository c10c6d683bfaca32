// The decoding of one packet in progress: bounds-checked reads of its fields,
// the decoder state, and the cells being written. The protocol tables' cell
// formatters get one of these.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "record_decoder.h"
#include "text_format.h"

namespace pelorin {

class Decoding {
  public:
    Decoding(const std::uint8_t* bytes, int length, DecoderState& state,
             const DecodeSettings& settings, cBuffer& hexBuffer, std::string& scratch,
             TraceRow& row)
        : bytes_(bytes),
          length_(length),
          state_(state),
          settings_(settings),
          hexBuffer_(hexBuffer),
          scratch_(scratch),
          row_(row) {}

    int length() const { return length_; }

    // Fields at fixed offsets. A field with any byte past the end is absent.
    Num u8(int n) const { return n < length_ ? Num::of(bytes_[n]) : Num::absent(); }
    Num u16(int n) const {
        if (n + 1 >= length_) {
            return Num::absent();
        }
        const std::uint32_t a = bytes_[n], b = bytes_[n + 1];
        return Num::of(motorola() ? a << 8 | b : b << 8 | a);
    }
    Num u32(int n) const {
        if (n + 3 >= length_) {
            return Num::absent();
        }
        std::uint32_t v = 0;
        if (motorola()) {
            for (int i = 0; i < 4; ++i) {
                v = v << 8 | bytes_[n + i];
            }
        } else {
            for (int i = 3; i >= 0; --i) {
                v = v << 8 | bytes_[n + i];
            }
        }
        return Num::of(v);
    }

    // The hex text of `count` bytes from byte `from`: only the bytes that are
    // there (an absent count shows none). Valid until the next hex text.
    std::string_view hex(int from, int count) {
        const int there = std::min(count, length_ - from);
        return payloadHexText(hexBuffer_, bytes_ + std::min(from, length_), there,
                              settings_.maxPayloadLength);
    }
    std::string_view hex(int from, Num count) {
        return hex(from, count.present ? static_cast<int>(std::min(count.value, 0xFFFFu)) : 0);
    }

    DecoderState& state() { return state_; }
    void setMotorola(bool on) {
        settings_.motorolaByteOrder->store(on ? 1 : 0, std::memory_order_relaxed);
    }

    // Cell writers: command, parameters (replace or append) and CmdCtr.
    template <class... Args>
    void command(FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        assignFormat(row_[kCommand], format, args...);
    }
    template <class... Args>
    void params(FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        assignFormat(row_[kParameters], format, args...);
    }
    template <class... Args>
    void appendParams(FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        appendFormat(row_[kParameters], format, args...);
    }
    void cmdCtr(Num counter) { assignFormat(row_[kCmdCtr], "%02X", counter); }

    // A text for a %s of a cell text, built in the scratch text; valid until
    // the next scratch text.
    template <class... Args>
    std::string_view scratch(FormatString<std::type_identity_t<Args>...> format,
                             const Args&... args) {
        assignFormat(scratch_, format, args...);
        return scratch_;
    }
    std::string& scratchText() { return scratch_; }

    bool sizeCheck(int needed) { return pelorin::sizeCheck(row_, length_, needed); }

  private:
    bool motorola() const {
        return settings_.motorolaByteOrder->load(std::memory_order_relaxed) != 0;
    }

    const std::uint8_t* bytes_;
    int length_;
    DecoderState& state_;
    const DecodeSettings& settings_;
    cBuffer& hexBuffer_;
    std::string& scratch_;
    TraceRow& row_;
};

// A cell formatter of a protocol table row.
using Formatter = void (*)(Decoding&);

// The smaller of a field and a limit; absent stays absent.
constexpr Num atMost(Num n, std::uint32_t limit) {
    return n.present ? Num::of(std::min(n.value, limit)) : n;
}

// The text of a field from a list indexed by its value; nullptr when the
// field is absent or beyond the list.
template <std::size_t N>
constexpr const char* listedText(Num n, const char* const (&texts)[N]) {
    return n.present && n.value < N ? texts[n.value] : nullptr;
}

// One last command code serves both protocols, but a response of one
// protocol never answers a command of the other: a CCP master packet may carry
// any code, also one that the XCP responses know.
enum class Protocol : bool { kXcp, kCcp };

inline void rememberCommand(DecoderState& s, Protocol p, std::uint32_t code) {
    s.lastCommandCode = static_cast<std::uint8_t>(code);
    s.lastCommandIsCcp = p == Protocol::kCcp;
}

// The command a response of this protocol answers; 0 for none.
inline std::uint8_t answeredCommand(const DecoderState& s, Protocol p) {
    return s.lastCommandIsCcp == (p == Protocol::kCcp) ? s.lastCommandCode : 0;
}

// The row of a code table for a field; nullptr when the field is absent or
// its value is not listed.
template <class Table>
constexpr auto lookUp(const Table& table, Num code) -> decltype(table.find(0u)) {
    return code.present ? table.find(code.value) : nullptr;
}

// Decoders of the four packet record types.
void decodeXcpFromMaster(Decoding& d);
void decodeXcpFromEcu(Decoding& d);
void decodeCcpFromMaster(Decoding& d);
void decodeCcpFromEcu(Decoding& d);

}  // namespace pelorin
