// vantrel-sim: plays simulated XCP and CCP calibration sessions into the
// shared trace buffer through the library's producer functions.
#include <csignal>

#include <atomic>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli.h"
#include "trace_sink.h"
#include "vantrel.h"

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onStopSignal(int) {
    stopRequested.store(true, std::memory_order_relaxed);
}

// The handler stays installed after the first signal: ending the process
// from a signal would skip the library's detach and leave the shared region
// counted as attached.
void installStopHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

class LibrarySink final : public vantrel_sim::TraceSink {
  public:
    bool send(const vantrel_sim::Step& step) override {
        if (step.type == VANTREL_COMMENT) {
            return AddComment(step.text.c_str()) != 0;
        }
        return AddXcpCommand(step.packet.data(), static_cast<uint16_t>(step.packet.size()),
                             step.type) != 0;
    }
    void switchCaptureOn() override { CaptureOptions(1, 1, 1, 1); }
};

}  // namespace

int main(int argc, char** argv) {
    installStopHandlers();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    LibrarySink sink;
    return vantrel_sim::runCli(args, sink, stopRequested, std::cout, std::cerr);
}
