// XCP packets from the ECU: positive responses (decoded by the command they
// answer), error packets, event packets and DAQ packets.
//
// No packet from the ECU has a size check. Bytes past the end of a packet are
// never read: a hex dump shows only the bytes that are there, a number with
// any byte past the end shows "?", and a CONNECT response too short to hold
// COMM_MODE_BASIC leaves the byte order as it was.

#include <cstdint>

#include "code_table.h"
#include "decoding.h"

namespace pelorin {

namespace {

constexpr std::uint8_t kPositiveResponse = 0xFF;
constexpr std::uint8_t kErrorPacket = 0xFE;
constexpr std::uint8_t kEventPacket = 0xFD;
constexpr std::uint8_t kProgramNext = 0xCA;
constexpr std::uint8_t kErrSequence = 0x29;

struct XcpResponse {
    std::uint8_t code;  // the command answered
    Formatter parameters;
};

void uploadData(Decoding& d) {
    std::uint16_t& count = d.state().pendingElementCount;
    if (count > 7) {
        count = 7;
    }
    d.params("BYTE1: %s", d.hex(1, count));
}

// Positive responses, by the command they answer.
constexpr XcpResponse kResponseRows[] = {
    {0xFF,  // CONNECT: the byte order is set before MAX_DTO is read
     [](Decoding& d) {
         if (const Num basic = d.u8(2); basic.present) {
             d.setMotorola((basic.value & 0x01) != 0);
         }
         d.params(
             "RESOURCE=0x%X, COMM_MODE_BASIC=0x%X, MAX_CTO=0x%X, MAX_DTO=0x%X, PVER=0x%X, "
             "TVER=0x%X",
             d.u8(1), d.u8(2), d.u8(3), d.u16(4), d.u8(6), d.u8(7));
     }},
    {0xFD,  // GET_STATUS
     [](Decoding& d) {
         d.params("Session Status=0x%02X, Resource Protection=0x%02X, Session ID=0x%X", d.u8(1),
                  d.u8(2), d.u16(4));
     }},
    {0xFB,  // GET_COMM_MODE_INFO
     [](Decoding& d) {
         d.params("MODE=0x%X, MAX_BS=0x%X, MAX_ST=0x%X, Q_SIZE=0x%X, DRVER=0x%X", d.u8(2), d.u8(4),
                  d.u8(5), d.u8(6), d.u8(7));
     }},
    {0xFA,  // GET_ID
     [](Decoding& d) {
         const Num length = d.u32(4);
         if (d.u8(1).is(0)) {
             d.params("Mode = 0, Length=0x%X, see following XCP_UPLOAD", length);
         } else {
             d.params("Length=0x%X, Data=%s", length, d.hex(8, atMost(length, 8)));
         }
     }},
    {0xF8,  // GET_SEED
     [](Decoding& d) {
         const Num length = d.u8(1);
         d.params("Length=0x%X, Seed = %02X, %02X, %02X, %02X", length, d.u8(2), d.u8(3), d.u8(4),
                  d.u8(5));
         if (length.present && length.value > 4) {
             d.appendParams(" ...");
         }
     }},
    {0xF7,  // UNLOCK
     [](Decoding& d) { d.params("Current Protection Status = 0x%X", d.u8(1)); }},
    {0xF5, uploadData},  // UPLOAD
    {0xF4, uploadData},  // SHORT_UPLOAD
    {0xF3,               // BUILD_CHECKSUM
     [](Decoding& d) { d.params("Checksum=0x%X, Type=%X", d.u32(4), d.u8(1)); }},
    {0xEA,  // GET_CAL_PAGE
     [](Decoding& d) { d.params("Logical Data Page Num = 0x%X", d.u8(3)); }},
    {0xE9,  // GET_PAG_PROCESSOR_INFO
     [](Decoding& d) {
         d.params("Number of segments = 0x%X, Freeze supported = 0x%X", d.u8(1), d.u8(2));
     }},
    {0xE8,  // GET_SEGMENT_INFO, whatever the mode of the command was
     [](Decoding& d) { d.params("0x%04X", d.u32(4)); }},
    {0xE7,  // GET_PAGE_INFO
     [](Decoding& d) { d.params("PAGE_PROP=0x%X, INIT_SEGM=0x%X", d.u8(1), d.u8(2)); }},
    {0xE5,  // GET_SEGMENT_MODE
     [](Decoding& d) { d.params("Mode=0x%X", d.u8(2)); }},
    {0xDF,  // GET_DAQ_LIST_MODE
     [](Decoding& d) {
         d.params("Mode=0x%X, Current Event=0x%X, Prescaler=0x%X, Prio=0x%X ", d.u8(1), d.u16(4),
                  d.u8(6), d.u8(7));
     }},
    {0xDE,  // START_STOP_DAQ_LIST
     [](Decoding& d) { d.params("FIRST_PID = 0x%X", d.u8(1)); }},
    {0xDC,  // GET_DAQ_CLOCK
     [](Decoding& d) { d.params("Timestamp = 0x%X", d.u32(4)); }},
    {0xDA,  // GET_DAQ_PROCESSOR_INFO
     [](Decoding& d) {
         d.params("PROP=0x%02X, MAX_DAQ=0x%X, MAX_EVENT=0x%X, MIN_DAQ=0x%X, KEY_BYTE=0x%X", d.u8(1),
                  d.u16(2), d.u16(4), d.u8(6), d.u8(7));
     }},
    {0xD9,  // GET_DAQ_RESOLUTION_INFO
     [](Decoding& d) {
         d.params(
             "GRAN_DAQ=0x%02X, MAXS_DAQ=0x%X, GRAN_STIM=0x%X, MAXS_STIM=0x%X, TS_MODE=0x%X, "
             "TS_TICKS=0x%X",
             d.u8(1), d.u8(2), d.u8(3), d.u8(4), d.u8(5), d.u16(6));
     }},
    {0xD8,  // GET_DAQ_LIST_INFO
     [](Decoding& d) {
         d.params("Prop=0x%X, MAX_ODT=0x%X, MAX_ODT_ENTRIES=0x%X, FIXED_EVENT=0x%X", d.u8(1),
                  d.u8(2), d.u8(3), d.u16(4));
     }},
    {0xD7,  // GET_DAQ_EVENT_INFO
     [](Decoding& d) {
         d.params("PROP=0x%X, MAX_DAQ=0x%X, NAME_LEN=0x%X, CYCLE_TM=0x%X, UNIT_TM=0x%X, PRIO=0x%X",
                  d.u8(1), d.u8(2), d.u8(3), d.u8(4), d.u8(5), d.u8(6));
     }},
    {0xCE,  // GET_PGM_PROCESSOR_INFO
     [](Decoding& d) { d.params("PGM_PROPERTIES = 0x%X, MAX_SECTOR = 0x%X", d.u8(1), d.u8(2)); }},
    {0xCD,  // GET_SECTOR_INFO
     [](Decoding& d) {
         d.params("CLRSEQ=0x%X, PRGSEQ=0x%X, METHOD=0x%X, INFO=0x%X", d.u8(1), d.u8(2), d.u8(3),
                  d.u32(4));
     }},
};
constexpr auto kResponses = makeCodeTable(kResponseRows);

// Error packets, by byte 1. ERR_SEQUENCE after PROGRAM_NEXT also names the
// expected sequence number (see decodeError).
constexpr CodeText kErrorRows[] = {
    {0x00, "ERR_CMD_SYNCH"},         {0x10, "ERR_CMD_BUSY"},         {0x11, "ERR_DAQ_ACTIVE"},
    {0x12, "ERR_PGM_ACTIVE"},        {0x20, "ERR_CMD_UNKNOWN"},      {0x21, "ERR_CMD_SYNTAX"},
    {0x22, "ERR_OUT_OF_RANGE"},      {0x23, "ERR_WRITE_PROTECTED"},  {0x24, "ERR_ACCESS_DENIED"},
    {0x25, "ERR_ACCESS_LOCKED"},     {0x26, "ERR_PAGE_NOT_VALID"},   {0x27, "ERR_MODE_NOT_VALID"},
    {0x28, "ERR_SEGMENT_NOT_VALID"}, {kErrSequence, "ERR_SEQUENCE"}, {0x2A, "ERR_DAQ_CONFIG"},
    {0x30, "ERR_MEMORY_OVERFLOW"},   {0x31, "ERR_GENERIC"},          {0x32, "ERR_VERIFY"},
};
constexpr auto kErrors = makeCodeTable(kErrorRows);

// Event packets, by byte 1.
constexpr CodeText kEventRows[] = {
    {0x00, "EV_RESUME_MODE"},        {0x01, "EV_CLEAR_DAQ"},   {0x02, "EV_STORE_DAQ"},
    {0x03, "EV_STORE_CAL"},          {0x05, "EV_CMD_PENDING"}, {0x06, "EV_DAQ_OVERLOAD"},
    {0x07, "EV_SESSION_TERMINATED"}, {0xFE, "EV_USER"},        {0xFF, "EV_TRANSPORT"},
};
constexpr auto kEvents = makeCodeTable(kEventRows);

void decodeError(Decoding& d) {
    const Num code = d.u8(1);
    if (code.is(kErrSequence) && answeredCommand(d.state(), Protocol::kXcp) == kProgramNext) {
        d.params("ERR_SEQUENCE: 0x%X expected", d.u8(2));
    } else if (const CodeText* e = lookUp(kErrors, code)) {
        d.params("%s", e->text);
    } else {
        d.params("Error code 0x%X, not specified by the protocol", code);
    }
}

}  // namespace

void decodeXcpFromEcu(Decoding& d) {
    const Num pid = d.u8(0);
    if (!pid.present) {
        return;
    }
    switch (pid.value) {
        case kEventPacket: {
            const Num code = d.u8(1);
            if (const CodeText* e = lookUp(kEvents, code)) {
                d.command("%s", e->text);
            } else {
                d.command("EVENT Code=0x%X", code);
            }
            break;
        }
        case kErrorPacket:
            d.command(" -> E R R O R");
            decodeError(d);
            d.state().lastCommandCode = 0;
            break;
        case kPositiveResponse:
            d.command(" -> OK");
            if (const XcpResponse* r =
                    kResponses.find(answeredCommand(d.state(), Protocol::kXcp))) {
                r->parameters(d);
            }
            d.state().lastCommandCode = 0;
            break;
        default:
            d.command("DAQ: PID = 0x%02X", pid);
            d.params("%s", d.hex(1, d.length() - 1));
            break;
    }
}

}  // namespace pelorin
