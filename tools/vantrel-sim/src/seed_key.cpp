/*
 * Derives the simulated ECU's key from a seed, one byte at a time.
 */
#include "seed_key.h"

namespace vantrel_sim {

Key computeKey(const Seed& seed) {
    constexpr std::array<std::uint8_t, 4> kMask = {0x5A, 0xC3, 0x96, 0x3C};
    Key key{};
    for (std::size_t i = 0; i < seed.size(); ++i) {
        const auto x = static_cast<std::uint8_t>(seed[i] ^ kMask[i]);
        // The cast drops the bits shifted past bit 7, so x = 0x81 gives 0x0C.
        key[i] = static_cast<std::uint8_t>((x << 3) | (x >> 5));
    }
    return key;
}

}  // namespace vantrel_sim
