#include "console/terminal/charset.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <memory>
#include <string>

namespace quarn {
namespace {

// One iconv conversion to UTF-32 (big-endian, so the bytes read the same everywhere), shared
// by the copies of a decoder and closed with the last of them.
class Converter {
  public:
    explicit Converter(iconv_t cd) : cd_(cd) {}
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The character that `bytes` make, whole: none with errno EINVAL (they are a character's
    // unfinished start) or EILSEQ (no character starts so).
    std::optional<char32_t> convert(std::string_view bytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string in(bytes);
        char* in_at = in.data();
        std::size_t in_left = in.size();
        unsigned char out[16];
        char* out_at = reinterpret_cast<char*>(out);
        std::size_t out_left = sizeof out;
        if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) &&
            errno != E2BIG)
            return std::nullopt;
        if (in_left != 0 || sizeof out - out_left < 4) {
            errno = EINVAL;
            return std::nullopt;
        }
        return static_cast<char32_t>(out[0]) << 24 | static_cast<char32_t>(out[1]) << 16 |
               static_cast<char32_t>(out[2]) << 8 | static_cast<char32_t>(out[3]);
    }

  private:
    iconv_t cd_;
};

// The longest character of any set glibc knows.
constexpr std::size_t longest_character = 8;

}  // namespace

std::optional<Charset> iconv_charset(std::string_view codeset) {
    const std::string name(codeset);
    if (name == "UTF-8" || name == "utf-8" || name == "UTF8") return Charset{};
    const iconv_t cd = iconv_open("UTF-32BE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const auto converter = std::make_shared<Converter>(cd);
    Charset c;
    c.utf8 = false;
    bool multibyte = false;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const std::optional<char32_t> u = converter->convert(std::string_view(&byte, 1));
        if (u) c.byte_chars[static_cast<std::size_t>(b)] = *u;
        if (!u && errno == EINVAL) multibyte = true;
    }
    if (!multibyte) return c;
    c.multibyte = [converter](std::string_view s) -> CharRead {
        for (std::size_t n = 1; n <= s.size() && n <= longest_character; ++n) {
            if (const std::optional<char32_t> u = converter->convert(s.substr(0, n)))
                return {*u, n};
            if (errno != EINVAL) return {std::nullopt, 1};
        }
        return {std::nullopt, s.size() < longest_character ? 0 : 1u};
    };
    return c;
}

Charset locale_charset() {
    if (std::optional<Charset> c = iconv_charset(nl_langinfo(CODESET))) return *c;
    Charset ascii;
    ascii.utf8 = false;
    for (std::size_t b = 0; b < 128; ++b) ascii.byte_chars[b] = static_cast<char32_t>(b);
    return ascii;
}

}  // namespace quarn
