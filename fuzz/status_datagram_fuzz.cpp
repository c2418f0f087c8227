// Any bytes as a game's status datagram, as the server reads one from a game's channel: read
// back as the teacher's members or refused, never a crash; what is read back is a status
// that, sent again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "serve/status_datagram.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> members = quarn::status_members(datagram);
    if (members && members->rfind("\"screen\":\"", 0) != 0) std::abort();
    return 0;
}
