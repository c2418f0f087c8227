// Any bytes read as the data files read them (records of number, text, text as the verse bank
// and text, text, number as the high scores) must end or fail cleanly: no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "data/fatal_error.hpp"
#include "data/record_file.hpp"
#include "scratch_file.hpp"

namespace {

void read_all(const std::filesystem::path& file, const char* layout) {
    try {
        quarn::RecordReader in(file);
        while (!in.at_end())
            for (const char* op = layout; *op; ++op) {
                if (*op == 'N')
                    in.read_number();
                else
                    in.read_text();
            }
        in.close();
    } catch (const quarn::FatalError&) {
        // A failed read ends the program through the report: a clean outcome.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = quarn::scratch_folder() / "input";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    read_all(file, "NTT");
    read_all(file, "TTN");
    return 0;
}
