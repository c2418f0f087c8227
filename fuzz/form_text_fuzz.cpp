// Any request target or form body is decoded or refused: no crash, and a joining name is
// always valid UTF-8 of at most the limit's code points with no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "serve/form_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quarn::form_value(text, "name");
    if (const std::optional<std::string> name = quarn::joining_name(text)) {
        const std::optional<std::u32string> points = quarn::decode_utf8(*name);
        if (!points || points->size() > quarn::joining_name_limit) std::abort();
        for (const char32_t u : *points)
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) std::abort();
    }
    return 0;
}
