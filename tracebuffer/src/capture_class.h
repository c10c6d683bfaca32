// Which capture flag governs a packet, by its record type and first byte.
#pragma once

#include <cstdint>

#include "region.h"

namespace vantrel {

// The flag that must be set for the packet to be stored, or nullptr when the
// record type has no class test (comments and unlisted types).
inline std::uint8_t* captureFlagFor(RegionHeader& h, std::uint8_t type, std::uint8_t pid) {
    switch (type) {
        case 0:  // XCP from the ECU: responses, errors, events, service requests
            return pid >= 0xFC ? &h.captureCommands : &h.captureDaq;
        case 1:  // XCP from the master: commands from 0xC8 up, STIM below
            return pid >= 0xC8 ? &h.captureCommands : &h.captureStim;
        case 3:  // CCP command receive object
            return &h.captureCommands;
        case 4:  // CCP from the ECU: return and event messages, DAQ below
            return pid >= 0xFE ? &h.captureCommands : &h.captureDaq;
        default:
            return nullptr;
    }
}

}  // namespace vantrel
