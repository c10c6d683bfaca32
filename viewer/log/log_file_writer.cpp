#include "log_file_writer.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pelorin {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kDataCutMark = " ...";
constexpr char kHeaderFormat[] = "VESKO log file, version 2, created: %B %d, %Y, %H:%M:%S\r\n";

constexpr std::size_t widthSum() {
    std::size_t sum = 0;
    for (std::size_t w : kLogColumnWidths) {
        sum += w;
    }
    return sum;
}
static_assert(widthSum() == kLogLineWidth, "the columns fill a ruled line exactly");

constexpr std::size_t kMaxWidth = 87;
constexpr char kSpaces[kMaxWidth + 1] =
    "                                                                       "
    "                ";
static_assert(sizeof(kSpaces) - 1 == kMaxWidth);

constexpr std::array<char, kLogLineWidth + 2> makeRuledLine() {
    std::array<char, kLogLineWidth + 2> line{};
    for (std::size_t i = 0; i < kLogLineWidth; ++i) {
        line[i] = '-';
    }
    line[kLogLineWidth] = '\r';
    line[kLogLineWidth + 1] = '\n';
    return line;
}

// Each name is followed by spaces up to its column's width, the last one too.
constexpr std::array<char, kLogLineWidth + 2> makeNameLine() {
    std::array<char, kLogLineWidth + 2> line{};
    std::size_t at = 0;
    for (std::size_t c = 0; c < kLogColumnCount; ++c) {
        const std::size_t end = at + kLogColumnWidths[c];
        for (char ch : kLogColumnNames[c]) {
            line[at++] = ch;
        }
        while (at < end) {
            line[at++] = ' ';
        }
    }
    line[at++] = '\r';
    line[at] = '\n';
    return line;
}

constexpr auto kRuledLine = makeRuledLine();
constexpr auto kNameLine = makeNameLine();

// The month names of the header are English whatever locale the program
// runs in (a Qt application takes the user's locale at start).
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// The fill after a cell of length len in a column of width w: up to the
// width, or a single space when the text is wider than its column.
std::size_t fillFor(std::size_t len, std::size_t w) {
    return len <= w ? w - len : 1;
}

// An empty view may carry a null pointer, which the buffers would hand on to
// memcpy; an empty literal never does.
std::string_view orEmpty(std::string_view text) {
    return text.empty() ? std::string_view("") : text;
}

std::string describe(const std::string& path, int error) {
    return path + ": " + std::system_category().message(error);
}

SaveResult failure(const std::string& path, int error) {
    return SaveResult{false, error, describe(path, error)};
}

// Writes all of text; returns 0 or the errno value of the failing write.
int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Collects whole lines and hands them to the file in blocks of up to 64 KiB:
// one system call per line would cost more than building the lines. A line
// is never split between two blocks; one longer than a block is written on
// its own. Without memory for the block every line is written on its own.
class LineWriter {
  public:
    explicit LineWriter(int fd) : fd_(fd), block_(kBlockSize) { block_.reserve(kBlockSize); }

    // 0 or the errno value of the failing write.
    int put(std::string_view line) {
        if (line.empty()) {
            return 0;
        }
        if (used_ + line.size() > block_.capacity()) {
            if (const int error = flush(); error != 0) {
                return error;
            }
            if (line.size() > block_.capacity()) {
                return writeAll(fd_, line);
            }
        }
        std::memcpy(block_.data() + used_, line.data(), line.size());
        used_ += line.size();
        return 0;
    }

    int flush() {
        const int error = writeAll(fd_, {block_.data(), used_});
        used_ = 0;
        return error;
    }

  private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    int fd_;
    cBuffer block_;
    std::size_t used_ = 0;
};

}  // namespace

LogLineBuilder::LogLineBuilder()
    : cells_{cStringHelper(64), cStringHelper(64), cStringHelper(64), cStringHelper(64),
             cStringHelper(64), cStringHelper(64), cStringHelper(64), cStringHelper(64)},
      line_(64) {}

