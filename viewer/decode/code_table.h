// A protocol table keyed by a one-byte code, with its lookup built at compile
// time: one read of a 256-entry index per lookup, and a code that appears
// twice in a table fails the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelorin {

// A row that gives a code its text.
struct CodeText {
    std::uint8_t code;
    const char* text;
};

template <class Row, std::size_t N>
struct CodeTable {
    static_assert(N < 255, "the index stores row numbers as bytes");

    std::array<Row, N> rows{};
    std::array<std::uint8_t, 256> slot{};  // row number + 1; 0 for a code not in the table

    // The row of a code, or nullptr when the table does not list it.
    constexpr const Row* find(std::uint32_t code) const {
        if (code > 0xFF || slot[code] == 0) {
            return nullptr;
        }
        return &rows[slot[code] - 1];
    }
};

// Deliberately not constexpr: reaching it while building a table at compile
// time makes the build fail.
void codeAppearsTwiceInATable();

template <class Row, std::size_t N>
consteval CodeTable<Row, N> makeCodeTable(const Row (&rows)[N]) {
    CodeTable<Row, N> table;
    for (std::size_t i = 0; i < N; ++i) {
        table.rows[i] = rows[i];
        if (table.slot[rows[i].code] != 0) {
            codeAppearsTwiceInATable();
        }
        table.slot[rows[i].code] = static_cast<std::uint8_t>(i + 1);
    }
    return table;
}

}  // namespace pelorin
