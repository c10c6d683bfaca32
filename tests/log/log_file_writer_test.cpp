/*
 * Checks how trace rows are saved as a fixed-width text log. The expected file is a header line
 * with the creation time, a ruled line, the column names and another ruled line, then one line per
 * row, all ending in CRLF. Each row cell is padded to its column width, cut with " ..." in the
 * Data column, or followed by a single space when it overflows. TestRows supplies rows through the
 * RowSource interface with one reused scratch text, and LogFileTest gives each test its own
 * temporary directory. The failure tests cover a missing folder, a full device, a file-size limit
 * that cuts a write short and a cell that cannot be copied; each expects the errno, a "path:
 * strerror" message and the bytes written up to the failure.
 */
#include "log_file_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// One test asks for an impossible amount of memory on purpose; under
// AddressSanitizer that must come back as a null pointer, not an abort.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using pelorin::LogLineBuilder;
using pelorin::saveLog;
using Cells = std::array<std::string, pelorin::kLogColumnCount>;

std::string spaces(std::size_t n) {
    return std::string(n, ' ');
}

// Rows in memory. Like the viewer's list, every cellText call reuses one
// scratch text, so a writer that keeps a view past the next call shows the
// wrong text.
class TestRows : public pelorin::RowSource {
  public:
    // With no rows the source is an empty list, which saves only the preamble.
    explicit TestRows(std::vector<Cells> rows = {}) : rows_(std::move(rows)) {}
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    // Each call overwrites scratch_, so a returned view is valid only until the next call.
    std::string_view cellText(int row, std::size_t column) const override {
        // Only the cell before last of the chosen row is affected; in the cell order used by
        // rowCases that is Parameters.
        if (hugeRow_ == row && column == pelorin::kLogColumnCount - 2) {
            // Claims a length that no allocation can hold; never to be read.
            return {scratch_.data(), std::size_t{1} << 62};
        }
        // at() throws for a row or column out of range, instead of reading past the vectors.
        scratch_ = rows_.at(static_cast<std::size_t>(row)).at(column);
        return scratch_;
    }
    // The default of -1 matches no row, so by default every cell is returned normally.
    void makeHuge(int row) { hugeRow_ = row; }

  private:
    std::vector<Cells> rows_;
    int hugeRow_ = -1;
    // This is mutable because cellText is const but must overwrite the scratch text on each call.
    mutable std::string scratch_;
};

// tm_mon is zero-based and tm_year counts from 1900. The fields not set stay zero.
std::tm march5() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

// This is the header expected for the march5() time: month name, two-digit day and a 24-hour time.
const std::string kHeader = "VESKO log file, version 2, created: March 05, 2024, 14:07:09\r\n";
// The ruled line is 194 dashes, the sum of all column widths.
const std::string kRuled = std::string(194, '-') + "\r\n";
// The names are padded to the column widths Ref 7, Prot 6, Time 15, Sender 10, Data 29, Command
// 26, Parameters 87 and CmdCtr 14, which add up to 194. With CRLF the line is 196 bytes, as the
// empty-list test checks.
const std::string kNames = "Ref" + spaces(4) + "Prot" + spaces(2) + "Time" + spaces(11) + "Sender" +
                           spaces(4) + "Data" + spaces(25) + "Command" + spaces(19) + "Parameters" +
                           spaces(77) + "CmdCtr" + spaces(8) + "\r\n";
const std::string kPreamble = kHeader + kRuled + kNames + kRuled;

class LogFileTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX in place, which is why it gets the string's writable buffer. A
    // null result ends the test here.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "logtest-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // This removes the directory together with every file a test wrote into it.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // The file is read in binary mode so that the CRLF line ends are compared byte for byte.
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

struct RowCase {
    const char* name;
    Cells cells;
    std::string line;
};

