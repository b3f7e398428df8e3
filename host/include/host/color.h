/*
 * Holds colours as plain float values that pass between shading and geometry code through
 * conversions. Widening is implicit (Color to Point3, Color to AColor with alpha 1), while Point3
 * to Color and AColor to Color must be written out. Arithmetic never clamps, so results may leave
 * [0, 1] until ClampMinMax is called on a Color.
 */
#pragma once
// Colours of the host: Color (r, g, b) and AColor (r, g, b, a), floats with
// 1 as full intensity; component-wise arithmetic as for points.
#include <initializer_list>

#include "host/geom.h"

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;

  constexpr Color() = default;
  constexpr Color(float ar, float ag, float ab) : r(ar), g(ag), b(ab) {}
  explicit constexpr Color(const Point3& p) : r(p.x), g(p.y), b(p.z) {}
  constexpr operator Point3() const { return {r, g, b}; }

  // No range check: an index other than 0 or 1, even a negative one, gives b.
  float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : b); }
  const float& operator[](int i) const { return i == 0 ? r : (i == 1 ? g : b); }
  // Clamps every component into [0, 1].
  void ClampMinMax() {
    // The pointers let the loop write back into the members; a NaN fails both comparisons and
    // stays NaN.
    for (float* c : {&r, &g, &b}) *c = *c < 0.0f ? 0.0f : (*c > 1.0f ? 1.0f : *c);
  }

  constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b}; }
  constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b}; }
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b}; }
  constexpr Color operator*(float f) const { return {r * f, g * f, b * f}; }
  constexpr Color operator/(float f) const { return {r / f, g / f, b / f}; }
  Color& operator+=(const Color& o) { r += o.r; g += o.g; b += o.b; return *this; }
  Color& operator*=(float f) { r *= f; g *= f; b *= f; return *this; }
  // Exact float comparison, so rounding differences make colours unequal.
  constexpr bool operator==(const Color&) const = default;
};

inline constexpr Color operator*(float f, const Color& c) { return c * f; }

struct AColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  // Opaque by default, unlike the zeroed colour channels.
  float a = 1.0f;

  constexpr AColor() = default;
  constexpr AColor(float ar, float ag, float ab, float aa = 1.0f) : r(ar), g(ag), b(ab), a(aa) {}
  constexpr AColor(const Color& c, float aa = 1.0f) : r(c.r), g(c.g), b(c.b), a(aa) {}
  explicit constexpr AColor(const Point4& p) : r(p.x), g(p.y), b(p.z), a(p.w) {}
  // Drops alpha without multiplying it into the colour.
  explicit constexpr operator Color() const { return {r, g, b}; }

  float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
  const float& operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

  // Alpha is summed too: adding two opaque colours gives alpha 2.
  constexpr AColor operator+(const AColor& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr AColor operator-(const AColor& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  constexpr AColor operator*(const AColor& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Scales alpha as well: opaque times 0.5 has alpha 0.5.
  constexpr AColor operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
  AColor& operator+=(const AColor& o) { r += o.r; g += o.g; b += o.b; a += o.a; return *this; }
  constexpr bool operator==(const AColor&) const = default;
};

inline constexpr AColor operator*(float f, const AColor& c) { return c * f; }
