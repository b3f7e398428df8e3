#pragma once
// The host's pixel types: 16 bits per channel (BMM_Color_64) and 8 bits per
// channel (BMM_Color_32).
#include <cstdint>

struct BMM_Color_64 {
  std::uint16_t r = 0, g = 0, b = 0, a = 0;
};

struct BMM_Color_32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};
