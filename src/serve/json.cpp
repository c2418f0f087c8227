/*
 * Builds JSON and UTF-8 text from what it is handed, keeping no state between calls. For the
 * results, the CSV is split into records; the first becomes the columns and the later ones the
 * rows, with the spreadsheet's guard taken off the rows only. Text goes into the JSON through
 * json_string, so a quote in a cell cannot break the object.
 */
#include "serve/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/utf8.hpp"
#include "console/cp437.hpp"
#include "console/web/web_messages.hpp"

namespace quarn {
namespace {

using Record = std::vector<std::string>;

// RFC 4180 records: quoted cells with their quotes doubled, records ended by CR LF (or a bare
// LF, as an editor may leave). A cut-off last record is read as far as it goes.
std::vector<Record> csv_records(std::string_view csv) {
    std::vector<Record> records;
    Record record;
    std::string cell;
    bool quoted = false, any = false;
    const auto end_cell = [&] {
        record.push_back(std::move(cell));
        // A moved-from string may still hold something; cleared, the next cell starts empty.
        cell.clear();
    };
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        any = true;
        if (quoted) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < csv.size() && csv[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            end_cell();
        } else if (c == '\n' || (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n')) {
            if (c == '\r') ++i;
            end_cell();
            records.push_back(std::move(record));
            record.clear();
            any = false;
        } else {
            cell += c;
        }
    }
    // Text that ends in a line end leaves `any` false, so "a,b\r\n" gives one record, not a second
    // one with an empty cell.
    if (any) {
        end_cell();
        records.push_back(std::move(record));
    }
    return records;
}

// The cell as its writer meant it: the apostrophe before = + - @ is the spreadsheet's guard.
std::string_view unguarded(std::string_view cell) {
    // '=1+2 becomes =1+2, while 'tis and a lone apostrophe stay as they are. The view points into
    // the caller's cell.
    if (cell.size() >= 2 && cell[0] == '\'' &&
        std::string_view("=+-@").find(cell[1]) != std::string_view::npos)
        return cell.substr(1);
    return cell;
}

void append_array(std::string& out, const Record& cells, bool guarded) {
    out += '[';
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += json_string(guarded ? unguarded(cells[i]) : std::string_view(cells[i]));
    }
    out += ']';
}

}  // namespace

std::string number_json(float value) {
    // JSON has no way to write NaN or an infinity.
    if (!std::isfinite(value)) value = 0;
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

std::string cp437_text(std::string_view bytes) {
    std::string out;
    // Where char is signed, byte 0x82 would be index -126 without the cast.
    for (const char b : bytes) append_utf8(out, cp437_unicode[static_cast<unsigned char>(b)]);
    return out;
}

std::string error_json(std::string_view text) {
    return "{\"error\":" + json_string(text) + "}";
}

std::string results_json(std::string_view csv, std::string_view header) {
    std::vector<Record> records = csv_records(csv);
    // `header` must hold at least one record, since front() below is taken from it when the CSV is
    // empty.
    if (records.empty()) records = csv_records(header);
    std::string out = "{\"columns\":";
    append_array(out, records.front(), false);
    out += ",\"records\":[";
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (i > 1) out += ',';
        append_array(out, records[i], true);
    }
    return out + "]}";
}

}  // namespace quarn
