/*
 * Stores coordinates as public fields and does arithmetic on them, returning new values from the
 * binary operators and changing the left side in the compound ones. The free functions forward to
 * the members or repeat their formulas, so both spellings give the same result. Nothing is
 * allocated or shared, and much of the arithmetic is constexpr. Indices and divisors are not
 * checked; that is left to the caller, whereas normalising handles zero length itself.
 */
#pragma once
// Small vector types of the host: Point2, Point3, Point4 and the integer
// screen point IPoint2. Plain values with free functions; Point3 carries the
// host's operator set (component-wise *, ^ for the cross product, % for the
// dot product).
#include <cmath>

// Integer point in screen space.
struct IPoint2 {
  // The initialisers make a default-constructed point (0, 0), so new points and arrays of them
  // need no clearing.
  int x = 0;
  int y = 0;

  constexpr IPoint2() = default;
  constexpr IPoint2(int ax, int ay) : x(ax), y(ay) {}

  // There is no range check: 0 gives x and any other index gives y.
  int& operator[](int i) { return i == 0 ? x : y; }
  const int& operator[](int i) const { return i == 0 ? x : y; }
  constexpr IPoint2 operator+(const IPoint2& o) const { return {x + o.x, y + o.y}; }
  constexpr IPoint2 operator-(const IPoint2& o) const { return {x - o.x, y - o.y}; }
  constexpr bool operator==(const IPoint2& o) const = default;
};

// The float pair. Its * between two points works per component and returns a point; the dot
// product is the free function DotProd.
struct Point2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Point2() = default;
  constexpr Point2(float ax, float ay) : x(ax), y(ay) {}
  // Takes double arguments such as Point2(0.5, 0.25) and narrows them to float, which can lose
  // digits.
  constexpr Point2(double ax, double ay) : x(static_cast<float>(ax)), y(static_cast<float>(ay)) {}

  float& operator[](int i) { return i == 0 ? x : y; }
  const float& operator[](int i) const { return i == 0 ? x : y; }

  Point2& Set(float ax, float ay) { x = ax; y = ay; return *this; }
  float Length() const { return std::sqrt(x * x + y * y); }
  // Spares the square root; enough for comparing distances, provided the other side is squared
  // too.
  float LengthSquared() const { return x * x + y * y; }
  // Unit vector in the same direction; the zero vector stays zero.
  Point2 Normalize() const {
    // (3, 4) has length 5 and becomes (0.6, 0.8). The test on l prevents 0 / 0; components so
    // small that their squares underflow to zero also give the zero vector.
    const float l = Length();
    return l > 0.0f ? Point2(x / l, y / l) : Point2();
  }

  constexpr Point2 operator-() const { return {-x, -y}; }
  constexpr Point2 operator+(const Point2& o) const { return {x + o.x, y + o.y}; }
  constexpr Point2 operator-(const Point2& o) const { return {x - o.x, y - o.y}; }
  constexpr Point2 operator*(float f) const { return {x * f, y * f}; }
  // A zero f is not caught: with IEEE floats it yields infinities or NaNs.
  constexpr Point2 operator/(float f) const { return {x / f, y / f}; }
  constexpr Point2 operator*(const Point2& o) const { return {x * o.x, y * o.y}; }
  Point2& operator+=(const Point2& o) { x += o.x; y += o.y; return *this; }
  Point2& operator-=(const Point2& o) { x -= o.x; y -= o.y; return *this; }
  Point2& operator*=(float f) { x *= f; y *= f; return *this; }
  Point2& operator/=(float f) { x /= f; y /= f; return *this; }
  // Exact comparison without tolerance: results that differ by rounding are unequal, and a point
  // holding a NaN is not even equal to itself.
  constexpr bool operator==(const Point2& o) const = default;

  static const Point2 Origin;
  static const Point2 XAxis;
  static const Point2 YAxis;
};

// Defined after the struct because a constexpr object needs a complete type, which Point2 is not
// inside its own body. Being inline, the definition can sit in a header that many sources include.
inline constexpr Point2 Point2::Origin(0.0f, 0.0f);
inline constexpr Point2 Point2::XAxis(1.0f, 0.0f);
inline constexpr Point2 Point2::YAxis(0.0f, 1.0f);

inline constexpr Point2 operator*(float f, const Point2& p) { return p * f; }
inline float DotProd(const Point2& a, const Point2& b) { return a.x * b.x + a.y * b.y; }
inline float Length(const Point2& p) { return p.Length(); }
inline Point2 Normalize(const Point2& p) { return p.Normalize(); }

