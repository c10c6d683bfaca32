/*
 * Checks parseOptions from no arguments to bad ones: the defaults, values given after a blank or
 * an '=', range limits and repeated options, help and version taking over the rest of the line,
 * and a table of bad command lines. Each test reads the ParseResult's action first, then its
 * options when the action is Run or its error text when it is Error. The bad-line table expects
 * one exact message per case, so a change to any message text must be matched here.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel_sim {
namespace {

// Takes the vector by value, so tests can pass brace lists of string literals.
ParseResult parse(std::vector<std::string_view> args) {
    return parseOptions(args);
}

TEST(Options, NoArgumentsGiveTheDefaults) {
    // With no arguments the run is unbounded: duration 0 and no burst.
    const ParseResult r = parse({});
    ASSERT_EQ(r.action, Action::Run);
    EXPECT_EQ(r.options.protocols, Protocols::Both);
    EXPECT_EQ(r.options.rate, 100u);
    EXPECT_EQ(r.options.durationSeconds, 0u);
    EXPECT_FALSE(r.options.burst.has_value());
    EXPECT_EQ(r.options.byteOrder, ByteOrder::Intel);
    EXPECT_FALSE(r.options.capture);
}

// A value may be the next argument or follow '=' in the same one, and both forms can be mixed on
// one line.
TEST(Options, ValuesAfterBlankOrEqualsSign) {
    const ParseResult r = parse({"--protocol", "ccp", "--rate=2500", "--duration", "0",
                                 "--byte-order=motorola", "--capture"});
    ASSERT_EQ(r.action, Action::Run) << r.error;
    EXPECT_EQ(r.options.protocols, Protocols::Ccp);
    EXPECT_EQ(r.options.rate, 2500u);
    EXPECT_EQ(r.options.durationSeconds, 0u);
    EXPECT_EQ(r.options.byteOrder, ByteOrder::Motorola);
    EXPECT_TRUE(r.options.capture);
}

// The range ends themselves are valid, and a repeated option keeps its last value instead of
// failing.
TEST(Options, RangeLimitsAndRepeatsAreAccepted) {
    const ParseResult r = parse({"--rate", "1", "--rate", "1000000", "--duration", "1000000",
                                 "--protocol", "xcp", "--protocol", "both"});
    ASSERT_EQ(r.action, Action::Run) << r.error;
    EXPECT_EQ(r.options.rate, 1'000'000u);  // the last value wins
    EXPECT_EQ(r.options.durationSeconds, 1'000'000u);
    EXPECT_EQ(r.options.protocols, Protocols::Both);

    // --burst may be combined with --protocol, unlike --rate or --duration, as the bad-line table
    // shows.
    const ParseResult b = parse({"--burst", "1000000000", "--protocol", "xcp"});
    ASSERT_EQ(b.action, Action::Run) << b.error;
    EXPECT_EQ(b.options.burst, 1'000'000'000u);
}

// Once -h, --help or --version is seen, later arguments, even unknown ones or junk, raise no
// error, and valid options before it do not prevent it.
TEST(Options, HelpAndVersionWinOverLaterArguments) {
    EXPECT_EQ(parse({"--help"}).action, Action::Help);
    EXPECT_EQ(parse({"-h", "--no-such"}).action, Action::Help);
    EXPECT_EQ(parse({"--rate", "5", "--version", "junk"}).action, Action::Version);
    // The usage text must say that nothing is stored before capture is switched on, matching the
    // CLI test where only --capture calls switchCaptureOn.
    EXPECT_NE(usageText().find("Nothing is stored until a viewer or vantrel-dump has switched "
                               "capture on"),
              std::string::npos);
}

// One bad command line: a case name for the trace, the arguments, and the exact error text
// expected.
struct BadLine {
    const char* name;
    std::vector<std::string_view> args;
    const char* error;
};

TEST(Options, BadCommandLinesGiveOneLineNamingTheProblem) {
    // Messages name the option as typed, and for the '=' form only the part before '='. The value
    // is quoted as given, even when empty, not a number or too big for 64 bits. Rate takes 1 to
    // 1000000, duration 0 to 1000000 and burst 1 to 1000000000, and --burst excludes --rate and
    // --duration in either order. When several arguments are bad, only the first is named.
    const std::vector<BadLine> cases = {
        {"unknown option", {"--speed", "3"}, "vantrel-sim: unknown option '--speed'"},
        {"unknown short option", {"-x"}, "vantrel-sim: unknown option '-x'"},
        {"unknown option with value", {"--speed=3"}, "vantrel-sim: unknown option '--speed'"},
        {"positional argument", {"xcp"}, "vantrel-sim: unexpected argument 'xcp'"},
        {"missing value",
         {"--protocol", "xcp", "--rate"},
         "vantrel-sim: option '--rate' needs a value"},
        {"flag with value", {"--capture=yes"}, "vantrel-sim: option '--capture' takes no value"},
        {"protocol",
         {"--protocol", "XCP"},
         "vantrel-sim: invalid value 'XCP' for --protocol (expected xcp, ccp or both)"},
        {"byte order",
         {"--byte-order=big"},
         "vantrel-sim: invalid value 'big' for --byte-order (expected intel or motorola)"},
        {"rate zero",
         {"--rate", "0"},
         "vantrel-sim: invalid value '0' for --rate (expected a whole number from 1 to "
         "1000000)"},
        {"rate too high",
         {"--rate", "1000001"},
         "vantrel-sim: invalid value '1000001' for --rate (expected a whole number from 1 to "
         "1000000)"},
        {"rate not a number",
         {"--rate", "12abc"},
         "vantrel-sim: invalid value '12abc' for --rate (expected a whole number from 1 to "
         "1000000)"},
        {"rate empty",
         {"--rate="},
         "vantrel-sim: invalid value '' for --rate (expected a whole number from 1 to 1000000)"},
        {"rate overflowing",
         {"--rate", "99999999999999999999"},
         "vantrel-sim: invalid value '99999999999999999999' for --rate (expected a whole number "
         "from 1 to 1000000)"},
        {"negative duration",
         {"--duration", "-1"},
         "vantrel-sim: invalid value '-1' for --duration (expected a whole number from 0 to "
         "1000000)"},
        {"fractional duration",
         {"--duration", "1.5"},
         "vantrel-sim: invalid value '1.5' for --duration (expected a whole number from 0 to "
         "1000000)"},
        {"burst zero",
         {"--burst", "0"},
         "vantrel-sim: invalid value '0' for --burst (expected a whole number from 1 to "
         "1000000000)"},
        {"burst with rate",
         {"--rate", "10", "--burst", "5"},
         "vantrel-sim: --burst cannot be combined with --rate"},
        {"burst with duration",
         {"--burst", "5", "--duration=3"},
         "vantrel-sim: --burst cannot be combined with --duration"},
        {"first error is the one named",
         {"--rate", "x", "--protocol", "y"},
         "vantrel-sim: invalid value 'x' for --rate (expected a whole number from 1 to "
         "1000000)"},
    };
    for (const BadLine& c : cases) {
        // Tags any failure with the case name, so a failure in the shared loop shows which line
        // caused it.
        SCOPED_TRACE(c.name);
        const ParseResult r = parse(c.args);
        EXPECT_EQ(r.action, Action::Error);
        EXPECT_EQ(r.error, c.error);
        // The message itself carries no newline.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace vantrel_sim
