// Records per second through the record decoder for a realistic trace: XCP
// and CCP DAQ packets between command/response pairs of both protocols, with
// the time and payload hex texts. The row is reused as the capture worker
// reuses it, so the steady state allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "record_decoder.h"

namespace {

using namespace pelorin;

// One record as the decoder receives it: its type byte (one of the XCP or CCP constants of the
// decoder) and its payload bytes.
struct Packet {
    std::uint8_t type;
    std::vector<std::uint8_t> bytes;
};

// One measurement cycle: 20 records, 12 of them DAQ packets.
std::vector<Packet> realisticMix() {
    std::vector<Packet> mix;
    // All DAQ packets of the mix share the seven bytes after the PID, so only the type and the PID
    // vary between them.
    auto daq = [&](std::uint8_t type, std::uint8_t pid) {
        mix.push_back({type, {pid, 0x10, 0x27, 0x00, 0x00, 0x5A, 0xA5, 0x01}});
    };
    daq(kXcpFromEcu, 0x00);
    daq(kXcpFromEcu, 0x01);
    daq(kXcpFromEcu, 0x02);
    mix.push_back({kXcpFromMaster, {0xF4, 0x04, 0x00, 0x00, 0x00, 0x20, 0x10, 0x00}});
    daq(kXcpFromEcu, 0x03);
    mix.push_back({kXcpFromEcu, {0xFF, 0x11, 0x22, 0x33, 0x44}});
    daq(kCcpFromEcu, 0x00);
    daq(kCcpFromEcu, 0x01);
    mix.push_back({kCcpFromMaster, {0x02, 0x21, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00}});
    mix.push_back({kCcpFromEcu, {0xFF, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00}});
    daq(kXcpFromEcu, 0x04);
    daq(kXcpFromEcu, 0x05);
    mix.push_back({kXcpFromMaster, {0xFD}});
    mix.push_back({kXcpFromEcu, {0xFF, 0x01, 0x15, 0x00, 0x00, 0x02}});
    daq(kCcpFromEcu, 0x02);
    daq(kXcpFromEcu, 0x06);
    mix.push_back({kCcpFromMaster, {0x04, 0x22, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}});
    mix.push_back({kCcpFromEcu, {0xFF, 0x00, 0x22, 0x01, 0x02, 0x03, 0x04, 0x05}});
    daq(kXcpFromEcu, 0x07);
    mix.push_back({kXcpFromMaster, {0xF6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00}});
    return mix;
}

// Empties each cell and keeps the string objects, so the next decode writes into the same row as
// the capture worker's reused row.
void clearCells(TraceRow& row) {
    for (std::string& cell : row) {
        cell.clear();
    }
}

void BM_DecodeRealisticMix(benchmark::State& state) {
    const std::vector<Packet> mix = realisticMix();
    std::atomic<std::uint8_t> motorola{0};
    // The braced values are the same as those BM_TimeText passes to timeText.
    const DecodeSettings settings{&motorola, 8, {14, 30, 0, 250}};
    DecoderState decoderState;
    RecordDecoder decoder;
    TraceRow row;
    std::uint32_t timestamp = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const Packet& p = mix[next];
        // Wraps after the last packet: with 20 packets, next runs 0 to 19 and back to 0, so each
        // iteration decodes one record and the whole cycle repeats in order.
        next = next + 1 == mix.size() ? 0 : next + 1;
        clearCells(row);
        decoder.decode(
            {1, p.type, p.bytes.data(), static_cast<std::uint16_t>(p.bytes.size()), timestamp += 3},
            decoderState, settings, row);
        // Keeps the writes to the row from being optimised away.
        benchmark::DoNotOptimize(row);
    }
    // One record per iteration, so items per second read as records per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeRealisticMix);

void BM_PayloadHexText8Bytes(benchmark::State& state) {
    const std::uint8_t bytes[] = {0x00, 0x10, 0x27, 0x00, 0x00, 0x5A, 0xA5, 0x01};
    RecordDecoder decoder;
    for (auto _ : state) {
        // Formats the same eight bytes that a DAQ packet of the mix carries.
        benchmark::DoNotOptimize(decoder.payloadHexText(bytes, 8, 8));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PayloadHexText8Bytes);

void BM_TimeText(benchmark::State& state) {
    std::string out;
    std::uint32_t timestamp = 0;
    for (auto _ : state) {
        // The timestamp grows by 7 per call, so each call formats a new time into the same reused
        // string.
        timeText(out, {14, 30, 0, 250}, timestamp += 7);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeText);

}  // namespace

BENCHMARK_MAIN();
