// Building rows allocates nothing once the decoder's buffers and the reused
// row's cells have grown to fit: the capture worker decodes every record on
// its hot path. Counts calls of the global operator new in this executable.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "record_decoder.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace pelorin {
namespace {

TEST(Allocation, SteadyStateDecodingAllocatesNothing) {
    struct Packet {
        std::uint8_t type;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Packet> mix = {
        {kXcpFromMaster, {0xF6, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78}},
        {kXcpFromMaster, {0xF5, 0x07}},
        {kXcpFromEcu, {0xFF, 1, 2, 3, 4, 5, 6, 7}},
        {kXcpFromMaster,
         {0xDE, 0x05, 0x00, 0x03}},  // "Unknown (0x5)" goes through the scratch text
        {kXcpFromEcu, {0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {kXcpFromEcu, {0xFE, 0x29, 0x03}},
        {kCcpFromMaster, {0x03, 0x01, 0x05, 1, 2, 3, 4, 5}},
        {kCcpFromEcu, {0xFF, 0x00, 0x01, 0x02, 0x00, 0x00, 0x10, 0x00}},
        {kCcpFromMaster, {0x17, 0x02, 1, 2, 3, 4, 5, 6}},
        {kCcpFromEcu, {0xFF, 0x00, 0x02, 0x04, 0x00, 0x43, 0x01, 0x00}},
        {kCcpFromEcu, {0x10, 1, 2, 3, 4, 5, 6, 7}},
        {kComment, {'m', 'a', 'r', 'k', 'e', 'r', ' ', 'o', 'n', 'e', 0}},
    };
    std::atomic<std::uint8_t> motorola{1};
    const DecodeSettings settings{&motorola, 8, {23, 59, 59, 0}};
    DecoderState state;
    RecordDecoder decoder;
    TraceRow row;
    auto decodeAll = [&] {
        for (const Packet& p : mix) {
            for (std::string& cell : row) {
                cell.clear();
            }
            decoder.decode(
                {1, p.type, p.bytes.data(), static_cast<std::uint16_t>(p.bytes.size()), 1000},
                state, settings, row);
        }
        for (std::string& cell : row) {
            cell.clear();
        }
        decoder.decode({-1, 0, nullptr, 0, 1000}, state, settings, row);
    };
    decodeAll();  // the buffers and cells grow here

    const long before = allocations.load();
    for (int i = 0; i < 10; ++i) {
        decodeAll();
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace pelorin
