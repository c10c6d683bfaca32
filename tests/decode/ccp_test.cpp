// CCP: command receive objects, positive replies by the command they answer,
// return codes, event and DAQ messages, short packets, and the state the
// messages read and leave.
#include <gtest/gtest.h>

#include "decode_fixture.h"

namespace pelorin::test {
namespace {

// One CCP command receive object from the master, the command, parameter and counter cells
// expected for it, and the byte order and payload limit it is decoded under. `name` also becomes
// the gtest case name through CaseName.
struct CcpCase {
    const char* name;
    Bytes packet;
    // Expected command cell. It is empty for codes outside the command table, such as 0x00, 0x0A
    // and 0x24 in the Unlisted cases.
    const char* command;
    const char* params;
    // Byte 1 is written as two hex digits whether or not the code is listed. It is "?" when the
    // packet holds only the code byte.
    const char* cmdCtr;
    // Copied into the fixture's flag, which selects the order of multi-byte fields. For SET_MTA,
    // address bytes 12 34 56 78 read 0x12345678 with the flag set and 0x78563412 with it clear.
    // The station number of CONNECT, TEST and DISCONNECT reads low byte first either way: 34 12
    // gives 0x1234 here.
    bool motorola = true;
    // Copied to settings.maxPayloadLength. ExchangeId_Cut sets 4, so six ID bytes show as four
    // followed by "...".
    std::int32_t maxPayload = 8;
};

// Value-parameterised fixture with no members of its own. The cases come from the CommandTable
// instantiation.
class CcpCommand : public ::testing::TestWithParam<CcpCase> {};

// Each case builds a fresh DecoderFixture, so no remembered command or pending count carries over
// from an earlier case.
TEST_P(CcpCommand, WritesCommandParametersAndCounter) {
    const CcpCase& c = GetParam();
    DecoderFixture f;
    // The flag must be set before decoding, because the settings hold a pointer to it and the
    // decoder reads it during the call.
    f.motorola = c.motorola ? 1 : 0;
    f.settings.maxPayloadLength = c.maxPayload;
    // Meaning is wrapped in parentheses because the commas of its braced initialiser would
    // otherwise split the macro arguments. As an example of a derived field, START_STOP takes the
    // prescaler from the last two bytes: 01 00 gives 0x0100 in Motorola order and 0x0001 in Intel
    // order.
    EXPECT_EQ(f.ccpMaster(c.packet), (Meaning{c.command, c.params, c.cmdCtr}));
    // Every command receive object is remembered, listed or not.
    EXPECT_EQ(f.state.lastCommandCode, c.packet[0]);
    // The remembered code is marked as CCP. The ECU tests below show that a CCP reply is read by
    // its command only while this mark is set.
    EXPECT_TRUE(f.state.lastCommandIsCcp);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandTable, CcpCommand, ::testing::Values(
    CcpCase{"Connect", {0x01, 0x07, 0x34, 0x12}, "CONNECT", "Station: 0x1234", "07"},
    CcpCase{"Connect_StationPastEnd", {0x01}, "CONNECT", "Station: 0x??", "?"},
    CcpCase{"SetMta_Motorola", {0x02, 0x01, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78}, "SET_MTA", "MTA No: 0, Extension: 0x02, Address: 0x12345678", "01"},
    CcpCase{"SetMta_Intel", {0x02, 0x01, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78}, "SET_MTA", "MTA No: 0, Extension: 0x02, Address: 0x78563412", "01", false},
    CcpCase{"Dnload", {0x03, 0x02, 0x03, 0xAA, 0xBB, 0xCC, 0x00, 0x00}, "DNLOAD", "Size: 3, Data: AA BB CC", "02"},
    CcpCase{"Dnload_SizePastEnd", {0x03, 0x02, 0x09, 1, 2, 3, 4, 5}, "DNLOAD", "Size: 9, Data: 01 02 03 04 05", "02"},
    CcpCase{"Dnload_SizeMissing", {0x03, 0x02}, "DNLOAD", "Size: ?, Data: ", "02"},
    CcpCase{"Upload", {0x04, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}, "UPLOAD", "Size: 4", "03"},
    CcpCase{"Test", {0x05, 0x04, 0x02, 0x01}, "TEST", "Station: 0x0102", "04"},
    CcpCase{"StartStop_Stop", {0x06, 0x05, 0x00, 0x01, 0x02, 0x03, 0x00, 0x0A}, "START_STOP", "Stop DAQ 0x01, Last ODT = 0x02, Event = 0x03, Prescaler = 0x000A", "05"},
    CcpCase{"StartStop_Start", {0x06, 0x05, 0x01, 0x01, 0x02, 0x03, 0x01, 0x00}, "START_STOP", "Start DAQ 0x01, Last ODT = 0x02, Event = 0x03, Prescaler = 0x0100", "05"},
    CcpCase{"StartStop_StartIntel", {0x06, 0x05, 0x01, 0x01, 0x02, 0x03, 0x01, 0x00}, "START_STOP", "Start DAQ 0x01, Last ODT = 0x02, Event = 0x03, Prescaler = 0x0001", "05", false},
    CcpCase{"StartStop_Prepare", {0x06, 0x05, 0x02, 0x01, 0x02, 0x03, 0x00, 0x01}, "START_STOP", "Prepare DAQ 0x01, Last ODT = 0x02, Event = 0x03, Prescaler = 0x0001", "05"},
    CcpCase{"StartStop_Invalid", {0x06, 0x05, 0x03, 0x01, 0x02, 0x03, 0x00, 0x01}, "START_STOP", "Invalid mode DAQ 0x01, Last ODT = 0x02, Event = 0x03, Prescaler = 0x0001", "05"},
    CcpCase{"Disconnect_Temporary", {0x07, 0x06, 0x00, 0x00, 0x34, 0x12}, "DISCONNECT", "Station: 0x1234, temporary", "06"},
    CcpCase{"Disconnect_Permanent", {0x07, 0x06, 0x01, 0x00, 0x34, 0x12}, "DISCONNECT", "Station: 0x1234, permanent", "06"},
    CcpCase{"StartStopAll_Stop", {0x08, 0x07, 0x00}, "START_STOP_ALL", "Stop", "07"},
    CcpCase{"StartStopAll_Start", {0x08, 0x07, 0x01}, "START_STOP_ALL", "Start", "07"},
    CcpCase{"StartStopAll_Invalid", {0x08, 0x07, 0x02}, "START_STOP_ALL", "Invalid mode: 0x02", "07"},
    CcpCase{"GetActiveCalPage", {0x09, 0x08}, "GET_ACTIVE_CAL_PAGE", "", "08"},
    CcpCase{"SetSessionStatus_CalRun", {0x0C, 0x09, 0x81}, "SET_S_STATUS", "+CAL -DAQ -RESUME -STORE +RUN ", "09"},
    CcpCase{"SetSessionStatus_DaqResumeStore", {0x0C, 0x09, 0x7E}, "SET_S_STATUS", "-CAL +DAQ +RESUME +STORE -RUN ", "09"},
    CcpCase{"SetSessionStatus_Missing", {0x0C, 0x09}, "SET_S_STATUS", "?", "09"},
    CcpCase{"GetSessionStatus", {0x0D, 0x0A}, "GET_S_STATUS", "", "0A"},
    CcpCase{"BuildChecksum", {0x0E, 0x0B, 0x00, 0x00, 0x01, 0x00}, "BUILD_CHECKSUM", "Block size: 00000100", "0B"},
    CcpCase{"ShortUp", {0x0F, 0x0C, 0x04, 0x01, 0x00, 0x00, 0x20, 0x00}, "SHORT_UP", "Block size: 4, Extension: 0x01, Address: 0x00002000", "0C"},
    CcpCase{"ClearMemory", {0x10, 0x0D, 0x00, 0x01, 0x00, 0x00}, "CLEAR_MEMORY", "Block size: 0x00010000", "0D"},
    CcpCase{"SelectCalPage", {0x11, 0x0E}, "SELECT_CAL_PAGE", "", "0E"},
    CcpCase{"GetSeed_Cal", {0x12, 0x0F, 0x01}, "GET_SEED", "CAL", "0F"},
    CcpCase{"GetSeed_Daq", {0x12, 0x0F, 0x02}, "GET_SEED", "DAQ", "0F"},
    CcpCase{"GetSeed_Program", {0x12, 0x0F, 0x40}, "GET_SEED", "PROGRAM", "0F"},
    CcpCase{"GetSeed_Invalid", {0x12, 0x0F, 0x03}, "GET_SEED", "invalid resource: 0x03", "0F"},
    CcpCase{"GetSeed_Missing", {0x12, 0x0F}, "GET_SEED", "invalid resource: 0x?", "0F"},
    CcpCase{"Unlock", {0x13, 0x10, 1, 2, 3, 4, 5, 6}, "UNLOCK", "Key: 01 02 03 04 05 06", "10"},
    CcpCase{"Unlock_KeyPastEnd", {0x13, 0x10, 0x01, 0x02}, "UNLOCK", "Key: 01 02 ? ? ? ?", "10"},
    CcpCase{"GetDaqSize", {0x14, 0x11, 0x03, 0x00, 0x00, 0x00, 0x06, 0xF0}, "GET_DAQ_SIZE", "DAQ list no.: 03, CAN ID: 0x000006F0 ", "11"},
    CcpCase{"SetDaqPtr", {0x15, 0x12, 0x01, 0x02, 0x03}, "SET_DAQ_PTR", "DAQ list no.: 01, ODT no.: 02, Element no.: 03", "12"},
    CcpCase{"WriteDaq", {0x16, 0x13, 0x02, 0x00, 0x00, 0x01, 0x23, 0x45}, "WRITE_DAQ", "Size of element: 2, Extension: 0x00, Address: 0x00012345", "13"},
    CcpCase{"ExchangeId", {0x17, 0x14, 1, 2, 3, 4, 5, 6}, "EXCHANGE_ID", "CCP Master ID: 01 02 03 04 05 06", "14"},
    CcpCase{"ExchangeId_Cut", {0x17, 0x14, 1, 2, 3, 4, 5, 6}, "EXCHANGE_ID", "CCP Master ID: 01 02 03 04 ...", "14", true, 4},
    CcpCase{"Program", {0x18, 0x15, 0x02, 0xAA, 0xBB}, "PROGRAM", "Size: 2, Data: AA BB", "15"},
    CcpCase{"Move", {0x19, 0x16, 0x00, 0x00, 0x00, 0x10}, "MOVE", "Block size: 0x00000010", "16"},
    CcpCase{"GetCcpVersion", {0x1B, 0x17, 0x02, 0x01}, "GET_CCP_VERSION", "Version: 2.1", "17"},
    CcpCase{"DiagService", {0x20, 0x18, 1, 2, 3, 4, 5, 6}, "DIAG_SERVICE", "Service no.: 01 02, Parameter: 03 04 05 06", "18"},
    CcpCase{"ActionService", {0x21, 0x19, 1, 2, 3, 4, 5, 6}, "ACTION_SERVICE", "Service no.: 01 02, Parameter: 03 04 05 06", "19"},
    CcpCase{"Program6", {0x22, 0x1A, 1, 2, 3, 4, 5, 6}, "PROGRAM_6", "Data: 01 02 03 04 05 06", "1A"},
    CcpCase{"Dnload6", {0x23, 0x1B, 1, 2, 3, 4, 5, 6}, "DNLOAD_6", "Data: 01 02 03 04 05 06", "1B"},
    CcpCase{"Unlisted0A", {0x0A, 0x1C, 0x00}, "", "", "1C"},
    CcpCase{"Unlisted24", {0x24, 0x1D}, "", "", "1D"},
    CcpCase{"Unlisted00", {0x00, 0xFF}, "", "", "FF"}
), CaseName{});
// clang-format on

struct CcpEcuCase {
    // One packet from the ECU together with the CCP command code assumed to have been sent before
    // it. That code chooses how the parameters of a positive reply are read.
    const char* name;
    // Written into the state before decoding. 0x00, CONNECT, SET_MTA and MOVE all give an empty
    // parameter cell for a positive reply.
    std::uint8_t lastCommand;
    // Byte 0 is 0xFF for a reply, 0xFE for an event, and any other value is a DAQ PID. In replies,
    // byte 1 is the return code and byte 2 the counter.
    Bytes packet;
    const char* command;
    const char* params;
    const char* cmdCtr;
    // Seeded into pendingElementCount. Only UPLOAD replies use it here: with 3 the reply shows
    // three data bytes, with 7 at most five.
    std::uint16_t pending = 0;
};

// Shared by the PositiveReplies, ReturnCodes and EventAndDaqMessages instantiations.
class CcpEcuMessage : public ::testing::TestWithParam<CcpEcuCase> {};

// Each case starts from a fresh fixture whose state is set by hand, as if the master's CCP command
// had just been decoded.
TEST_P(CcpEcuMessage, WritesCommandParametersAndCounter) {
    const CcpEcuCase& c = GetParam();
    DecoderFixture f;
    // Motorola order for every case here. For example, DNLOAD reply bytes 02 00 00 10 00 give
    // extension 0x02 and MTA0 address 0x00001000.
    f.motorola = 1;
    f.state.lastCommandCode = c.lastCommand;
    // Without this mark the reply would not be read by lastCommandCode, as
    // ReplyAfterXcpCommandFindsNoCommand shows.
    f.state.lastCommandIsCcp = true;
    f.state.pendingElementCount = c.pending;
    // For the ExchangeId reply, the availability byte 0x43 reads +CAL +DAQ +PROGRAM and the
    // protection byte 0x01 reads +CAL only. This fits CAL 0x01, DAQ 0x02 and PROGRAM 0x40, the
    // same bits that GET_SEED and the UNLOCK reply (0x03) use.
    EXPECT_EQ(f.ccpEcu(c.packet), (Meaning{c.command, c.params, c.cmdCtr}));
    EXPECT_EQ(f.state.lastCommandCode, c.lastCommand);  // never changed from the ECU side
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PositiveReplies, CcpEcuMessage, ::testing::Values(
    CcpEcuCase{"NoCommand", 0x00, {0xFF, 0x00, 0x05, 1, 2, 3, 4, 5}, " -> OK", "", "05"},
    CcpEcuCase{"Connect", 0x01, {0xFF, 0x00, 0x05, 1, 2, 3, 4, 5}, " -> OK", "", "05"},
    CcpEcuCase{"SetMta", 0x02, {0xFF, 0x00, 0x05, 1, 2, 3, 4, 5}, " -> OK", "", "05"},
    CcpEcuCase{"Move", 0x19, {0xFF, 0x00, 0x05, 1, 2, 3, 4, 5}, " -> OK", "", "05"},
    CcpEcuCase{"Dnload", 0x03, {0xFF, 0x00, 0x05, 0x02, 0x00, 0x00, 0x10, 0x00}, " -> OK", "MTA0 extension: 0x02, MTA0 address: 0x00001000", "05"},
    CcpEcuCase{"Program", 0x18, {0xFF, 0x00, 0x05, 0x02, 0x00, 0x00, 0x10, 0x00}, " -> OK", "MTA0 extension: 0x02, MTA0 address: 0x00001000", "05"},
    CcpEcuCase{"Program6", 0x22, {0xFF, 0x00, 0x05, 0x02, 0x00, 0x00, 0x10, 0x00}, " -> OK", "MTA0 extension: 0x02, MTA0 address: 0x00001000", "05"},
    CcpEcuCase{"Dnload6", 0x23, {0xFF, 0x00, 0x05, 0x02, 0x00, 0x00, 0x10, 0x00}, " -> OK", "MTA0 extension: 0x02, MTA0 address: 0x00001000", "05"},
    CcpEcuCase{"Dnload_AddressPastEnd", 0x03, {0xFF, 0x00, 0x05, 0x02, 0x00}, " -> OK", "MTA0 extension: 0x02, MTA0 address: 0x?", "05"},
    CcpEcuCase{"Upload_Three", 0x04, {0xFF, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, " -> OK", "Data: AA BB CC", "01", 3},
    CcpEcuCase{"Upload_AtMostFive", 0x04, {0xFF, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, " -> OK", "Data: AA BB CC DD EE", "01", 7},
    CcpEcuCase{"Upload_DataPastEnd", 0x04, {0xFF, 0x00, 0x01}, " -> OK", "Data: ", "01", 3},
    CcpEcuCase{"GetActiveCalPage", 0x09, {0xFF, 0x00, 0x01, 0x01, 0x00, 0x00, 0x80, 0x00}, " -> OK", "extension: 0x01, address: 0x00008000", "01"},
    CcpEcuCase{"GetSessionStatus", 0x0D, {0xFF, 0x00, 0x01, 0x81, 0x12, 0x34}, " -> OK", "Session status: +CAL -DAQ -RESUME -STORE +RUN , Qualifier1: 12, Qualifier2: 34", "01"},
    CcpEcuCase{"GetSessionStatus_Short", 0x0D, {0xFF, 0x00, 0x01}, " -> OK", "Session status: ?, Qualifier1: ?, Qualifier2: ?", "01"},
    CcpEcuCase{"BuildChecksum", 0x0E, {0xFF, 0x00, 0x01, 0x02, 0xAB, 0xCD, 0xEF}, " -> OK", "Size of checksum: 2, Checksum: AB CD", "01"},
    CcpEcuCase{"BuildChecksum_SizePastEnd", 0x0E, {0xFF, 0x00, 0x01, 0x04, 0xAB, 0xCD}, " -> OK", "Size of checksum: 4, Checksum: AB CD", "01"},
    CcpEcuCase{"ShortUp", 0x0F, {0xFF, 0x00, 0x01, 1, 2, 3, 4, 5}, " -> OK", "Data: 01 02 03 04 05", "01"},
    CcpEcuCase{"GetSeed_Protected", 0x12, {0xFF, 0x00, 0x01, 0x01, 0x11, 0x22, 0x33, 0x44}, " -> OK", "protected, Seed = 11 22 33 44", "01"},
    CcpEcuCase{"GetSeed_Unprotected", 0x12, {0xFF, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44}, " -> OK", "unprotected, Seed = 11 22 33 44", "01"},
    CcpEcuCase{"Unlock", 0x13, {0xFF, 0x00, 0x01, 0x03}, " -> OK", "+CAL +DAQ -PROGRAM ", "01"},
    CcpEcuCase{"GetDaqSize", 0x14, {0xFF, 0x00, 0x01, 0x10, 0x3C}, " -> OK", "DAQ list size: 0x10, First PID: 0x3C", "01"},
    CcpEcuCase{"ExchangeId", 0x17, {0xFF, 0x00, 0x01, 0x04, 0x00, 0x43, 0x01, 0x00}, " -> OK", "Length of slave device ID: 4, Qualifier: 0x00, Available: +CAL +DAQ +PROGRAM, Protection: +CAL -DAQ -PROGRAM ", "01"},
    CcpEcuCase{"ExchangeId_Short", 0x17, {0xFF, 0x00, 0x01, 0x04, 0x00, 0x00}, " -> OK", "Length of slave device ID: 4, Qualifier: 0x00, Available: -CAL -DAQ -PROGRAM, Protection: ?", "01"},
    CcpEcuCase{"GetCcpVersion", 0x1B, {0xFF, 0x00, 0x01, 0x02, 0x01}, " -> OK", "Version: 2.1", "01"},
    CcpEcuCase{"DiagService", 0x20, {0xFF, 0x00, 0x01, 0x20, 0x00}, " -> OK", "Data size: 0x20, Qualifier: 0x00", "01"},
    CcpEcuCase{"ActionService", 0x21, {0xFF, 0x00, 0x01, 0x04, 0x01}, " -> OK", "Data size: 0x04, Qualifier: 0x01", "01"}
), CaseName{});

// A non-zero byte 1 turns the command cell into the error marker. A listed code gives a fixed text
// and ignores the rest of the packet. An unlisted code, such as 0x02, shows in hex with bytes 3
// onward as data. A packet of one byte shows "0x?" and counter "?".
INSTANTIATE_TEST_SUITE_P(ReturnCodes, CcpEcuMessage, ::testing::Values(
    CcpEcuCase{"DaqProcessorOverload", 0x01, {0xFF, 0x01, 0x02}, " -> E R R O R", "DAQ processor overload", "02"},
    CcpEcuCase{"CommandProcessorBusy", 0x01, {0xFF, 0x10, 0x02}, " -> E R R O R", "Command processor busy", "02"},
    CcpEcuCase{"DaqProcessorBusy", 0x01, {0xFF, 0x11, 0x02}, " -> E R R O R", "DAQ processor busy", "02"},
    CcpEcuCase{"InternalTimeout", 0x01, {0xFF, 0x12, 0x02}, " -> E R R O R", "Internal timeout", "02"},
    CcpEcuCase{"KeyRequest", 0x01, {0xFF, 0x18, 0x02}, " -> E R R O R", "Key request", "02"},
    CcpEcuCase{"SessionStatusRequest", 0x01, {0xFF, 0x19, 0x02}, " -> E R R O R", "Session Status request", "02"},
    CcpEcuCase{"ColdStartRequest", 0x01, {0xFF, 0x20, 0x02}, " -> E R R O R", "Cold start request", "02"},
    CcpEcuCase{"CalibrationDataInitRequest", 0x01, {0xFF, 0x21, 0x02}, " -> E R R O R", "Calibration data int request", "02"},
    CcpEcuCase{"DaqListInitRequest", 0x01, {0xFF, 0x22, 0x02}, " -> E R R O R", "DAQ list init request", "02"},
    CcpEcuCase{"CodeUpdateRequest", 0x01, {0xFF, 0x23, 0x02}, " -> E R R O R", "Code update request", "02"},
    CcpEcuCase{"UnknownCommand", 0x01, {0xFF, 0x30, 0x02}, " -> E R R O R", "Unknown command", "02"},
    CcpEcuCase{"CommandSyntax", 0x01, {0xFF, 0x31, 0x02}, " -> E R R O R", "Command Syntax", "02"},
    CcpEcuCase{"OutOfRange", 0x01, {0xFF, 0x32, 0x02}, " -> E R R O R", "Parameter(s) out of range", "02"},
    CcpEcuCase{"AccessDenied", 0x01, {0xFF, 0x33, 0x02}, " -> E R R O R", "Access denied", "02"},
    CcpEcuCase{"Overload", 0x01, {0xFF, 0x34, 0x02}, " -> E R R O R", "Overload", "02"},
    CcpEcuCase{"AccessLocked", 0x01, {0xFF, 0x35, 0x02}, " -> E R R O R", "Access locked", "02"},
    CcpEcuCase{"NotAvailable", 0x01, {0xFF, 0x36, 0x02}, " -> E R R O R", "Resource or function not available", "02"},
    CcpEcuCase{"Unlisted", 0x01, {0xFF, 0x02, 0x01, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}, " -> E R R O R", "Unknown Status: 0x02, Data: 0A 0B 0C 0D 0E", "01"},
    CcpEcuCase{"CodeMissing", 0x01, {0xFF}, " -> E R R O R", "Unknown Status: 0x?, Data: ", "?"}
), CaseName{});

// Events carry no counter, so the cell stays empty. A listed event code gives its text, and any
// other code, including 0x00, shows with bytes 3 onward as data. Any other byte 0 is a DAQ PID
// followed by the remaining bytes, which is empty for a lone 0xFD.
INSTANTIATE_TEST_SUITE_P(EventAndDaqMessages, CcpEcuMessage, ::testing::Values(
    CcpEcuCase{"KeyRequest", 0x01, {0xFE, 0x18, 0x00, 1, 2, 3, 4, 5}, " -> EVENT", "Key request", ""},
    CcpEcuCase{"DaqProcessorOverload", 0x01, {0xFE, 0x01}, " -> EVENT", "DAQ processor overload", ""},
    CcpEcuCase{"CodeZero", 0x01, {0xFE, 0x00, 0x00, 1, 2, 3, 4, 5}, " -> EVENT", "Unknown event: 0x00, Data: 01 02 03 04 05", ""},
    CcpEcuCase{"CodeMissing", 0x01, {0xFE}, " -> EVENT", "Unknown event: 0x?, Data: ", ""},
    CcpEcuCase{"Daq05", 0x01, {0x05, 1, 2, 3, 4, 5, 6, 7}, "DAQ: PID = 0x05", "01 02 03 04 05 06 07", ""},
    CcpEcuCase{"DaqFD", 0x01, {0xFD}, "DAQ: PID = 0xFD", "", ""}
), CaseName{});
// clang-format on

TEST(CcpSequence, UploadCountIsCutToFiveByItsReply) {
    // The fixture's flag is 0 here, which does not matter because UPLOAD's size field is a single
    // byte.
    DecoderFixture f;
    // UPLOAD with size byte 7 stores 7 as the pending element count.
    f.ccpMaster({0x04, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(f.state.pendingElementCount, 7);
    // The reply's data bytes start at byte 3, so this eight-byte reply holds five, and five are
    // shown out of the seven requested.
    EXPECT_EQ(f.ccpEcu({0xFF, 0x00, 0x01, 1, 2, 3, 4, 5}).params, "Data: 01 02 03 04 05");
    // The count is lowered to the number of bytes shown (7 becomes 5), so the ECU side does change
    // the count even though it leaves lastCommandCode alone.
    EXPECT_EQ(f.state.pendingElementCount, 5);
}

// A reply does not consume the remembered command, so a repeated reply is read as GET_CCP_VERSION
// again.
TEST(CcpSequence, TwoRepliesAfterOneCommandAreBothDecoded) {
    DecoderFixture f;
    f.ccpMaster({0x1B, 0x01, 0x02, 0x01});
    EXPECT_EQ(f.ccpEcu({0xFF, 0x00, 0x01, 0x02, 0x01}).params, "Version: 2.1");
    EXPECT_EQ(f.ccpEcu({0xFF, 0x00, 0x01, 0x02, 0x01}).params, "Version: 2.1");
}

// The overflow row resets lastCommandCode to 0, as SpecialRow.OverflowMarker checks. The reply
// after it therefore gets empty parameters, while its counter is still decoded.
TEST(CcpSequence, ReplyAfterOverflowFindsNoCommand) {
    DecoderFixture f;
    f.ccpMaster({0x1B, 0x01, 0x02, 0x01});
    f.overflow();
    EXPECT_EQ(f.ccpEcu({0xFF, 0x00, 0x01, 0x02, 0x01}), (Meaning{" -> OK", "", "01"}));
}

// The XCP command replaces the remembered code with 0xFD and clears the CCP mark, so the CCP reply
// is no longer read as GET_CCP_VERSION.
TEST(CcpSequence, ReplyAfterXcpCommandFindsNoCommand) {
    DecoderFixture f;
    f.ccpMaster({0x1B, 0x01, 0x02, 0x01});
    f.xcpMaster({0xFD});
    EXPECT_EQ(f.ccpEcu({0xFF, 0x00, 0x01, 0x02, 0x01}), (Meaning{" -> OK", "", "01"}));
}

// The flag starts at 0, and the XCP CONNECT reply sets it. CLEAR_MEMORY then reads block bytes 00
// 01 00 00 high byte first as 0x00010000; with the flag still 0 they would read 0x00000100.
TEST(CcpSequence, ByteOrderIsTheFlagsWhateverItsSource) {
    DecoderFixture f;
    f.motorola = 0;
    f.xcpMaster({0xFF, 0x00});
    f.xcpEcu({0xFF, 0x00, 0x01});  // the ECU announces Motorola
    EXPECT_EQ(f.ccpMaster({0x10, 0x01, 0x00, 0x01, 0x00, 0x00}).params, "Block size: 0x00010000");
}

}  // namespace
}  // namespace pelorin::test
