// CCP: command receive objects from the master, and command return messages,
// event messages and data acquisition messages from the ECU.
//
// CCP packets have no size check; fields are read at their fixed offsets of
// an 8-byte message. Bytes past the end of a packet are never read: a hex dump
// shows only the bytes that are there, a number (or a flag text) with any
// byte past the end shows "?", and a choice that needs a missing byte takes
// the text for "any other value".

#include <cstdint>
#include <string>
#include <string_view>

#include "code_table.h"
#include "decoding.h"

namespace pelorin {

namespace {

constexpr std::uint8_t kReturnMessage = 0xFF;
constexpr std::uint8_t kEventMessage = 0xFE;
constexpr std::uint8_t kUpload = 0x04;

// One text per listed bit of a byte: the first when the bit is set, the
// second when it is clear, concatenated in the listed order.
struct FlagText {
    std::uint8_t bit;
    const char* set;
    const char* clear;
};
constexpr FlagText kSessionStatusFlags[] = {
    {0x01, "+CAL ", "-CAL "},     {0x02, "+DAQ ", "-DAQ "}, {0x04, "+RESUME ", "-RESUME "},
    {0x40, "+STORE ", "-STORE "}, {0x80, "+RUN ", "-RUN "},
};
constexpr FlagText kResourceFlags[] = {
    {0x01, "+CAL ", "-CAL "},
    {0x02, "+DAQ ", "-DAQ "},
    {0x40, "+PROGRAM ", "-PROGRAM "},
};

enum class LastBlank : bool { kKeep, kDrop };

template <std::size_t N>
std::string_view flagText(Decoding& d, Num byte, const FlagText (&flags)[N],
                          LastBlank last = LastBlank::kKeep) {
    std::string& text = d.scratchText();
    text.clear();
    if (!byte.present) {
        text.push_back('?');
        return text;
    }
    for (const FlagText& f : flags) {
        text.append((byte.value & f.bit) != 0 ? f.set : f.clear);
    }
    if (last == LastBlank::kDrop) {
        text.pop_back();
    }
    return text;
}

// CONNECT, TEST: the station address, its second byte first.
void station(Decoding& d) {
    d.params("Station: 0x%02X%02X", d.u8(3), d.u8(2));
}

// DNLOAD, PROGRAM: byte 2 counts the data bytes from byte 3.
void sizedData(Decoding& d) {
    d.params("Size: %d, Data: %s", d.u8(2), d.hex(3, d.u8(2)));
}

void serviceRequest(Decoding& d) {
    d.params("Service no.: %02X %02X, Parameter: %02X %02X %02X %02X", d.u8(2), d.u8(3), d.u8(4),
             d.u8(5), d.u8(6), d.u8(7));
}

void sixDataBytes(Decoding& d) {
    d.params("Data: %02X %02X %02X %02X %02X %02X", d.u8(2), d.u8(3), d.u8(4), d.u8(5), d.u8(6),
             d.u8(7));
}

struct CcpCommand {
    std::uint8_t code;
    const char* text;      // the Command cell
    Formatter parameters;  // nullptr: the Parameters cell stays empty
};

// Command receive objects, by byte 0. Byte 1 is the command counter.
constexpr CcpCommand kCommandRows[] = {
    {0x01, "CONNECT", station},
    {0x02, "SET_MTA",
     [](Decoding& d) {
         d.params("MTA No: %d, Extension: 0x%02X, Address: 0x%08X", d.u8(2), d.u8(3), d.u32(4));
     }},
    {0x03, "DNLOAD", sizedData},
    {kUpload, "UPLOAD",
     [](Decoding& d) {
         if (const Num size = d.u8(2); size.present) {
             d.state().pendingElementCount = static_cast<std::uint16_t>(size.value);
         }
         d.params("Size: %d", d.u8(2));
     }},
    {0x05, "TEST", station},
    {0x06, "START_STOP",
     [](Decoding& d) {
         constexpr const char* kModes[] = {"Stop", "Start", "Prepare"};
         const char* mode = listedText(d.u8(2), kModes);
         d.params("%s DAQ 0x%02X, Last ODT = 0x%02X, Event = 0x%02X, Prescaler = 0x%04X",
                  mode != nullptr ? mode : "Invalid mode", d.u8(3), d.u8(4), d.u8(5), d.u16(6));
     }},
    {0x07, "DISCONNECT",
     [](Decoding& d) {
         if (d.u8(2).is(0)) {
             d.params("Station: 0x%02X%02X, temporary", d.u8(5), d.u8(4));
         } else {
             d.params("Station: 0x%02X%02X, permanent", d.u8(5), d.u8(4));
         }
     }},
    {0x08, "START_STOP_ALL",
     [](Decoding& d) {
         constexpr const char* kModes[] = {"Stop", "Start"};
         if (const char* mode = listedText(d.u8(2), kModes)) {
             d.params("%s", mode);
         } else {
             d.params("Invalid mode: 0x%02X", d.u8(2));
         }
     }},
    {0x09, "GET_ACTIVE_CAL_PAGE", nullptr},
    {0x0C, "SET_S_STATUS",
     [](Decoding& d) { d.params("%s", flagText(d, d.u8(2), kSessionStatusFlags)); }},
    {0x0D, "GET_S_STATUS", nullptr},
    {0x0E, "BUILD_CHECKSUM", [](Decoding& d) { d.params("Block size: %08X", d.u32(2)); }},
    {0x0F, "SHORT_UP",
     [](Decoding& d) {
         d.params("Block size: %d, Extension: 0x%02X, Address: 0x%08X", d.u8(2), d.u8(3), d.u32(4));
     }},
    {0x10, "CLEAR_MEMORY", [](Decoding& d) { d.params("Block size: 0x%08X", d.u32(2)); }},
    {0x11, "SELECT_CAL_PAGE", nullptr},
    {0x12, "GET_SEED",
     [](Decoding& d) {
         const Num resource = d.u8(2);
         if (resource.is(0x01)) {
             d.params("CAL");
         } else if (resource.is(0x02)) {
             d.params("DAQ");
         } else if (resource.is(0x40)) {
             d.params("PROGRAM");
         } else {
             d.params("invalid resource: 0x%02X", resource);
         }
     }},
    {0x13, "UNLOCK",
     [](Decoding& d) {
         d.params("Key: %02X %02X %02X %02X %02X %02X", d.u8(2), d.u8(3), d.u8(4), d.u8(5), d.u8(6),
                  d.u8(7));
     }},
    {0x14, "GET_DAQ_SIZE",
     [](Decoding& d) { d.params("DAQ list no.: %02X, CAN ID: 0x%08X ", d.u8(2), d.u32(4)); }},
    {0x15, "SET_DAQ_PTR",
     [](Decoding& d) {
         d.params("DAQ list no.: %02X, ODT no.: %02X, Element no.: %02X", d.u8(2), d.u8(3),
                  d.u8(4));
     }},
    {0x16, "WRITE_DAQ",
     [](Decoding& d) {
         d.params("Size of element: %d, Extension: 0x%02X, Address: 0x%08X", d.u8(2), d.u8(3),
                  d.u32(4));
     }},
    {0x17, "EXCHANGE_ID", [](Decoding& d) { d.params("CCP Master ID: %s", d.hex(2, 6)); }},
    {0x18, "PROGRAM", sizedData},
    {0x19, "MOVE", [](Decoding& d) { d.params("Block size: 0x%08X", d.u32(2)); }},
    {0x1B, "GET_CCP_VERSION", [](Decoding& d) { d.params("Version: %d.%d", d.u8(2), d.u8(3)); }},
    {0x20, "DIAG_SERVICE", serviceRequest},
    {0x21, "ACTION_SERVICE", serviceRequest},
    {0x22, "PROGRAM_6", sixDataBytes},
    {0x23, "DNLOAD_6", sixDataBytes},
};
constexpr auto kCommands = makeCodeTable(kCommandRows);

struct CcpReply {
    std::uint8_t code;  // the command answered
    Formatter parameters;
};

// Download and program commands answer with the new MTA0.
void mta0(Decoding& d) {
    d.params("MTA0 extension: 0x%02X, MTA0 address: 0x%08X", d.u8(3), d.u32(4));
}

void serviceReply(Decoding& d) {
    d.params("Data size: 0x%02X, Qualifier: 0x%02X", d.u8(3), d.u8(4));
}

// Positive command return messages (return code 0), by the command they
// answer. The data start at byte 3.
constexpr CcpReply kReplyRows[] = {
    {0x03, mta0},  // DNLOAD
    {kUpload,
     [](Decoding& d) {
         std::uint16_t& count = d.state().pendingElementCount;
         if (count > 5) {
             count = 5;
         }
         d.params("Data: %s", d.hex(3, count));
     }},
    {0x09,  // GET_ACTIVE_CAL_PAGE
     [](Decoding& d) { d.params("extension: 0x%02X, address: 0x%08X", d.u8(3), d.u32(4)); }},
    {0x0D,  // GET_S_STATUS
     [](Decoding& d) {
         d.params("Session status: %s, Qualifier1: %02X, Qualifier2: %02X",
                  flagText(d, d.u8(3), kSessionStatusFlags), d.u8(4), d.u8(5));
     }},
    {0x0E,  // BUILD_CHECKSUM
     [](Decoding& d) {
         d.params("Size of checksum: %d, Checksum: %s", d.u8(3), d.hex(4, d.u8(3)));
     }},
    {0x0F,  // SHORT_UP: always 5 bytes, whatever size the command asked for
     [](Decoding& d) { d.params("Data: %s", d.hex(3, 5)); }},
    {0x12,  // GET_SEED
     [](Decoding& d) {
         if (d.u8(3).is(0)) {
             d.params("unprotected, Seed = %s", d.hex(4, 4));
         } else {
             d.params("protected, Seed = %s", d.hex(4, 4));
         }
     }},
    {0x13,  // UNLOCK
     [](Decoding& d) { d.params("%s", flagText(d, d.u8(3), kResourceFlags)); }},
    {0x14,  // GET_DAQ_SIZE
     [](Decoding& d) { d.params("DAQ list size: 0x%02X, First PID: 0x%02X", d.u8(3), d.u8(4)); }},
    {0x17,  // EXCHANGE_ID
     [](Decoding& d) {
         d.params("Length of slave device ID: %d, Qualifier: 0x%02X, Available: ", d.u8(3),
                  d.u8(4));
         d.appendParams("%s", flagText(d, d.u8(5), kResourceFlags, LastBlank::kDrop));
         d.appendParams(", Protection: ");
         d.appendParams("%s", flagText(d, d.u8(6), kResourceFlags));
     }},
    {0x18, mta0},  // PROGRAM
    {0x1B,         // GET_CCP_VERSION
     [](Decoding& d) { d.params("Version: %d.%d", d.u8(3), d.u8(4)); }},
    {0x20, serviceReply},  // DIAG_SERVICE
    {0x21, serviceReply},  // ACTION_SERVICE
    {0x22, mta0},          // PROGRAM_6
    {0x23, mta0},          // DNLOAD_6
};
constexpr auto kReplies = makeCodeTable(kReplyRows);

// Return codes of command return messages and event codes of event messages.
// Return code 0 is a positive return message; event code 0 is not listed.
constexpr CodeText kReturnCodeRows[] = {
    {0x01, "DAQ processor overload"},
    {0x10, "Command processor busy"},
    {0x11, "DAQ processor busy"},
    {0x12, "Internal timeout"},
    {0x18, "Key request"},
    {0x19, "Session Status request"},
    {0x20, "Cold start request"},
    {0x21, "Calibration data int request"},
    {0x22, "DAQ list init request"},
    {0x23, "Code update request"},
    {0x30, "Unknown command"},
    {0x31, "Command Syntax"},
    {0x32, "Parameter(s) out of range"},
    {0x33, "Access denied"},
    {0x34, "Overload"},
    {0x35, "Access locked"},
    {0x36, "Resource or function not available"},
};
constexpr auto kReturnCodes = makeCodeTable(kReturnCodeRows);

void decodeReturnMessage(Decoding& d) {
    d.cmdCtr(d.u8(2));
    const Num code = d.u8(1);
    if (code.is(0)) {
        d.command(" -> OK");
        if (const CcpReply* r = kReplies.find(answeredCommand(d.state(), Protocol::kCcp))) {
            r->parameters(d);
        }
    } else if (const CodeText* t = lookUp(kReturnCodes, code)) {
        d.command(" -> E R R O R");
        d.params("%s", t->text);
    } else {
        d.command(" -> E R R O R");
        d.params("Unknown Status: 0x%02X, Data: %s", code, d.hex(3, 5));
    }
}

}  // namespace

void decodeCcpFromMaster(Decoding& d) {
    const Num code = d.u8(0);
    if (!code.present) {
        return;
    }
    d.cmdCtr(d.u8(1));
    rememberCommand(d.state(), Protocol::kCcp, code.value);
    if (const CcpCommand* c = kCommands.find(code.value)) {
        d.command("%s", c->text);
        if (c->parameters != nullptr) {
            c->parameters(d);
        }
    }
}

void decodeCcpFromEcu(Decoding& d) {
    const Num pid = d.u8(0);
    if (!pid.present) {
        return;
    }
    if (pid.is(kReturnMessage)) {
        decodeReturnMessage(d);
    } else if (pid.is(kEventMessage)) {
        d.command(" -> EVENT");
        if (const CodeText* t = lookUp(kReturnCodes, d.u8(1))) {
            d.params("%s", t->text);
        } else {
            d.params("Unknown event: 0x%02X, Data: %s", d.u8(1), d.hex(3, 5));
        }
    } else {
        d.command("DAQ: PID = 0x%02X", pid);
        d.params("%s", d.hex(1, d.length() - 1));
    }
}

}  // namespace pelorin
