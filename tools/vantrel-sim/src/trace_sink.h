// Where the simulator's records go: the trace buffer library in the tool, a
// recording fake in the tests.
#pragma once

#include "step.h"

namespace vantrel_sim {

class TraceSink {
  public:
    virtual ~TraceSink() = default;

    // Hands one record over; false when the full ring refused it.
    virtual bool send(const Step& step) = 0;

    // Switches capture on for commands, DAQ and STIM (the --capture option).
    virtual void switchCaptureOn() = 0;
};

}  // namespace vantrel_sim
