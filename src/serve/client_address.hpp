// Who a connection counts as, for the caps and the slow-down that go by client: an IPv4
// address (an IPv4-mapped IPv6 one as the IPv4 it maps), or an IPv6 address's /64, the block
// one household or one classroom network is given.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>

namespace quarn {

std::string client_of(const boost::asio::ip::address& address);

}  // namespace quarn
