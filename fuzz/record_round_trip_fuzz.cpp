// Whatever records are written, reading them back gives the same fields (whole numbers of any
// size included), but for the bytes the encoding cannot carry: double quotes and Ctrl+Z in texts
// are left out by the writer and zero bytes by the reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/fatal_error.hpp"
#include "data/record_file.hpp"
#include "scratch_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is a list of fields: a kind byte, then two bytes of a small whole number, four
    // bytes of a float (kept when it is a whole number, of any size), or a length byte and
    // that many bytes of text.
    std::vector<quarn::Field> fields;
    std::vector<quarn::Field> want;
    std::size_t i = 0;
    while (i < size && fields.size() < 8) {
        const std::uint8_t kind = data[i++];
        if ((kind & 3) == 3) {
            if (i + 4 > size) break;
            float f;
            std::memcpy(&f, data + i, sizeof f);
            i += 4;
            if (!std::isfinite(f) || f != std::floor(f)) continue;
            fields.emplace_back(f);
            want.emplace_back(f);
        } else if (kind & 1) {
            if (i + 2 > size) break;
            const auto n = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
            i += 2;
            fields.emplace_back(static_cast<float>(n));
            want.emplace_back(static_cast<float>(n));
        } else {
            const std::size_t len = i < size ? data[i++] : 0;
            std::string text;
            std::string kept;
            for (std::size_t k = 0; k < len && i < size; ++k, ++i) {
                const char c = static_cast<char>(data[i]);
                text += c;
                if (c != '"' && c != 26 && c != 0) kept += c;
            }
            fields.emplace_back(text);
            want.emplace_back(kept);
        }
    }
    if (fields.empty()) return 0;

    const std::filesystem::path file = quarn::scratch_folder() / "QDNUM.DAT";
    std::filesystem::remove(file);
    quarn::RecordWriter out(file,
                            (size & 1) ? quarn::WriteMode::append : quarn::WriteMode::replace);
    out.write_record(fields);
    out.write_record(fields);
    out.close();

    quarn::RecordReader in(file);
    for (int record = 0; record < 2; ++record) {
        if (in.at_end()) std::abort();
        for (const quarn::Field& w : want) {
            const quarn::Field got = std::holds_alternative<float>(w)
                                         ? quarn::Field(in.read_number())
                                         : quarn::Field(in.read_text());
            if (got != w) std::abort();
        }
    }
    if (!in.at_end()) std::abort();
    return 0;
}
