/*
 * Parses the arguments and answers help, version and errors without running. Otherwise it prints a
 * one-line description of the run, plays the simulation and reports its DAQ speed and the record
 * counts.
 */
#include "cli.h"

#include <iomanip>
#include <sstream>
#include <string>

#include "options.h"
#include "simulator.h"

#ifndef VANTREL_SIM_VERSION
// This value is used when the build defines no version.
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
    // The parser rejects --burst together with --rate or --duration, so a burst run is described
    // only by its packet count.
    if (o.burst) {
        text += "a burst of " + std::to_string(*o.burst) + " DAQ packets";
    } else {
        text += std::to_string(o.rate) + " DAQ packets a second ";
        text += o.durationSeconds == 0 ? std::string("until interrupted")
                                       : "for " + std::to_string(o.durationSeconds) + " s";
    }
    return text;
}

// How fast the DAQ packets went out: the figure a --burst run is for.
std::string daqSummary(const RunStats& stats) {
    const double ms = std::chrono::duration<double, std::milli>(stats.daqTime).count();
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << "DAQ phase: " << stats.daqPackets
         << " packets in " << ms << " ms";
    // The rate is left out when nothing was sent or the time is zero, which keeps the division
    // defined. For example, 5000 packets in 250.0 ms give 20000 packets a second.
    if (stats.daqPackets > 0 && ms > 0) {
        text << ", " << std::setprecision(0) << stats.daqPackets * 1000.0 / ms
             << " packets a second";
    }
    return text.str();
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
    // std::endl flushes the description before the run, which may last until it is interrupted.
    out << describe(parsed.options) << std::endl;
    const RunStats stats = runSimulation(parsed.options, sink, stop);
    out << daqSummary(stats) << '\n';
    out << "sent " << stats.sent << " records, " << stats.refused << " refused by the full ring"
        << std::endl;
    return 0;
}

}  // namespace vantrel_sim
