// The program end to end on a recording sink: exit status, output lines,
// the DAQ phase's packet count, refused records and stopping.
#include "cli.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"

namespace vantrel_sim {
namespace {

// Records every step; refuses (as a full ring would) every record from
// number `refuseFrom` on; sets `stopAfterDaq`'s flag after that many DAQ packets.
class RecordingSink : public TraceSink {
  public:
    // Appends before answering, so the answer compares the count that includes this step: with
    // refuseFrom 31, steps 1 to 30 return true and step 31 onward return false. daqSeen grows on
    // every DAQ step even when stop is null, and with the default stopAfterDaq of 0 the first
    // increment already gives 1, so the flag is not set.
    bool send(const Step& step) override {
        steps.push_back(step);
        if (isDaq(step) && ++daqSeen == stopAfterDaq && stop != nullptr) {
            stop->store(true);
        }
        return steps.size() < refuseFrom;
    }
    // Holds how many records had been sent when capture was switched on: 0 means before the first
    // record, and the start value -1 means it was not switched.
    void switchCaptureOn() override { captureSwitchedAtStep = static_cast<int>(steps.size()); }

    // XCP packets from the ECU count as DAQ when their first byte is below 0xFC, and CCP ones when
    // it is below 0xFE; higher first bytes are not counted.
    static bool isDaq(const Step& s) {
        return (s.type == VANTREL_XCP_FROM_ECU && s.packet.at(0) < 0xFC) ||
               (s.type == VANTREL_CCP_FROM_ECU && s.packet.at(0) < 0xFE);
    }
    // Counts per record type, so a run with both protocols can be checked one protocol at a time.
    std::size_t daqCount(std::uint8_t type) const {
        std::size_t n = 0;
        for (const Step& s : steps) {
            n += (s.type == type && isDaq(s)) ? 1 : 0;
        }
        return n;
    }

    std::vector<Step> steps;
    // No step count reaches SIZE_MAX, so by default nothing is refused.
    std::size_t refuseFrom = SIZE_MAX;
    std::size_t daqSeen = 0;
    std::size_t stopAfterDaq = 0;
    // Left null, the sink touches no flag; the stop test points it at the same flag it hands to
    // runCli.
    std::atomic<bool>* stop = nullptr;
    int captureSwitchedAtStep = -1;
};

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// String streams take the place of the console, so a test can inspect status, standard output and
// error text together.
CliResult runTool(std::vector<std::string_view> args, RecordingSink& sink,
                  std::atomic<bool>& stop) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCli(args, sink, stop, out, err);
    return {status, out.str(), err.str()};
}

// The fresh flag is out of the sink's reach, so the run ends only through its own options.
CliResult runTool(std::vector<std::string_view> args, RecordingSink& sink) {
    std::atomic<bool> stop{false};
    return runTool(std::move(args), sink, stop);
}

// Skips trailing newlines, then takes the text after the newline before them. For "a\nbc\n": end
// is 3, start is 1, so substr(2, 2) gives "bc". With no newline, start is npos and end - start
// wraps to end + 1, which gives the whole text.
std::string lastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// A bad command line must fail as a usage error: status 2, nothing on standard output, one
// prefixed line on standard error, no record sent and capture left untouched.
TEST(Cli, BadCommandLineExitsWithStatus2AndOneErrorLine) {
    for (const std::vector<std::string_view>& args :
         {std::vector<std::string_view>{"--rate", "fast"}, {"--bogus"}, {"--burst"}}) {
        RecordingSink sink;
        const CliResult r = runTool(args, sink);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty());
        ASSERT_FALSE(r.err.empty());
        // The first newline must be the last character, which holds only when the message is
        // exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "exactly one line: " << r.err;
        EXPECT_EQ(r.err.rfind("vantrel-sim: ", 0), 0u);
        EXPECT_TRUE(sink.steps.empty());
        EXPECT_EQ(sink.captureSwitchedAtStep, -1);
    }
}

// Both runs share one sink, so the final check covers help and version together.
TEST(Cli, HelpAndVersionSendNothing) {
    RecordingSink sink;
    const CliResult help = runTool({"--help"}, sink);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usageText());
    const CliResult version = runTool({"--version"}, sink);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vantrel-sim ", 0), 0u);
    EXPECT_TRUE(sink.steps.empty());
}

