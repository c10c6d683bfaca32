// The simulated ECU's seed-and-key algorithm. It only has to be
// deterministic, so that the key in a trace visibly follows from its seed.
#pragma once

#include <array>
#include <cstdint>

namespace vantrel_sim {

using Seed = std::array<std::uint8_t, 4>;
using Key = std::array<std::uint8_t, 4>;

// Each key byte is its seed byte XOR a per-position mask, rotated left by 3.
Key computeKey(const Seed& seed);

}  // namespace vantrel_sim
