// The JSON the server builds for the projector's and the teacher's pages, from what it holds
// and what the folder's files say. Pure text work: no file is read here.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// A score as JSON: the shortest text that reads back as `value`; 0 for what is no number.
std::string number_json(float value);

// Code page 437 bytes as UTF-8 text, glyph by glyph, as the pages show them.
std::string cp437_text(std::string_view bytes);

// {"error":"..."}
std::string error_json(std::string_view text);

// The CSV text of RESULTS.CSV (whole records only, its header first) as the JSON object
// {"columns":[...],"records":[[...],...]}: every cell a string, as the file has it, less the
// apostrophe put before a text a spreadsheet would take for a formula. Empty text gives
// `header`'s columns and no records.
std::string results_json(std::string_view csv, std::string_view header);

}  // namespace quarn
