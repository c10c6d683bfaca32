// Payloads that carry their producer, sequence number, own length and a
// checksum, so that a reader can tell an intact record from a misframed one.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::testing {

struct Frame {
    std::uint8_t producer;
    std::uint32_t seq;
};

// Byte 0 is 0xFF (an XCP response PID, so the command class passes it), then
// producer, seq (4, LE), length (2, LE), filler, and a checksum byte.
inline std::vector<std::uint8_t> framedPayload(std::uint8_t producer, std::uint32_t seq,
                                               std::uint16_t n) {
    if (n < 9)
        n = 9;
    std::vector<std::uint8_t> p(n);
    p[0] = 0xFF;
    p[1] = producer;
    for (int i = 0; i < 4; ++i)
        p[2 + i] = static_cast<std::uint8_t>(seq >> (8 * i));
    p[6] = static_cast<std::uint8_t>(n);
    p[7] = static_cast<std::uint8_t>(n >> 8);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (i >= 8)
            p[i] = static_cast<std::uint8_t>(seq * 31 + i);
        sum = static_cast<std::uint8_t>(sum + p[i]);
    }
    p[n - 1] = sum;
    return p;
}

// True when the payload is intact; fills frame.
inline bool checkFramed(const std::uint8_t* p, std::uint16_t n, Frame& frame) {
    if (n < 9 || p[0] != 0xFF || (p[6] | p[7] << 8) != n)
        return false;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        sum = static_cast<std::uint8_t>(sum + p[i]);
    if (sum != p[n - 1])
        return false;
    frame.producer = p[1];
    frame.seq = static_cast<std::uint32_t>(p[2]) | static_cast<std::uint32_t>(p[3]) << 8 |
                static_cast<std::uint32_t>(p[4]) << 16 | static_cast<std::uint32_t>(p[5]) << 24;
    for (std::size_t i = 8; i + 1 < n; ++i) {
        if (p[i] != static_cast<std::uint8_t>(frame.seq * 31 + i))
            return false;
    }
    return true;
}

}  // namespace vantrel::testing
