// The command line of vantrel-dump.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel_dump {

struct DumpOptions {
    std::string output;                       // empty: standard output
    bool untilEmpty = false;                  // end at the first empty poll
    std::optional<bool> motorola;             // initial byte order; unset: the setting
    std::optional<std::int32_t> payload;      // maximum displayed payload length
    std::optional<bool> commands, daq, stim;  // capture classes; unset: the settings
};

struct ParseResult {
    enum class Action { Run, Help, Version, Error } action = Action::Run;
    DumpOptions options;
    std::string error;  // one line naming the bad option or value
};

ParseResult parseDumpOptions(const std::vector<std::string>& args);

std::string dumpUsage();

}  // namespace vantrel_dump
