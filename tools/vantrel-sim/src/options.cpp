/*
 * Parses vantrel-sim's arguments into a ParseResult. Parser holds the result being built and
 * records only the first error. Each option that takes a value goes through the kValueOptions
 * table to a Parser member, which checks and stores it. parseOptions walks the arguments once and
 * ends at the first error, at help or at version. Only after the loop does it check that --burst
 * is not combined with --rate or --duration.
 */
#include "options.h"

#include <array>
#include <charconv>

namespace vantrel_sim {

namespace {

struct Parser {
    ParseResult result;
    bool rateGiven = false;
    bool durationGiven = false;

    void fail(std::string message) {
        // Only the first message is kept, so a later call cannot hide the error that stopped
        // parsing.
        if (result.action != Action::Error) {
            result.action = Action::Error;
            result.error = "vantrel-sim: " + std::move(message);
        }
    }

    void badValue(std::string_view option, std::string_view value, std::string_view expected) {
        fail("invalid value '" + std::string(value) + "' for " + std::string(option) +
             " (expected " + std::string(expected) + ")");
    }

    // A whole decimal number from `min` to `max`, nothing else (no sign, no blanks).
    template <typename T>
    bool number(std::string_view option, std::string_view value, T min, T max, T& out) {
        T v{};
        const char* end = value.data() + value.size();
        // For the unsigned types used here, from_chars accepts no leading blank, plus sign or
        // minus sign, and it reports values too large for T as an error. The ptr check rejects
        // trailing text, so '10s' fails.
        const auto [ptr, ec] = std::from_chars(value.data(), end, v);
        if (value.empty() || ec != std::errc{} || ptr != end || v < min || v > max) {
            badValue(option, value,
                     "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
            return false;
        }
        out = v;
        return true;
    }

    void protocol(std::string_view option, std::string_view v) {
        if (v == "xcp") {
            result.options.protocols = Protocols::Xcp;
        } else if (v == "ccp") {
            result.options.protocols = Protocols::Ccp;
        } else if (v == "both") {
            result.options.protocols = Protocols::Both;
        } else {
            badValue(option, v, "xcp, ccp or both");
        }
    }

    void rate(std::string_view option, std::string_view v) {
        // The flag is set before the value is checked. The later --burst check uses it only when
        // parsing has not already failed.
        rateGiven = true;
        number<std::uint32_t>(option, v, 1, kMaxRate, result.options.rate);
    }

    void duration(std::string_view option, std::string_view v) {
        durationGiven = true;
        number<std::uint32_t>(option, v, 0, kMaxDurationSeconds, result.options.durationSeconds);
    }

    void burst(std::string_view option, std::string_view v) {
        std::uint64_t n = 0;
        // burst is an optional that is set only on a valid number, and its presence is what marks
        // a burst run.
        if (number<std::uint64_t>(option, v, 1, kMaxBurst, n)) {
            result.options.burst = n;
        }
    }

    void byteOrder(std::string_view option, std::string_view v) {
        if (v == "intel") {
            result.options.byteOrder = ByteOrder::Intel;
        } else if (v == "motorola") {
            result.options.byteOrder = ByteOrder::Motorola;
        } else {
            badValue(option, v, "intel or motorola");
        }
    }
};

struct OptionRule {
    std::string_view name;
    void (Parser::*withValue)(std::string_view option, std::string_view value);
};

// Each entry pairs an option name with the Parser member that takes its value. An option added
// here accepts both the --name=value and the --name value forms.
constexpr std::array<OptionRule, 5> kValueOptions = {{
    {"--protocol", &Parser::protocol},
    {"--rate", &Parser::rate},
    {"--duration", &Parser::duration},
    {"--burst", &Parser::burst},
    {"--byte-order", &Parser::byteOrder},
}};

}  // namespace

ParseResult parseOptions(std::span<const std::string_view> args) {
    Parser p;
    for (std::size_t i = 0; i < args.size() && p.result.action != Action::Error; ++i) {
        const std::string_view arg = args[i];
        // Without '=', find gives npos and substr keeps the whole argument as the name. So
        // --rate=5 and --rate 5 reach the same rule.
        const std::size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        const bool hasValue = eq != std::string_view::npos;
        if (name == "--help" || name == "-h" || name == "--version" || name == "--capture") {
            if (hasValue) {
                p.fail("option '" + std::string(name) + "' takes no value");
                break;
            }
            if (name == "--capture") {
                p.result.options.capture = true;
                continue;
            }
            p.result.action = name == "--version" ? Action::Version : Action::Help;
            // Help and version return at once, so later arguments go unchecked. '--help --bogus'
            // prints help, while '--bogus --help' fails first.
            return p.result;
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& s : kValueOptions) {
            if (s.name == name) {
                rule = &s;
            }
        }
        if (rule == nullptr) {
            // A bare word such as 'xcp' given without its option is reported as an unexpected
            // argument.
            if (arg.starts_with("-")) {
                p.fail("unknown option '" + std::string(name) + "'");
            } else {
                p.fail("unexpected argument '" + std::string(arg) + "'");
            }
            break;
        }
        std::string_view value;
        if (hasValue) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like. So '--rate --burst'
            // gives --rate the value '--burst', which then fails as a number.
            value = args[++i];
        } else {
            p.fail("option '" + std::string(name) + "' needs a value");
            break;
        }
        (p.*(rule->withValue))(name, value);
    }
    // This check runs after all arguments, so the conflict is found whatever order the options
    // came in. A repeated option simply overwrites the earlier value.
    if (p.result.action != Action::Error && p.result.options.burst) {
        if (p.rateGiven) {
            p.fail("--burst cannot be combined with --rate");
        } else if (p.durationGiven) {
            p.fail("--burst cannot be combined with --duration");
        }
    }
    return p.result;
}

// The ranges in this text are written out, not taken from kMaxRate or kMaxDurationSeconds, so a
// change to those limits needs a matching edit here.
std::string usageText() {
    return R"(Usage: vantrel-sim [options]

Plays a simulated XCP and/or CCP calibration session, the master's and the
ECU's packets, into the shared vantrel trace buffer, so that a viewer or
vantrel-dump shows realistic traffic without an ECU: connect, identification,
seed and key, memory upload and download, calibration pages, DAQ list set-up,
an error and an event, then DAQ packets at a steady rate, then stopping DAQ
and disconnecting.

Nothing is stored until a viewer or vantrel-dump has switched capture on
(or --capture is given); DAQ packets only when DAQ capture is on as well.

Options:
  --protocol xcp|ccp|both      the sessions to play (default both)
  --rate N                     DAQ packets a second, all sessions together,
                               1 to 1000000 (default 100)
  --duration S                 seconds of DAQ traffic, 0 to 1000000; 0 runs
                               until SIGINT or SIGTERM, then stops DAQ and
                               disconnects (default 0)
  --burst N                    send N DAQ packets as fast as possible, then
                               end (for benchmarks; not with --rate or
                               --duration)
  --byte-order intel|motorola  byte order of multi-byte fields, announced by
                               the XCP CONNECT response (default intel)
  --capture                    switch capture on for every class first, for
                               demonstrations without a viewer
  -h, --help                   show this help and end
  --version                    show the version and end

At the end it prints how many records it sent and how many of them the full
ring refused. The trace library takes about 3 seconds to detach when the
program ends.
)";
}

}  // namespace vantrel_sim
