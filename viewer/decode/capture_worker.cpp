#include "capture_worker.h"

#include <string>

namespace pelorin {

namespace {

// The receive buffer holds any payload that GetXcpCommand copies (65,529
// bytes at most with a buffer size of 0).
constexpr std::size_t kReceiveBufferSize = 65536;

// Repainting is resumed after this many records of a burst.
constexpr unsigned kRedrawEvery = 60;

}  // namespace

void CaptureShared::setCaptureStart(const CaptureStartTime& t) {
    const auto field = [](int v) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v));
    };
    captureStart_.store(
        field(t.hour) << 48 | field(t.minute) << 32 | field(t.second) << 16 | field(t.millisecond),
        std::memory_order_relaxed);
}

CaptureStartTime CaptureShared::captureStart() const {
    const std::uint64_t v = captureStart_.load(std::memory_order_relaxed);
    return {static_cast<int>(v >> 48 & 0xFFFF), static_cast<int>(v >> 32 & 0xFFFF),
            static_cast<int>(v >> 16 & 0xFFFF), static_cast<int>(v & 0xFFFF)};
}

CaptureWorker::CaptureWorker(RecordSource& source, RowStore& store, SettingsValues& settings,
                             CaptureShared& shared)
    : source_(source),
      store_(store),
      settings_(settings),
      shared_(shared),
      receive_(kReceiveBufferSize) {
    batch_.rows.reserve(kMaxBatchRows);
}

CaptureWorker::~CaptureWorker() {
    stop();
}

void CaptureWorker::start() {
    shared_.run.store(true);
    thread_ = std::thread([this] { loop(); });
}

void CaptureWorker::stop() {
    {
        std::lock_guard lock(wakeMutex_);
        shared_.run.store(false);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CaptureWorker::loop() {
    while (shared_.run.load()) {
        if (!pass()) {
            std::unique_lock lock(wakeMutex_);
            wake_.wait_for(lock, kIdlePause, [this] { return !shared_.run.load(); });
        }
    }
    flush();
}

bool CaptureWorker::pass() {
    if (shared_.listClearRequest.exchange(false)) {
        // Rows not yet handed over would be deleted at once: drop them.
        batch_.rows.clear();
        batch_.deleteFromTop = 0;
        batch_.clearAll = true;
        batch_.reserveRows =
            usableHistoryDepth(settings_.historyDepth.load(std::memory_order_relaxed));
        storeRows_ = 0;
        rowCounter_ = 0;
    }

    std::uint16_t length = 0;
    std::uint8_t type = 0;
    std::uint32_t timestamp = 0;
    const int result = source_.take(receive_.data(), &length, &type, &timestamp);

    if (result == -1) {
        TraceRow& row = newRow();
        row[kRef] = "~ ~ ~ ~";
        decode({-1, type, receive_.data(), 0, timestamp}, row);
        rowCounter_ += 1;
        rowsAdded_ = true;
        if (batch_.rows.size() >= kMaxBatchRows)
            flush();
        return true;
    }

    shared_.backlog.store(result, std::memory_order_relaxed);
    if (result == 0) {
        if (rowsAdded_) {
            if (!redrawOn_) {
                batch_.resumeRedraw = true;
                redrawOn_ = true;
                redrawBatch_ = 0;
            }
            batch_.scrollToLast = rowCount() > 0;
        }
        rowsAdded_ = false;
        flush();
        return false;
    }

    noteRecordForRedraw();
    rowsAdded_ = true;
    TraceRow& row = newRow();
    row[kRef] = std::to_string(rowCounter_);
    decode({result, type, receive_.data(), length, timestamp}, row);
    rowCounter_ += 1;
    if (batch_.resumeRedraw || batch_.rows.size() >= kMaxBatchRows)
        flush();
    return true;
}

void CaptureWorker::decode(const TraceRecord& record, TraceRow& row) {
    const DecodeSettings settings{&settings_.motorolaByteOrder,
                                  settings_.maxPayloadLength.load(std::memory_order_relaxed),
                                  shared_.captureStart()};
    decoder_.decode(record, state_, settings, row);
}

// Counts the record towards the repaint batch: the first record after a
// repaint suspends it, the 60th of a burst resumes it.
void CaptureWorker::noteRecordForRedraw() {
    redrawBatch_ += 1;
    if (redrawBatch_ < kRedrawEvery && redrawOn_) {
        // The suspension must come after the rows already in the batch.
        if (!batch_.rows.empty())
            flush();
        batch_.suspendRedraw = true;
        redrawOn_ = false;
    } else if (redrawBatch_ >= kRedrawEvery && !redrawOn_) {
        batch_.resumeRedraw = true;
        redrawOn_ = true;
        redrawBatch_ = 0;
    }
}

// A new row at the end of the list. Once the Refs reach the history depth,
// every new row first deletes the top row: one of the store's rows, or, when
// the batch already holds more than the depth, the oldest row of the batch.
TraceRow& CaptureWorker::newRow() {
    const std::int32_t depth =
        usableHistoryDepth(settings_.historyDepth.load(std::memory_order_relaxed));
    if (rowCounter_ >= depth) {
        if (batch_.deleteFromTop < storeRows_) {
            batch_.deleteFromTop += 1;
        } else if (!batch_.rows.empty()) {
            batch_.rows.erase(batch_.rows.begin());
        }
    }
    return batch_.rows.emplace_back();
}

std::int32_t CaptureWorker::rowCount() const {
    return storeRows_ - batch_.deleteFromTop + static_cast<std::int32_t>(batch_.rows.size());
}

void CaptureWorker::flush() {
    if (batch_.empty()) {
        return;
    }
    storeRows_ = rowCount();
    store_.apply(batch_);
    batch_.clearAll = false;
    batch_.reserveRows = 0;
    batch_.suspendRedraw = false;
    batch_.deleteFromTop = 0;
    batch_.rows.clear();
    batch_.resumeRedraw = false;
    batch_.scrollToLast = false;
}

}  // namespace pelorin
