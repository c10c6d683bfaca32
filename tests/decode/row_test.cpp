// The cells every row has (protocol, time, sender, payload hex text), overflow
// and comment rows, rows of unlisted record types, the payload hex text and
// time text routines, and the rule that no stale byte is ever shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decode_fixture.h"

namespace pelorin::test {
namespace {

// One record type and the protocol, sender and parameter cells expected when the same four bytes,
// 05 01 0A FF, are decoded as that type.
struct RowCase {
    const char* name;
    // The instantiation uses 0 and 1 for XCP from ECU and from master, and 3 and 4 for CCP from
    // master and from ECU.
    std::uint8_t type;
    const char* prot;
    const char* sender;
    const char* params;
};

class PacketRow : public ::testing::TestWithParam<RowCase> {};

// Time, sender and data cells are filled for every listed type, while the reference cell stays
// empty.
TEST_P(PacketRow, FillsProtTimeSenderAndData) {
    const RowCase& c = GetParam();
    DecoderFixture f;
    // Hours, minutes, seconds and milliseconds. Adding the 7 ms timestamp gives 9:05:03.007.
    f.settings.captureStart = {9, 5, 3, 0};
    const TraceRow row = f.record(c.type, {0x05, 0x01, 0x0A, 0xFF}, 7);
    EXPECT_EQ(row[kRef], "");
    EXPECT_EQ(row[kProt], c.prot);
    EXPECT_EQ(row[kTime], "9:05:03.007");
    EXPECT_EQ(row[kSender], c.sender);
    // The data cell shows the whole packet, including byte 0. Parameters for XCP, and for CCP from
    // the ECU, start at byte 1.
    EXPECT_EQ(row[kData], "05 01 0A FF");
    EXPECT_EQ(row[kParameters], c.params);
}

// As a CCP master command, code 0x05 is TEST, and the station bytes 0A FF read low byte first as
// 0xFF0A. For the other three types, 0x05 is treated as a PID followed by the remaining bytes.
INSTANTIATE_TEST_SUITE_P(RecordTypes, PacketRow,
                         ::testing::Values(RowCase{"XcpFromEcu", 0, "XCP", "ECU", "01 0A FF"},
                                           RowCase{"XcpFromMaster", 1, "XCP", "Master", "01 0A FF"},
                                           RowCase{"CcpFromMaster", 3, "CCP", "Master",
                                                   "Station: 0xFF0A"},
                                           RowCase{"CcpFromEcu", 4, "CCP", "ECU", "01 0A FF"}),
                         CaseName{});

// Code 0x0A is outside the CCP table, yet the data cell is full and the counter byte is still
// written.
TEST(PacketRow, CcpFromMasterWithUnlistedCodeHasOnlyItsCounterDecoded) {
    DecoderFixture f;
    const TraceRow row = f.record(kCcpFromMaster, {0x0A, 0x1C, 0x00});
    EXPECT_EQ(row[kData], "0A 1C 00");
    EXPECT_EQ(row[kCommand], "");
    EXPECT_EQ(row[kParameters], "");
    EXPECT_EQ(row[kCmdCtr], "1C");
}

// 12:00:00.000 plus 1500 ms gives 12:00:01.500. Only the time and the two marker texts are set.
TEST(SpecialRow, OverflowMarker) {
    DecoderFixture f;
    f.settings.captureStart = {12, 0, 0, 0};
    // The fields are in the order lastCommandCode, lastCommandIsCcp, pendingElementCount, matching
    // the checks below.
    f.state = {0xFD, false, 4};
    const TraceRow row = f.overflow(1500);
    EXPECT_EQ(row, (TraceRow{"", "", "12:00:01.500", "", "", "      O V E R F L O W",
                             "~~ One or more messages are missing here", ""}));
    // An overflow forgets the remembered command, so no reply after it can be matched to a command
    // sent before the gap, while the pending count stays at 4.
    EXPECT_EQ(f.state.lastCommandCode, 0);
    EXPECT_EQ(f.state.pendingElementCount, 4);
}

// A comment row shows "------" in place of the time even with a timestamp of 5000. The text stops
// at the first zero byte or at the payload end, so an empty payload or a leading zero gives an
// empty text. The state is not touched.
TEST(SpecialRow, CommentEndsAtItsZeroByteOrThePayloadEnd) {
    DecoderFixture f;
    f.state = {0xFD, false, 4};
    const Bytes withZero = {'M', 'a', 'r', 'k', 0, 'x', 'y'};
    EXPECT_EQ(f.record(kComment, withZero, 5000),
              (TraceRow{"", "", "------", "", "", "-------------", "Mark", ""}));
    EXPECT_EQ(f.record(kComment, {'a', 'b', 'c'})[kParameters], "abc");
    EXPECT_EQ(f.record(kComment, {})[kParameters], "");
    EXPECT_EQ(f.record(kComment, {0, 'a'})[kParameters], "");
    EXPECT_EQ(f.state.lastCommandCode, 0xFD);
}

// Types 7 and 0xFF give an all-empty row. So does a record whose first field is 0 instead of the 1
// the fixture passes, even for a valid XCP type. None of these changes the state.
TEST(SpecialRow, UnlistedRecordTypeAndEmptyResultLeaveTheRowEmpty) {
    DecoderFixture f;
    f.state = {0xFD, false, 4};
    EXPECT_EQ(f.record(7, {0xFF, 0x00}), TraceRow{});
    EXPECT_EQ(f.record(0xFF, {0xFF, 0x00}), TraceRow{});
    TraceRow row;
    const std::uint8_t packet[] = {0xFF, 0x00};
    f.decoder.decode({0, kXcpFromEcu, packet, 2, 0}, f.state, f.settings, row);
    EXPECT_EQ(row, TraceRow{});
    EXPECT_EQ(f.state.lastCommandCode, 0xFD);
}

// For each of the four packet types, a packet of no bytes leaves the data and meaning cells empty
// and keeps the remembered command.
TEST(SpecialRow, PacketOfNoBytesHasNoMeaning) {
    DecoderFixture f;
    f.state = {0xFD, false, 4};
    for (const std::uint8_t type : {kXcpFromEcu, kXcpFromMaster, kCcpFromMaster, kCcpFromEcu}) {
        const TraceRow row = f.record(type, {});
        EXPECT_EQ(row[kData], "");
        EXPECT_EQ(row[kCommand] + row[kParameters] + row[kCmdCtr], "");
    }
    EXPECT_EQ(f.state.lastCommandCode, 0xFD);
}

struct HexCase {
    const char* name;
    Bytes bytes;
    std::int32_t max;
    const char* text;
};

class PayloadHexText : public ::testing::TestWithParam<HexCase> {};

// Each byte becomes two hex digits, separated by single spaces. When the payload is longer than
// the maximum, the first maximum bytes are followed by " ...". A maximum of 0 or below is treated
// as 8.
TEST_P(PayloadHexText, ShowsAtMostTheMaximumLength) {
    const HexCase& c = GetParam();
    RecordDecoder decoder;
    EXPECT_EQ(decoder.payloadHexText(c.bytes.data(), static_cast<int>(c.bytes.size()), c.max),
              c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Limits, PayloadHexText, ::testing::Values(
    HexCase{"Empty", {}, 8, ""},
    HexCase{"ThreeBytes", {0x01, 0x0A, 0xFF}, 8, "01 0A FF"},
    HexCase{"ExactlyTheMaximum", {1, 2, 3, 4, 5, 6, 7, 8}, 8, "01 02 03 04 05 06 07 08"},
    HexCase{"OneMoreThanTheMaximum", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 8, "01 02 03 04 05 06 07 08 ..."},
    HexCase{"MaximumOne", {0xAB, 0xCD}, 1, "AB ..."},
    HexCase{"MaximumZeroMeansEight", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, "01 02 03 04 05 06 07 08 ..."},
    HexCase{"NegativeMaximumMeansEight", {1, 2, 3, 4, 5, 6, 7, 8, 9}, -3, "01 02 03 04 05 06 07 08 ..."}
), CaseName{});
// clang-format on

TEST(PayloadHexText, GrowsForLongPayloadsAndNegativeLengthIsEmpty) {
    // 2000 bytes at a maximum of 2000 give 3 × 2000 − 1 = 5999 characters, with no trailing space
    // and no cut. A negative length gives an empty text.
    RecordDecoder decoder;
    const Bytes bytes(2000, 0x5A);
    const std::string_view text = decoder.payloadHexText(bytes.data(), 2000, 2000);
    EXPECT_EQ(text.size(), 3u * 2000 - 1);
    EXPECT_EQ(text.substr(text.size() - 5), "5A 5A");
    EXPECT_EQ(decoder.payloadHexText(bytes.data(), -1, 8), "");
}

struct TimeCase {
    const char* name;
    CaptureStartTime start;
    std::uint32_t timestamp;
    const char* text;
};

class TimeText : public ::testing::TestWithParam<TimeCase> {};

// The output string starts as "stale", so each case also checks that timeText replaces its content
// instead of appending to it.
TEST_P(TimeText, IsTheLocalTimeOfDay) {
    const TimeCase& c = GetParam();
    std::string out = "stale";
    timeText(out, c.start, c.timestamp);
    // 3,723,004 ms is 1 h, 2 min, 3 s and 4 ms. The hour is lowered by 24 once, not taken modulo
    // 24: 23 + 25 h shows 24, and 0xFFFFFFFF ms (1193 h 2 min 47.295 s) shows 1169.
    EXPECT_EQ(out, c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Carries, TimeText, ::testing::Values(
    TimeCase{"StartItself", {9, 5, 3, 7}, 0, "9:05:03.007"},
    TimeCase{"Offset", {0, 0, 0, 0}, 3'723'004, "1:02:03.004"},
    TimeCase{"MillisecondCarry", {10, 0, 0, 999}, 1, "10:00:01.000"},
    TimeCase{"SecondCarry", {10, 0, 59, 500}, 600, "10:01:00.100"},
    TimeCase{"MinuteCarry", {10, 59, 59, 0}, 1000, "11:00:00.000"},
    TimeCase{"Midnight", {23, 59, 59, 500}, 600, "0:00:00.100"},
    TimeCase{"SecondMidnight", {23, 0, 0, 0}, 25 * 3'600'000u, "24:00:00.000"},
    TimeCase{"LargestTimestamp", {0, 0, 0, 0}, 0xFFFF'FFFFu, "1169:02:47.295"}
), CaseName{});
// clang-format on

TEST(SizeCheck, WritesTheMessageOnlyWhenTooShort) {
    // Returns whether the length equals the expected one. Only a mismatch writes the message,
    // which gives both lengths.
    TraceRow row;
    EXPECT_TRUE(sizeCheck(row, 8, 8));
    EXPECT_EQ(row[kParameters], "");
    EXPECT_FALSE(sizeCheck(row, 7, 8));
    EXPECT_EQ(row[kParameters], "~ wrong message size (7 instead of 8)");
}

// The capture worker reuses one receive buffer for every record; a short
// packet must never show the bytes that a longer one left behind it.
struct StaleCase {
    // A short packet, the type it is decoded as, and the state seeded beforehand. Each packet
    // holds fewer bytes than its parameters would read.
    const char* name;
    std::uint8_t type;
    std::uint8_t lastCommand;
    bool lastIsCcp;
    Bytes packet;
    const char* params;
};

class StaleBytes : public ::testing::TestWithParam<StaleCase> {};

// The packet sits at the front of a buffer filled with 0xEE, and only its true length is passed.
// Any read past the end would therefore put "EE" into some cell.
TEST_P(StaleBytes, AreNeverShown) {
    const StaleCase& c = GetParam();
    DecoderFixture f;
    // The pending count of 7 matters for CcpUploadReply: at most five data bytes would be read,
    // but the reply holds one, so only "Data: 11" may appear.
    f.state = {c.lastCommand, c.lastIsCcp, 7};
    // 64 bytes covers the longest case, which has nine.
    std::uint8_t receive[64];
    std::memset(receive, 0xEE, sizeof receive);
    std::memcpy(receive, c.packet.data(), c.packet.size());
    TraceRow row;
    f.decoder.decode({1, c.type, receive, static_cast<std::uint16_t>(c.packet.size()), 0}, f.state,
                     f.settings, row);
    EXPECT_EQ(row[kParameters], c.params);
    // For XcpConnectResponse, the byte that would set the Motorola flag lies past the end, so the
    // flag must remain 0.
    for (const std::string& cell : row) {
        EXPECT_EQ(cell.find("EE"), std::string::npos) << cell;
    }
    EXPECT_EQ(f.motorola.load(), 0);  // stale 0xEE would select Motorola
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ShortPackets, StaleBytes, ::testing::Values(
    StaleCase{"XcpStim", 1, 0, false, {0x10}, ""},
    StaleCase{"XcpProgramClear", 1, 0, false, {0xD1, 0x00}, "ABSOLUTE MODE, RANGE = 0x?"},
    StaleCase{"XcpUnlockKey", 1, 0, false, {0xF7, 0x06, 0x11}, "Length=0x6, Key = 11"},
    StaleCase{"XcpDownload", 1, 0, false, {0xF0, 0x05, 0x11}, "NumElem=0x5, Byte2: 11"},
    StaleCase{"XcpConnectResponse", 0, 0xFF, false, {0xFF, 0x00}, "RESOURCE=0x0, COMM_MODE_BASIC=0x?, MAX_CTO=0x?, MAX_DTO=0x?, PVER=0x?, TVER=0x?"},
    StaleCase{"XcpUploadResponse", 0, 0xF5, false, {0xFF, 0x11}, "BYTE1: 11"},
    StaleCase{"XcpGetIdResponse", 0, 0xFA, false, {0xFF, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x11}, "Length=0x8, Data=11"},
    StaleCase{"CcpDnload", 3, 0, false, {0x03, 0x01, 0x05, 0x11}, "Size: 5, Data: 11"},
    StaleCase{"CcpUploadReply", 4, 0x04, true, {0xFF, 0x00, 0x01, 0x11}, "Data: 11"},
    StaleCase{"CcpUnknownEvent", 4, 0, false, {0xFE, 0x00, 0x00, 0x11}, "Unknown event: 0x00, Data: 11"}
), CaseName{});
// clang-format on

}  // namespace
}  // namespace pelorin::test
