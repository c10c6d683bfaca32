// The command line of vantrel-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "packet_builder.h"

namespace vantrel_sim {

enum class Protocols { Xcp, Ccp, Both };

struct Options {
    Protocols protocols = Protocols::Both;
    std::uint32_t rate = 100;            // DAQ packets a second
    std::uint32_t durationSeconds = 0;   // 0: until SIGINT or SIGTERM
    std::optional<std::uint64_t> burst;  // DAQ packets sent unpaced, then end
    ByteOrder byteOrder = ByteOrder::Intel;
    bool capture = false;  // switch capture on before sending
};

enum class Action { Run, Help, Version, Error };

struct ParseResult {
    Action action = Action::Run;
    Options options;
    std::string error;  // one line naming the bad option or value, for Action::Error
};

// Exit status of a bad command line.
inline constexpr int kExitUsage = 2;

inline constexpr std::uint32_t kMaxRate = 1'000'000;
inline constexpr std::uint32_t kMaxDurationSeconds = 1'000'000;
inline constexpr std::uint64_t kMaxBurst = 1'000'000'000;

// Parses the arguments that follow the program name. Options take their
// value as the next argument or after '=' (--rate 50, --rate=50); a repeated
// option keeps its last value.
ParseResult parseOptions(std::span<const std::string_view> args);

// The text of --help.
std::string usageText();

}  // namespace vantrel_sim
