// Boost.Beast and Boost.Asio compiled once, here, for every file that uses them: with
// BOOST_BEAST_SEPARATE_COMPILATION and BOOST_ASIO_SEPARATE_COMPILATION (set for the targets
// that link quarn_beast), their headers only declare what is not a template, and this file
// defines it.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
