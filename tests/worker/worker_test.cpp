// The capture worker's loop against a scripted record source and an
// in-memory store: Refs, the history bound, overflow, comment and unlisted
// rows, the list-clear request, repaint batching, scrolling and the backlog.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_worker.h"
#include "memory_row_store.h"

namespace pelorin {
namespace {

// One scripted reply of take(): result is what the call returns, and for a -1 entry only the
// timestamp is handed out, so its type and payload are never read.
struct Entry {
    int result;  // as GetXcpCommand: -1 marker, n >= 1 record
    std::uint8_t type;
    std::vector<std::uint8_t> payload;
    std::uint32_t timestamp;
};

// Hands out its entries, counting down the backlog like the library, then
// reports an empty buffer.
class ScriptedSource : public RecordSource {
  public:
    std::deque<Entry> entries;

    // The timestamp and length are written before the marker check, so an overflow row can still
    // be dated (timestamp 7 becomes 0:00:00.007 below). An empty queue returns 0 with length 0,
    // which the worker reads as an empty buffer.
    int take(std::uint8_t* payload, std::uint16_t* length, std::uint8_t* type,
             std::uint32_t* timestamp) override {
        if (entries.empty()) {
            *length = 0;
            return 0;
        }
        Entry e = std::move(entries.front());
        entries.pop_front();
        *timestamp = e.timestamp;
        *length = static_cast<std::uint16_t>(e.payload.size());
        if (e.result == -1)
            return -1;
        *type = e.type;
        std::memcpy(payload, e.payload.data(), e.payload.size());
        return e.result;
    }

    // The results count down to 1 as a backlog would: addRecords(3) gives 3, 2, 1. Each call
    // starts its own countdown.
    void addRecords(int n, std::uint8_t type = 1, std::vector<std::uint8_t> payload = {0xFD}) {
        for (int i = 0; i < n; ++i)
            entries.push_back({n - i, type, payload, 0});
    }
};

// The worker is declared last, so the members it is built from are constructed before it. SetUp
// then sets defaults that a test may change before its first pass.
struct WorkerFixture : ::testing::Test {
    ScriptedSource source;
    MemoryRowStore store;
    SettingsValues settings;
    CaptureShared shared;
    CaptureWorker worker{source, store, settings, shared};

    void SetUp() override {
        settings.historyDepth = 1000;
        settings.maxPayloadLength = 8;
        shared.run = true;
    }

    // Runs passes until the buffer has been found empty once.
    void drain() {
        while (worker.pass()) {
        }
    }

