/*
 * Works out the velocity a bomb node gives one body at one moment. The node's class is checked,
 * its parameters are read together, and then direction, strength, random variation, distance
 * falloff and a timing test follow. The outputs are written at the very end, once that test
 * passes. The random draws come before it, so a body out of reach still advances the host's random
 * sequence.
 */
#include "forces/bomb_impulse.h"

#include <algorithm>
#include <cmath>

#include "host/class_id.h"
#include "host/crt.h"
#include "host/interface.h"
#include "host/matrix3.h"
#include "host/node.h"
#include "host/paramblock.h"

namespace Quarvex {

namespace {

constexpr SClass_ID kGeometryClass = 0x10;
constexpr SClass_ID kHelperClass = 0x50;
constexpr Class_ID kBombClass(0x21665a78, 0x56a44a2b);
constexpr Class_ID kBombHelperClass(0x3eda2e28, 0x4b4fca19);

enum BombParam : ParamID {
  kIconType = 0,
  kRange = 2,
  kAngle = 3,
  kFrame = 7,
  kStrength = 8,
  kChaos = 9,
  kSpin = 10,
  kShockwave = 11,
  kRangeType = 12,
};

struct BombParams {
  int iconType = 0;
  float range = 0.0f;
  float angle = 0.0f;
  int frame = 0;
  float strength = 0.0f;
  int chaos = 0;
  float spin = 0.0f;
  float shockwave = 0.0f;
  int rangeType = 0;
};

// A parameter that cannot be read counts as 0.
template <typename T>
T Read(INode* bomb, ParamID id, TimeValue t) {
  T value{};
  if (!IsBombNode(bomb)) return value;
  IParamBlock2* block = bomb->GetObjectRef()->GetParamBlock(0);
  Interval valid = FOREVER;
  if (!block || !block->GetValue(id, t, value, valid)) return T{};
  return value;
}

BombParams ReadParams(INode* bomb, TimeValue t) {
  BombParams p;
  p.iconType = Read<int>(bomb, kIconType, t);
  p.range = Read<float>(bomb, kRange, t);
  p.angle = Read<float>(bomb, kAngle, t);
  p.frame = Read<int>(bomb, kFrame, t);
  p.strength = Read<float>(bomb, kStrength, t);
  p.chaos = Read<int>(bomb, kChaos, t);
  p.spin = Read<float>(bomb, kSpin, t);
  p.shockwave = Read<float>(bomb, kShockwave, t);
  p.rangeType = Read<int>(bomb, kRangeType, t);
  return p;
}

// A zero or NaN length fails the comparison and gives the zero vector, so nothing is divided by
// zero.
Point3 Unit(const Point3& v) {
  const float length = Length(v);
  return length > 0.0f ? v / length : Point3(0.0f, 0.0f, 0.0f);
}

}  // namespace

bool IsBombNode(INode* node) {
  if (!node) return false;
  Object* object = node->GetObjectRef();
  if (!object) return false;
  const SClass_ID superClass = object->SuperClassID();
  const Class_ID classId = object->ClassID();
  return (superClass == kHelperClass && classId == kBombHelperClass) ||
         (superClass == kGeometryClass && classId == kBombClass);
}

void ComputeBombImpulse(float frame, INode* bomb, int subSteps, const Point3& P, glm::vec4& linear,
                        glm::vec4& angular) {
  const float ticksPerFrame = static_cast<float>(GetTicksPerFrame());
  const float t = frame * ticksPerFrame;
  const float S = static_cast<float>(std::max(1, subSteps));
  if (!IsBombNode(bomb)) return;
  const TimeValue ti = static_cast<TimeValue>(t);
  const BombParams p = ReadParams(bomb, ti);
  const TimeValue blast = p.frame * GetTicksPerFrame();

  const Matrix3 tm = bomb->GetNodeTM(ti);
  const Point3 B = tm.GetTrans();
  Matrix3 R = tm;
  R.NoTrans();
  const Point3 D = Unit(R.VectorTransform(Point3(0.0f, 0.0f, 1.0f)));

  const float elapsed = (t - static_cast<float>(blast)) / ticksPerFrame;
  // The shock front covers one width per sub-step, so successive shells meet: shockwave 10 with 5
  // sub-steps, 2 frames after the blast, gives the shell from 20 to 22, and the next sub-step 22
  // to 24.
  const float width = p.shockwave / S;
  const float outer = elapsed * p.shockwave + width;
  const float inner = outer - width;

  float chaosShare = 0.0f;
  // The remainder is a percentage below chaos: with 50 it is 0 to 49, which scales the push by
  // 1.00 to 1.49. Zero must be skipped, as it cannot be a divisor.
  if (p.chaos != 0) chaosShare = static_cast<float>(host::crt_rand() % p.chaos);

  Point3 dir(0.0f, 0.0f, 0.0f);
  const Point3 v = P - B;
  switch (p.iconType) {
    case 0: {
      const float distance = Length(v);
      if (distance > 0.0f) {
        float a = std::acos(DotProd(v / distance, D));
        // Rounding can lift the cosine for a body on the axis just above 1, where acos gives NaN;
        // the body then counts as angle 0.
        if (std::isnan(a)) a = 0.0f;
        // The angle is the cone's full opening in radians, so half of it is compared.
        if (static_cast<double>(p.angle) * 0.5 >= static_cast<double>(a)) dir = v / distance;
      }
      break;
    }
    case 1:
      dir = DotProd(D, v) >= 0.0f ? D : -D;
      break;
    case 2: {
      // The radial offset is taken in the bomb's own frame, so a tilted bomb
      // pushes away from its own axis.
      const Point3 local = Inverse(R).VectorTransform(v);
      const Point3 w = R.VectorTransform(Point3(local.x, local.y, 0.0f));
      // Rounding of the bomb's rotation leaves a body on the axis a trace of offset.
      const float length = Length(w);
      if (length > 1e-5f * Length(v)) dir = w / length * 0.3f;
      break;
    }
    default:
      break;
  }

  const float k = p.strength * 8.0f * 33.0f;
  Point3 lin = dir * k;
  const float share = static_cast<float>(static_cast<double>(chaosShare) * 0.01);
  lin = lin * share + lin;

  Point3 spin(0.0f, 0.0f, 0.0f);
  if (p.spin != 0.0f) {  // NaN counts as not 0
    // Maps a draw of 0 to -spin and one of 32767 to +spin. The draws go into named values because
    // the evaluation order of arguments is unspecified; the first one ends up in z.
    const float q = static_cast<float>(2.0f * p.spin / 32767.0);
    const float r1 = static_cast<float>(host::crt_rand()) * q - p.spin;
    const float r2 = static_cast<float>(host::crt_rand()) * q - p.spin;
    const float r3 = static_cast<float>(host::crt_rand()) * q - p.spin;
    spin = Point3(r3, r2, r1);
  }

  const float d = Length(v);
  float g = 1.0f;
  if (p.rangeType == 1 || p.rangeType == 2) {
    // With range 100 a body at distance 25 gets 0.75, or 0.5625 for type 2; beyond the range, or
    // with a range of 0, it gets 0.
    g = p.range > 0.0f ? 1.0f - std::min(p.range, d) / p.range : 0.0f;
    if (p.rangeType == 2) g *= g;
  }

  // The half-open shell keeps a body on a shared border from being pushed in both sub-steps.
  // Without a shockwave, t must equal the blast tick, so sub-steps between frames give no push.
  const bool pushes = p.shockwave > 0.0f ? inner <= d && d < outer : static_cast<float>(blast) == t;
  if (!pushes) return;
  linear = glm::vec4(lin.x * g, lin.y * g, lin.z * g, 0.0f);
  angular = glm::vec4(spin.x * g * 8.0f, spin.y * g * 8.0f, spin.z * g * 8.0f, 0.0f);
}

}  // namespace Quarvex
