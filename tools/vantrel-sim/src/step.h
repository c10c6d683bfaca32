// A session is a list of steps: one packet with its record type, or a
// comment, in the order the simulator hands them to the trace buffer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "packet_builder.h"
#include "vantrel.h"

namespace vantrel_sim {

struct Step {
    std::uint8_t type = VANTREL_COMMENT;  // a VANTREL_* record type
    Packet packet;                        // the packet, empty for a comment
    std::string text;                     // the comment, empty for a packet
};

// Collects the steps of a script in order; the helpers keep a script readable
// as "master sends, ECU answers".
class Script {
  public:
    Script& comment(std::string text) {
        steps_.push_back(Step{VANTREL_COMMENT, {}, std::move(text)});
        return *this;
    }
    Script& packet(std::uint8_t type, Packet p) {
        steps_.push_back(Step{type, std::move(p), {}});
        return *this;
    }
    std::vector<Step> take() { return std::exchange(steps_, {}); }

  private:
    std::vector<Step> steps_;
};

}  // namespace vantrel_sim
