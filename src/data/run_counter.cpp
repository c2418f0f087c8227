#include "data/run_counter.hpp"

#include "data/file_names.hpp"
#include "data/record_file.hpp"

namespace quarn {

namespace {
constexpr const char* counter_file = "QDNUM.DAT";
}

float load_run_counter(const std::filesystem::path& folder) {
    RecordReader in(data_file(folder, counter_file));
    // The file is a log: its last number counts.
    float counter = 0;
    while (!in.at_end()) counter = in.read_number();
    in.close();
    return counter;
}

void save_run_counter(const std::filesystem::path& folder, float counter, const Cancel* cancel) {
    // Stored files carry this wrap: exactly 32767 is written as -32768, nothing else changes.
    if (counter == 32767) counter = -32768;
    RecordWriter out(data_file(folder, counter_file), WriteMode::append, {nullptr, cancel});
    out.write_record({counter});
    out.close();
}

}  // namespace quarn
