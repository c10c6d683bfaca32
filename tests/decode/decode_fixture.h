// A record decoder with its state and settings, and helpers that decode one
// packet from an exactly sized heap copy, so that AddressSanitizer reports any
// read past the packet's end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "record_decoder.h"

namespace pelorin::test {

using Bytes = std::vector<std::uint8_t>;

// The cells a protocol decoder writes.
struct Meaning {
    std::string command;
    std::string params;
    std::string cmdCtr;
    bool operator==(const Meaning&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Meaning& m) {
    return os << "{command \"" << m.command << "\", params \"" << m.params << "\", cmdCtr \""
              << m.cmdCtr << "\"}";
}

class DecoderFixture {
  public:
    std::atomic<std::uint8_t> motorola{0};
    DecoderState state;
    RecordDecoder decoder;
    DecodeSettings settings{&motorola, 8, {}};

    TraceRow record(std::uint8_t type, const Bytes& packet, std::uint32_t timestamp = 0) {
        const auto copy = std::make_unique<std::uint8_t[]>(packet.size());
        std::copy(packet.begin(), packet.end(), copy.get());
        TraceRow row;
        decoder.decode({1, type, copy.get(), static_cast<std::uint16_t>(packet.size()), timestamp},
                       state, settings, row);
        return row;
    }
    TraceRow overflow(std::uint32_t timestamp = 0) {
        TraceRow row;
        decoder.decode({-1, 0, nullptr, 0, timestamp}, state, settings, row);
        return row;
    }

    static Meaning meaning(const TraceRow& row) {
        return {row[kCommand], row[kParameters], row[kCmdCtr]};
    }
    Meaning xcpMaster(const Bytes& p) { return meaning(record(kXcpFromMaster, p)); }
    Meaning xcpEcu(const Bytes& p) { return meaning(record(kXcpFromEcu, p)); }
    Meaning ccpMaster(const Bytes& p) { return meaning(record(kCcpFromMaster, p)); }
    Meaning ccpEcu(const Bytes& p) { return meaning(record(kCcpFromEcu, p)); }
};

// Names a parameterised case by its `name` field.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

}  // namespace pelorin::test
