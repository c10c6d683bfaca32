// Growable byte buffers. cBuffer grows in steps of its granularity and never
// keeps its content on growth (it is scratch space, rewritten after every
// reserve); cStringHelper keeps its text across growth.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelorin {

class cBuffer {
  public:
    explicit cBuffer(std::size_t granularity);
    cBuffer(const cBuffer&) = delete;
    cBuffer& operator=(const cBuffer&) = delete;
    virtual ~cBuffer();

    // Makes the capacity at least n bytes. When it grows, the new block is a
    // whole number of granules and the old content is not copied. A failed
    // allocation returns false and keeps the old block.
    virtual bool reserve(std::size_t n);

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t granularity() const { return granularity_; }

  protected:
    // Allocates a block for at least n bytes, rounded up to whole granules,
    // and stores its size in rounded; nullptr when out of memory.
    char* allocateFor(std::size_t n, std::size_t& rounded) const;
    void adopt(char* block, std::size_t capacity);

  private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t granularity_;
};

class cStringHelper : public cBuffer {
  public:
    explicit cStringHelper(std::size_t granularity) : cBuffer(granularity) {}

    // Fails for n = 0; keeps the block when n is below the capacity; otherwise
    // grows as cBuffer does and copies the whole old block, so the text
    // survives growth.
    bool reserve(std::size_t n) override;

    // Replace or extend the text; false (text unchanged) when memory runs out.
    bool assign(std::string_view text);
    bool append(std::string_view text);

    std::size_t length() const { return length_; }
    std::string_view view() const { return {data(), length_}; }
    const char* c_str() const { return length_ == 0 && capacity() == 0 ? "" : data(); }

  private:
    std::size_t length_ = 0;
};

}  // namespace pelorin
