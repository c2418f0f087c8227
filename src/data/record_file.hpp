// The record encoding of every data file: comma-separated fields, texts in double quotes,
// numbers as digits, CR LF per record, Ctrl+Z or the physical end as the end of the data.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "data/file_bytes.hpp"
#include "data/file_lock.hpp"

namespace quarn {

enum class WriteMode { replace, append };

using Field = std::variant<float, std::string>;

// Reads a whole file into memory once and parses its fields from that buffer.
// Every failure goes through fatal_error.
class RecordReader {
  public:
    explicit RecordReader(const std::filesystem::path& file);
    // A missing file reads as an empty one, when `missing_ok` is set.
    // A file larger than `limit` is refused unread.
    RecordReader(const std::filesystem::path& file, bool missing_ok,
                 std::size_t limit = data_file_limit);
    bool at_end();
    float read_number();
    std::string read_text();
    void close();

  private:
    int next_byte();  // -1 at the end of the data
    void push_back() { --pos_; }
    void skip_pair(int first);
    void start_field();
    void end_field(int terminator);

    std::string name_;
    std::string data_;  // the file's bytes up to its first Ctrl+Z
    std::size_t pos_ = 0;
};

// One record as the files store it, CR LF included.
std::string encode_record(const std::vector<Field>& fields);

// Builds the bytes and writes them once at close, all or nothing: the new content goes to a
// temporary file renamed over the old one, an append under the file's lock. Every failure goes
// through fatal_error.
class RecordWriter {
  public:
    // `context` names the file's lock when the caller holds it, and the game's cancellation.
    RecordWriter(const std::filesystem::path& file, WriteMode mode,
                 const WriteContext& context = {});
    void write_record(const std::vector<Field>& fields);
    void close();

  private:
    std::filesystem::path file_;
    WriteMode mode_;
    WriteContext context_;
    std::string bytes_;
    bool closed_ = false;
};

}  // namespace quarn
