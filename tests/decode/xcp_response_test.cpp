// XCP packets from the ECU: positive responses by the command they answer,
// error, event and DAQ packets, fields past the end of short responses, the
// byte order set by CONNECT, and the state sequences around responses.
#include <gtest/gtest.h>

#include "decode_fixture.h"

namespace pelorin::test {
namespace {

// One row of the parameterised table: a label, the command code the decoder is told is
// outstanding, the ECU packet, the expected command and parameter texts, an optional pending
// element count and the byte order. Aggregate initialisation lets most rows omit the last two
// fields.
struct ResponseCase {
    const char* name;
    std::uint8_t lastCommand;
    Bytes packet;
    const char* command;
    const char* params;
    // Only the UPLOAD rows use this count, and it caps the bytes shown. Upload_Three presets 3 and
    // shows 01 02 03 of four data bytes. Upload_AtMostSeven presets 10 but shows only the seven
    // the packet carries.
    std::uint16_t pending = 0;
    // True means Motorola (big-endian) order. Only the _Intel rows set false. The GET_STATUS bytes
    // 00 02 then read as Session ID 0x200 instead of 0x2, and the BUILD_CHECKSUM bytes 12 34 56 78
    // read as 0x78563412.
    bool motorola = true;
};

// This type carries no state of its own; each test reads its row through GetParam.
class XcpResponse : public ::testing::TestWithParam<ResponseCase> {};

// Presets the decoder state as if the case's command had been sent, decodes one ECU packet and
// checks both the texts and what is left of the command code.
TEST_P(XcpResponse, WritesCommandAndParameters) {
    const ResponseCase& c = GetParam();
    DecoderFixture f;
    // The fixture's byte-order flag is an integer that also offers load(), so the bool is turned
    // into 0 or 1.
    f.motorola = c.motorola ? 1 : 0;
    // This writes the command code directly instead of decoding a master packet, so each row can
    // name any command, including 0x00 for none.
    f.state.lastCommandCode = c.lastCommand;
    f.state.pendingElementCount = c.pending;
    // The third field of Meaning is expected to be empty for every row in all three suites.
    EXPECT_EQ(f.xcpEcu(c.packet), (Meaning{c.command, c.params, ""}));
    // Responses and errors forget the command; events and DAQ packets keep it.
    const bool answers = c.packet[0] == 0xFF || c.packet[0] == 0xFE;
    // Every row carries at least the PID byte, so packet[0] is in range. 0xFF (positive response)
    // and 0xFE (error) clear the code to 0. Every other first byte leaves the preset code in
    // place.
    EXPECT_EQ(f.state.lastCommandCode, answers ? 0 : c.lastCommand);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PositiveResponses, XcpResponse, ::testing::Values(
    ResponseCase{"NoCommand", 0x00, {0xFF, 0x01, 0x02}, " -> OK", ""},
    ResponseCase{"CommandWithoutResponseText", 0xF6, {0xFF, 0x01, 0x02}, " -> OK", ""},
    ResponseCase{"GetStatus_Motorola", 0xFD, {0xFF, 0x01, 0x15, 0x00, 0x00, 0x02}, " -> OK", "Session Status=0x01, Resource Protection=0x15, Session ID=0x2"},
    ResponseCase{"GetStatus_Intel", 0xFD, {0xFF, 0x01, 0x15, 0x00, 0x00, 0x02}, " -> OK", "Session Status=0x01, Resource Protection=0x15, Session ID=0x200", 0, false},
    ResponseCase{"GetStatus_Short", 0xFD, {0xFF, 0x01}, " -> OK", "Session Status=0x01, Resource Protection=0x?, Session ID=0x?"},
    ResponseCase{"GetCommModeInfo", 0xFB, {0xFF, 0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0x05}, " -> OK", "MODE=0x1, MAX_BS=0x2, MAX_ST=0x3, Q_SIZE=0x4, DRVER=0x5"},
    ResponseCase{"GetId_Mode0", 0xFA, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20}, " -> OK", "Mode = 0, Length=0x20, see following XCP_UPLOAD"},
    ResponseCase{"GetId_EightOfTwenty", 0xFA, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, " -> OK", "Length=0x14, Data=01 02 03 04 05 06 07 08"},
    ResponseCase{"GetId_LengthThree", 0xFA, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 1, 2, 3, 4, 5}, " -> OK", "Length=0x3, Data=01 02 03"},
    ResponseCase{"GetId_LengthZero", 0xFA, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 1, 2}, " -> OK", "Length=0x0, Data="},
    ResponseCase{"GetId_DataPastEnd", 0xFA, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xAA, 0xBB}, " -> OK", "Length=0x8, Data=AA BB"},
    ResponseCase{"GetId_LengthPastEnd", 0xFA, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00}, " -> OK", "Length=0x?, Data="},
    ResponseCase{"GetSeed_Continued", 0xF8, {0xFF, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, " -> OK", "Length=0x6, Seed = 11, 22, 33, 44 ..."},
    ResponseCase{"GetSeed_Whole", 0xF8, {0xFF, 0x04, 0x11, 0x22, 0x33, 0x44}, " -> OK", "Length=0x4, Seed = 11, 22, 33, 44"},
    ResponseCase{"GetSeed_Short", 0xF8, {0xFF, 0x02, 0x11, 0x22}, " -> OK", "Length=0x2, Seed = 11, 22, ?, ?"},
    ResponseCase{"Unlock", 0xF7, {0xFF, 0x15}, " -> OK", "Current Protection Status = 0x15"},
    ResponseCase{"Upload_Three", 0xF5, {0xFF, 0x01, 0x02, 0x03, 0x04}, " -> OK", "BYTE1: 01 02 03", 3},
    ResponseCase{"Upload_AtMostSeven", 0xF5, {0xFF, 1, 2, 3, 4, 5, 6, 7}, " -> OK", "BYTE1: 01 02 03 04 05 06 07", 10},
    ResponseCase{"Upload_None", 0xF5, {0xFF, 0x01}, " -> OK", "BYTE1: ", 0},
    ResponseCase{"Upload_DataPastEnd", 0xF5, {0xFF, 0x01, 0x02}, " -> OK", "BYTE1: 01 02", 5},
    ResponseCase{"ShortUpload", 0xF4, {0xFF, 0x01, 0x02, 0x03}, " -> OK", "BYTE1: 01 02", 2},
    ResponseCase{"BuildChecksum", 0xF3, {0xFF, 0x02, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78}, " -> OK", "Checksum=0x12345678, Type=2"},
    ResponseCase{"BuildChecksum_Intel", 0xF3, {0xFF, 0x02, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78}, " -> OK", "Checksum=0x78563412, Type=2", 0, false},
    ResponseCase{"GetCalPage", 0xEA, {0xFF, 0x00, 0x00, 0x07}, " -> OK", "Logical Data Page Num = 0x7"},
    ResponseCase{"GetPagProcessorInfo", 0xE9, {0xFF, 0x04, 0x01}, " -> OK", "Number of segments = 0x4, Freeze supported = 0x1"},
    ResponseCase{"GetSegmentInfo", 0xE8, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12}, " -> OK", "0x0012"},
    ResponseCase{"GetSegmentInfo_Wide", 0xE8, {0xFF, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78}, " -> OK", "0x12345678"},
    ResponseCase{"GetPageInfo", 0xE7, {0xFF, 0x03, 0x01}, " -> OK", "PAGE_PROP=0x3, INIT_SEGM=0x1"},
    ResponseCase{"GetSegmentMode", 0xE5, {0xFF, 0x00, 0x01}, " -> OK", "Mode=0x1"},
    ResponseCase{"GetDaqListMode", 0xDF, {0xFF, 0x10, 0x00, 0x00, 0x00, 0x05, 0x02, 0x01}, " -> OK", "Mode=0x10, Current Event=0x5, Prescaler=0x2, Prio=0x1 "},
    ResponseCase{"StartStopDaqList", 0xDE, {0xFF, 0x3C}, " -> OK", "FIRST_PID = 0x3C"},
    ResponseCase{"GetDaqClock", 0xDC, {0xFF, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF}, " -> OK", "Timestamp = 0xDEADBEEF"},
    ResponseCase{"GetDaqProcessorInfo", 0xDA, {0xFF, 0x05, 0x00, 0x10, 0x00, 0x20, 0x02, 0x0F}, " -> OK", "PROP=0x05, MAX_DAQ=0x10, MAX_EVENT=0x20, MIN_DAQ=0x2, KEY_BYTE=0xF"},
    ResponseCase{"GetDaqResolutionInfo", 0xD9, {0xFF, 0x01, 0x08, 0x02, 0x08, 0x33, 0x00, 0x0A}, " -> OK", "GRAN_DAQ=0x01, MAXS_DAQ=0x8, GRAN_STIM=0x2, MAXS_STIM=0x8, TS_MODE=0x33, TS_TICKS=0xA"},
    ResponseCase{"GetDaqListInfo", 0xD8, {0xFF, 0x04, 0x03, 0x0A, 0x00, 0x01}, " -> OK", "Prop=0x4, MAX_ODT=0x3, MAX_ODT_ENTRIES=0xA, FIXED_EVENT=0x1"},
    ResponseCase{"GetDaqEventInfo", 0xD7, {0xFF, 0x04, 0x01, 0x05, 0x0A, 0x06, 0xFF}, " -> OK", "PROP=0x4, MAX_DAQ=0x1, NAME_LEN=0x5, CYCLE_TM=0xA, UNIT_TM=0x6, PRIO=0xFF"},
    ResponseCase{"GetPgmProcessorInfo", 0xCE, {0xFF, 0x01, 0x08}, " -> OK", "PGM_PROPERTIES = 0x1, MAX_SECTOR = 0x8"},
    ResponseCase{"GetSectorInfo", 0xCD, {0xFF, 0x01, 0x02, 0x03, 0x00, 0x00, 0x10, 0x00}, " -> OK", "CLRSEQ=0x1, PRGSEQ=0x2, METHOD=0x3, INFO=0x1000"}
), CaseName{});

