// printf-style cell texts without printf: the decoders' format strings are the
// product's own texts ("Addr=0x%X, Ext=0x%X"), kept literally next to the
// table row that uses them. The conversions are checked against the arguments
// at compile time, and the text is appended to a std::string that keeps its
// capacity, so building a cell allocates nothing in the steady state.
//
// Conversions: %X (upper-case hex), %d (decimal), %s (text), each with an
// optional zero flag and width (%02X, %08X, %03d); %% for a percent sign.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace pelorin {

// A numeric field of a packet. A field with any byte past the end of the
// packet is absent: it prints as "?" in place of its number.
struct Num {
    std::uint32_t value = 0;
    bool present = false;

    static constexpr Num of(std::uint32_t v) { return {v, true}; }
    static constexpr Num absent() { return {}; }
    constexpr bool is(std::uint32_t v) const { return present && value == v; }
};

namespace text_format_detail {

enum class ArgKind : std::uint8_t { kNumber, kText };

template <class T>
constexpr ArgKind kindOf() {
    if constexpr (std::is_same_v<T, Num>) {
        return ArgKind::kNumber;
    } else {
        static_assert(std::is_convertible_v<const T&, std::string_view>,
                      "a cell text takes Num fields and texts only");
        return ArgKind::kText;
    }
}

// Deliberately not constexpr: reaching it while checking a format string at
// compile time makes the build fail at the offending call.
void formatStringDoesNotMatchItsArguments();

// Reads one conversion after its '%': flag, width and conversion letter.
// Returns the position after it, or nullptr when the conversion is unknown.
struct Conversion {
    bool zeroPad = false;
    int width = 0;
    char letter = 0;  // 'X', 'd', 's' or '%'
};
constexpr const char* parseConversion(const char* p, Conversion& c) {
    if (*p == '%') {
        c.letter = '%';
        return p + 1;
    }
    if (*p == '0') {
        c.zeroPad = true;
        ++p;
    }
    while (*p >= '0' && *p <= '9') {
        c.width = c.width * 10 + (*p - '0');
        ++p;
    }
    if (*p != 'X' && *p != 'd' && *p != 's') {
        return nullptr;
    }
    c.letter = *p;
    return p + 1;
}

template <std::size_t N>
consteval void check(const char* format, const std::array<ArgKind, N>& kinds) {
    std::size_t used = 0;
    for (const char* p = format; *p != '\0';) {
        if (*p++ != '%') {
            continue;
        }
        Conversion c;
        p = parseConversion(p, c);
        if (p == nullptr) {
            formatStringDoesNotMatchItsArguments();
        }
        if (c.letter == '%') {
            continue;
        }
        const ArgKind wanted = c.letter == 's' ? ArgKind::kText : ArgKind::kNumber;
        if (used >= N || kinds[used] != wanted) {
            formatStringDoesNotMatchItsArguments();
        }
        ++used;
    }
    if (used != N) {
        formatStringDoesNotMatchItsArguments();
    }
}

struct Arg {
    ArgKind kind = ArgKind::kNumber;
    Num number;
    std::string_view text;
};
inline Arg toArg(Num n) {
    return {ArgKind::kNumber, n, {}};
}
inline Arg toArg(std::string_view s) {
    return {ArgKind::kText, {}, s};
}

void appendFormatted(std::string& out, const char* format, const Arg* args);

}  // namespace text_format_detail

// A format string whose conversions were checked against Args when it was
// built from a string literal.
template <class... Args>
class FormatString {
  public:
    consteval FormatString(const char* text) : text_(text) {  // NOLINT: implicit by design
        text_format_detail::check(text, std::array<text_format_detail::ArgKind, sizeof...(Args)>{
                                            text_format_detail::kindOf<Args>()...});
    }
    const char* text() const { return text_; }

  private:
    const char* text_;
};

// Appends the formatted text to out.
template <class... Args>
void appendFormat(std::string& out, FormatString<std::type_identity_t<Args>...> format,
                  const Args&... args) {
    const text_format_detail::Arg list[sizeof...(Args) + 1] = {text_format_detail::toArg(args)...};
    text_format_detail::appendFormatted(out, format.text(), list);
}

// Replaces out with the formatted text (keeping its capacity).
template <class... Args>
void assignFormat(std::string& out, FormatString<std::type_identity_t<Args>...> format,
                  const Args&... args) {
    out.clear();
    const text_format_detail::Arg list[sizeof...(Args) + 1] = {text_format_detail::toArg(args)...};
    text_format_detail::appendFormatted(out, format.text(), list);
}

}  // namespace pelorin
