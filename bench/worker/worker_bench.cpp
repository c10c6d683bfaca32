// The capture worker draining a full ring of small records into an in-memory
// store: the ring and its lock are the library's own (private names, so a
// running capture is not disturbed), the rows are fully decoded.
#include <semaphore.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "capture_worker.h"
#include "memory_row_store.h"
#include "ring.h"
#include "shared_region.h"

namespace {

using namespace std::chrono_literals;

// Takes records the way GetXcpCommand does: lock, take, unlock.
class RingSource : public pelorin::RecordSource {
  public:
    explicit RingSource(vantrel::SharedRegion& region) : region_(region) {}
    int take(std::uint8_t* payload, std::uint16_t* length, std::uint8_t* type,
             std::uint32_t* timestamp) override {
        if (!region_.lock())
            return 0;
        const vantrel::TakenEntry e = vantrel::Ring(region_.region()).take(payload, 65529);
        region_.unlock();
        *length = e.length;
        *timestamp = e.timestamp;
        switch (e.kind) {
            case vantrel::TakeKind::Empty:
                return 0;
            case vantrel::TakeKind::Marker:
                return -1;
            case vantrel::TakeKind::Record:
                *type = e.type;
                return e.countBefore;
        }
        return 0;
    }

  private:
    vantrel::SharedRegion& region_;
};

// A realistic mix of small records: commands, responses and DAQ packets.
int fillRing(vantrel::SharedRegion& region) {
    static const std::uint8_t packets[][8] = {
        {0xF6, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x20},  // SET_MTA
        {0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77},  // response
        {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70},  // DAQ
        {0x01, 0x11, 0x21, 0x31, 0x41, 0x51, 0x61, 0x71},  // DAQ
    };
    static const std::uint8_t types[] = {1, 0, 0, 0};
    int n = 0;
    region.lock();
    vantrel::Ring ring(region.region());
    while (ring.append(static_cast<std::uint32_t>(n), types[n % 4], packets[n % 4], 8) ==
           vantrel::AppendResult::Stored) {
        ++n;
    }
    // The refusal that ended the loop left an overflow marker: the worker
    // shows it as an overflow row, as it would after a real burst.
    region.unlock();
    return n;
}

void BM_WorkerDrainsAFullRing(benchmark::State& state) {
    const std::string tag = std::to_string(getpid());
    const std::string lockName = "/vantrel-bench-lock-" + tag;
    vantrel::SharedRegion region("vantrel-bench-region-" + tag, lockName, 0ms);
    region.attach();
    if (!region.attached()) {
        state.SkipWithError("cannot attach a private region");
        return;
    }
    pelorin::SettingsValues settings;
    settings.historyDepth = 1000;
    settings.maxPayloadLength = 8;
    pelorin::CaptureShared shared;
    shared.run = true;
    std::int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int n = fillRing(region);
        RingSource source(region);
        pelorin::MemoryRowStore store;
        pelorin::CaptureWorker worker(source, store, settings, shared);
        state.ResumeTiming();
        while (worker.pass()) {
        }
        records += n;
        benchmark::DoNotOptimize(store.rows.size());
    }
    state.counters["records_per_ring"] = static_cast<double>(records) / state.iterations();
    state.SetItemsProcessed(records);
    region.detach();
    sem_unlink(lockName.c_str());  // private to this run; the region went with the detach
}
BENCHMARK(BM_WorkerDrainsAFullRing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