// The second byte is the error code, and "0x?" stands for a code past the packet's end.
// ERR_SEQUENCE shows the expected value only after command 0xCA: the 0xEF row gets the bare name
// from the same bytes. CmdSynch presets 0xFD to show that an error also clears the outstanding
// command.
INSTANTIATE_TEST_SUITE_P(ErrorPackets, XcpResponse, ::testing::Values(
    ResponseCase{"CmdSynch", 0xFD, {0xFE, 0x00}, " -> E R R O R", "ERR_CMD_SYNCH"},
    ResponseCase{"CmdBusy", 0x00, {0xFE, 0x10}, " -> E R R O R", "ERR_CMD_BUSY"},
    ResponseCase{"DaqActive", 0x00, {0xFE, 0x11}, " -> E R R O R", "ERR_DAQ_ACTIVE"},
    ResponseCase{"PgmActive", 0x00, {0xFE, 0x12}, " -> E R R O R", "ERR_PGM_ACTIVE"},
    ResponseCase{"CmdUnknown", 0x00, {0xFE, 0x20}, " -> E R R O R", "ERR_CMD_UNKNOWN"},
    ResponseCase{"CmdSyntax", 0x00, {0xFE, 0x21}, " -> E R R O R", "ERR_CMD_SYNTAX"},
    ResponseCase{"OutOfRange", 0x00, {0xFE, 0x22}, " -> E R R O R", "ERR_OUT_OF_RANGE"},
    ResponseCase{"WriteProtected", 0x00, {0xFE, 0x23}, " -> E R R O R", "ERR_WRITE_PROTECTED"},
    ResponseCase{"AccessDenied", 0x00, {0xFE, 0x24}, " -> E R R O R", "ERR_ACCESS_DENIED"},
    ResponseCase{"AccessLocked", 0x00, {0xFE, 0x25}, " -> E R R O R", "ERR_ACCESS_LOCKED"},
    ResponseCase{"PageNotValid", 0x00, {0xFE, 0x26}, " -> E R R O R", "ERR_PAGE_NOT_VALID"},
    ResponseCase{"ModeNotValid", 0x00, {0xFE, 0x27}, " -> E R R O R", "ERR_MODE_NOT_VALID"},
    ResponseCase{"SegmentNotValid", 0x00, {0xFE, 0x28}, " -> E R R O R", "ERR_SEGMENT_NOT_VALID"},
    ResponseCase{"Sequence_AfterProgramNext", 0xCA, {0xFE, 0x29, 0x03}, " -> E R R O R", "ERR_SEQUENCE: 0x3 expected"},
    ResponseCase{"Sequence_AfterProgramNextShort", 0xCA, {0xFE, 0x29}, " -> E R R O R", "ERR_SEQUENCE: 0x? expected"},
    ResponseCase{"Sequence_AfterDownloadNext", 0xEF, {0xFE, 0x29, 0x03}, " -> E R R O R", "ERR_SEQUENCE"},
    ResponseCase{"DaqConfig", 0x00, {0xFE, 0x2A}, " -> E R R O R", "ERR_DAQ_CONFIG"},
    ResponseCase{"MemoryOverflow", 0x00, {0xFE, 0x30}, " -> E R R O R", "ERR_MEMORY_OVERFLOW"},
    ResponseCase{"Generic", 0x00, {0xFE, 0x31}, " -> E R R O R", "ERR_GENERIC"},
    ResponseCase{"Verify", 0x00, {0xFE, 0x32}, " -> E R R O R", "ERR_VERIFY"},
    ResponseCase{"Unlisted", 0x00, {0xFE, 0x13}, " -> E R R O R", "Error code 0x13, not specified by the protocol"},
    ResponseCase{"CodeMissing", 0xF6, {0xFE}, " -> E R R O R", "Error code 0x?, not specified by the protocol"}
), CaseName{});

