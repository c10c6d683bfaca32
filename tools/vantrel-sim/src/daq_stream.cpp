/*
 * Derives each signal's value from the sample number alone and writes an ODT into a packet of PID
 * and values. DaqStream counts its packets to pick the ODT and sample of the next one.
 */
#include "daq_stream.h"

namespace vantrel_sim {

std::uint32_t signalValue(const Signal& signal, std::uint64_t sample) {
    // A flat or inverted range gives the minimum at every sample.
    if (signal.maximum <= signal.minimum) {
        return signal.minimum;
    }
    const std::uint64_t span = std::uint64_t{signal.maximum} - signal.minimum;
    const std::uint64_t hold = signal.hold == 0 ? 1 : signal.hold;
    const std::uint64_t period = 2 * span;
    // Reduced first, so the product stays below 2^64 for every step below 2^31.
    const std::uint64_t pos = (sample / hold) % period * signal.step % period;
    // For example, take minimum 80, maximum 120, step 1 and hold 10 at sample 450: span is 40,
    // period is 80 and pos is 45. That is past the peak, so the offset is 35 and the value is 115.
    const std::uint64_t offset = pos <= span ? pos : period - pos;
    return static_cast<std::uint32_t>(signal.minimum + offset);
}

Packet daqPacket(ByteOrder order, std::uint8_t pid, Odt odt, std::uint64_t sample,
                 std::size_t minLength) {
    PacketBuilder b(order);
    b.u8(pid);
    for (const Signal& s : odt) {
        b.value(signalValue(s, sample), s.size);
    }
    return b.padTo(minLength).take();
}

Step DaqStream::next() {
    const std::size_t odtCount = layout_.odts.size();
    // With two ODTs, packets 0 and 1 are ODT 0 and ODT 1 of sample 0, and packet 2 is ODT 0 of
    // sample 1. With no ODTs, each packet holds only firstPid plus padding.
    const std::size_t odt = odtCount == 0 ? 0 : made_ % odtCount;
    const std::uint64_t sample = odtCount == 0 ? made_ : made_ / odtCount;
    ++made_;
    const Odt entries = odtCount == 0 ? Odt{} : layout_.odts[odt];
    const auto pid = static_cast<std::uint8_t>(layout_.firstPid + odt);
    return Step{
        layout_.recordType, daqPacket(layout_.order, pid, entries, sample, layout_.minLength), {}};
}

}  // namespace vantrel_sim
