/*
 * Expands a format string already checked at compile time into a std::string. Text between percent
 * signs is copied as it stands, and each conversion other than %% takes the next argument in
 * order, as a number or as a text.
 */
#include "text_format.h"

#include <cstring>

namespace pelorin::text_format_detail {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendNumber(std::string& out, const Conversion& c, Num n) {
    // An absent field prints a single "?" and ignores any width or zero flag.
    if (!n.present) {
        out.push_back('?');
        return;
    }
    char digits[16];
    char* end = digits + sizeof digits;
    char* p = end;
    std::uint32_t v = n.value;
    // Any letter other than X is a number conversion here, so it prints in decimal.
    if (c.letter == 'X') {
        do {
            *--p = kHexDigits[v & 0xF];
            v >>= 4;
        } while (v != 0);
    } else {
        do {
            *--p = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
    }
    const int length = static_cast<int>(end - p);
    // Width only pads on the left and never cuts: %02X of 5 gives "05", and %03d of 1234 stays
    // "1234".
    if (c.width > length) {
        out.append(static_cast<std::size_t>(c.width - length), c.zeroPad ? '0' : ' ');
    }
    out.append(p, end);
}

}  // namespace

void formatStringDoesNotMatchItsArguments() {}

void appendFormatted(std::string& out, const char* format, const Arg* args) {
    const char* p = format;
    for (;;) {
        const char* percent = std::strchr(p, '%');
        if (percent == nullptr) {
            out.append(p);
            return;
        }
        out.append(p, percent);
        Conversion c;
        // The result is not tested for nullptr because FormatString rejected unknown conversions
        // when the format was built.
        p = parseConversion(percent + 1, c);  // checked when the format was built
        if (c.letter == '%') {
            out.push_back('%');
        } else if (c.letter == 's') {
            const std::string_view text = (args++)->text;
            if (c.width > static_cast<int>(text.size())) {
                out.append(static_cast<std::size_t>(c.width) - text.size(), ' ');
            }
            out.append(text);
        } else {
            appendNumber(out, c, (args++)->number);
        }
    }
}

}  // namespace pelorin::text_format_detail
