/*
 * Reduces an address to a text key that connections of one client share.
 */
#include "serve/client_address.hpp"

namespace quarn {

std::string client_of(const boost::asio::ip::address& address) {
    if (address.is_v4()) return address.to_string();
    boost::asio::ip::address_v6 v6 = address.to_v6();
    // Tested before the masking below, which would zero the embedded IPv4 bytes and merge all
    // mapped clients into one.
    if (v6.is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace quarn
