/*
 * Builds a new region's header: all zero, whole ring free, command capture on.
 */
#include <cstring>

#include "region.h"

namespace vantrel {

void initialiseHeader(RegionHeader& h) {
    std::memset(&h, 0, sizeof h);
    h.freeBytes = kRingSize;
    h.captureCommands = 1;
}

}  // namespace vantrel
