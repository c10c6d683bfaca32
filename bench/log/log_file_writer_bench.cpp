// Saving a full list of 10,000 rows, the largest history depth the options
// dialog accepts, to a file. Goal: 20 ms or less per save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "log_file_writer.h"

namespace {

using Cells = std::array<std::string, pelorin::kLogColumnCount>;

// Serves the rows it owns to saveLog through the RowSource calls; cellText returns a view into a
// stored string and checks no bounds, so row must lie in [0, rowCount()).
class BenchRows : public pelorin::RowSource {
  public:
    explicit BenchRows(std::vector<Cells> rows) : rows_(std::move(rows)) {}
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    std::string_view cellText(int row, std::size_t column) const override {
        return rows_[static_cast<std::size_t>(row)][column];
    }

  private:
    std::vector<Cells> rows_;
};

// A mix as a calibration session produces it: command and response pairs,
// DAQ packets with payloads cut in the Data cell, now and then a marker.
std::vector<Cells> realisticRows(int count) {
    std::vector<Cells> rows;
    rows.reserve(static_cast<std::size_t>(count));
    char time[32];
    for (int i = 0; i < count; ++i) {
        // Minutes, seconds and milliseconds come from i: for i = 61234 the text is "14:01:01.234".
        std::snprintf(time, sizeof time, "14:%02d:%02d.%03d", (i / 60000) % 60, (i / 1000) % 60,
                      i % 1000);
        const std::string ref = std::to_string(i);
        // Per ten rows: one marker (i % 10 == 0), two commands (1 and 3), two responses (2 and 4)
        // and five DAQ rows (5 to 9).
        switch (i % 10) {
            case 0:
                rows.push_back({ref, "", "------", "", "", "-------------",
                                "Marker " + std::to_string(i / 10), ""});
                break;
            case 1:
            case 3:
                rows.push_back({ref, "XCP", time, "Master", "F4 04 00 00", "SHORT_UPLOAD",
                                "4 element(s) from 0x00102030, ext 0", ""});
                break;
            case 2:
            case 4:
                rows.push_back({ref, "XCP", time, "ECU", "FF 12 34 56 78", "Positive response",
                                "Data: 12 34 56 78", ""});
                break;
            default:
                rows.push_back({ref, "XCP", time, "ECU",
                                "00 1F 2E 3D 4C 5B 6A 79 88 97 A6 B5 C4 D3 E2 F1 ...", "DAQ",
                                "ODT 0, DAQ list 2, 16 data bytes", ""});
                break;
        }
    }
    return rows;
}

void BM_SaveLog10000Rows(benchmark::State& state) {
    const BenchRows rows(realisticRows(10000));
    // The process id in the name keeps two runs at once from writing the same file.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("pelorin-bench-" + std::to_string(getpid()) + ".xlg"))
                                 .string();
    // A zeroed time, the same for every save.
    std::tm now{};
    for (auto _ : state) {
        const pelorin::SaveResult result = pelorin::saveLog(file, rows, now);
        // Stops at the first failed save and reports the writer's message.
        if (!result.ok) {
            state.SkipWithError(result.message.c_str());
            break;
        }
    }
    // Reports the size of the file the last save wrote, then removes it.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
// In milliseconds, to compare with the 20 ms goal.
BENCHMARK(BM_SaveLog10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