// Rows in the order they are saved: each line's fill depends on its own cells
// only, so the rows after an overflowing cell are filled as usual.
std::vector<RowCase> rowCases() {
    // Data keeps at most 23 characters. A longer value is cut to 23 plus " ..." (27 characters)
    // and filled with 2 spaces to its width of 29.
    const std::string hex23 = "01 02 03 04 05 06 07 08";
    // At 100 characters this text is longer than the 87-character Parameters column, so it gets a
    // single space instead of fill.
    const std::string params100(100, 'p');
    return {
        {"command row",
         {"0", "XCP", "14:07:09.123", "Master", "FF 00", "CONNECT", "Mode: normal", ""},
         "0" + spaces(6) + "XCP" + spaces(3) + "14:07:09.123" + spaces(3) + "Master" + spaces(4) +
             "FF 00" + spaces(24) + "CONNECT" + spaces(19) + "Mode: normal" + spaces(75) + "\r\n"},
        {"Data of 23 characters stays whole",
         {"1", "XCP", "14:07:09.124", "ECU", hex23, "", "", ""},
         "1" + spaces(6) + "XCP" + spaces(3) + "14:07:09.124" + spaces(3) + "ECU" + spaces(7) +
             hex23 + spaces(6) + spaces(26) + spaces(87) + "\r\n"},
        {"Data of 24 characters is cut",
         {"2", "XCP", "14:07:09.125", "ECU", "0123456789ABCDEFGHIJKLMN", "", "", ""},
         "2" + spaces(6) + "XCP" + spaces(3) + "14:07:09.125" + spaces(3) + "ECU" + spaces(7) +
             "0123456789ABCDEFGHIJKLM ..." + spaces(2) + spaces(26) + spaces(87) + "\r\n"},
        {"long Data is cut to the same length",
         {"3", "XCP", "14:07:09.126", "ECU", hex23 + " 09 0A 0B 0C ...", "", "", ""},
         "3" + spaces(6) + "XCP" + spaces(3) + "14:07:09.126" + spaces(3) + "ECU" + spaces(7) +
             hex23 + " ..." + spaces(2) + spaces(26) + spaces(87) + "\r\n"},
        {"overflow row: Ref of 7 characters gets no fill",
         {"~ ~ ~ ~", "", "14:07:09.200", "", "", "      O V E R F L O W",
          "~~ One or more messages are missing here", ""},
         "~ ~ ~ ~" + spaces(6) + "14:07:09.200" + spaces(3) + spaces(10) + spaces(29) +
             "      O V E R F L O W" + spaces(5) + "~~ One or more messages are missing here" +
             spaces(47) + "\r\n"},
        {"Parameters of 100 characters get one space",
         {"5", "CCP", "14:07:09.300", "Master", "01 02", "UPLOAD", params100, "12"},
         "5" + spaces(6) + "CCP" + spaces(3) + "14:07:09.300" + spaces(3) + "Master" + spaces(4) +
             "01 02" + spaces(24) + "UPLOAD" + spaces(20) + params100 + " " + "12" + "\r\n"},
        {"row after an overflowing cell",
         {"6", "CCP", "14:07:09.301", "ECU", "FF 00 12", "UPLOAD", "ok", "12"},
         "6" + spaces(6) + "CCP" + spaces(3) + "14:07:09.301" + spaces(3) + "ECU" + spaces(7) +
             "FF 00 12" + spaces(21) + "UPLOAD" + spaces(20) + "ok" + spaces(85) + "12" + "\r\n"},
        {"comment row",
         {"7", "", "------", "", "", "-------------", "Marker 1", ""},
         "7" + spaces(6) + spaces(6) + "------" + spaces(9) + spaces(10) + spaces(29) +
             "-------------" + spaces(13) + "Marker 1" + spaces(79) + "\r\n"},
        {"every cell overflowing",
         {"12345678", "XCP/CAN", "123:45:67.8901", "MasterMaster", "", std::string(27, 'c'),
          std::string(88, 'p'), std::string(20, 'x')},
         "12345678 XCP/CAN 123:45:67.8901" + spaces(1) + "MasterMaster " + spaces(29) +
             std::string(27, 'c') + " " + std::string(88, 'p') + " " + std::string(20, 'x') +
             "\r\n"},
        {"line longer than the writer's block of 64 KiB",
         {"8", "XCP", "14:07:09.400", "ECU", "", "", std::string(70000, 'q'), "3"},
         "8" + spaces(6) + "XCP" + spaces(3) + "14:07:09.400" + spaces(3) + "ECU" + spaces(7) +
             spaces(29) + spaces(26) + std::string(70000, 'q') + " 3\r\n"},
        {"empty row: no fill after CmdCtr", {}, spaces(180) + "\r\n"},
    };
}

TEST_F(LogFileTest, EmptyListIsHeaderRuledNamesRuled) {
    const std::string file = path("empty.xlg");
    const pelorin::SaveResult result = saveLog(file, TestRows{}, march5());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(contents(file), kPreamble);
    // This pins the column-name line at 194 characters plus CRLF.
    EXPECT_EQ(kNames.size(), 196u);
}

TEST(LogLineBuilder, HeaderLine) {
    struct Case {
        std::tm time;
        const char* line;
    };
    // The unset month (0) is January and the unset time fields give 00:00:00.
    std::tm newYear{};
    newYear.tm_year = 1999 - 1900;
    newYear.tm_mday = 1;
    std::tm lastSecond{};
    lastSecond.tm_year = 2031 - 1900;
    lastSecond.tm_mon = 11;
    lastSecond.tm_mday = 31;
    lastSecond.tm_hour = 23;
    lastSecond.tm_min = 59;
    lastSecond.tm_sec = 59;
    const Case cases[] = {
        {march5(), "VESKO log file, version 2, created: March 05, 2024, 14:07:09\r\n"},
        {newYear, "VESKO log file, version 2, created: January 01, 1999, 00:00:00\r\n"},
        {lastSecond, "VESKO log file, version 2, created: December 31, 2031, 23:59:59\r\n"},
    };
    // One builder serves all three cases, which checks that it keeps nothing from an earlier
    // header.
    LogLineBuilder builder;
    for (const Case& c : cases) {
        EXPECT_EQ(builder.headerLine(c.time), c.line);
    }
}

