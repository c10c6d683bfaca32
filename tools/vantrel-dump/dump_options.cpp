/*
 * Turns the dump tool's argument list into DumpOptions, or into a help, version or error result,
 * and holds the usage text. parseDumpOptions walks the arguments in order, and splitValue first
 * cuts any '--name=value' so that each option reads its value either inline or from the next
 * argument. Switches that take no value refuse an inline one. The first error, help or version
 * switch ends parsing, and a later repeat of an option overwrites an earlier one.
 */
#include "dump_options.h"

#include <charconv>

namespace vantrel_dump {

namespace {

// Switches that set or clear one capture class.
struct ClassSwitch {
    const char* on;
    const char* off;
    // Member pointer into DumpOptions: the switch's own form sets this field true and its --no-
    // form sets it false.
    std::optional<bool> DumpOptions::*flag;
};
constexpr ClassSwitch kClassSwitches[] = {
    {"--commands", "--no-commands", &DumpOptions::commands},
    {"--daq", "--no-daq", &DumpOptions::daq},
    {"--stim", "--no-stim", &DumpOptions::stim},
};

// Splits "--name=value" so that both "--name value" and "--name=value" work.
bool splitValue(std::string& arg, std::optional<std::string>& value) {
    // The split is at the first '=', so '--output=a=b' gives 'a=b', and '--output=' gives an empty
    // value. Single-dash arguments are never split: '-o=x' stays whole and later fails as unknown.
    const auto eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos)
        return false;
    value = arg.substr(eq + 1);
    arg.resize(eq);
    return true;
}

}  // namespace

ParseResult parseDumpOptions(const std::vector<std::string>& args) {
    ParseResult r;
    auto fail = [&](std::string message) {
        r.action = ParseResult::Action::Error;
        r.error = std::move(message);
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // The return value is not needed, because whether inlineValue is set already tells if a
        // split happened.
        splitValue(arg, inlineValue);
        // An inline value wins. Otherwise the next argument is consumed by advancing i, whatever
        // it looks like, so '-o --daq' writes to a file named '--daq'. The result is false only
        // when nothing follows.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        auto noValue = [&] { return !inlineValue; };

        // Help and version return at once, so options after them go unchecked, while a bad option
        // before them still ends in an error.
        if ((arg == "-h" || arg == "--help") && noValue()) {
            r.action = ParseResult::Action::Help;
            return r;
        }
        if (arg == "--version" && noValue()) {
            r.action = ParseResult::Action::Version;
            return r;
        }
        if (arg == "-o" || arg == "--output") {
            if (!value(r.options.output) || r.options.output.empty()) {
                return fail("option '" + arg + "' needs a file name");
            }
            continue;
        }
        if (arg == "--until-empty" && noValue()) {
            r.options.untilEmpty = true;
            continue;
        }
        if (arg == "--byte-order") {
            std::string order;
            if (!value(order))
                return fail("option '--byte-order' needs intel or motorola");
            if (order == "intel") {
                r.options.motorola = false;
            } else if (order == "motorola") {
                r.options.motorola = true;
            } else {
                return fail("invalid byte order '" + order + "' (intel or motorola)");
            }
            continue;
        }
        if (arg == "--payload") {
            std::string text;
            if (!value(text))
                return fail("option '--payload' needs a number of bytes");
            std::int32_t n = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            // The whole text must parse: '16x', '+16' and an empty text fail, and a number beyond
            // int32 yields an error code instead of wrapping.
            if (ec != std::errc{} || end != text.data() + text.size() || n < 1 || n > 65535) {
                return fail("invalid payload length '" + text + "' (1 to 65535)");
            }
            r.options.payload = n;
            continue;
        }
        bool matched = false;
        for (const ClassSwitch& s : kClassSwitches) {
            if ((arg == s.on || arg == s.off) && noValue()) {
                // The last repeat wins: '--daq --no-daq' leaves daq false.
                r.options.*(s.flag) = arg == s.on;
                matched = true;
            }
        }
        if (!matched) {
            // args[i] is used instead of arg so that the message shows the '=value' part that
            // splitValue cut off, as in '--help=x'.
            return fail("unknown option '" + args[i] + "'");
        }
    }
    return r;
}

std::string dumpUsage() {
    return R"(Usage: vantrel-dump [options]
Switches XCP/CCP capture on in the shared trace buffer and prints every
record as a decoded line of the Pelorin log format, until interrupted.

  -o, --output FILE          write to FILE instead of standard output
      --until-empty          end at the first poll that finds no record
      --byte-order ORDER     intel or motorola: byte order assumed until an
                             XCP CONNECT response tells it (default: setting)
      --payload N            payload bytes shown in hex, 1 to 65535
                             (default: setting)
      --commands, --no-commands   capture commands and responses
      --daq, --no-daq        capture DAQ packets from the ECU
      --stim, --no-stim      capture STIM packets from the master
                             (capture defaults: the viewer's settings)
  -h, --help                 show this help and end
      --version              show the version and end

Exit status: 0 on success, 1 when the output cannot be written, 2 for a bad
option.
)";
}

}  // namespace vantrel_dump
