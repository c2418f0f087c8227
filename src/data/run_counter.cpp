#include "data/run_counter.hpp"

#include <string>
#include <system_error>

#include "data/file_names.hpp"
#include "data/record_file.hpp"

namespace quarn {

namespace {
constexpr const char* counter_file = "QDNUM.DAT";

// The file is a log: its last number counts.
float last_value(const std::filesystem::path& file, bool missing_ok) {
    RecordReader in(file, missing_ok);
    float counter = 0;
    while (!in.at_end()) counter = in.read_number();
    in.close();
    return counter;
}

void append_to(const std::filesystem::path& file, float counter, const WriteContext& context) {
    // Stored files carry this wrap: exactly 32767 is written as -32768, nothing else changes.
    if (counter == 32767) counter = -32768;
    RecordWriter out(file, WriteMode::append, context);
    out.write_record({counter});
    out.close();
}
}  // namespace

float load_run_counter(const std::filesystem::path& folder) {
    return last_value(data_file(folder, counter_file), false);
}

void append_run_counter(const std::filesystem::path& folder, float counter,
                        const WriteContext& context) {
    append_to(data_file(folder, counter_file), counter, context);
}

void save_run_counter(const std::filesystem::path& folder, int games_started, const Cancel* cancel,
                      std::optional<float> held, const std::function<void()>& between) {
    const std::filesystem::path file = data_file(folder, counter_file);
    // One lock over the read and the append, as over any read-modify-write of a data file.
    const FileLock lock(file, std::string("appending to ") + counter_file, lock_wait, cancel);
    std::error_code ec;
    // A file removed during the run: the run's own counter goes on, as the append creates it.
    if (held && !std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        append_to(file, *held, {&lock, cancel});
        return;
    }
    float counter = last_value(file, true);
    // Raised one game at a time, as the run's own counter was, so that the sum is the same
    // float even where a float no longer holds every whole number.
    for (int i = 0; i < games_started; ++i) counter += 1;
    if (between) between();
    append_to(file, counter, {&lock, cancel});
}

float claim_run_counter(const std::filesystem::path& folder, const Cancel* cancel,
                        const std::function<void()>& between) {
    const std::filesystem::path file = data_file(folder, counter_file);
    const FileLock lock(file, std::string("appending to ") + counter_file, lock_wait, cancel);
    const float counter = last_value(file, false) + 1;
    if (between) between();
    append_to(file, counter, {&lock, cancel});
    return counter;
}

}  // namespace quarn
