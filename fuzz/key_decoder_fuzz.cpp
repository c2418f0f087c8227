// Any bytes a terminal sends decode without a crash, and into the same keys however they are
// split into reads: the first byte of the input chooses the character set, the second how
// often a read ends, the rest are the bytes, all arriving at one moment; then the pause
// that ends a lone Esc passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.hpp"

namespace {

std::vector<quarn::Key> decode(const quarn::Charset& charset, std::string_view bytes,
                               std::size_t chunk) {
    quarn::KeyDecoder decoder(quarn::common_sequences(), charset);
    const quarn::Instant now{std::chrono::seconds(1)};
    std::vector<quarn::Key> keys;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::vector<quarn::Key> got = decoder.feed(bytes.substr(at, chunk), now);
        keys.insert(keys.end(), got.begin(), got.end());
    }
    const std::vector<quarn::Key> rest = decoder.expire(now + quarn::esc_delay * 2);
    keys.insert(keys.end(), rest.begin(), rest.end());
    if (decoder.deadline()) std::abort();  // nothing may wait once the pause has passed
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const quarn::Charset charset = data[0] & 1 ? quarn::latin1_charset() : quarn::Charset{};
    const std::size_t chunk = 1 + data[1] % 8;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    if (decode(charset, bytes, chunk) != decode(charset, bytes, bytes.size() + 1)) std::abort();
    return 0;
}
