// The 16 text colours by name, as the PC's colour text mode numbers them, and the colours they
// stand for on a VGA, which every front end draws them in as closely as it can.
#pragma once

#include <array>
#include <cstdint>

namespace quarn {

namespace colour {
inline constexpr int black = 0;
inline constexpr int blue = 1;
inline constexpr int green = 2;
inline constexpr int cyan = 3;
inline constexpr int red = 4;
inline constexpr int magenta = 5;
inline constexpr int brown = 6;
inline constexpr int light_grey = 7;
inline constexpr int dark_grey = 8;
inline constexpr int light_blue = 9;
inline constexpr int light_green = 10;
inline constexpr int light_cyan = 11;
inline constexpr int light_red = 12;
inline constexpr int light_magenta = 13;
inline constexpr int yellow = 14;
inline constexpr int white = 15;
// Added to a foreground colour, it blinks: colour::blink + colour::red is 20.
inline constexpr int blink = 16;
}  // namespace colour

// The standard VGA text palette, 0xRRGGBB, indexed by colour number.
inline constexpr std::array<std::uint32_t, 16> vga_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace quarn
