// A trace row: the eight text cells that one trace record becomes.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace pelorin {

enum Column : std::size_t {
    kRef = 0,
    kProt = 1,
    kTime = 2,
    kSender = 3,
    kData = 4,
    kCommand = 5,
    kParameters = 6,
    kCmdCtr = 7,
};
inline constexpr std::size_t kColumnCount = 8;

inline constexpr std::array<const char*, kColumnCount> kColumnHeadings = {
    "Ref", "Prot", "Time", "Sender", "Data", "Command", "Parameters", "CmdCtr"};

using TraceRow = std::array<std::string, kColumnCount>;

}  // namespace pelorin