struct Point3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Point3() = default;
  constexpr Point3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  constexpr Point3(double ax, double ay, double az)
      : x(static_cast<float>(ax)), y(static_cast<float>(ay)), z(static_cast<float>(az)) {}
  // With just the float and double constructors, Point3(0, 0, 1) would be ambiguous, since int
  // converts equally well to both. This one is an exact match.
  constexpr Point3(int ax, int ay, int az)
      : x(static_cast<float>(ax)), y(static_cast<float>(ay)), z(static_cast<float>(az)) {}
  // af must point to at least three readable floats. It is explicit so that a pointer never turns
  // into a point unnoticed.
  explicit constexpr Point3(const float* af) : x(af[0]), y(af[1]), z(af[2]) {}

  // Index 0, 1, 2 for x, y, z.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  // Any index other than 0 or 1 gives z, so a wrong index reads a valid field instead of failing.
  const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  Point3& Set(float ax, float ay, float az) { x = ax; y = ay; z = az; return *this; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  float FLength() const { return Length(); }
  float LengthSquared() const { return x * x + y * y + z * z; }
  // Index of the component of largest magnitude; ties go to the lower axis.
  int MaxComponent() const;
  // Index of the component of smallest magnitude; ties go to the lower axis.
  int MinComponent() const;
  // Unit vector in the same direction; the zero vector stays zero rather
  // than turning into NaNs.
  Point3 Normalize() const;
  Point3 FNormalize() const { return Normalize(); }
  // Normalises in place.
  Point3& Unify() { *this = Normalize(); return *this; }
  // The tolerance is absolute and applies to each axis separately, with eps itself still counting
  // as equal. Neighbouring floats near 1000 are about 0.00006 apart, so there the default demands
  // identical values; pass a larger eps for large coordinates. A NaN gives false.
  bool Equals(const Point3& o, float eps = 1e-6f) const {
    return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps && std::fabs(z - o.z) <= eps;
  }

  constexpr Point3 operator-() const { return {-x, -y, -z}; }
  constexpr Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
  constexpr Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
  // Shifts all three components by f; it does not lengthen the vector by f.
  constexpr Point3 operator+(float f) const { return {x + f, y + f, z + f}; }
  constexpr Point3 operator-(float f) const { return {x - f, y - f, z - f}; }
  // Component-wise product and quotient.
  constexpr Point3 operator*(const Point3& o) const { return {x * o.x, y * o.y, z * o.z}; }
  // Every component of o must be non-zero for a finite result.
  constexpr Point3 operator/(const Point3& o) const { return {x / o.x, y / o.y, z / o.z}; }
  // Cross product.
  constexpr Point3 operator^(const Point3& o) const {
    // XAxis ^ YAxis gives (0, 0, 1), which is ZAxis; swapping the operands flips the sign.
    // Parallel vectors give zero. In C++ ^ binds more loosely than + and ==, so a + b ^ c means (a
    // + b) ^ c: write the parentheses.
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  // Dot product.
  constexpr float operator%(const Point3& o) const { return x * o.x + y * o.y + z * o.z; }

  Point3& operator+=(const Point3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Point3& operator-=(const Point3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  // Each component uses just its own counterpart in o, so p *= p is correct even though both sides
  // are the same object.
  Point3& operator*=(const Point3& o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
  Point3& operator/=(const Point3& o) { x /= o.x; y /= o.y; z /= o.z; return *this; }
  Point3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
  // f is passed by value, so p /= p.x divides all three by the old x: (2, 4, 6) becomes (1, 2, 3).
  Point3& operator/=(float f) { x /= f; y /= f; z /= f; return *this; }
  constexpr bool operator==(const Point3& o) const = default;

  static const Point3 Origin;
  static const Point3 XAxis;
  static const Point3 YAxis;
  static const Point3 ZAxis;
};

inline constexpr Point3 Point3::Origin(0.0f, 0.0f, 0.0f);
inline constexpr Point3 Point3::XAxis(1.0f, 0.0f, 0.0f);
inline constexpr Point3 Point3::YAxis(0.0f, 1.0f, 0.0f);
inline constexpr Point3 Point3::ZAxis(0.0f, 0.0f, 1.0f);

inline constexpr Point3 operator*(float f, const Point3& p) { return p * f; }
inline constexpr float DotProd(const Point3& a, const Point3& b) { return a % b; }
// The named form avoids the precedence trap of ^ inside longer expressions.
inline constexpr Point3 CrossProd(const Point3& a, const Point3& b) { return a ^ b; }
inline float Length(const Point3& p) { return p.Length(); }
inline float FLength(const Point3& p) { return p.Length(); }
inline float LengthSquared(const Point3& p) { return p.LengthSquared(); }
inline int MaxComponent(const Point3& p) { return p.MaxComponent(); }
inline int MinComponent(const Point3& p) { return p.MinComponent(); }
inline Point3 Normalize(const Point3& p) { return p.Normalize(); }
inline Point3 FNormalize(const Point3& p) { return p.Normalize(); }

// Four floats in which w is treated as an ordinary component: it takes part in length, products
// and comparison.
struct Point4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Point4() = default;
  constexpr Point4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
  constexpr Point4(const Point3& p, float aw) : x(p.x), y(p.y), z(p.z), w(aw) {}

  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  Point4& Set(float ax, float ay, float az, float aw) { x = ax; y = ay; z = az; w = aw; return *this; }
  float Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
  float LengthSquared() const { return x * x + y * y + z * z + w * w; }
  Point4 Normalize() const {
    // w counts towards the length, so (0, 3, 0, 4) becomes (0, 0.6, 0, 0.8) and its XYZ part alone
    // is not a unit vector.
    const float l = Length();
    return l > 0.0f ? Point4(x / l, y / l, z / l, w / l) : Point4();
  }
  // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6).
  constexpr Point3 XYZ() const { return {x, y, z}; }

  constexpr Point4 operator-() const { return {-x, -y, -z, -w}; }
  constexpr Point4 operator+(const Point4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  constexpr Point4 operator-(const Point4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  constexpr Point4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
  constexpr Point4 operator/(float f) const { return {x / f, y / f, z / f, w / f}; }
  constexpr Point4 operator*(const Point4& o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
  Point4& operator+=(const Point4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
  Point4& operator-=(const Point4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
  Point4& operator*=(float f) { x *= f; y *= f; z *= f; w *= f; return *this; }
  constexpr bool operator==(const Point4& o) const = default;
};

inline constexpr Point4 operator*(float f, const Point4& p) { return p * f; }
inline constexpr float DotProd(const Point4& a, const Point4& b) {
  // Includes the w product; for a three-component dot product take XYZ() of both first.
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
