// The scripted sessions as an ECU and a decoder would check them: every
// command answered, counters echoed, the DAQ set-up matching the DAQ packets.
#include "session.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "ccp_packets.h"
#include "xcp_packets.h"

namespace vantrel_sim {
namespace {

// Each session test that loops runs once per byte order.
constexpr std::array<ByteOrder, 2> kOrders = {ByteOrder::Intel, ByteOrder::Motorola};

const char* orderName(ByteOrder o) {
    return o == ByteOrder::Intel ? "Intel" : "Motorola";
}

// A multi-byte field as a receiver assembles it.
std::uint32_t field(const Packet& p, std::size_t offset, std::size_t size, ByteOrder order) {
    // Builds the value most significant byte first: Motorola reads the bytes left to right, Intel
    // from the field's last byte back. Intel bytes 78 56 34 12 at offset 4 are read from index 7
    // down to 4, giving 0x12345678.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t at = order == ByteOrder::Motorola ? offset + i : offset + size - 1 - i;
        v = (v << 8) | p.at(at);
    }
    return v;
}

// Gathers the set-up and then the tear-down records, dropping comment records so only protocol
// packets remain; DAQ packets come separately from the session's DaqLayout.
std::vector<Step> packetsOf(const Session& s) {
    std::vector<Step> steps;
    for (const auto* part : {&s.setup, &s.teardown}) {
        for (const Step& step : *part) {
            if (step.type != VANTREL_COMMENT) {
                steps.push_back(step);
            }
        }
    }
    return steps;
}

struct Signals {
    // Maps an ODT number to its entries in the order they were written.
    std::map<std::size_t, std::vector<std::pair<std::uint8_t, std::uint32_t>>>
        byOdt;  // size, address
};

// First requires that the entries written by the set-up commands match the layout's ODTs in count,
// size and address, then checks the packets a DaqStream built from the same layout makes.
void expectDaqPacketsMatch(const Session& s, const Signals& written, std::uint8_t firstPid,
                           std::size_t maxLength) {
    const DaqLayout& daq = s.daq;
    ASSERT_EQ(written.byOdt.size(), daq.odts.size());
    EXPECT_EQ(daq.firstPid, firstPid);
    for (std::size_t odt = 0; odt < daq.odts.size(); ++odt) {
        SCOPED_TRACE("ODT " + std::to_string(odt));
        const auto& entries = written.byOdt.at(odt);
        ASSERT_EQ(entries.size(), daq.odts[odt].size());
        for (std::size_t e = 0; e < entries.size(); ++e) {
            EXPECT_EQ(entries[e].first, daq.odts[odt][e].size);
            EXPECT_EQ(entries[e].second, daq.odts[odt][e].address);
        }
    }
    DaqStream stream(daq);
    // Draws three rounds of packets. Packet k belongs to ODT k % n and carries each signal as
    // signalValue gives it for round k / n; with two ODTs, packet 5 is ODT 1 in round 2.
    for (std::uint64_t k = 0; k < 3 * daq.odts.size(); ++k) {
        const std::size_t odt = k % daq.odts.size();
        const Step step = stream.next();
        EXPECT_EQ(step.type, daq.recordType);
        ASSERT_FALSE(step.packet.empty());
        EXPECT_EQ(step.packet[0], firstPid + odt);
        EXPECT_LE(step.packet.size(), maxLength);
        // Entries follow the PID byte back to back, so each offset is the previous one plus that
        // entry's size.
        std::size_t offset = 1;
        for (const Signal& sig : daq.odts[odt]) {
            EXPECT_EQ(field(step.packet, offset, sig.size, daq.order),
                      signalValue(sig, k / daq.odts.size()))
                << sig.name;
            offset += sig.size;
        }
    }
}

// Commands and answers must take strict turns: a master packet while one is pending, or an ECU
// answer with none pending, fails. Event packets are not answers and are skipped. The session
// opens with CONNECT and a zero second byte, ends with an answered DISCONNECT, and keeps every
// packet within 8 bytes.
TEST(XcpSession, EveryCommandIsAnsweredOnceWithinMaxCto) {
    for (ByteOrder order : kOrders) {
        SCOPED_TRACE(orderName(order));
        const std::vector<Step> steps = packetsOf(xcpSession(order));
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().packet, (Packet{xcp::kConnect, 0x00}));
        bool pending = false;
        Packet lastCommand;
        for (const Step& s : steps) {
            ASSERT_FALSE(s.packet.empty());
            EXPECT_LE(s.packet.size(), 8u);
            const std::uint8_t pid = s.packet[0];
            if (s.type == VANTREL_XCP_FROM_MASTER) {
                EXPECT_FALSE(pending) << "command sent before the last was answered";
                // Master packets use PIDs from 0xC8 up.
                EXPECT_GE(pid, 0xC8);
                pending = true;
                lastCommand = s.packet;
            } else {
                ASSERT_EQ(s.type, VANTREL_XCP_FROM_ECU);
                if (pid == xcp::kEventPacket) {
                    continue;
                }
                EXPECT_TRUE(pid == xcp::kPositiveResponse || pid == xcp::kErrorPacket);
                EXPECT_TRUE(pending) << "answer without a command";
                pending = false;
            }
        }
        EXPECT_FALSE(pending);
        EXPECT_EQ(lastCommand, (Packet{xcp::kDisconnect}));
    }
}

