#include "cli.h"

#include <string>

#include "options.h"
#include "simulator.h"

#ifndef VANTREL_SIM_VERSION
#define VANTREL_SIM_VERSION "unknown"
#endif

namespace vantrel_sim {

namespace {

std::string describe(const Options& o) {
    std::string text = "vantrel-sim: ";
    switch (o.protocols) {
        case Protocols::Xcp:
            text += "XCP session";
            break;
        case Protocols::Ccp:
            text += "CCP session";
            break;
        case Protocols::Both:
            text += "XCP and CCP sessions";
            break;
    }
    text += o.byteOrder == ByteOrder::Intel ? ", Intel byte order, " : ", Motorola byte order, ";
    if (o.burst) {
        text += "a burst of " + std::to_string(*o.burst) + " DAQ packets";
    } else {
        text += std::to_string(o.rate) + " DAQ packets a second ";
        text += o.durationSeconds == 0 ? std::string("until interrupted")
                                       : "for " + std::to_string(o.durationSeconds) + " s";
    }
    return text;
}

}  // namespace

int runCli(std::span<const std::string_view> args, TraceSink& sink, const std::atomic<bool>& stop,
           std::ostream& out, std::ostream& err) {
    const ParseResult parsed = parseOptions(args);
    switch (parsed.action) {
        case Action::Error:
            err << parsed.error << '\n';
            return kExitUsage;
        case Action::Help:
            out << usageText();
            return 0;
        case Action::Version:
            out << "vantrel-sim " << VANTREL_SIM_VERSION << '\n';
            return 0;
        case Action::Run:
            break;
    }
    out << describe(parsed.options) << std::endl;
    const RunStats stats = runSimulation(parsed.options, sink, stop);
    out << "sent " << stats.sent << " records, " << stats.refused << " refused by the full ring"
        << std::endl;
    return 0;
}

}  // namespace vantrel_sim
