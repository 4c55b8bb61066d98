/*
 * Converts colours between hex text and channels in 0..1; text of a wrong length, without '#' or
 * with a bad digit reads as the default opaque white, and writing gives lower-case digits with
 * alpha included.
 */
#include "domain/support/picture_records.hpp"

#include <algorithm>
#include <cmath>

namespace zorvik {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Rgba Rgba::from_hex(const std::string& text) {
    Rgba color;
    if (text.size() != 7 && text.size() != 9) return color;
    if (text[0] != '#') return color;
    double channels[4] = {1.0, 1.0, 1.0, 1.0};
    // Seven characters give i = 0..2, leaving alpha at 1.0; nine give i = 0..3.
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int high = hex_digit(text[1 + i * 2]);
        const int low = hex_digit(text[2 + i * 2]);
        if (high < 0 || low < 0) return Rgba{};
        channels[i] = (high * 16 + low) / 255.0;
    }
    return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

std::string Rgba::to_hex() const {
    static const char* HEX = "0123456789abcdef";
    std::string out = "#";
    for (double channel : {r, g, b, a}) {
        // Clamping before scaling keeps both halves inside HEX; 0.5 becomes 127.5, rounds to 128
        // and prints as "80".
        const int value = static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
        out.push_back(HEX[value >> 4]);
        out.push_back(HEX[value & 15]);
    }
    return out;
}

}  // namespace zorvik
