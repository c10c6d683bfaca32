// A row store that writes every appended row as a log line and flushes it,
// for following a capture in a terminal or a file. Deletions and repaints
// have no meaning on a stream and are ignored.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "log_file_writer.h"
#include "row_store.h"

namespace vantrel_dump {

class LineOutputStore : public pelorin::RowStore {
  public:
    explicit LineOutputStore(std::FILE* out) : out_(out) {}

    // The header line for the given local time, the ruled line, the name
    // line and the ruled line again, as at the top of a log file.
    bool writeHeader(const std::tm& localTime);

    void apply(pelorin::RowBatch& batch) override;

    // The errno of the first failed write, 0 while all went well.
    int error() const { return error_; }

  private:
    bool write(std::string_view text);

    std::FILE* out_;
    pelorin::LogLineBuilder lines_;
    int error_ = 0;
};

}  // namespace vantrel_dump
