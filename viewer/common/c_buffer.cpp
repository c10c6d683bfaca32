/*
 * Holds growable heap blocks. The block is always sized in whole granules and replaced through
 * allocateFor and adopt, which frees the old block. cBuffer drops its content when it grows, while
 * cStringHelper copies the old block over and keeps its text zero-terminated, with length_ giving
 * the text's length.
 */
#include "c_buffer.h"

#include <cstring>
#include <new>

namespace pelorin {

cBuffer::cBuffer(std::size_t granularity) : granularity_(granularity == 0 ? 1 : granularity) {}

cBuffer::~cBuffer() {
    delete[] data_;
}

char* cBuffer::allocateFor(std::size_t n, std::size_t& rounded) const {
    // With granularity 16, n = 20 gives (19 / 16 + 1) * 16 = 32, and n = 16 gives 16.
    rounded = ((n - 1) / granularity_ + 1) * granularity_;
    return new (std::nothrow) char[rounded];
}

void cBuffer::adopt(char* block, std::size_t capacity) {
    delete[] data_;
    data_ = block;
    capacity_ = capacity;
}

bool cBuffer::reserve(std::size_t n) {
    if (capacity_ >= n) {
        return true;
    }
    std::size_t rounded = 0;
    char* block = allocateFor(n, rounded);
    if (block == nullptr) {
        return false;
    }
    adopt(block, rounded);
    return true;
}

bool cStringHelper::reserve(std::size_t n) {
    if (n == 0) {
        return false;
    }
    if (n < capacity()) {
        return true;
    }
    std::size_t rounded = 0;
    char* block = allocateFor(n, rounded);
    if (block == nullptr) {
        return false;
    }
    // A first block starts as an empty string, since there is nothing to copy into it.
    block[0] = '\0';
    if (capacity() > 0) {
        std::memcpy(block, data(), capacity());
    }
    adopt(block, rounded);
    return true;
}

bool cStringHelper::assign(std::string_view text) {
    // The extra byte is for the terminator. When reserve fails, the old text and length_ stay as
    // they were.
    if (!reserve(text.size() + 1)) {
        return false;
    }
    if (!text.empty()) {
        std::memcpy(data(), text.data(), text.size());
    }
    data()[text.size()] = '\0';
    length_ = text.size();
    return true;
}

bool cStringHelper::append(std::string_view text) {
    // For example, length_ 5 plus 3 more bytes needs reserve(9), and the zero goes at index 8.
    const std::size_t total = length_ + text.size();
    if (!reserve(total + 1)) {
        return false;
    }
    if (!text.empty()) {
        std::memcpy(data() + length_, text.data(), text.size());
    }
    data()[total] = '\0';
    length_ = total;
    return true;
}

}  // namespace pelorin