TEST(XcpSession, ConnectResponseAnnouncesTheByteOrderOfItsFields) {
    for (ByteOrder order : kOrders) {
        SCOPED_TRACE(orderName(order));
        const std::vector<Step> steps = packetsOf(xcpSession(order));
        // The second packet is CONNECT's response. Its byte 2 has bit 0 set only for Motorola, and
        // MAX_DTO in bytes 4 and 5, read in that order, must be 8, the same limit the DAQ check
        // uses.
        const Packet& response = steps.at(1).packet;
        ASSERT_EQ(response.size(), 8u);
        EXPECT_EQ(response[0], xcp::kPositiveResponse);
        EXPECT_EQ((response[2] & 0x01) != 0, order == ByteOrder::Motorola);
        EXPECT_EQ(field(response, 4, 2, order), 8u) << "MAX_DTO";
    }
}

TEST(XcpSession, PlaysTheWholeCalibrationSession) {
    const std::vector<Step> steps = packetsOf(xcpSession(ByteOrder::Intel));
    std::set<std::uint8_t> commands;
    std::set<std::uint8_t> errors;
    std::set<std::uint8_t> events;
    // Master packets are collected by command code, and ECU packets by the code in byte 1 of
    // errors and events.
    for (const Step& s : steps) {
        if (s.type == VANTREL_XCP_FROM_MASTER) {
            commands.insert(s.packet[0]);
        } else if (s.packet[0] == xcp::kErrorPacket) {
            errors.insert(s.packet.at(1));
        } else if (s.packet[0] == xcp::kEventPacket) {
            events.insert(s.packet.at(1));
        }
    }
    using namespace xcp;
    for (std::uint8_t pid :
         {kConnect,    kGetStatus, kGetId,          kGetSeed,          kUnlock,
          kSetMta,     kUpload,    kShortUpload,    kDownload,         kSetCalPage,
          kGetCalPage, kFreeDaq,   kAllocDaq,       kAllocOdt,         kAllocOdtEntry,
          kSetDaqPtr,  kWriteDaq,  kSetDaqListMode, kStartStopDaqList, kStartStopSynch,
          kDisconnect}) {
        EXPECT_TRUE(commands.contains(pid)) << std::hex << int(pid);
    }
    EXPECT_EQ(errors, std::set<std::uint8_t>{kErrAccessLocked});
    EXPECT_EQ(events, std::set<std::uint8_t>{kEvStoreCal});
}

