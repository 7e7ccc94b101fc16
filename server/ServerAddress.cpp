/*
 * Splits the text at its last colon and gives nothing when either half is malformed.
 */
#include "ServerAddress.h"

#include <boost/asio/ip/address.hpp>

#include <charconv>

std::optional<ServerAddress> parseServerAddress(const std::string& text)
{
    ServerAddress address;
    // The last colon, so an IPv6 host keeps its own: `::1:80` gives host `::1`.
    const std::size_t colon = text.rfind(':');
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    if (colon != std::string::npos) {
        address.host = text.substr(0, colon);
        boost::system::error_code error;
        boost::asio::ip::make_address(address.host, error);
        if (error) {
            return std::nullopt;
        }
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // `80x` parses as 80 but stops at the x, so the end is checked too.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) {
        return std::nullopt;
    }
    address.port = static_cast<unsigned short>(value);
    return address;
}
