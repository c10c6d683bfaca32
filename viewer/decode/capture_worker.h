// The capture worker: drains the trace buffer, turns every record into a
// trace row and appends it to the list, which it keeps within the history
// depth. It batches repainting while records arrive in bursts, scrolls the
// newest row into view when the buffer runs empty, and publishes how many
// records are waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "record_decoder.h"
#include "record_source.h"
#include "row_store.h"
#include "settings_values.h"

namespace pelorin {

// Values shared between the worker and the user-interface thread, each read
// and written whole.
class CaptureShared {
  public:
    // Set just before the worker starts; cleared to end it.
    std::atomic<bool> run{false};
    // Asks the worker to empty the list and restart the Refs at 0 at its next
    // pass (the options dialog after a change of the history depth, and the
    // view when it starts a new list).
    std::atomic<bool> listClearRequest{false};
    // Entries waiting at the most recent poll (this record included), 0 when
    // the buffer was empty, -1 before the first poll. Not changed by markers.
    std::atomic<std::int32_t> backlog{-1};

    // The local time at which capture was switched on, packed in one word so
    // that a time text never mixes an old and a new value.
    void setCaptureStart(const CaptureStartTime& t);
    CaptureStartTime captureStart() const;

  private:
    std::atomic<std::uint64_t> captureStart_{0};
};

class CaptureWorker {
  public:
    // The pause after an empty poll.
    static constexpr auto kIdlePause = std::chrono::milliseconds(50);

    CaptureWorker(RecordSource& source, RowStore& store, SettingsValues& settings,
                  CaptureShared& shared);
    ~CaptureWorker();
    CaptureWorker(const CaptureWorker&) = delete;
    CaptureWorker& operator=(const CaptureWorker&) = delete;

    // Sets the run flag and starts the worker thread.
    void start();
    // Clears the run flag, cuts the idle pause short and joins the thread.
    // The store must not wait for the calling thread once this is called.
    void stop();

    // One pass of the loop (for tests and single-threaded hosts): returns
    // false when it found the buffer empty (after the idle handling, without
    // the pause).
    bool pass();

    // Rows appended since the list was last cleared: the Ref of the next row.
    std::int32_t rowCounter() const { return rowCounter_; }

  private:
    void loop();
    void decode(const TraceRecord& record, TraceRow& row);
    TraceRow& newRow();
    void noteRecordForRedraw();
    // Rows in the store once the pending batch is applied.
    std::int32_t rowCount() const;
    void flush();

    RecordSource& source_;
    RowStore& store_;
    SettingsValues& settings_;
    CaptureShared& shared_;

    RecordDecoder decoder_;
    DecoderState state_;
    std::vector<std::uint8_t> receive_;
    RowBatch batch_;

    std::int32_t rowCounter_ = 0;
    std::int32_t storeRows_ = 0;  // rows in the store before the pending batch
    bool redrawOn_ = true;
    unsigned redrawBatch_ = 0;
    bool rowsAdded_ = true;

    std::thread thread_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
};

}  // namespace pelorin
