// The scripted sessions of the simulated master and ECU: what happens before
// the DAQ traffic (connect, identify, unlock, calibrate, set up DAQ), the
// DAQ traffic itself, and what happens after it (stop DAQ, disconnect).
#pragma once

#include <vector>

#include "daq_stream.h"
#include "packet_builder.h"
#include "step.h"

namespace vantrel_sim {

struct Session {
    std::vector<Step> setup;
    DaqLayout daq;
    std::vector<Step> teardown;
};

// An XCP connection whose CONNECT response announces `order`.
Session xcpSession(ByteOrder order);

// A CCP connection whose multi-byte fields are in `order`.
Session ccpSession(ByteOrder order);

}  // namespace vantrel_sim
