#pragma once

#include <cstddef>
#include <string>

// Bytes as base64 (RFC 4648, with padding), as JSON carries a message's bytes.
std::string base64Of(const void* data, std::size_t size);