// 0xFD with a second byte is an event. Codes without a name, such as 4, print as "EVENT Code=0x4".
// Any PID not handled as response, error or event decodes as DAQ, which shows at most eight data
// bytes and then " ...": DaqCut has nine. ResumeMode and Daq05 preset 0xFD to show that these
// packets keep the command.
INSTANTIATE_TEST_SUITE_P(EventAndDaqPackets, XcpResponse, ::testing::Values(
    ResponseCase{"ResumeMode", 0xFD, {0xFD, 0x00}, "EV_RESUME_MODE", ""},
    ResponseCase{"ClearDaq", 0x00, {0xFD, 0x01}, "EV_CLEAR_DAQ", ""},
    ResponseCase{"StoreDaq", 0x00, {0xFD, 0x02}, "EV_STORE_DAQ", ""},
    ResponseCase{"StoreCal", 0x00, {0xFD, 0x03}, "EV_STORE_CAL", ""},
    ResponseCase{"Code4Unlisted", 0x00, {0xFD, 0x04}, "EVENT Code=0x4", ""},
    ResponseCase{"CmdPending", 0x00, {0xFD, 0x05}, "EV_CMD_PENDING", ""},
    ResponseCase{"DaqOverload", 0x00, {0xFD, 0x06}, "EV_DAQ_OVERLOAD", ""},
    ResponseCase{"SessionTerminated", 0x00, {0xFD, 0x07}, "EV_SESSION_TERMINATED", ""},
    ResponseCase{"User", 0x00, {0xFD, 0xFE}, "EV_USER", ""},
    ResponseCase{"Transport", 0x00, {0xFD, 0xFF}, "EV_TRANSPORT", ""},
    ResponseCase{"CodeMissing", 0x00, {0xFD}, "EVENT Code=0x?", ""},
    ResponseCase{"Daq05", 0xFD, {0x05, 0x01, 0x02}, "DAQ: PID = 0x05", "01 02"},
    ResponseCase{"DaqFC", 0x00, {0xFC, 0x01}, "DAQ: PID = 0xFC", "01"},
    ResponseCase{"DaqPidOnly", 0x00, {0x00}, "DAQ: PID = 0x00", ""},
    ResponseCase{"DaqCut", 0x00, {0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "DAQ: PID = 0x10", "01 02 03 04 05 06 07 08 ..."}
), CaseName{});
// clang-format on

TEST(XcpConnectResponse, SetsByteOrderBeforeReadingMaxDto) {
    // The test starts in Intel order so that the CONNECT answer has to switch it.
    DecoderFixture f;
    f.motorola = 0;
    f.xcpMaster({0xFF, 0x00});
    // COMM_MODE_BASIC 0x01 has bit 0 set, so the order becomes Motorola before MAX_DTO is read.
    // Its bytes 00 08 give 0x8. Read in the old Intel order they would give 0x800.
    EXPECT_EQ(f.xcpEcu({0xFF, 0x00, 0x01, 0x08, 0x00, 0x08, 0x01, 0x01}).params,
              "RESOURCE=0x0, COMM_MODE_BASIC=0x1, MAX_CTO=0x8, MAX_DTO=0x8, PVER=0x1, TVER=0x1");
    EXPECT_EQ(f.motorola.load(), 1);
    // A CONNECT answer is an ordinary positive response, so it clears the outstanding command.
    EXPECT_EQ(f.state.lastCommandCode, 0);

    f.xcpMaster({0xFF, 0x00});
    // Bit 0 of 0x80 is clear, so the order returns to Intel, and MAX_DTO's bytes 08 00 again give
    // 0x8.
    EXPECT_EQ(f.xcpEcu({0xFF, 0x00, 0x80, 0x08, 0x08, 0x00, 0x01, 0x01}).params,
              "RESOURCE=0x0, COMM_MODE_BASIC=0x80, MAX_CTO=0x8, MAX_DTO=0x8, PVER=0x1, TVER=0x1");
    EXPECT_EQ(f.motorola.load(), 0);

    // Later fields of both protocols are read in the announced order.
    f.xcpMaster({0xFF, 0x00});
    // Three bytes are enough to reach COMM_MODE_BASIC, so even this short answer sets Motorola
    // order.
    f.xcpEcu({0xFF, 0x00, 0x01});
    // The SET_MTA address bytes 12 34 56 78 read as 0x12345678, which shows that master packets
    // also follow the order set by CONNECT.
    EXPECT_EQ(f.xcpMaster({0xF6, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78}).params,
              "Addr=0x12345678, Ext=0x0");
}

// The answer's two bytes end before COMM_MODE_BASIC, so neither initial order may change. The loop
// checks both.
TEST(XcpConnectResponse, TooShortForCommModeBasicKeepsByteOrder) {
    for (const std::uint8_t before : {0, 1}) {
        DecoderFixture f;
        f.motorola = before;
        f.xcpMaster({0xFF, 0x00});
        EXPECT_EQ(
            f.xcpEcu({0xFF, 0x00}).params,
            "RESOURCE=0x0, COMM_MODE_BASIC=0x?, MAX_CTO=0x?, MAX_DTO=0x?, PVER=0x?, TVER=0x?");
        EXPECT_EQ(f.motorola.load(), before);
    }
}

// GET_STATUS (0xFD) is sent first. The STIM packet from the master, the DAQ packet and the event
// from the ECU do not replace or clear it, so the final positive response is still decoded as its
// answer.
TEST(XcpResponseSequence, ResponseAfterStimDaqAndEventTrafficAnswersTheCommand) {
    DecoderFixture f;
    f.motorola = 1;
    f.xcpMaster({0xFD});
    EXPECT_EQ(f.xcpMaster({0x00, 0x01}).command, "STIM: PID = 0x00");
    EXPECT_EQ(f.xcpEcu({0x05, 0x01}).command, "DAQ: PID = 0x05");
    EXPECT_EQ(f.xcpEcu({0xFD, 0x05}).command, "EV_CMD_PENDING");
    EXPECT_EQ(f.xcpEcu({0xFF, 0x01, 0x15, 0x00, 0x00, 0x02}).params,
              "Session Status=0x01, Resource Protection=0x15, Session ID=0x2");
}

// UPLOAD asks for 10 elements. The first response shows seven and leaves the count at 7. It also
// clears the command, so an identical second response gets only " -> OK".
TEST(XcpResponseSequence, SecondResponseFindsNoCommand) {
    DecoderFixture f;
    f.xcpMaster({0xF5, 0x0A});
    EXPECT_EQ(f.xcpEcu({0xFF, 1, 2, 3, 4, 5, 6, 7}).params, "BYTE1: 01 02 03 04 05 06 07");
    EXPECT_EQ(f.state.pendingElementCount, 7);
    EXPECT_EQ(f.xcpEcu({0xFF, 1, 2, 3, 4, 5, 6, 7}), (Meaning{" -> OK", "", ""}));
}

// An overflow marker between command and response clears the outstanding command, because the
// response might answer a lost packet.
TEST(XcpResponseSequence, OverflowBetweenCommandAndResponseForgetsTheCommand) {
    DecoderFixture f;
    f.xcpMaster({0xFD});
    f.overflow();
    EXPECT_EQ(f.xcpEcu({0xFF, 0x01, 0x15, 0x00, 0x00, 0x02}), (Meaning{" -> OK", "", ""}));
}

// The UPLOAD of 3 is accepted. The second UPLOAD is one byte instead of two and fails its size
// check without changing the count, so the response still shows three bytes.
TEST(XcpResponseSequence, UploadFailingItsSizeCheckLeavesTheEarlierCount) {
    DecoderFixture f;
    f.xcpMaster({0xF5, 0x03});
    EXPECT_EQ(f.xcpMaster({0xF5}).params, "~ wrong message size (1 instead of 2)");
    EXPECT_EQ(f.xcpEcu({0xFF, 1, 2, 3, 4, 5, 6, 7}).params, "BYTE1: 01 02 03");
}

// A CCP command is not recorded as an outstanding XCP command, so the first XCP response finds
// code 0 and so does the second.
TEST(XcpResponseSequence, ResponseAfterCcpCommandFindsNoCommand) {
    DecoderFixture f;
    f.ccpMaster({0x0D, 0x01});
    EXPECT_EQ(f.xcpEcu({0xFF, 0x01, 0x02}), (Meaning{" -> OK", "", ""}));
    EXPECT_EQ(f.state.lastCommandCode, 0);
    EXPECT_EQ(f.xcpEcu({0xFF, 0x01, 0x02}), (Meaning{" -> OK", "", ""}));
}

// A CCP master packet may carry any code, also one of an XCP command; an XCP
// response after it must not be read as that command's answer (here CONNECT,
// whose answer would change the byte order).
TEST(XcpResponseSequence, CcpPacketWithXcpCommandCodeIsNotAnswered) {
    DecoderFixture f;
    f.motorola = 0;
    // 0xFF is CONNECT's code in XCP. The ECU bytes below would switch to Motorola order if they
    // were read as a CONNECT answer.
    f.ccpMaster({0xFF, 0x01});
    EXPECT_EQ(f.xcpEcu({0xFF, 0x00, 0x01, 0x08, 0x00, 0x08, 0x01, 0x01}),
              (Meaning{" -> OK", "", ""}));
    EXPECT_EQ(f.motorola.load(), 0);
    // 0xCA sent over CCP must not enable the "expected" suffix that an XCP 0xCA command adds to
    // ERR_SEQUENCE.
    f.ccpMaster({0xCA, 0x01});
    EXPECT_EQ(f.xcpEcu({0xFE, 0x29, 0x03}).params, "ERR_SEQUENCE");
}

}  // namespace
}  // namespace pelorin::test