// Cells handed over as views without data (the capture tool's empty cells)
// are empty cells.
TEST(LogLineBuilder, ViewsWithoutData) {
    LogLineBuilder builder;
    // Value-initialised string_views have null data and zero size. Each is padded like an empty
    // cell except CmdCtr, giving 194 − 14 = 180 spaces.
    const std::array<std::string_view, pelorin::kLogColumnCount> cells{};
    EXPECT_EQ(builder.rowLine(cells), spaces(180) + "\r\n");
}

TEST_F(LogFileTest, RowLines) {
    const std::vector<RowCase> cases = rowCases();
    std::vector<Cells> cells;
    std::string expected = kPreamble;
    LogLineBuilder builder;
    // Each expected line is checked twice: by the builder alone here and as part of the saved file
    // below.
    for (const RowCase& c : cases) {
        cells.push_back(c.cells);
        expected += c.line;
        // The builder alone, reused from row to row as the capture tool uses it.
        EXPECT_EQ(builder.rowLine(c.cells), c.line) << c.name;
    }

    const std::string file = path("rows.xlg");
    const pelorin::SaveResult result = saveLog(file, TestRows{cells}, march5());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(contents(file), expected);
}

TEST_F(LogFileTest, SavingOverALongerFileReplacesItsContent) {
    const std::string file = path("old.xlg");
    {
        std::ofstream old(file, std::ios::binary);
        // The old file is much longer than the new content, so any leftover bytes would show up
        // after the new rows.
        old << std::string(100000, 'x');
    }
    const RowCase row = rowCases().front();
    ASSERT_TRUE(saveLog(file, TestRows{{row.cells}}, march5()).ok);
    EXPECT_EQ(contents(file), kPreamble + row.line);
}

TEST_F(LogFileTest, FileThatCannotBeCreated) {
    // The folder does not exist, so creating the file fails with ENOENT and no file may be left
    // behind.
    const std::string file = path("no-such-folder/trace.xlg");
    const pelorin::SaveResult result = saveLog(file, TestRows{}, march5());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, ENOENT);
    EXPECT_EQ(result.message, file + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(LogFileTest, FullDisk) {
    // On Linux, writes to /dev/full fail with ENOSPC.
    const pelorin::SaveResult result =
        saveLog("/dev/full", TestRows{{rowCases().front().cells}}, march5());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(result.message, std::string("/dev/full: ") + std::strerror(ENOSPC));
}

// A write that fails part-way: the file size limit lets the first row line
// through and cuts the second one short. The save stops there and keeps what
// was written.
TEST_F(LogFileTest, WriteFailingPartWayKeepsWhatWasWritten) {
    const std::vector<RowCase> cases = rowCases();
    std::vector<Cells> cells;
    std::string full = kPreamble;
    for (const RowCase& c : cases) {
        cells.push_back(c.cells);
        full += c.line;
    }
    // The limit lets the preamble and the first row line through, plus the first 50 bytes of the
    // second line.
    const std::size_t limit = kPreamble.size() + cases[0].line.size() + 50;

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const std::string file = path("limited.xlg");
    const pelorin::SaveResult result = saveLog(file, TestRows{cells}, march5());

    // Both settings are restored right after the save, so the checks and later tests run without
    // the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(result.message, file + ": " + std::strerror(EFBIG));
    // The file holds exactly the bytes up to the limit, including the partly written second line.
    EXPECT_EQ(contents(file), full.substr(0, limit));
}

// When a cell's text cannot be copied for lack of memory, its buffer still
// holds the previous row's text; that text must not be written in its place.
TEST_F(LogFileTest, CellThatCannotBeCopiedStopsTheSave) {
    const std::vector<RowCase> cases = rowCases();
    TestRows rows{{cases[0].cells, cases[1].cells, cases[2].cells}};
    // Row 1's Parameters view claims a length that no string can hold, so copying it fails for
    // lack of memory.
    rows.makeHuge(1);

    const std::string file = path("memory.xlg");
    const pelorin::SaveResult result = saveLog(file, rows, march5());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, ENOMEM);
    EXPECT_EQ(result.message, file + ": " + std::strerror(ENOMEM));
    // Only row 0 reaches the file: row 1 is not written with row 0's stale text, and row 2 is
    // never reached.
    EXPECT_EQ(contents(file), kPreamble + cases[0].line);
}

}  // namespace
