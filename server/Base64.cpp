/*
 * Turns bytes into padded base64 in one pass: whole groups of three bytes become four characters
 * each, and a last group of one or two bytes is finished apart.
 */
#include "Base64.h"

#include <cstdint>

std::string base64Of(const void* data, std::size_t size)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Written in place: a frame's points are 3.7 MB, five million characters.
    std::string out((size + 2) / 3 * 4, '=');
    char* to = out.data();
    std::size_t i = 0;
    for (; i + 2 < size; i += 3, to += 4) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        to[0] = alphabet[(group >> 18) & 63];
        to[1] = alphabet[(group >> 12) & 63];
        to[2] = alphabet[(group >> 6) & 63];
        to[3] = alphabet[group & 63];
    }
    // One byte left, 0x4D, gives T, Q and two of the prefilled '='; two bytes left give three
    // characters and one '='.
    if (i < size) {
        const std::uint32_t group = (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0);
        to[0] = alphabet[(group >> 18) & 63];
        to[1] = alphabet[(group >> 12) & 63];
        if (i + 1 < size) {
            to[2] = alphabet[(group >> 6) & 63];
        }
    }
    return out;
}
