// Any message a page sends is read as a key or refused: no crash, and only a key message
// within the size limit ever gives a key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/web/web_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<quarn::Key> key = quarn::parse_key_message(text);
    if (key && size > quarn::max_page_message) std::abort();
    return 0;
}