// Reads the DAQ set-up back from the master's commands as a decoder would, then checks it against
// the session's layout.
TEST(XcpSession, DaqSetUpMatchesTheDaqPackets) {
    for (ByteOrder order : kOrders) {
        SCOPED_TRACE(orderName(order));
        const Session session = xcpSession(order);
        const std::vector<Step> steps = packetsOf(session);
        Signals written;
        std::map<std::size_t, std::size_t> allocated;
        std::size_t odt = 0;
        int firstPid = -1;
        // Stops one short of the end, so steps[i + 1], the answer to a command, always exists.
        for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
            const Packet& p = steps[i].packet;
            if (steps[i].type != VANTREL_XCP_FROM_MASTER) {
                continue;
            }
            switch (p[0]) {
                case xcp::kAllocOdtEntry:
                    // Byte 4 is the ODT and byte 5 its entry count.
                    allocated[p.at(4)] = p.at(5);
                    break;
                case xcp::kSetDaqPtr:
                    // Bytes 2 and 3 name DAQ list 0, and byte 4 picks the ODT that the following
                    // WRITE_DAQs fill.
                    EXPECT_EQ(field(p, 2, 2, order), 0u);
                    odt = p.at(4);
                    EXPECT_EQ(p.at(5), 0) << "the pointer starts at entry 0";
                    // Touches the map so an ODT with a pointer but no writes is still counted.
                    written.byOdt[odt];
                    break;
                case xcp::kWriteDaq:
                    // Byte 2 is the entry size and bytes 4 to 7 the address, in the session's
                    // order.
                    written.byOdt[odt].emplace_back(p.at(2), field(p, 4, 4, order));
                    break;
                case xcp::kStartStopDaqList:
                    // The response to START_STOP_DAQ_LIST gives the first PID in byte 1.
                    firstPid = steps[i + 1].packet.at(1);
                    break;
            }
        }
        for (const auto& [n, entries] : written.byOdt) {
            // operator[] yields 0 for an ODT never allocated, so an ODT with writes but no
            // allocation fails.
            EXPECT_EQ(allocated[n], entries.size()) << "ODT " << n;
        }
        ASSERT_GE(firstPid, 0);
        expectDaqPacketsMatch(session, written, static_cast<std::uint8_t>(firstPid), 8);
    }
}

// Records pair each command with its return message, so their count is even. Both have
// kMessageLength bytes, the counter in byte 1 grows by one per command from the first, wrapping
// through the uint8_t cast, and the return message echoes it in byte 2.
TEST(CcpSession, EveryCommandIsAnsweredWithItsCounter) {
    for (ByteOrder order : kOrders) {
        SCOPED_TRACE(orderName(order));
        const std::vector<Step> steps = packetsOf(ccpSession(order));
        ASSERT_EQ(steps.size() % 2, 0u);
        for (std::size_t i = 0; i < steps.size(); i += 2) {
            const Packet& cro = steps[i].packet;
            const Packet& crm = steps[i + 1].packet;
            EXPECT_EQ(steps[i].type, VANTREL_CCP_FROM_MASTER);
            EXPECT_EQ(steps[i + 1].type, VANTREL_CCP_FROM_ECU);
            ASSERT_EQ(cro.size(), ccp::kMessageLength);
            ASSERT_EQ(crm.size(), ccp::kMessageLength);
            EXPECT_EQ(cro[1], static_cast<std::uint8_t>(steps[0].packet[1] + i / 2))
                << "counters run on by one, command " << i / 2;
            EXPECT_EQ(crm[0], ccp::kReturnMessage);
            EXPECT_EQ(crm[2], cro[1]) << "return message echoes the counter";
        }
        EXPECT_EQ(steps.front().packet[0], ccp::kConnect);
        // DISCONNECT is the last command, and its reply is the final record.
        EXPECT_EQ(steps[steps.size() - 2].packet[0], ccp::kDisconnect);
    }
}

