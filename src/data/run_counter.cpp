#include "data/run_counter.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "data/file_append.hpp"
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

// Stored files carry this wrap: exactly 32767 is written as -32768, nothing else changes.
std::string record_of(float counter) {
    return encode_record({stored_run_counter(counter)});
}

const std::string appending = std::string("appending to ") + counter_file;
}  // namespace

float load_run_counter(const std::filesystem::path& folder) {
    return last_value(data_file(folder, counter_file), false);
}

void append_run_counter(const std::filesystem::path& folder, float counter,
                        const WriteContext& context) {
    const std::filesystem::path file = data_file(folder, counter_file);
    Appended appended;
    {
        std::optional<FileLock> own;
        if (!context.held) own.emplace(file, appending, lock_wait, context.cancel);
        appended = append_data_file(file, record_of(counter), appending,
                                    context.held ? *context.held : *own);
    }
    sync_appended(appended, appending);
}

void save_run_counter(const std::filesystem::path& folder, int games_started, const Cancel* cancel,
                      std::optional<float> held, const std::function<void()>& between) {
    const std::filesystem::path file = data_file(folder, counter_file);
    Appended appended;
    {
        // One lock over the read and the append, as over any read-modify-write of a data file;
        // the append is synced once it is let go, so that games ending together share the flush.
        const FileLock lock(file, appending, lock_wait, cancel);
        std::error_code ec;
        float counter = 0;
        if (held && !std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
            // A file removed during the run: the run's own counter goes on, as the append
            // creates it.
            counter = *held;
        } else {
            counter = last_value(file, true);
            // Raised one game at a time, as the run's own counter was, so that the sum is the
            // same float even where a float no longer holds every whole number.
            for (int i = 0; i < games_started; ++i) counter += 1;
        }
        if (between) between();
        appended = append_data_file(file, record_of(counter), appending, lock);
    }
    sync_appended(appended, appending);
}

float claim_run_counter(const std::filesystem::path& folder, const Cancel* cancel,
                        const std::function<void()>& between) {
    const std::filesystem::path file = data_file(folder, counter_file);
    float counter = 0;
    Appended appended;
    {
        // Under the lock only the read and a write of a few bytes: a thousand games starting
        // together pass it in a fraction of a second. Their syncs, after it, are joined by the
        // file system into a few.
        const FileLock lock(file, appending, lock_wait, cancel);
        counter = next_run_counter(last_value(file, false));
        if (between) between();
        appended = append_data_file(file, record_of(counter), appending, lock);
    }
    sync_appended(appended, appending);
    return counter;
}

}  // namespace quarn