    std::vector<std::string> refs() const {
        std::vector<std::string> r;
        for (const TraceRow& row : store.rows)
            r.push_back(row[kRef]);
        return r;
    }
};

// 25 records get Refs 0 to 24 and only 15 to 24 stay listed. One more takes Ref 25 and pushes 15
// out, and the counter reads 26.
TEST_F(WorkerFixture, RefsKeepRisingWhileTheListKeepsTheLatestHistoryDepthRows) {
    settings.historyDepth = 10;
    source.addRecords(25);
    drain();
    ASSERT_EQ(10, store.rowCount());
    EXPECT_EQ("15", store.rows.front()[kRef]);
    EXPECT_EQ("24", store.rows.back()[kRef]);
    source.addRecords(1);
    drain();
    EXPECT_EQ("16", store.rows.front()[kRef]);
    EXPECT_EQ("25", store.rows.back()[kRef]);
    EXPECT_EQ(26, worker.rowCounter());
}

// The marker uses up a Ref value: the record after it is 2, not 1. Type 7 leaves every column
// after the first empty, and the comment's trailing zero byte is not shown.
TEST_F(WorkerFixture, OverflowCommentAndUnlistedRows) {
    source.entries.push_back({3, 1, {0xFF, 0x00}, 5});
    source.entries.push_back({-1, 0, {}, 7});
    source.entries.push_back({2, 7, {0x01, 0x02}, 8});
    source.entries.push_back({1, 2, {'h', 'i', 0}, 9});
    drain();
    ASSERT_EQ(4, store.rowCount());
    EXPECT_EQ((std::vector<std::string>{"0", "~ ~ ~ ~", "2", "3"}), refs());

    const TraceRow& overflow = store.rows[1];
    EXPECT_EQ("0:00:00.007", overflow[kTime]);
    EXPECT_EQ("      O V E R F L O W", overflow[kCommand]);
    EXPECT_EQ("~~ One or more messages are missing here", overflow[kParameters]);
    for (Column c : {kProt, kSender, kData, kCmdCtr})
        EXPECT_EQ("", overflow[c]);

    const TraceRow& unlisted = store.rows[2];
    for (std::size_t c = 1; c < kColumnCount; ++c)
        EXPECT_EQ("", unlisted[c]) << c;

    const TraceRow& comment = store.rows[3];
    EXPECT_EQ("------", comment[kTime]);
    EXPECT_EQ("-------------", comment[kCommand]);
    EXPECT_EQ("hi", comment[kParameters]);
    EXPECT_EQ("", comment[kProt]);
    EXPECT_EQ("", comment[kData]);

    const TraceRow& first = store.rows[0];
    EXPECT_EQ("XCP", first[kProt]);
    EXPECT_EQ("Master", first[kSender]);
    EXPECT_EQ("FF 00", first[kData]);
}

// A start of 23:59:59.500 with timestamp 600 must read 0:00:00.100, so the row time is not a time
// of day.
TEST_F(WorkerFixture, TheCaptureStartTimeDatesEveryRow) {
    shared.setCaptureStart({23, 59, 59, 500});
    source.entries.push_back({1, 0, {0xFF}, 600});
    drain();
    EXPECT_EQ("0:00:00.100", store.rows.back()[kTime]);
}

// The request is raised between drains. The next drain must empty the list, reset the flag and
// restart Refs at 0.
TEST_F(WorkerFixture, AClearRequestEmptiesTheListAndRestartsTheRefs) {
    source.addRecords(5);
    drain();
    shared.listClearRequest = true;
    source.addRecords(2);
    drain();
    EXPECT_FALSE(shared.listClearRequest);
    EXPECT_EQ((std::vector<std::string>{"0", "1"}), refs());
}

// Each case uses a fresh source and store but the fixture's settings and shared state. 130 records
// repaint at 60, 120 and 130, but 60 records repaint only at 60, with no second repaint when the
// burst ends.
TEST_F(WorkerFixture, RepaintsOncePerSixtyRecordsAndWhenTheBurstEnds) {
    struct Case {
        int records;
        std::vector<int> repaintsAt;
    };
    const Case cases[] = {
        {1, {1}}, {59, {59}}, {60, {60}}, {61, {60, 61}}, {130, {60, 120, 130}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        ScriptedSource src;
        MemoryRowStore st;
        CaptureWorker w(src, st, settings, shared);
        src.addRecords(c.records);
        while (w.pass()) {
        }
        EXPECT_EQ(c.repaintsAt, st.repaintsAt);
        EXPECT_TRUE(st.redrawOn);
        EXPECT_LE(st.largestBatch, kMaxBatchRows);
        EXPECT_EQ(c.records, st.rowCount());
    }
}

// Two records and a marker repaint once, at 3, when the burst ends. Each later pass sets the
// backlog from its take's result (3, then 2), and a marker's -1 leaves it at 2.
TEST_F(WorkerFixture, MarkersNeitherCountForRepaintsNorChangeTheBacklog) {
    source.addRecords(2);
    source.entries.push_back({-1, 0, {}, 0});
    drain();
    EXPECT_EQ(0, shared.backlog);
    EXPECT_EQ((std::vector<int>{3}), store.repaintsAt);

    // Backlog follows each poll's result.
    source.addRecords(3);
    worker.pass();
    EXPECT_EQ(3, shared.backlog);
    worker.pass();
    EXPECT_EQ(2, shared.backlog);
    source.entries.push_front({-1, 0, {}, 0});
    worker.pass();
    EXPECT_EQ(2, shared.backlog);
}

// The backlog is -1 before any poll. Each of the 100 passes takes one record. Only the first empty
// pass after them scrolls, to row 99.
TEST_F(WorkerFixture, ScrollsToTheLastRowOnlyOnTheEmptyPollAfterABurst) {
    EXPECT_EQ(-1, shared.backlog);
    worker.pass();  // first poll: nothing yet, the list is empty
    EXPECT_EQ(0, shared.backlog);
    EXPECT_TRUE(store.scrolledTo.empty());

    source.addRecords(100);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(worker.pass());
    EXPECT_TRUE(store.scrolledTo.empty()) << "no scrolling during a burst";
    worker.pass();
    EXPECT_EQ((std::vector<int>{99}), store.scrolledTo);
    worker.pass();
    EXPECT_EQ(1u, store.scrolledTo.size()) << "idle polls do not scroll again";
}

// With record, marker and record at depth 2, Ref 0 is dropped and the marker row stays as one of
// the two.
TEST_F(WorkerFixture, OverflowRowsAreBoundedByTheHistoryDepthToo) {
    settings.historyDepth = 2;
    source.addRecords(1);
    source.entries.push_back({-1, 0, {}, 0});
    source.addRecords(1);
    drain();
    EXPECT_EQ((std::vector<std::string>{"~ ~ ~ ~", "2"}), refs());
}

// A store that another thread may look at while the worker fills it.
class LockedStore : public RowStore {
public:
    // apply and rowCount take the same mutex, so the test thread can count rows while the worker
    // thread applies a batch.
    void apply(RowBatch& batch) override {
        std::lock_guard lock(mutex_);
        store_.apply(batch);
    }
    int rowCount() {
        std::lock_guard lock(mutex_);
        return store_.rowCount();
    }

private:
    std::mutex mutex_;
    MemoryRowStore store_;
};

// Records are queued before start() because ScriptedSource has no lock and the worker thread reads
// it from then on. Both waits share one five-second deadline.
TEST_F(WorkerFixture, RunsOnItsThreadAndStopsPromptly) {
    LockedStore locked;
    CaptureWorker threaded(source, locked, settings, shared);
    source.addRecords(10);
    threaded.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (locked.rowCount() < 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(10, locked.rowCount());
    shared.listClearRequest = true;
    while (shared.listClearRequest && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = std::chrono::steady_clock::now();
    threaded.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(shared.run);
    EXPECT_EQ(0, locked.rowCount()) << "the clear request was carried out";
}

}  // namespace
}  // namespace pelorin
