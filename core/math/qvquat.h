// Quaternion and colour channel elements.
#pragma once

namespace Quarvex {

class QVMatrix4;

// Quaternion (x, y, z, w), default the identity rotation.
class QVQuat {
public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  QVQuat() = default;
  QVQuat(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
  QVQuat(const QVQuat&) = default;
  QVQuat& operator=(const QVQuat&) = default;
  virtual ~QVQuat() = default;

  virtual void set(float qx, float qy, float qz, float qw) {
    x = qx;
    y = qy;
    z = qz;
    w = qw;
  }

  // The rotation read as axis and angle. The angle comes from asin and lies in
  // [0, pi], so only quaternions with w >= 0 come back the right way round.
  QVMatrix4 toMatrix() const;
};

// A colour (r, g, b, a) kept in (x, y, z, w); the element of colour maps.
class QVColor : public QVQuat {
public:
  QVColor() = default;
  QVColor(float r, float g, float b, float a) : QVQuat(r, g, b, a) {}

  float r() const { return x; }
  float g() const { return y; }
  float b() const { return z; }
  float a() const { return w; }
};

inline bool operator==(const QVQuat& a, const QVQuat& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace Quarvex
