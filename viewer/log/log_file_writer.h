// The text log file: a header line with the time of saving, a ruled line of
// column names, and one fixed-width line per trace row, every line ending in
// CR LF. LogLineBuilder makes the lines (the viewer's Save As and the headless
// capture tool share it); saveLog writes a whole list to a file.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "c_buffer.h"
#include "row_source.h"

namespace pelorin {

inline constexpr std::size_t kLogColumnCount = 8;

// Widths of the columns in the file; they add up to the length of a ruled line.
inline constexpr std::array<std::size_t, kLogColumnCount> kLogColumnWidths = {7,  6,  15, 10,
                                                                              29, 26, 87, 14};
inline constexpr std::array<std::string_view, kLogColumnCount> kLogColumnNames = {
    "Ref", "Prot", "Time", "Sender", "Data", "Command", "Parameters", "CmdCtr"};
inline constexpr std::size_t kLogLineWidth = 194;

// A Data cell longer than this is written as its first kLogDataCut characters
// followed by " ...". Eight payload bytes in hex are exactly this long.
inline constexpr std::size_t kLogDataCut = 23;

class LogLineBuilder {
  public:
    LogLineBuilder();
    LogLineBuilder(const LogLineBuilder&) = delete;
    LogLineBuilder& operator=(const LogLineBuilder&) = delete;

    // "VESKO log file, version 2, created: ..." for the given local date and
    // time, always in the "C" locale, CR LF included. The view stays valid
    // until the next headerLine call.
    std::string_view headerLine(const std::tm& localTime);

    // 194 '-' and CR LF.
    static std::string_view ruledLine();
    // The column names, each filled with spaces to its width, and CR LF.
    static std::string_view nameLine();

    // One row's line, CR LF included, from its eight cell texts. The view
    // stays valid until the next rowLine call. Empty when memory for the line
    // cannot be obtained (a real line is never empty).
    std::string_view rowLine(const std::array<std::string_view, kLogColumnCount>& cells);
    std::string_view rowLine(const std::array<std::string, kLogColumnCount>& cells);

    // Reads the eight cells of one row of the source and builds its line.
    // Empty when memory for a cell or the line cannot be obtained: a cell
    // that cannot be copied never shows the text of an earlier row instead.
    std::string_view rowLine(const RowSource& rows, int row);

  private:
    // One buffer per column for the cell texts read from a RowSource (its
    // views do not survive the next read), and one for the line. All grow to
    // the longest text seen and are reused from row to row.
    std::array<cStringHelper, kLogColumnCount> cells_;
    cStringHelper line_;
    std::array<char, 128> header_{};
};

struct SaveResult {
    bool ok = true;
    int error = 0;        // errno value of the failure, 0 on success
    std::string message;  // "<path>: <system's description of the error>"
};

// Creates the file (or truncates an existing one), writes the header with the
// given local time, the ruled and name lines, and one line per row of the
// source from the first to the last. Each line is one write. On a failure the
// save stops there, what was written stays in the file, and the result names
// the file and the error.
SaveResult saveLog(const std::string& path, const RowSource& rows, const std::tm& localTime);

// The same with the local date and time of now.
SaveResult saveLog(const std::string& path, const RowSource& rows);

}  // namespace pelorin