TEST(CcpSession, PlaysTheWholeSessionWithOneLockedResource) {
    const std::vector<Step> steps = packetsOf(ccpSession(ByteOrder::Intel));
    std::set<std::uint8_t> commands;
    std::vector<std::uint8_t> returnCodes;
    for (const Step& s : steps) {
        if (s.type == VANTREL_CCP_FROM_MASTER) {
            commands.insert(s.packet[0]);
        } else if (s.packet[1] != 0) {
            returnCodes.push_back(s.packet[1]);
        }
    }
    using namespace ccp;
    for (std::uint8_t code :
         {kConnect, kExchangeId, kGetSeed, kUnlock, kSetMta, kUpload, kDnload, kGetDaqSize,
          kSetDaqPtr, kWriteDaq, kStartStop, kStartStopAll, kDisconnect}) {
        EXPECT_TRUE(commands.contains(code)) << std::hex << int(code);
    }
    EXPECT_EQ(returnCodes, std::vector<std::uint8_t>{0x35});  // "Access locked", once
}

TEST(CcpSession, DaqSetUpMatchesTheDaqMessages) {
    for (ByteOrder order : kOrders) {
        SCOPED_TRACE(orderName(order));
        const Session session = ccpSession(order);
        const std::vector<Step> steps = packetsOf(session);
        Signals written;
        std::size_t odt = 0;
        std::size_t element = 0;
        int firstPid = -1;
        int lastOdt = -1;
        // Walks command and return pairs, two records at a time.
        for (std::size_t i = 0; i + 1 < steps.size(); i += 2) {
            const Packet& cro = steps[i].packet;
            const Packet& crm = steps[i + 1].packet;
            switch (cro[0]) {
                case ccp::kGetDaqSize:
                    // Only a successful GET_DAQ_SIZE reply counts, and its byte 4 is the first
                    // PID.
                    if (crm[1] == 0) {
                        firstPid = crm[4];
                    }
                    break;
                case ccp::kSetDaqPtr:
                    // Byte 3 is the ODT and byte 4 the element. The element must equal the number
                    // already written to that ODT, so elements go in order without gaps.
                    odt = cro[3];
                    element = cro[4];
                    EXPECT_EQ(written.byOdt[odt].size(), element) << "elements in order";
                    break;
                case ccp::kWriteDaq:
                    // Byte 2 is the size and bytes 4 to 7 the address.
                    written.byOdt[odt].emplace_back(cro[2], field(cro, 4, 4, order));
                    break;
                case ccp::kStartStop:
                    // Byte 4 of START_STOP is the last ODT, so one more than it must equal the ODT
                    // count.
                    lastOdt = cro[4];
                    break;
            }
        }
        ASSERT_GE(firstPid, 0);
        EXPECT_EQ(lastOdt + 1, static_cast<int>(session.daq.odts.size()));
        expectDaqPacketsMatch(session, written, static_cast<std::uint8_t>(firstPid),
                              ccp::kMessageLength);
        // The first DAQ message fills the whole message length.
        EXPECT_EQ(DaqStream(session.daq).next().packet.size(), ccp::kMessageLength);
    }
}

TEST(Sessions, PhasesAreMarkedWithCommentsTheRingKeepsWhole) {
    // Both sessions, in different orders, must open set-up and tear-down with a comment record,
    // and every comment carries no packet bytes and at most 80 characters of text.
    for (const Session& s : {xcpSession(ByteOrder::Intel), ccpSession(ByteOrder::Motorola)}) {
        ASSERT_FALSE(s.setup.empty());
        ASSERT_FALSE(s.teardown.empty());
        EXPECT_EQ(s.setup.front().type, VANTREL_COMMENT);
        EXPECT_EQ(s.teardown.front().type, VANTREL_COMMENT);
        for (const auto* part : {&s.setup, &s.teardown}) {
            for (const Step& step : *part) {
                if (step.type == VANTREL_COMMENT) {
                    EXPECT_LE(step.text.size(), 80u) << step.text;
                    EXPECT_TRUE(step.packet.empty());
                }
            }
        }
    }
}

}  // namespace
}  // namespace vantrel_sim
