// Packet bytes in the ECU's byte order: every multi-byte field of a
// simulated packet goes through PacketBuilder, so one switch flips them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vantrel_sim {

using Packet = std::vector<std::uint8_t>;

// Intel: least significant byte first; Motorola: most significant byte first.
enum class ByteOrder { Intel, Motorola };

class PacketBuilder {
  public:
    explicit PacketBuilder(ByteOrder order) : order_(order) {}

    PacketBuilder& u8(std::uint8_t v);
    PacketBuilder& u16(std::uint16_t v);
    PacketBuilder& u32(std::uint32_t v);
    // A value of `size` bytes (1 to 4) in the byte order; DAQ entries use it.
    PacketBuilder& value(std::uint32_t v, std::size_t size);
    PacketBuilder& bytes(std::initializer_list<std::uint8_t> v);
    PacketBuilder& bytes(const std::uint8_t* data, std::size_t n);
    // Appends `fill` until the packet is `size` bytes long (CCP messages are 8).
    PacketBuilder& padTo(std::size_t size, std::uint8_t fill = 0);

    Packet take() { return std::move(packet_); }

  private:
    ByteOrder order_;
    Packet packet_;
};

}  // namespace vantrel_sim
