// The pieces of the plain-text datagrams the server's processes send one another: one field a
// line, numbers written so that they read back exactly.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// A float as the shortest text that reads back as the same value; not finite: "0".
std::string exact_number(float value);

// The whole of `text` as a number of type T; false when anything else is there.
template <class T>
bool read_number(std::string_view text, T& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The text split at each '\n': n line ends give n + 1 lines, the last possibly empty.
std::vector<std::string_view> lines_of(std::string_view text);

}  // namespace quarn