std::string_view LogLineBuilder::headerLine(const std::tm& localTime) {
    const locale_t loc = cLocale();
    if (loc == static_cast<locale_t>(0)) {
        return {};
    }
    const std::size_t n =
        strftime_l(header_.data(), header_.size(), kHeaderFormat, &localTime, loc);
    return {header_.data(), n};
}

std::string_view LogLineBuilder::ruledLine() {
    return {kRuledLine.data(), kRuledLine.size()};
}

std::string_view LogLineBuilder::nameLine() {
    return {kNameLine.data(), kNameLine.size()};
}

std::string_view LogLineBuilder::rowLine(
    const std::array<std::string_view, kLogColumnCount>& cells) {
    std::array<std::string_view, kLogColumnCount> text;
    for (std::size_t c = 0; c < kLogColumnCount; ++c) {
        text[c] = orEmpty(cells[c]);
    }
    const bool cut = text[4].size() > kLogDataCut;
    if (cut) {
        text[4] = text[4].substr(0, kLogDataCut);
    }

    std::size_t total = kLineEnd.size() + text[7].size() + (cut ? kDataCutMark.size() : 0);
    for (std::size_t c = 0; c + 1 < kLogColumnCount; ++c) {
        const std::size_t len = text[c].size() + (c == 4 && cut ? kDataCutMark.size() : 0);
        total += len + fillFor(len, kLogColumnWidths[c]);
    }

    // Room for the whole line up front, one byte more than the appends ask
    // for, so that none of them reallocates.
    if (!line_.reserve(total + 2) || !line_.assign("")) {
        return {};
    }
    bool ok = true;
    for (std::size_t c = 0; c + 1 < kLogColumnCount; ++c) {
        ok = ok && line_.append(text[c]);
        std::size_t len = text[c].size();
        if (c == 4 && cut) {
            ok = ok && line_.append(kDataCutMark);
            len += kDataCutMark.size();
        }
        ok = ok && line_.append({kSpaces, fillFor(len, kLogColumnWidths[c])});
    }
    ok = ok && line_.append(text[7]) && line_.append(kLineEnd);
    return ok ? line_.view() : std::string_view{};
}

std::string_view LogLineBuilder::rowLine(const std::array<std::string, kLogColumnCount>& cells) {
    std::array<std::string_view, kLogColumnCount> views;
    for (std::size_t c = 0; c < kLogColumnCount; ++c) {
        views[c] = cells[c];
    }
    return rowLine(views);
}

std::string_view LogLineBuilder::rowLine(const RowSource& rows, int row) {
    std::array<std::string_view, kLogColumnCount> views;
    for (std::size_t c = 0; c < kLogColumnCount; ++c) {
        const std::string_view text = orEmpty(rows.cellText(row, c));
        // One byte more than the copy asks for, so that a text filling the
        // buffer exactly does not make it reallocate on every row. A failed
        // copy leaves the previous row's text in the buffer: the line is
        // given up rather than written with it.
        if (!cells_[c].reserve(text.size() + 2) || !cells_[c].assign(text)) {
            return {};
        }
        views[c] = cells_[c].view();
    }
    return rowLine(views);
}

SaveResult saveLog(const std::string& path, const RowSource& rows, const std::tm& localTime) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return failure(path, errno);
    }

    LogLineBuilder builder;
    LineWriter out(fd);
    int error = 0;
    for (std::string_view line : {builder.headerLine(localTime), LogLineBuilder::ruledLine(),
                                  LogLineBuilder::nameLine(), LogLineBuilder::ruledLine()}) {
        if (error == 0) {
            error = out.put(line);
        }
    }

    const int count = rows.rowCount();
    for (int row = 0; error == 0 && row < count; ++row) {
        const std::string_view line = builder.rowLine(rows, row);
        error = line.empty() ? ENOMEM : out.put(line);
    }
    // Lines taken before a failure still go to the file.
    if (const int flushError = out.flush(); error == 0) {
        error = flushError;
    }

    // A close can report a write that the kernel could not complete.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    return error == 0 ? SaveResult{} : failure(path, error);
}

SaveResult saveLog(const std::string& path, const RowSource& rows) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return saveLog(path, rows, local);
}

}  // namespace pelorin