// With --protocol xcp, only XCP DAQ packets appear, and without --capture switchCaptureOn is not
// called.
TEST(Cli, BurstSendsExactlyThatManyDaqPacketsBetweenSetUpAndTearDown) {
    RecordingSink sink;
    const CliResult r = runTool({"--protocol", "xcp", "--burst", "1000"}, sink);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty());
    EXPECT_EQ(sink.daqCount(VANTREL_XCP_FROM_ECU), 1000u);
    EXPECT_EQ(sink.daqCount(VANTREL_CCP_FROM_ECU), 0u);
    EXPECT_EQ(sink.captureSwitchedAtStep, -1) << "capture is the viewer's to switch";
    // The summary counts every record, set-up and tear-down included, not only the 1000 DAQ
    // packets.
    EXPECT_EQ(lastLine(r.out),
              "sent " + std::to_string(sink.steps.size()) + " records, 0 refused by the full ring");
    EXPECT_NE(r.out.find("\nDAQ phase: 1000 packets in "), std::string::npos) << r.out;
    // The last packets stop DAQ and disconnect.
    EXPECT_EQ(sink.steps.back().type, VANTREL_XCP_FROM_ECU);
    // The second-to-last record is the XCP DISCONNECT command {0xFE}, and the last one is the
    // ECU's answer to it.
    EXPECT_EQ(sink.steps[sink.steps.size() - 2].packet, (Packet{0xFE}));
}

// Without --protocol both sessions run; 11 packets taking turns and starting with XCP give 6 XCP
// and 5 CCP.
TEST(Cli, BothProtocolsTakeTurnsInTheDaqPhase) {
    RecordingSink sink;
    const CliResult r = runTool({"--burst", "11", "--byte-order", "motorola"}, sink);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sink.daqCount(VANTREL_XCP_FROM_ECU), 6u);
    EXPECT_EQ(sink.daqCount(VANTREL_CCP_FROM_ECU), 5u);
    std::vector<std::uint8_t> order;
    for (const Step& s : sink.steps) {
        if (RecordingSink::isDaq(s)) {
            order.push_back(s.type);
        }
    }
    // No two DAQ packets in a row may come from the same protocol.
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_NE(order[i], order[i - 1]);
    }
    EXPECT_EQ(r.out.rfind("vantrel-sim: XCP and CCP sessions, Motorola byte order, a burst of 11 "
                          "DAQ packets\n",
                          0),
              0u);
}

TEST(Cli, RecordsRefusedByTheFullRingAreCountedAndTheRunGoesOn) {
    RecordingSink sink;
    sink.refuseFrom = 31;  // records 31, 32, ... are refused
    const CliResult r = runTool({"--protocol", "ccp", "--burst", "50", "--capture"}, sink);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sink.captureSwitchedAtStep, 0) << "--capture switches on before the first record";
    // The first 30 records are taken, so the refused count is the total minus 30, and the last
    // record shows the CCP tear-down was still reached.
    const std::size_t sent = sink.steps.size();
    EXPECT_EQ(lastLine(r.out), "sent " + std::to_string(sent) + " records, " +
                                   std::to_string(sent - 30) + " refused by the full ring");
    EXPECT_EQ(sink.steps.back().type, VANTREL_CCP_FROM_ECU);
}

// The sink raises the stop flag on the 40th DAQ packet; daqSeen staying at 40 shows that no DAQ
// packet follows the request.
TEST(Cli, StopRequestEndsTheDaqPhaseAndStillDisconnects) {
    RecordingSink sink;
    std::atomic<bool> stop{false};
    sink.stop = &stop;
    sink.stopAfterDaq = 40;
    // A duration of 0 means run until interrupted, so only the stop flag ends this run.
    const CliResult r = runTool({"--rate", "1000000", "--duration", "0"}, sink, stop);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sink.daqSeen, 40u);
    EXPECT_NE(r.out.find("until interrupted"), std::string::npos);
    // Both sessions still stop DAQ and disconnect.
    std::size_t disconnects = 0;
    // Counts DISCONNECT commands: {0xFE} from the XCP master and a first byte of 0x07 from the CCP
    // master. Both tear-downs must still run after the stop.
    for (const Step& s : sink.steps) {
        disconnects += (s.type == VANTREL_XCP_FROM_MASTER && s.packet == Packet{0xFE}) ||
                       (s.type == VANTREL_CCP_FROM_MASTER && s.packet.at(0) == 0x07);
    }
    EXPECT_EQ(disconnects, 2u);
    EXPECT_EQ(lastLine(r.out),
              "sent " + std::to_string(sink.steps.size()) + " records, 0 refused by the full ring");
}

// 500 packets a second for one second gives exactly 500 XCP DAQ packets.
TEST(Cli, PacedRunSendsRateTimesDurationPackets) {
    RecordingSink sink;
    const CliResult r = runTool({"--protocol", "xcp", "--rate", "500", "--duration", "1"}, sink);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sink.daqCount(VANTREL_XCP_FROM_ECU), 500u);
}

}  // namespace
}  // namespace vantrel_sim
