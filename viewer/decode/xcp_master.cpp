// XCP packets from the master: the commands 0xC8 to 0xFF, and STIM packets
// below them.
//
// Fields lie at fixed offsets; bytes past the end of a packet are never read.
// A hex dump shows only the bytes that are there, a number with any byte past
// the end shows "?", and a choice that needs a missing byte takes the text for
// "any other value". Where a row names a needed length, the size check guards
// the fields; the other rows rely on the rule alone.

#include <cstdint>
#include <string_view>

#include "code_table.h"
#include "decoding.h"

namespace pelorin {

namespace {

// PIDs from this value up are commands found in the table; lower PIDs are STIM packets, shown as a
// hex dump.
constexpr std::uint8_t kFirstCommand = 0xC8;
// A needed length of 0 skips the size check, so the row's formatter alone copes with a short
// packet by showing "?" or fewer bytes.
constexpr std::uint8_t kNoSizeCheck = 0;

// One row per command PID. decodeXcpFromMaster shows display or name, remembers the code, applies
// the needed-length check and then calls parameters.
struct XcpCommand {
    std::uint8_t code;     // the PID
    const char* name;      // shown when there is no display text
    const char* display;   // nullptr: the name stays in the Command cell
    std::uint8_t needed;   // needed length, or kNoSizeCheck
    Formatter parameters;  // nullptr: the Parameters cell stays empty
};

// "Byte1: " and the hex text of 7 bytes from byte 1.
void byte1Dump(Decoding& d) {
    // A packet shorter than 8 bytes dumps only the bytes after the PID that are there.
    d.params("Byte1: %s", d.hex(1, 7));
}

// DOWNLOAD, DOWNLOAD_NEXT, PROGRAM, PROGRAM_NEXT: byte 1 counts the data
// elements; at most 6 of them are shown and remembered.
void elementDump(Decoding& d) {
    // For example, a count of 10 prints NumElem=0xA and dumps 6 bytes from byte 2. A missing count
    // byte leaves pendingElementCount as it was.
    const Num count = d.u8(1);
    const Num shown = atMost(count, 6);
    if (shown.present) {
        d.state().pendingElementCount = static_cast<std::uint16_t>(shown.value);
    }
    d.params("NumElem=0x%X, Byte2: %s", count, d.hex(2, shown));
}

void connect(Decoding& d) {
    // Mode 0 or 1 is named. Another mode in a 2-byte packet is reported as a wrong parameter, and
    // a packet without byte 1 gets the size check's wrong-size text.
    const Num mode = d.u8(1);
    if (mode.is(0)) {
        d.params("Mode=NORMAL");
    } else if (mode.is(1)) {
        d.params("Mode=USER DEFINED");
    } else if (d.length() == 2) {
        d.params("~ wrong parameter: BYTE 1 (Mode) = 0x%X", mode);
    } else {
        d.sizeCheck(2);
    }
}

// Texts for GET_ID type bytes 0 to 4, in that order; getId handles 5 and any other value itself.
constexpr const char* kIdentificationTypes[] = {
    "ASCII Text",
    "A2L file name without path and extension",
    "A2L file name with path and extension",
    "URL where there A2L file can be found",
    "A2L file to upload",
};

// The size check of 2 makes the type byte present: for example, type 5 prints "User define type
// (0x5)" and 9 prints "Unknown type (0x9)".
void getId(Decoding& d) {
    const Num type = d.u8(1);
    if (const char* text = listedText(type, kIdentificationTypes)) {
        d.params("%s", text);
    } else if (type.is(5)) {
        d.params("User define type (0x%X)", type);
    } else {
        d.params("Unknown type (0x%X)", type);
    }
}

// Bits 0, 2 and 3 of byte 1 are named in one bracket before the session ID. For example, mode 0x05
// with ID 0x12 gives "Mode=0x5 (ST_CAL, ST_DAQ), Session ID=0x12".
void setRequest(Decoding& d) {
    const Num mode = d.u8(1);
    d.params("Mode=0x%X", mode);
    bool bracketOpen = false;
    // The size check of 4 makes byte 1 present, so value holds the real mode.
    if (mode.value & 0x01) {
        d.appendParams(" (ST_CAL");
        bracketOpen = true;
    }
    if (mode.value & 0x04) {
        if (bracketOpen) {
            d.appendParams(", ST_DAQ");
        } else {
            d.appendParams(" (ST_DAQ");
        }
        bracketOpen = true;
    }
    if (mode.value & 0x08) {
        if (bracketOpen) {
            d.appendParams(", CLR_DAQ");
        } else {
            d.appendParams("(CLR_DAQ");
        }
        bracketOpen = true;
    }
    if (bracketOpen) {
        d.appendParams("), Session ID=0x%X", d.u16(2));
    } else {
        d.appendParams(", Session ID=0x%X", d.u16(2));
    }
}

struct SeedResource {
    std::uint8_t bit;
    const char* text;
};
constexpr SeedResource kSeedResources[] = {
    {0x01, ". Resource = CAL/PAG"},
    {0x04, ". Resource = DAQ"},
    {0x08, ". Resource = STIM"},
    {0x10, ". Resource = PGM"},
};

void getSeed(Decoding& d) {
    const Num mode = d.u8(1);
    if (mode.is(0)) {
        d.params("Mode = first");
    } else if (mode.is(1)) {
        d.params("Mode = next");
    } else {
        d.params("Mode=%d (not defined!)", mode);
    }
    // Only the first-seed request names a resource; the next mode and undefined modes stop after
    // the mode text.
    if (!mode.is(0)) {
        return;
    }
    // Exactly one of the four resource bits names the resource.
    const Num resource = d.u8(2);
    // Counts the set resource bits: 0x04 gives set 1 and ". Resource = DAQ", while 0x05, 0x00 or a
    // missing byte 2 gives the wrong-resource text.
    const char* named = nullptr;
    int set = 0;
    for (const SeedResource& r : kSeedResources) {
        if (resource.present && (resource.value & r.bit) != 0) {
            named = r.text;
            ++set;
        }
    }
    if (set == 1) {
        d.appendParams("%s", named);
    } else {
        d.appendParams(". Wrong resource (0x%X).", resource);
    }
}

void startStopDaqList(Decoding& d) {
    constexpr const char* kModes[] = {"STOP", "START", "SELECT"};
    const Num mode = d.u8(1);
    const char* listed = listedText(mode, kModes);
    // A listed mode 0 to 2 uses its word. Any other mode builds "Unknown (0x..)" in the decoder's
    // scratch text, so that it can fill the %s.
    const std::string_view word =
        listed != nullptr ? std::string_view(listed) : d.scratch("Unknown (0x%X)", mode);
    d.params("Mode = %s, DAQ_LIST_NUMBER = 0x%X", word, d.u16(2));
}

void startStopSynch(Decoding& d) {
    constexpr const char* kModes[] = {"Mode = STOP ALL", "Mode = START SELECTED",
                                      "Mode = STOP SELECTED"};
    // Modes 0 to 2 map to the texts in order; any other value, such as 3, gives "Mode = Unknown
    // (0x3)".
    const Num mode = d.u8(1);
    if (const char* text = listedText(mode, kModes)) {
        d.params("%s", text);
    } else {
        d.params("Mode = Unknown (0x%X)", mode);
    }
}

void getSegmentInfo(Decoding& d) {
    // The size check of 5 makes bytes 1 to 4 present. Mode 0 reads info 0 or 1, mode 2 reads info
    // 0 to 2 with the mapping index, and mode 1 ignores info.
    const Num mode = d.u8(1), info = d.u8(3), mappingIndex = d.u8(4);
    d.params("Segment=0x%X, ", d.u8(2));
    if (mode.is(0)) {
        if (info.is(0)) {
            d.appendParams("Get Address");
        } else if (info.is(1)) {
            d.appendParams("Get Length");
        }
    } else if (mode.is(1)) {
        d.appendParams("Get Standard Info");
    } else if (mode.is(2)) {
        if (info.is(0)) {
            d.appendParams("Get Source Address, Mapping Index=0x%X", mappingIndex);
        } else if (info.is(1)) {
            d.appendParams("Get Destination Address, Mapping Index=0x%X", mappingIndex);
        } else if (info.is(2)) {
            d.appendParams("Get Length Address, Mapping Index=0x%X", mappingIndex);
        }
    }
}

// The command table, indexed by the PID. Numbers are hexadecimal except the
// three DAQ/ODT counts of ALLOC_DAQ, ALLOC_ODT and ALLOC_ODT_ENTRY.
constexpr XcpCommand kXcpCommandRows[] = {
    {0xFF, "CONNECT", "CONNECT", kNoSizeCheck, connect},
    {0xFE, "DISCONNECT", "DISCONNECT", 1, nullptr},
    {0xFD, "GET_STATUS", "GET STATUS", 1, nullptr},
    {0xFC, "SYNCH", "SYNCH", 1, nullptr},
    {0xFB, "GET_COMM_MODE_INFO", "GET COMM MODE INFO", 1, nullptr},
    {0xFA, "GET_ID", "GET ID", 2, getId},
    {0xF9, "SET_REQUEST", "SET REQUEST", 4, setRequest},
    {0xF8, "GET_SEED", "GET SEED", 2, getSeed},
    {0xF7, "UNLOCK", "UNLOCK", 3,
     [](Decoding& d) { d.params("Length=0x%X, Key = %s", d.u8(1), d.hex(2, d.u8(1))); }},
    {0xF6, "SET_MTA", "SET MTA", 8,
     [](Decoding& d) { d.params("Addr=0x%X, Ext=0x%X", d.u32(4), d.u8(3)); }},
    {0xF5, "UPLOAD", "UPLOAD", 2,
     [](Decoding& d) {
         // The size check of 2 makes byte 1 present. The count is stored as sent; it is cut to 7
         // only when the UPLOAD response is shown.
         d.state().pendingElementCount = static_cast<std::uint16_t>(d.u8(1).value);
         d.params("Num Elements=0x%X", d.u8(1));
     }},
    {0xF4, "SHORT_UPLOAD", "SHORT UPLOAD", 8,
     [](Decoding& d) {
         // The same as UPLOAD. The eight-byte size check covers the address in bytes 4 to 7 and
         // the extension in byte 3.
         d.state().pendingElementCount = static_cast<std::uint16_t>(d.u8(1).value);
         d.params("Num Elements=0x%X, Adr=0x%X, Ext=0x%X", d.u8(1), d.u32(4), d.u8(3));
     }},
    {0xF3, "BUILD_CHECKSUM", "BUILD CHECKSUM", 8,
     [](Decoding& d) { d.params("Blocksize=0x%X", d.u32(4)); }},
    {0xF2, "TRANSPORT_LAYER_CMD", "TRANSPORT LAYER CMD", 2, byte1Dump},
    {0xF1, "USER_CMD", "USER CMD", 2, byte1Dump},
    {0xF0, "DOWNLOAD", "DOWNLOAD", kNoSizeCheck, elementDump},
    {0xEF, "DOWNLOAD_NEXT", "DOWNLOAD NEXT", kNoSizeCheck, elementDump},
    {0xEE, "DOWNLOAD_MAX", "DOWNLOAD MAX", kNoSizeCheck, byte1Dump},
    {0xED, "SHORT_DOWNLOAD", "SHORT DOWNLOAD", 8,
     [](Decoding& d) {
         // Shows up to 3 data bytes from byte 8. The size check of 8 does not cover them, so a
         // shorter dump means the packet ended there.
         d.params("NumElem=0x%X, Addr=0x%X, Ext=0x%X, Byte8: %s", d.u8(1), d.u32(4), d.u8(3),
                  d.hex(8, 3));
     }},
    {0xEC, "MODIFY_BITS", "MODIFY BITS", 6,
     [](Decoding& d) { d.params("SHIFT=0x%X, AND=0x%X, XOR=0x%X", d.u8(1), d.u16(2), d.u16(4)); }},
    {0xEB, "SET_CAL_PAGE", "SET CAL PAGE", 4,
     [](Decoding& d) {
         d.params("Mode=0x%X, SegNum=0x%X, PageNum=0x%X", d.u8(1), d.u8(2), d.u8(3));
     }},
    {0xEA, "GET_CAL_PAGE", "GET CAL PAGE", 3,
     [](Decoding& d) { d.params("Access Mode=0x%X, SegNum=0x%X", d.u8(1), d.u8(2)); }},
    {0xE9, "GET_PAG_PROCESSOR_INFO", nullptr, kNoSizeCheck, nullptr},
    {0xE8, "GET_SEGMENT_INFO", "GET SEGMENT INFO", 5, getSegmentInfo},
    {0xE7, "GET_PAGE_INFO", "GET PAGE INFO", 4,
     [](Decoding& d) { d.params("SEGMENT=0x%X, PAGE=0x%X", d.u8(2), d.u8(3)); }},
    {0xE6, "SET_SEGMENT_MODE", "SET SEGMENT MODE", 3,
     [](Decoding& d) {
         // Only bit 0 of the mode byte chooses between enabling and disabling freeze.
         if (d.u8(1).value & 0x01) {
             d.params("Enable FREEZE mode for Segment=0x%X", d.u8(2));
         } else {
             d.params("Disable FREEZE mode for Segment=0x%X", d.u8(2));
         }
     }},
    {0xE5, "GET_SEGMENT_MODE", "GET SEGMENT MODE", 3,
     [](Decoding& d) { d.params("Segment=0x%X", d.u8(2)); }},
    {0xE4, "COPY_CAL_PAGE", "COPY CAL PAGE", 5,
     [](Decoding& d) {
         d.params("Source:SGM=0x%X,PG=0x%X, Dest:SGM=0x%X, PG=0x%X", d.u8(1), d.u8(2), d.u8(3),
                  d.u8(4));
     }},
    {0xE3, "CLEAR_DAQ_LIST", "CLEAR DAQ LIST", 4,
     [](Decoding& d) { d.params("DAQ_LIST_NUMBER = 0x%X", d.u16(2)); }},
    {0xE2, "SET_DAQ_PTR", "SET DAQ PTR", 6,
     [](Decoding& d) { d.params("DAQ=0x%X, ODT=0x%X, ENTRY=0x%X", d.u16(2), d.u8(4), d.u8(5)); }},
    {0xE1, "WRITE_DAQ", "WRITE DAQ", 8,
     [](Decoding& d) {
         // The fields print in a different order from their offsets: the address comes from bytes
         // 4 to 7 and its extension from byte 3.
         d.params("Bitoffset=0x%X, Size=0x%X, Addr=0x%X, Ext=0x%X", d.u8(1), d.u8(2), d.u32(4),
                  d.u8(3));
     }},
    {0xE0, "SET_DAQ_LIST_MODE", "SET DAQ LIST MODE", 8,
     [](Decoding& d) {
         // The DAQ list number from bytes 2 and 3 comes before mode byte 1 in the text. Multi-byte
         // fields follow the process-wide byte order.
         d.params("DAQ=0x%X, Mode=0x%X, Event=0x%X, Prescaler=0x%X, Prio=0x%X", d.u16(2), d.u8(1),
                  d.u16(4), d.u8(6), d.u8(7));
     }},
    {0xDF, "GET_DAQ_LIST_MODE", "GET DAQ LIST MODE", 4,
     [](Decoding& d) { d.params("DAQ_LIST_NUMBER = 0x%X", d.u16(2)); }},
    {0xDE, "START_STOP_DAQ_LIST", "START STOP DAQ LIST", 4, startStopDaqList},
    {0xDD, "START_STOP_SYNCH", "START STOP SYNCH", 2, startStopSynch},
    {0xDC, "GET_DAQ_CLOCK", nullptr, kNoSizeCheck, nullptr},
    {0xDB, "READ_DAQ", nullptr, kNoSizeCheck, nullptr},
    {0xDA, "GET_DAQ_PROCESSOR_INFO", nullptr, kNoSizeCheck, nullptr},
    {0xD9, "GET_DAQ_RESOLUTION_INFO", nullptr, kNoSizeCheck, nullptr},
    {0xD8, "GET_DAQ_LIST_INFO", "GET DAQ LIST INFO", 4,
     [](Decoding& d) { d.params("DAQ_LIST_NUMBER = 0x%X", d.u16(2)); }},
    {0xD7, "GET_DAQ_EVENT_INFO", "GET DAQ EVENT INFO", 4,
     [](Decoding& d) { d.params("Event Channel Number = 0x%X", d.u16(2)); }},
    {0xD6, "FREE_DAQ", nullptr, kNoSizeCheck, nullptr},
    {0xD5, "ALLOC_DAQ", "ALLOC DAQ", 4, [](Decoding& d) { d.params("DAQ_COUNT = %d", d.u16(2)); }},
    {0xD4, "ALLOC_ODT", "ALLOC ODT", kNoSizeCheck,
     [](Decoding& d) { d.params("DAQ_LIST_NUMBER = %d, ODT_COUNT = %d", d.u16(2), d.u8(4)); }},
    {0xD3, "ALLOC_ODT_ENTRY", "ALLOC ODT ENTRY", kNoSizeCheck,
     [](Decoding& d) {
         // Counts print in decimal. There is no size check, so a count past the end of the packet
         // prints "?".
         d.params("DAQ_LIST_NUMBER = %d, ODT_NUMBER = %d, ODT_ENTRIES_COUNT=%d", d.u16(2), d.u8(4),
                  d.u8(5));
     }},
    {0xD2, "PROGRAM_START", nullptr, kNoSizeCheck, nullptr},
    {0xD1, "PROGRAM_CLEAR", "PROGRAM CLEAR", kNoSizeCheck,
     [](Decoding& d) {
         // With no size check, a missing mode byte is not 0, so it takes the functional-mode text.
         if (d.u8(1).is(0)) {
             d.params("ABSOLUTE MODE, RANGE = 0x%X", d.u32(4));
         } else {
             d.params("FUNCTIONAL MODE, RANGE = 0x%X", d.u32(4));
         }
     }},
    {0xD0, "PROGRAM", "PROGRAM", kNoSizeCheck, elementDump},
    {0xCF, "PROGRAM_RESET", nullptr, kNoSizeCheck, nullptr},
    {0xCE, "GET_PGM_PROCESSOR_INFO", nullptr, kNoSizeCheck, nullptr},
    {0xCD, "GET_SECTOR_INFO", "GET SECTOR INFO", kNoSizeCheck,
     [](Decoding& d) {
         // Likewise, a missing mode byte takes the length text.
         if (d.u8(1).is(0)) {
             d.params("Get start addr. for sector 0x%X", d.u8(2));
         } else {
             d.params("Get length for sector 0x%X", d.u8(2));
         }
     }},
    {0xCC, "PROGRAM_PREPARE", "PROGRAM PREPARE", 4,
     [](Decoding& d) { d.params("Code size = 0x%X", d.u16(2)); }},
    {0xCB, "PROGRAM_FORMAT", "PROGRAM FORMAT", 5,
     [](Decoding& d) {
         d.params("COMPR=0x%X, ENCR=0x%X, PROG=0x%X, ACCESS=0x%X", d.u8(1), d.u8(2), d.u8(3),
                  d.u8(4));
     }},
    {0xCA, "PROGRAM_NEXT", "PROGRAM NEXT", kNoSizeCheck, elementDump},
    {0xC9, "PROGRAM_MAX", "PROGRAM MAX", kNoSizeCheck, byte1Dump},
    {0xC8, "PROGRAM_VERIFY", "PROGRAM VERIFY", 8,
     [](Decoding& d) {
         // Mode comes from byte 1, type from bytes 2 and 3, and value from bytes 4 to 7; the size
         // check of 8 makes all of them present.
         d.params("Mode=0x%X, Type=0x%X, Value=0x%X", d.u8(1), d.u16(2), d.u32(4));
     }},
};

// Looked up by PID with find, which gives nullptr for a code without a row.
constexpr auto kXcpCommands = makeCodeTable(kXcpCommandRows);

// Checked at compile time. With exactly 56 rows and each of the 56 PIDs from 0xC8 to 0xFF found,
// every command PID has one row, so decodeXcpFromMaster dereferences find's result unchecked.
consteval bool everyCommandCodeListed() {
    for (unsigned code = kFirstCommand; code <= 0xFF; ++code) {
        if (kXcpCommands.find(code) == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(std::size(kXcpCommandRows) == 56 && everyCommandCodeListed());

}  // namespace

// An empty packet writes nothing. PIDs below 0xC8 are STIM packets whose bytes after the PID are
// dumped; for example, a 5-byte packet shows its last 4 bytes.
void decodeXcpFromMaster(Decoding& d) {
    const Num pid = d.u8(0);
    if (!pid.present) {
        return;
    }
    if (pid.value < kFirstCommand) {
        d.command("STIM: PID = 0x%02X", pid);
        d.params("%s", d.hex(1, d.length() - 1));
        return;
    }
    const XcpCommand& c = *kXcpCommands.find(pid.value);
    d.command("%s", c.display != nullptr ? c.display : c.name);
    // Remembered before the size check, so the response to a short command
    // is still decoded against it.
    rememberCommand(d.state(), Protocol::kXcp, pid.value);
    // A failed check leaves only the wrong-size text in Parameters, and the formatter, which would
    // read the missing fields, is not called.
    if (c.needed != kNoSizeCheck && !d.sizeCheck(c.needed)) {
        return;
    }
    // A row without a formatter, such as FREE_DAQ, keeps an empty Parameters cell.
    if (c.parameters != nullptr) {
        c.parameters(d);
    }
}

}  // namespace pelorin
