/*
 * Appends fields to the packet being built, and every appender returns the builder so that calls
 * chain. Only value(), reached directly or through u16 and u32, applies the byte order. u8, both
 * bytes overloads and padTo copy bytes exactly as given.
 */
#include "packet_builder.h"

namespace vantrel_sim {

PacketBuilder& PacketBuilder::u8(std::uint8_t v) {
    packet_.push_back(v);
    return *this;
}

PacketBuilder& PacketBuilder::u16(std::uint16_t v) {
    return value(v, 2);
}

PacketBuilder& PacketBuilder::u32(std::uint32_t v) {
    return value(v, 4);
}

PacketBuilder& PacketBuilder::value(std::uint32_t v, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // Intel writes byte 0, the least significant, first, while Motorola starts at size - 1:
        // 0x1234 with size 2 gives 34 12 in Intel order and 12 34 in Motorola order.
        const std::size_t byteIndex = order_ == ByteOrder::Intel ? i : size - 1 - i;
        // Bytes above the fourth of a wider field are zero, never a shift past 31.
        const std::uint8_t b = byteIndex < 4 ? static_cast<std::uint8_t>(v >> (8 * byteIndex)) : 0;
        packet_.push_back(b);
    }
    return *this;
}

PacketBuilder& PacketBuilder::bytes(std::initializer_list<std::uint8_t> v) {
    packet_.insert(packet_.end(), v.begin(), v.end());
    return *this;
}

PacketBuilder& PacketBuilder::bytes(const std::uint8_t* data, std::size_t n) {
    packet_.insert(packet_.end(), data, data + n);
    return *this;
}

PacketBuilder& PacketBuilder::padTo(std::size_t size, std::uint8_t fill) {
    // A packet already at or past size is left as it is, never shortened.
    if (packet_.size() < size) {
        packet_.resize(size, fill);
    }
    return *this;
}

}  // namespace vantrel_sim
