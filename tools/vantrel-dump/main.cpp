// vantrel-dump: headless capture. Switches capture on as the viewer does and
// prints each record as a decoded log line as it arrives.
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "capture_worker.h"
#include "dump_options.h"
#include "library_record_source.h"
#include "line_output_store.h"
#include "settings_store.h"
#include "settings_values.h"
#include "vantrel.h"

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) {
    interrupted.store(true);
}

void installSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed pipe is reported as a write error, not by a silent death.
    signal(SIGPIPE, SIG_IGN);
}

// Milliseconds of the monotonic clock that stamps trace records.
std::uint32_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(
        (static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec) / 1'000'000);
}

// When another process had already switched capture on, this process has no
// time base of its own and GetXcpCommand hands out the clock's raw low 32
// bits. Counting them from an hour before this tool started, with the local
// time of that moment as the capture start, gives every record of the last
// hour (those still waiting in the ring included) its local time of day.
constexpr int kBacklogSeconds = 3600;
class RebasedSource : public pelorin::RecordSource {
  public:
    RebasedSource(pelorin::RecordSource& inner, std::uint32_t base) : inner_(inner), base_(base) {}
    int take(std::uint8_t* payload, std::uint16_t* length, std::uint8_t* type,
             std::uint32_t* timestamp) override {
        const int result = inner_.take(payload, length, type, timestamp);
        if (result != 0)
            *timestamp -= base_;
        return result;
    }

  private:
    pelorin::RecordSource& inner_;
    std::uint32_t base_;
};

struct LocalNow {
    std::tm tm{};
    int millisecond = 0;
};

// The local time now, or the given number of seconds earlier.
LocalNow localNow(int secondsEarlier = 0) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    LocalNow now;
    const time_t secs = tv.tv_sec - secondsEarlier;
    localtime_r(&secs, &now.tm);
    now.millisecond = static_cast<int>(tv.tv_usec / 1000);
    return now;
}

}  // namespace

int main(int argc, char** argv) {
    using vantrel_dump::ParseResult;
    const ParseResult parsed = vantrel_dump::parseDumpOptions({argv + 1, argv + argc});
    switch (parsed.action) {
        case ParseResult::Action::Help:
            std::fputs(vantrel_dump::dumpUsage().c_str(), stdout);
            return 0;
        case ParseResult::Action::Version:
            std::printf("vantrel-dump %s\n", VANTREL_VERSION);
            return 0;
        case ParseResult::Action::Error:
            std::fprintf(stderr, "vantrel-dump: %s (see --help)\n", parsed.error.c_str());
            return 2;
        case ParseResult::Action::Run:
            break;
    }
    const vantrel_dump::DumpOptions& opt = parsed.options;

    pelorin::SettingsValues& settings = pelorin::processSettings();
    pelorin::LoadSettings(settings);
    if (opt.motorola)
        settings.motorolaByteOrder = *opt.motorola ? 1 : 0;
    if (opt.payload)
        settings.maxPayloadLength = *opt.payload;
    if (opt.commands)
        settings.captureCommands = *opt.commands ? 1 : 0;
    if (opt.daq)
        settings.captureDaq = *opt.daq ? 1 : 0;
    if (opt.stim)
        settings.captureStim = *opt.stim ? 1 : 0;

    std::FILE* out = stdout;
    if (!opt.output.empty()) {
        out = std::fopen(opt.output.c_str(), "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "vantrel-dump: %s: %s\n", opt.output.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    installSignalHandlers();

    vantrel_dump::LineOutputStore store(out);
    pelorin::CaptureShared shared;
    // Capture on, as the viewer's list does when it starts: a fresh time base
    // makes now the capture start time of the rows.
    const LocalNow start = localNow();
    const std::uint32_t startClock = monotonicMs();
    const bool freshTimeBase =
        CaptureOptions(1, settings.captureCommands, settings.captureDaq, settings.captureStim) != 0;
    const LocalNow base = freshTimeBase ? start : localNow(kBacklogSeconds);
    shared.setCaptureStart({base.tm.tm_hour, base.tm.tm_min, base.tm.tm_sec, base.millisecond});
    store.writeHeader(start.tm);

    pelorin::LibraryRecordSource library;
    RebasedSource rebased(library, startClock - kBacklogSeconds * 1000u);
    pelorin::RecordSource& source =
        freshTimeBase ? static_cast<pelorin::RecordSource&>(library) : rebased;
    pelorin::CaptureWorker worker(source, store, settings, shared);
    shared.run = true;
    while (!interrupted.load() && store.error() == 0) {
        if (!worker.pass()) {
            if (opt.untilEmpty)
                break;
            std::this_thread::sleep_for(pelorin::CaptureWorker::kIdlePause);
        }
    }
    shared.run = false;

    if (out != stdout && std::fclose(out) != 0 && store.error() == 0) {
        std::fprintf(stderr, "vantrel-dump: %s: %s\n", opt.output.c_str(), std::strerror(errno));
        return 1;
    }
    if (store.error() != 0) {
        std::fprintf(stderr, "vantrel-dump: %s: %s\n",
                     opt.output.empty() ? "standard output" : opt.output.c_str(),
                     std::strerror(store.error()));
        return 1;
    }
    return 0;
}
