// XCP packets from the master: every command of the command table, the
// sub-mode texts, size-check failures, both byte orders, fields past the end
// of short packets, STIM packets, and what the commands leave in the state.
#include <gtest/gtest.h>

#include "decode_fixture.h"

namespace pelorin::test {
namespace {

// One packet from the master and the command and parameter cells expected for it. The counter cell
// is always expected to be empty for XCP.
struct CommandCase {
    const char* name;
    // Byte 0 is the PID. 0xC8 and above are commands. Anything lower is STIM, shown as "STIM: PID
    // = 0x.." with the remaining bytes in hex, cut by the payload limit as in Stim_Cut.
    Bytes packet;
    const char* command;
    // A failed size check replaces the parameters with "~ wrong message size (actual instead of
    // expected)": for example, SET MTA with 7 bytes gives "(7 instead of 8)". Fields past the end
    // of a shorter packet show "?". Extra bytes after a fixed layout, as in SetMta_Long, are
    // ignored.
    const char* params;
    // Copied into the fixture's flag. In Intel order, SET REQUEST session bytes 00 01 give 0x100,
    // and MODIFY BITS AND bytes FF 00 give 0xFF and XOR 00 0F gives 0xF00.
    bool motorola = true;
    // Limit for hex runs: TransportLayerCmd_Cut sets 4 and gets four bytes and "...". At the
    // default 8, UNLOCK with key length 0xA shows eight key bytes and "...".
    std::int32_t maxPayload = 8;
};

// Value-parameterised fixture with no members of its own, instantiated once as CommandTable.
class XcpCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(XcpCommand, WritesCommandAndParameters) {
    const CommandCase& c = GetParam();
    DecoderFixture f;
    // Set before decoding, since the settings read the flag through a pointer during the call.
    f.motorola = c.motorola ? 1 : 0;
    f.settings.maxPayloadLength = c.maxPayload;
    // Some parameter rules shown by the table: GET SEED counts only resource bits 0x01, 0x04, 0x08
    // and 0x10 and needs exactly one of them, so 0x05 is wrong and 0x06 reads as DAQ. ALLOC DAQ
    // prints its count in decimal, so bytes 01 00 give 256. DOWNLOAD shows at most six data bytes.
    EXPECT_EQ(f.xcpMaster(c.packet), (Meaning{c.command, c.params, ""}));
    // Any PID from 0xC8 up is remembered, even when its size check fails, as in SetMta_TooShort or
    // Connect_NoModeByte. A STIM PID such as 0xC7 or 0x00 leaves the fresh value 0.
    EXPECT_EQ(f.state.lastCommandCode, c.packet[0] >= 0xC8 ? c.packet[0] : 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandTable, XcpCommand, ::testing::Values(
    CommandCase{"Connect_Normal", {0xFF, 0x00}, "CONNECT", "Mode=NORMAL"},
    CommandCase{"Connect_UserDefined", {0xFF, 0x01}, "CONNECT", "Mode=USER DEFINED"},
    CommandCase{"Connect_BadModeLength2", {0xFF, 0x02}, "CONNECT", "~ wrong parameter: BYTE 1 (Mode) = 0x2"},
    CommandCase{"Connect_BadModeLength3", {0xFF, 0x02, 0x00}, "CONNECT", ""},
    CommandCase{"Connect_NoModeByte", {0xFF}, "CONNECT", "~ wrong message size (1 instead of 2)"},
    CommandCase{"Disconnect", {0xFE}, "DISCONNECT", ""},
    CommandCase{"Disconnect_Long", {0xFE, 0x01, 0x02, 0x03}, "DISCONNECT", ""},
    CommandCase{"GetStatus", {0xFD}, "GET STATUS", ""},
    CommandCase{"Synch", {0xFC, 0x00}, "SYNCH", ""},
    CommandCase{"GetCommModeInfo", {0xFB}, "GET COMM MODE INFO", ""},
    CommandCase{"GetId_Ascii", {0xFA, 0x00}, "GET ID", "ASCII Text"},
    CommandCase{"GetId_NameWithoutPath", {0xFA, 0x01}, "GET ID", "A2L file name without path and extension"},
    CommandCase{"GetId_NameWithPath", {0xFA, 0x02}, "GET ID", "A2L file name with path and extension"},
    CommandCase{"GetId_Url", {0xFA, 0x03}, "GET ID", "URL where there A2L file can be found"},
    CommandCase{"GetId_Upload", {0xFA, 0x04}, "GET ID", "A2L file to upload"},
    CommandCase{"GetId_UserDefined", {0xFA, 0x05}, "GET ID", "User define type (0x5)"},
    CommandCase{"GetId_Type6", {0xFA, 0x06}, "GET ID", "Unknown type (0x6)"},
    CommandCase{"GetId_TypeFF", {0xFA, 0xFF}, "GET ID", "Unknown type (0xFF)"},
    CommandCase{"GetId_TooShort", {0xFA}, "GET ID", "~ wrong message size (1 instead of 2)"},
    CommandCase{"SetRequest_NoFlags", {0xF9, 0x00, 0x00, 0x01}, "SET REQUEST", "Mode=0x0, Session ID=0x1"},
    CommandCase{"SetRequest_CalDaq", {0xF9, 0x05, 0x00, 0x01}, "SET REQUEST", "Mode=0x5 (ST_CAL, ST_DAQ), Session ID=0x1"},
    CommandCase{"SetRequest_ClrDaqAlone", {0xF9, 0x08, 0x00, 0x01}, "SET REQUEST", "Mode=0x8(CLR_DAQ), Session ID=0x1"},
    CommandCase{"SetRequest_DaqClr", {0xF9, 0x0C, 0x00, 0x02}, "SET REQUEST", "Mode=0xC (ST_DAQ, CLR_DAQ), Session ID=0x2"},
    CommandCase{"SetRequest_All", {0xF9, 0x0D, 0x12, 0x34}, "SET REQUEST", "Mode=0xD (ST_CAL, ST_DAQ, CLR_DAQ), Session ID=0x1234"},
    CommandCase{"SetRequest_OtherBits", {0xF9, 0xF2, 0x00, 0x01}, "SET REQUEST", "Mode=0xF2, Session ID=0x1"},
    CommandCase{"SetRequest_Intel", {0xF9, 0x01, 0x00, 0x01}, "SET REQUEST", "Mode=0x1 (ST_CAL), Session ID=0x100", false},
    CommandCase{"SetRequest_TooShort", {0xF9, 0x01, 0x00}, "SET REQUEST", "~ wrong message size (3 instead of 4)"},
    CommandCase{"GetSeed_FirstDaq", {0xF8, 0x00, 0x04}, "GET SEED", "Mode = first. Resource = DAQ"},
    CommandCase{"GetSeed_FirstCalPag", {0xF8, 0x00, 0x01}, "GET SEED", "Mode = first. Resource = CAL/PAG"},
    CommandCase{"GetSeed_FirstStim", {0xF8, 0x00, 0x08}, "GET SEED", "Mode = first. Resource = STIM"},
    CommandCase{"GetSeed_FirstPgm", {0xF8, 0x00, 0x10}, "GET SEED", "Mode = first. Resource = PGM"},
    CommandCase{"GetSeed_TwoResources", {0xF8, 0x00, 0x05}, "GET SEED", "Mode = first. Wrong resource (0x5)."},
    CommandCase{"GetSeed_NoResource", {0xF8, 0x00, 0x00}, "GET SEED", "Mode = first. Wrong resource (0x0)."},
    CommandCase{"GetSeed_UncountedBitIgnored", {0xF8, 0x00, 0x06}, "GET SEED", "Mode = first. Resource = DAQ"},
    CommandCase{"GetSeed_ResourceMissing", {0xF8, 0x00}, "GET SEED", "Mode = first. Wrong resource (0x?)."},
    CommandCase{"GetSeed_Next", {0xF8, 0x01, 0x04}, "GET SEED", "Mode = next"},
    CommandCase{"GetSeed_Mode3", {0xF8, 0x03}, "GET SEED", "Mode=3 (not defined!)"},
    CommandCase{"GetSeed_Mode200", {0xF8, 0xC8, 0x04}, "GET SEED", "Mode=200 (not defined!)"},
    CommandCase{"Unlock", {0xF7, 0x04, 0x11, 0x22, 0x33, 0x44}, "UNLOCK", "Length=0x4, Key = 11 22 33 44"},
    CommandCase{"Unlock_KeyCut", {0xF7, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "UNLOCK", "Length=0xA, Key = 01 02 03 04 05 06 07 08 ..."},
    CommandCase{"Unlock_KeyPastEnd", {0xF7, 0x06, 0x11, 0x22}, "UNLOCK", "Length=0x6, Key = 11 22"},
    CommandCase{"Unlock_TooShort", {0xF7, 0x01}, "UNLOCK", "~ wrong message size (2 instead of 3)"},
    CommandCase{"SetMta_Motorola", {0xF6, 0x00, 0x00, 0x05, 0x12, 0x34, 0x56, 0x78}, "SET MTA", "Addr=0x12345678, Ext=0x5"},
    CommandCase{"SetMta_Intel", {0xF6, 0x00, 0x00, 0x05, 0x12, 0x34, 0x56, 0x78}, "SET MTA", "Addr=0x78563412, Ext=0x5", false},
    CommandCase{"SetMta_TooShort", {0xF6, 0x00, 0x00, 0x05, 0x12, 0x34, 0x56}, "SET MTA", "~ wrong message size (7 instead of 8)"},
    CommandCase{"SetMta_Long", {0xF6, 0x00, 0x00, 0x05, 0x12, 0x34, 0x56, 0x78, 9, 9, 9, 9}, "SET MTA", "Addr=0x12345678, Ext=0x5"},
    CommandCase{"Upload", {0xF5, 0x04}, "UPLOAD", "Num Elements=0x4"},
    CommandCase{"Upload_TooShort", {0xF5}, "UPLOAD", "~ wrong message size (1 instead of 2)"},
    CommandCase{"ShortUpload", {0xF4, 0x04, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00}, "SHORT UPLOAD", "Num Elements=0x4, Adr=0x1000, Ext=0x1"},
    CommandCase{"BuildChecksum", {0xF3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, "BUILD CHECKSUM", "Blocksize=0x100"},
    CommandCase{"TransportLayerCmd", {0xF2, 1, 2, 3, 4, 5, 6, 7, 8}, "TRANSPORT LAYER CMD", "Byte1: 01 02 03 04 05 06 07"},
    CommandCase{"TransportLayerCmd_Cut", {0xF2, 1, 2, 3, 4, 5, 6, 7, 8}, "TRANSPORT LAYER CMD", "Byte1: 01 02 03 04 ...", true, 4},
    CommandCase{"UserCmd", {0xF1, 0xAA, 0xBB}, "USER CMD", "Byte1: AA BB"},
    CommandCase{"Download", {0xF0, 0x02, 0xAA, 0xBB, 0xCC}, "DOWNLOAD", "NumElem=0x2, Byte2: AA BB"},
    CommandCase{"Download_AtMostSix", {0xF0, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8}, "DOWNLOAD", "NumElem=0xA, Byte2: 01 02 03 04 05 06"},
    CommandCase{"Download_None", {0xF0, 0x00, 0xAA}, "DOWNLOAD", "NumElem=0x0, Byte2: "},
    CommandCase{"Download_DataPastEnd", {0xF0, 0x06, 0x01, 0x02}, "DOWNLOAD", "NumElem=0x6, Byte2: 01 02"},
    CommandCase{"Download_CountMissing", {0xF0}, "DOWNLOAD", "NumElem=0x?, Byte2: "},
    CommandCase{"DownloadNext", {0xEF, 0x01, 0xFF}, "DOWNLOAD NEXT", "NumElem=0x1, Byte2: FF"},
    CommandCase{"DownloadMax", {0xEE, 1, 2, 3, 4, 5, 6, 7}, "DOWNLOAD MAX", "Byte1: 01 02 03 04 05 06 07"},
    CommandCase{"ShortDownload", {0xED, 0x02, 0x00, 0x07, 0x00, 0x00, 0x20, 0x00, 0xAA, 0xBB, 0xCC, 0xDD}, "SHORT DOWNLOAD", "NumElem=0x2, Addr=0x2000, Ext=0x7, Byte8: AA BB CC"},
    CommandCase{"ShortDownload_NoData", {0xED, 0x02, 0x00, 0x07, 0x00, 0x00, 0x20, 0x00}, "SHORT DOWNLOAD", "NumElem=0x2, Addr=0x2000, Ext=0x7, Byte8: "},
    CommandCase{"ModifyBits_Motorola", {0xEC, 0x03, 0xFF, 0x00, 0x00, 0x0F}, "MODIFY BITS", "SHIFT=0x3, AND=0xFF00, XOR=0xF"},
    CommandCase{"ModifyBits_Intel", {0xEC, 0x03, 0xFF, 0x00, 0x00, 0x0F}, "MODIFY BITS", "SHIFT=0x3, AND=0xFF, XOR=0xF00", false},
    CommandCase{"SetCalPage", {0xEB, 0x83, 0x01, 0x02}, "SET CAL PAGE", "Mode=0x83, SegNum=0x1, PageNum=0x2"},
    CommandCase{"GetCalPage", {0xEA, 0x01, 0x02}, "GET CAL PAGE", "Access Mode=0x1, SegNum=0x2"},
    CommandCase{"GetPagProcessorInfo", {0xE9, 0x01}, "GET_PAG_PROCESSOR_INFO", ""},
    CommandCase{"GetSegmentInfo_Address", {0xE8, 0x00, 0x03, 0x00, 0x00}, "GET SEGMENT INFO", "Segment=0x3, Get Address"},
    CommandCase{"GetSegmentInfo_Length", {0xE8, 0x00, 0x03, 0x01, 0x00}, "GET SEGMENT INFO", "Segment=0x3, Get Length"},
    CommandCase{"GetSegmentInfo_Mode0Other", {0xE8, 0x00, 0x03, 0x02, 0x00}, "GET SEGMENT INFO", "Segment=0x3, "},
    CommandCase{"GetSegmentInfo_Standard", {0xE8, 0x01, 0x03, 0x09, 0x00}, "GET SEGMENT INFO", "Segment=0x3, Get Standard Info"},
    CommandCase{"GetSegmentInfo_Source", {0xE8, 0x02, 0x03, 0x00, 0x04}, "GET SEGMENT INFO", "Segment=0x3, Get Source Address, Mapping Index=0x4"},
    CommandCase{"GetSegmentInfo_Destination", {0xE8, 0x02, 0x03, 0x01, 0x04}, "GET SEGMENT INFO", "Segment=0x3, Get Destination Address, Mapping Index=0x4"},
    CommandCase{"GetSegmentInfo_LengthAddress", {0xE8, 0x02, 0x03, 0x02, 0x04}, "GET SEGMENT INFO", "Segment=0x3, Get Length Address, Mapping Index=0x4"},
    CommandCase{"GetSegmentInfo_Mode2Other", {0xE8, 0x02, 0x03, 0x03, 0x04}, "GET SEGMENT INFO", "Segment=0x3, "},
    CommandCase{"GetSegmentInfo_Mode3", {0xE8, 0x03, 0x03, 0x00, 0x04}, "GET SEGMENT INFO", "Segment=0x3, "},
    CommandCase{"GetSegmentInfo_TooShort", {0xE8, 0x02, 0x03, 0x00}, "GET SEGMENT INFO", "~ wrong message size (4 instead of 5)"},
    CommandCase{"GetPageInfo", {0xE7, 0x00, 0x01, 0x02}, "GET PAGE INFO", "SEGMENT=0x1, PAGE=0x2"},
    CommandCase{"SetSegmentMode_Enable", {0xE6, 0x01, 0x02}, "SET SEGMENT MODE", "Enable FREEZE mode for Segment=0x2"},
    CommandCase{"SetSegmentMode_Disable", {0xE6, 0xFE, 0x02}, "SET SEGMENT MODE", "Disable FREEZE mode for Segment=0x2"},
    CommandCase{"GetSegmentMode", {0xE5, 0x00, 0x07}, "GET SEGMENT MODE", "Segment=0x7"},
    CommandCase{"CopyCalPage", {0xE4, 0x01, 0x02, 0x03, 0x04}, "COPY CAL PAGE", "Source:SGM=0x1,PG=0x2, Dest:SGM=0x3, PG=0x4"},
    CommandCase{"ClearDaqList", {0xE3, 0x00, 0x01, 0x02}, "CLEAR DAQ LIST", "DAQ_LIST_NUMBER = 0x102"},
    CommandCase{"SetDaqPtr", {0xE2, 0x00, 0x00, 0x03, 0x04, 0x05}, "SET DAQ PTR", "DAQ=0x3, ODT=0x4, ENTRY=0x5"},
    CommandCase{"WriteDaq", {0xE1, 0xFF, 0x04, 0x00, 0x12, 0x34, 0x56, 0x78}, "WRITE DAQ", "Bitoffset=0xFF, Size=0x4, Addr=0x12345678, Ext=0x0"},
    CommandCase{"SetDaqListMode", {0xE0, 0x10, 0x00, 0x01, 0x00, 0x02, 0x03, 0x04}, "SET DAQ LIST MODE", "DAQ=0x1, Mode=0x10, Event=0x2, Prescaler=0x3, Prio=0x4"},
    CommandCase{"GetDaqListMode", {0xDF, 0x00, 0x00, 0x02}, "GET DAQ LIST MODE", "DAQ_LIST_NUMBER = 0x2"},
    CommandCase{"StartStopDaqList_Stop", {0xDE, 0x00, 0x00, 0x03}, "START STOP DAQ LIST", "Mode = STOP, DAQ_LIST_NUMBER = 0x3"},
    CommandCase{"StartStopDaqList_Start", {0xDE, 0x01, 0x00, 0x03}, "START STOP DAQ LIST", "Mode = START, DAQ_LIST_NUMBER = 0x3"},
    CommandCase{"StartStopDaqList_Select", {0xDE, 0x02, 0x00, 0x03}, "START STOP DAQ LIST", "Mode = SELECT, DAQ_LIST_NUMBER = 0x3"},
    CommandCase{"StartStopDaqList_Unknown", {0xDE, 0x05, 0x00, 0x03}, "START STOP DAQ LIST", "Mode = Unknown (0x5), DAQ_LIST_NUMBER = 0x3"},
    CommandCase{"StartStopSynch_StopAll", {0xDD, 0x00}, "START STOP SYNCH", "Mode = STOP ALL"},
    CommandCase{"StartStopSynch_StartSelected", {0xDD, 0x01}, "START STOP SYNCH", "Mode = START SELECTED"},
    CommandCase{"StartStopSynch_StopSelected", {0xDD, 0x02}, "START STOP SYNCH", "Mode = STOP SELECTED"},
    CommandCase{"StartStopSynch_Unknown", {0xDD, 0x03}, "START STOP SYNCH", "Mode = Unknown (0x3)"},
    CommandCase{"GetDaqClock", {0xDC}, "GET_DAQ_CLOCK", ""},
    CommandCase{"ReadDaq", {0xDB}, "READ_DAQ", ""},
    CommandCase{"GetDaqProcessorInfo", {0xDA}, "GET_DAQ_PROCESSOR_INFO", ""},
    CommandCase{"GetDaqResolutionInfo", {0xD9}, "GET_DAQ_RESOLUTION_INFO", ""},
    CommandCase{"GetDaqListInfo", {0xD8, 0x00, 0x00, 0x07}, "GET DAQ LIST INFO", "DAQ_LIST_NUMBER = 0x7"},
    CommandCase{"GetDaqEventInfo", {0xD7, 0x00, 0x00, 0x0A}, "GET DAQ EVENT INFO", "Event Channel Number = 0xA"},
    CommandCase{"FreeDaq", {0xD6}, "FREE_DAQ", ""},
    CommandCase{"AllocDaq_Decimal", {0xD5, 0x00, 0x01, 0x00}, "ALLOC DAQ", "DAQ_COUNT = 256"},
    CommandCase{"AllocDaq_Largest", {0xD5, 0x00, 0xFF, 0xFF}, "ALLOC DAQ", "DAQ_COUNT = 65535"},
    CommandCase{"AllocOdt", {0xD4, 0x00, 0x00, 0x0C, 0x05}, "ALLOC ODT", "DAQ_LIST_NUMBER = 12, ODT_COUNT = 5"},
    CommandCase{"AllocOdt_CountMissing", {0xD4, 0x00, 0x00, 0x0C}, "ALLOC ODT", "DAQ_LIST_NUMBER = 12, ODT_COUNT = ?"},
    CommandCase{"AllocOdt_HalfNumber", {0xD4, 0x00, 0x00}, "ALLOC ODT", "DAQ_LIST_NUMBER = ?, ODT_COUNT = ?"},
    CommandCase{"AllocOdtEntry", {0xD3, 0x00, 0x00, 0x01, 0x02, 0x03}, "ALLOC ODT ENTRY", "DAQ_LIST_NUMBER = 1, ODT_NUMBER = 2, ODT_ENTRIES_COUNT=3"},
    CommandCase{"ProgramStart", {0xD2}, "PROGRAM_START", ""},
    CommandCase{"ProgramClear_Absolute", {0xD1, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, "PROGRAM CLEAR", "ABSOLUTE MODE, RANGE = 0x10000"},
    CommandCase{"ProgramClear_Functional", {0xD1, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F}, "PROGRAM CLEAR", "FUNCTIONAL MODE, RANGE = 0xF"},
    CommandCase{"ProgramClear_RangePastEnd", {0xD1, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, "PROGRAM CLEAR", "ABSOLUTE MODE, RANGE = 0x?"},
    CommandCase{"ProgramClear_ModeMissing", {0xD1}, "PROGRAM CLEAR", "FUNCTIONAL MODE, RANGE = 0x?"},
    CommandCase{"Program", {0xD0, 0x03, 0x01, 0x02, 0x03}, "PROGRAM", "NumElem=0x3, Byte2: 01 02 03"},
    CommandCase{"ProgramReset", {0xCF}, "PROGRAM_RESET", ""},
    CommandCase{"GetPgmProcessorInfo", {0xCE}, "GET_PGM_PROCESSOR_INFO", ""},
    CommandCase{"GetSectorInfo_Start", {0xCD, 0x00, 0x05}, "GET SECTOR INFO", "Get start addr. for sector 0x5"},
    CommandCase{"GetSectorInfo_Length", {0xCD, 0x01, 0x05}, "GET SECTOR INFO", "Get length for sector 0x5"},
    CommandCase{"GetSectorInfo_SectorMissing", {0xCD, 0x00}, "GET SECTOR INFO", "Get start addr. for sector 0x?"},
    CommandCase{"ProgramPrepare", {0xCC, 0x00, 0x01, 0x00}, "PROGRAM PREPARE", "Code size = 0x100"},
    CommandCase{"ProgramFormat", {0xCB, 0x01, 0x02, 0x03, 0x04}, "PROGRAM FORMAT", "COMPR=0x1, ENCR=0x2, PROG=0x3, ACCESS=0x4"},
    CommandCase{"ProgramNext", {0xCA, 0x02, 0xAA, 0xBB}, "PROGRAM NEXT", "NumElem=0x2, Byte2: AA BB"},
    CommandCase{"ProgramMax", {0xC9, 0x01, 0x02, 0x03}, "PROGRAM MAX", "Byte1: 01 02 03"},
    CommandCase{"ProgramVerify_Motorola", {0xC8, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03}, "PROGRAM VERIFY", "Mode=0x1, Type=0x2, Value=0x3"},
    CommandCase{"ProgramVerify_Intel", {0xC8, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03}, "PROGRAM VERIFY", "Mode=0x1, Type=0x200, Value=0x3000000", false},
    CommandCase{"ProgramVerify_TooShort", {0xC8, 0x01}, "PROGRAM VERIFY", "~ wrong message size (2 instead of 8)"},
    CommandCase{"Stim_C7", {0xC7, 0x01, 0x02}, "STIM: PID = 0xC7", "01 02"},
    CommandCase{"Stim_OneByte", {0x00}, "STIM: PID = 0x00", ""},
    CommandCase{"Stim_Cut", {0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "STIM: PID = 0x05", "01 02 03 04 05 06 07 08 ..."}
), CaseName{});
// clang-format on

// What a command leaves in the pending element count.
struct CountCase {
    // A master packet and the pendingElementCount it should leave, starting from 3. Values other
    // than 3 show the command wrote the count.
    const char* name;
    Bytes packet;
    std::uint16_t countAfter;  // the count starts at 3
};

class XcpCommandCount : public ::testing::TestWithParam<CountCase> {};

// The count is seeded with 3, a value no case writes, so a command that leaves the count alone is
// told apart from one that sets it.
TEST_P(XcpCommandCount, SetsPendingElementCount) {
    const CountCase& c = GetParam();
    DecoderFixture f;
    f.state.pendingElementCount = 3;
    // The cases show the rules. UPLOAD stores its element byte as is (0x0A gives 10). SHORT UPLOAD
    // stores it only when all eight bytes are present. DOWNLOAD and PROGRAM NEXT cap the count at
    // 6, so 0x0A and 0xFF both give 6. DOWNLOAD NEXT and PROGRAM store 1 and 0 unchanged. A
    // missing count byte, SET MTA and a STIM packet keep 3.
    f.xcpMaster(c.packet);
    EXPECT_EQ(f.state.pendingElementCount, c.countAfter);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, XcpCommandCount, ::testing::Values(
    CountCase{"Upload", {0xF5, 0x0A}, 10},
    CountCase{"Upload_SizeCheckFails", {0xF5}, 3},
    CountCase{"ShortUpload", {0xF4, 0x05, 0, 0, 0, 0, 0, 0}, 5},
    CountCase{"ShortUpload_SizeCheckFails", {0xF4, 0x05, 0, 0, 0, 0, 0}, 3},
    CountCase{"Download_CutToSix", {0xF0, 0x0A}, 6},
    CountCase{"Download_CountMissing", {0xF0}, 3},
    CountCase{"DownloadNext", {0xEF, 0x01}, 1},
    CountCase{"Program", {0xD0, 0x00}, 0},
    CountCase{"ProgramNext", {0xCA, 0xFF}, 6},
    CountCase{"OtherCommand", {0xF6, 0, 0, 0, 0, 0, 0, 0}, 3},
    CountCase{"Stim", {0x10, 0x09}, 3}
), CaseName{});
// clang-format on

TEST(XcpCommandState, StimKeepsTheRememberedCommand) {
    // GET STATUS is remembered first. The STIM packet with PID 0x00 that follows does not replace
    // it, so a later reply is still read against 0xFD.
    DecoderFixture f;
    f.xcpMaster({0xFD});
    f.xcpMaster({0x00});
    EXPECT_EQ(f.state.lastCommandCode, 0xFD);
}

TEST(XcpCommandState, CommandFailingItsSizeCheckIsStillRemembered) {
    DecoderFixture f;
    f.xcpMaster({0xF6, 0x00});
    EXPECT_EQ(f.state.lastCommandCode, 0xF6);
    EXPECT_FALSE(f.state.lastCommandIsCcp);
}

}  // namespace
}  // namespace pelorin::test
