// The DAQ traffic of one connection: its ODTs as tables of measured signals,
// and a stream that produces their packets in turn (ODT 0, 1, ..., 0, 1, ...)
// with signal values that move from sample to sample.
#pragma once

#include <cstdint>
#include <span>

#include "packet_builder.h"
#include "step.h"

namespace vantrel_sim {

// One ODT entry: a measured variable in the ECU's memory. Its simulated value
// runs up and down between minimum and maximum by `step` every `hold` samples.
struct Signal {
    const char* name;
    std::uint32_t address;
    std::uint8_t size;  // 1, 2 or 4 bytes
    std::uint32_t minimum;
    std::uint32_t maximum;
    std::uint32_t step;
    std::uint32_t hold;
};

using Odt = std::span<const Signal>;

// The value of a signal in sample number `sample` (a triangle wave).
std::uint32_t signalValue(const Signal& signal, std::uint64_t sample);

// A DAQ packet: the PID followed by the ODT's entries in the byte order,
// padded with zeros to `minLength` bytes (8 for a CAN-sized CCP message).
Packet daqPacket(ByteOrder order, std::uint8_t pid, Odt odt, std::uint64_t sample,
                 std::size_t minLength = 0);

struct DaqLayout {
    std::uint8_t recordType;  // VANTREL_XCP_FROM_ECU or VANTREL_CCP_FROM_ECU
    ByteOrder order;
    std::uint8_t firstPid;  // PID of ODT 0; ODT n has firstPid + n
    std::span<const Odt> odts;
    std::size_t minLength;
};

class DaqStream {
  public:
    explicit DaqStream(DaqLayout layout) : layout_(layout) {}

    // The next DAQ packet; after the last ODT of a sample comes ODT 0 of the next.
    Step next();

    std::uint64_t packetsMade() const { return made_; }

  private:
    DaqLayout layout_;
    std::uint64_t made_ = 0;
};

}  // namespace vantrel_sim
