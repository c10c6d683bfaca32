// vantrel-dump's command line and its line-writing store.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dump_options.h"
#include "line_output_store.h"

namespace vantrel_dump {
namespace {

using Action = ParseResult::Action;

// The options come in both spellings: "-o" and "--payload" take their value from the next
// argument, while "--byte-order=motorola" carries it after an equals sign.
TEST(DumpOptions, AcceptsEveryOptionInBothForms) {
    const ParseResult r =
        parseDumpOptions({"-o", "trace.xlg", "--until-empty", "--byte-order=motorola", "--payload",
                          "16", "--no-commands", "--daq", "--stim"});
    ASSERT_EQ(Action::Run, r.action) << r.error;
    EXPECT_EQ("trace.xlg", r.options.output);
    EXPECT_TRUE(r.options.untilEmpty);
    EXPECT_EQ(true, r.options.motorola);
    EXPECT_EQ(16, r.options.payload);
    EXPECT_EQ(false, r.options.commands);
    EXPECT_EQ(true, r.options.daq);
    EXPECT_EQ(true, r.options.stim);

    // With no arguments the parse still runs, and every optional setting stays unset rather than
    // taking a default.
    const ParseResult defaults = parseDumpOptions({});
    EXPECT_EQ(Action::Run, defaults.action);
    EXPECT_FALSE(defaults.options.motorola.has_value());
    EXPECT_FALSE(defaults.options.payload.has_value());
    EXPECT_FALSE(defaults.options.commands.has_value());
    // "-h" gives Help even after a valid option earlier on the command line.
    EXPECT_EQ(Action::Help, parseDumpOptions({"--daq", "-h"}).action);
    EXPECT_EQ(Action::Version, parseDumpOptions({"--version"}).action);
}

TEST(DumpOptions, RejectsBadOptionsAndValuesNamingThem) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Each message names the option as it was typed, except for an empty "--output=", which is
    // named without the equals sign. Flags such as "--daq" take no value, and a bare file name
    // counts as an unknown option. Payload lengths must be whole numbers from 1 to 65535 with no
    // trailing text.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-o"}, "option '-o' needs a file name"},
        {{"--output="}, "option '--output' needs a file name"},
        {{"--byte-order", "big"}, "invalid byte order 'big' (intel or motorola)"},
        {{"--byte-order"}, "option '--byte-order' needs intel or motorola"},
        {{"--payload", "0"}, "invalid payload length '0' (1 to 65535)"},
        {{"--payload", "12x"}, "invalid payload length '12x' (1 to 65535)"},
        {{"--payload=70000"}, "invalid payload length '70000' (1 to 65535)"},
        {{"--daq=1"}, "unknown option '--daq=1'"},
        {{"trace.xlg"}, "unknown option 'trace.xlg'"},
    };
    for (const Case& c : cases) {
        const ParseResult r = parseDumpOptions(c.args);
        // The expected message is streamed into the failure so that a failing case can be
        // identified.
        EXPECT_EQ(Action::Error, r.action) << c.error;
        EXPECT_EQ(c.error, r.error);
    }
}

TEST(LineOutputStore, WritesTheLogHeaderAndOneLinePerRow) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    LineOutputStore store(out);
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so this is March 5, 2024, 14:07:09, as the
    // header check expects.
    when.tm_year = 124;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    ASSERT_TRUE(store.writeHeader(when));
    pelorin::RowBatch batch;
    batch.rows.push_back(
        {"0", "XCP", "9:05:03.007", "Master", "FF 00", "CONNECT", "Mode=NORMAL", ""});
    batch.deleteFromTop = 3;  // means nothing on a stream
    store.apply(batch);
    std::fclose(out);
    const std::string all(text, size);
    std::free(text);
    EXPECT_EQ(0, store.error());
    // rfind with position 0 returns 0 only when the header starts the output.
    EXPECT_EQ(0u, all.rfind("VESKO log file, version 2, created: March 05, 2024, 14:07:09\r\n", 0));
    // Each field is padded to a fixed column width. The empty last field becomes 76 spaces, and
    // the line ends in CRLF.
    const std::string row =
        "0      XCP   9:05:03.007    Master    FF 00                        "
        "CONNECT                   Mode=NORMAL" +
        std::string(76, ' ') + "\r\n";
    EXPECT_EQ(row, all.substr(all.size() - row.size()));
    // Five newlines in all, with one belonging to the row, so the header takes four lines.
    EXPECT_EQ(5, std::count(all.begin(), all.end(), '\n'));
}

TEST(LineOutputStore, AFailingWriteIsReportedAndStopsOutput) {
    // Any write to /dev/full fails with ENOSPC.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(nullptr, full);
    LineOutputStore store(full);
    EXPECT_FALSE(store.writeHeader(std::tm{}));
    // error() keeps the errno of the failed write, so callers can report it after writeHeader
    // returns false.
    EXPECT_EQ(ENOSPC, store.error());
    std::fclose(full);
}

}  // namespace
}  // namespace vantrel_dump
