// Exact bytes of packets whose multi-byte fields depend on the byte order.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "ccp_packets.h"
#include "daq_stream.h"
#include "packet_builder.h"
#include "xcp_packets.h"

namespace vantrel_sim {
namespace {

// One packet layout checked in both byte orders: build makes the packet for the given order, and
// intel and motorola hold the exact bytes expected for each.
struct PacketCase {
    const char* name;
    std::function<Packet(ByteOrder)> build;
    Packet intel;
    Packet motorola;
};

// Builds each case twice, once per order, so a field that ignores the order fails in one of the
// two.
void expectBytes(const std::vector<PacketCase>& cases) {
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(ByteOrder::Intel), c.intel) << "Intel";
        EXPECT_EQ(c.build(ByteOrder::Motorola), c.motorola) << "Motorola";
    }
}

TEST(XcpPackets, FieldsInTheEcusByteOrder) {
    using X = xcp::XcpPackets;
    // For example, SET_MTA's address 0x12345678 in bytes 4 to 7 is 78 56 34 12 for Intel and 12 34
    // 56 78 for Motorola, while single-byte fields are the same in both. The CONNECT response also
    // differs in byte 2, 0x80 against 0x81, with bit 0 set for Motorola.
    expectBytes({
        {"CONNECT response announces the byte order in COMM_MODE_BASIC bit 0",
         [](ByteOrder o) { return X(o).connectResponse(0x15, 8, 0x0102, 1, 1); },
         {0xFF, 0x15, 0x80, 0x08, 0x02, 0x01, 0x01, 0x01},
         {0xFF, 0x15, 0x81, 0x08, 0x01, 0x02, 0x01, 0x01}},
        {"SET_MTA",
         [](ByteOrder o) { return X(o).setMta(0x12345678, 0x02); },
         {0xF6, 0x00, 0x00, 0x02, 0x78, 0x56, 0x34, 0x12},
         {0xF6, 0x00, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78}},
        {"SHORT_UPLOAD",
         [](ByteOrder o) { return X(o).shortUpload(4, 0x40002000, 0x01); },
         {0xF4, 0x04, 0x00, 0x01, 0x00, 0x20, 0x00, 0x40},
         {0xF4, 0x04, 0x00, 0x01, 0x40, 0x00, 0x20, 0x00}},
        {"SET_REQUEST",
         [](ByteOrder o) { return X(o).setRequest(0x01, 0x00AB); },
         {0xF9, 0x01, 0xAB, 0x00},
         {0xF9, 0x01, 0x00, 0xAB}},
        {"GET_STATUS response",
         [](ByteOrder o) { return X(o).statusResponse(0x01, 0x15, 0x0002); },
         {0xFF, 0x01, 0x15, 0x00, 0x02, 0x00},
         {0xFF, 0x01, 0x15, 0x00, 0x00, 0x02}},
        {"GET_ID response, identification by UPLOAD",
         [](ByteOrder o) { return X(o).idResponse(14); },
         {0xFF, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00},
         {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E}},
        {"ALLOC_ODT_ENTRY",
         [](ByteOrder o) { return X(o).allocOdtEntry(0x0102, 3, 4); },
         {0xD3, 0x00, 0x02, 0x01, 0x03, 0x04},
         {0xD3, 0x00, 0x01, 0x02, 0x03, 0x04}},
        {"SET_DAQ_PTR",
         [](ByteOrder o) { return X(o).setDaqPtr(0x0001, 1, 2); },
         {0xE2, 0x00, 0x01, 0x00, 0x01, 0x02},
         {0xE2, 0x00, 0x00, 0x01, 0x01, 0x02}},
        {"WRITE_DAQ",
         [](ByteOrder o) { return X(o).writeDaq(0xFF, 2, 0x40001000, 0); },
         {0xE1, 0xFF, 0x02, 0x00, 0x00, 0x10, 0x00, 0x40},
         {0xE1, 0xFF, 0x02, 0x00, 0x40, 0x00, 0x10, 0x00}},
        {"SET_DAQ_LIST_MODE",
         [](ByteOrder o) { return X(o).setDaqListMode(0x10, 0x0102, 0x0304, 5, 6); },
         {0xE0, 0x10, 0x02, 0x01, 0x04, 0x03, 0x05, 0x06},
         {0xE0, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
        {"START_STOP_DAQ_LIST",
         [](ByteOrder o) { return X(o).startStopDaqList(2, 0x0003); },
         {0xDE, 0x02, 0x03, 0x00},
         {0xDE, 0x02, 0x00, 0x03}},
    });
}

// These packets put a length byte after the code and then the data as given, so no field depends
// on the order and Intel alone is checked. ERROR and EVENT are two bytes: code, then number.
TEST(XcpPackets, LengthPrefixedData) {
    const xcp::XcpPackets x(ByteOrder::Intel);
    const std::array<std::uint8_t, 3> data = {0xA1, 0xB2, 0xC3};
    EXPECT_EQ(x.unlock(data), (Packet{0xF7, 0x03, 0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(x.download(data), (Packet{0xF0, 0x03, 0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(x.seedResponse(data), (Packet{0xFF, 0x03, 0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(x.error(0x25), (Packet{0xFE, 0x25}));
    EXPECT_EQ(x.event(0x03), (Packet{0xFD, 0x03}));
}

TEST(CcpPackets, FieldsInTheByteOrderButTheStationLowByteFirst) {
    // Each case builds on a fresh connection whose first counter is 0x41.
    using C = ccp::CcpPackets;
    // The station address in CONNECT and the 0x0200 in DISCONNECT keep the same bytes in both
    // orders, 0x1234 becoming 34 12, while other multi-byte fields follow the order:
    // GET_DAQ_SIZE's 0x00000301 becomes 01 03 00 00 for Intel and 00 00 03 01 for Motorola.
    // Commands carry the counter in byte 1.
    expectBytes({
        {"CONNECT",
         [](ByteOrder o) { return C(o, 0x41).connect(0x1234); },
         {0x01, 0x41, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00},
         {0x01, 0x41, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00}},
        {"DISCONNECT",
         [](ByteOrder o) { return C(o, 0x41).disconnect(1, 0x0200); },
         {0x07, 0x41, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00},
         {0x07, 0x41, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00}},
        {"SET_MTA",
         [](ByteOrder o) { return C(o, 0x41).setMta(0, 0x01, 0x12345678); },
         {0x02, 0x41, 0x00, 0x01, 0x78, 0x56, 0x34, 0x12},
         {0x02, 0x41, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78}},
        {"GET_DAQ_SIZE",
         [](ByteOrder o) { return C(o, 0x41).getDaqSize(1, 0x00000301); },
         {0x14, 0x41, 0x01, 0x00, 0x01, 0x03, 0x00, 0x00},
         {0x14, 0x41, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01}},
        {"WRITE_DAQ",
         [](ByteOrder o) { return C(o, 0x41).writeDaq(2, 0, 0x00011004); },
         {0x16, 0x41, 0x02, 0x00, 0x04, 0x10, 0x01, 0x00},
         {0x16, 0x41, 0x02, 0x00, 0x00, 0x01, 0x10, 0x04}},
        {"START_STOP",
         [](ByteOrder o) { return C(o, 0x41).startStop(2, 1, 1, 1, 0x0102); },
         {0x06, 0x41, 0x02, 0x01, 0x01, 0x01, 0x02, 0x01},
         {0x06, 0x41, 0x02, 0x01, 0x01, 0x01, 0x01, 0x02}},
        {"DNLOAD reply with the new MTA0",
         [](ByteOrder o) {
             // The DNLOAD command takes the counter 0x41, and the reply built after it carries
             // that counter in byte 2, behind 0xFF and a zero in byte 1.
             C c(o, 0x41);
             c.dnload(std::array<std::uint8_t, 2>{0xD4, 0x03});
             return c.mtaReply(0, 0x00012002);
         },
         {0xFF, 0x00, 0x41, 0x00, 0x02, 0x20, 0x01, 0x00},
         {0xFF, 0x00, 0x41, 0x00, 0x00, 0x01, 0x20, 0x02}},
    });
}

TEST(CcpPackets, CountersRunOnWrapAndAreEchoed) {
    // Starting at 0xFE: UPLOAD takes 0xFE, START_STOP_ALL takes 0xFF and GET_SEED wraps to 0x00.
    // Each reply echoes the counter of the command before it, and errorReply puts its code in byte
    // 1.
    ccp::CcpPackets c(ByteOrder::Intel, 0xFE);
    EXPECT_EQ(c.upload(4)[1], 0xFE);
    EXPECT_EQ(c.ok(), (Packet{0xFF, 0x00, 0xFE, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.startStopAll(1)[1], 0xFF);
    EXPECT_EQ(c.errorReply(0x35), (Packet{0xFF, 0x35, 0xFF, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.getSeed(0x02), (Packet{0x12, 0x00, 0x02, 0, 0, 0, 0, 0}));
    // Replies do not advance the counter; only commands do.
    EXPECT_EQ(c.ok()[2], 0x00);
    EXPECT_EQ(c.ok()[2], 0x00);
    // lastCounter reports the counter of the last command, GET_SEED's 0x00.
    EXPECT_EQ(c.lastCounter(), 0x00);
}

// Seven data bytes are cut to what fits one eight-byte message. DNLOAD keeps five after code,
// counter and the count byte 0x05, okWith keeps five after 0xFF, a zero and the counter, and
// UNLOCK keeps six after code and counter. The counter starts at 0 here and the reply does not
// advance it, so UNLOCK gets 0x01.
TEST(CcpPackets, DataIsCutToWhatOneMessageCarries) {
    ccp::CcpPackets c(ByteOrder::Intel);
    const std::array<std::uint8_t, 7> data = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(c.dnload(data), (Packet{0x03, 0x00, 0x05, 1, 2, 3, 4, 5}));
    EXPECT_EQ(c.okWith(data), (Packet{0xFF, 0x00, 0x00, 1, 2, 3, 4, 5}));
    EXPECT_EQ(c.unlock(data), (Packet{0x13, 0x01, 1, 2, 3, 4, 5, 6}));
}

// Three signals of 1, 2 and 4 bytes at consecutive addresses; the two limits of each are equal, so
// each keeps its one value in every packet.
constexpr std::array<Signal, 3> kMixedOdt = {{
    {"u8", 0x100, 1, 0xAB, 0xAB, 0, 1},
    {"u16", 0x101, 2, 0x1234, 0x1234, 0, 1},
    {"u32", 0x103, 4, 0x89ABCDEF, 0x89ABCDEF, 0, 1},
}};

TEST(DaqPackets, EntriesInTheByteOrderAndPadded) {
    // The first byte is the PID given, then each entry in the chosen order, so 0x1234 becomes 34
    // 12 for Intel. Passing 8 pads with zero bytes to eight, since the two entries make only four.
    expectBytes({
        {"mixed sizes",
         [](ByteOrder o) { return daqPacket(o, 0x07, kMixedOdt, 0); },
         {0x07, 0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89},
         {0x07, 0xAB, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF}},
        {"padded to a CAN frame",
         [](ByteOrder o) { return daqPacket(o, 0x04, Odt(kMixedOdt).first(2), 0, 8); },
         {0x04, 0xAB, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00},
         {0x04, 0xAB, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00}},
    });
}

TEST(DaqPackets, SignalsRunUpAndDownBetweenTheirLimits) {
    // ramp climbs by one per packet from 10 to 13 and turns back at each limit.
    const Signal ramp{"ramp", 0, 1, 10, 13, 1, 1};
    std::vector<std::uint32_t> values;
    for (std::uint64_t k = 0; k < 8; ++k) {
        values.push_back(signalValue(ramp, k));
    }
    EXPECT_EQ(values, (std::vector<std::uint32_t>{10, 11, 12, 13, 12, 11, 10, 11}));

    const Signal slow{"slow", 0, 1, 0, 100, 5, 3};
    // slow is still 0 at packet 2 and has moved up by 5 at packet 3.
    EXPECT_EQ(signalValue(slow, 2), 0u);
    EXPECT_EQ(signalValue(slow, 3), 5u);

    // A full-range counter: no overflow in the arithmetic at its top.
    const Signal counter{"counter", 0, 4, 0, 0xFFFFFFFF, 1, 1};
    EXPECT_EQ(signalValue(counter, 7), 7u);
    EXPECT_EQ(signalValue(counter, 0xFFFFFFFFull), 0xFFFFFFFFu);
    // At 2^32 + 5 the counter is six steps past its top, so it has come back down to 0xFFFFFFFF -
    // 6 = 0xFFFFFFF9.
    EXPECT_EQ(signalValue(counter, 0x1'0000'0005ull), 0xFFFFFFF9u);
}

TEST(DaqPackets, StreamTakesTheOdtsInTurn) {
    // The first ODT holds the 1-byte signal, so its packets are the PID plus one byte, and the
    // second holds the 4-byte one, five bytes in all. PIDs count up from 0x10 per ODT, the ODTs
    // take turns, and packetsMade counts every packet returned.
    constexpr std::array<Odt, 2> odts = {Odt(kMixedOdt).first(1), Odt(kMixedOdt).last(1)};
    DaqStream stream(DaqLayout{VANTREL_XCP_FROM_ECU, ByteOrder::Intel, 0x10, odts, 0});
    std::vector<std::uint8_t> pids;
    for (int i = 0; i < 5; ++i) {
        const Step s = stream.next();
        EXPECT_EQ(s.type, VANTREL_XCP_FROM_ECU);
        EXPECT_EQ(s.packet.size(), s.packet[0] == 0x10 ? 2u : 5u);
        pids.push_back(s.packet[0]);
    }
    EXPECT_EQ(pids, (std::vector<std::uint8_t>{0x10, 0x11, 0x10, 0x11, 0x10}));
    EXPECT_EQ(stream.packetsMade(), 5u);
}

}  // namespace
}  // namespace vantrel_sim
