// Rings and rays of points around the origin in the plane z = 0, for the
// radial point cloud.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "lattice/pcloud_data.h"
#include "lattice/random_gen.h"

namespace Quarvex::Shatter {

void VoroData::makeRadialPoints(const RadialPoints& s, const QVBBox& bounds) {
  clear();
  setBounds(bounds);
  float R = s.radius;
  const float v = s.divergence;
  const bool plane = s.flat;
  int nR = s.rings;
  float focus = s.focus;
  float strength = s.strength;
  float rr = s.ringRandom;
  int nA = s.rays;
  float ar = s.rayRandom;
  float twist = s.twist;

  // The lower bound keeps R positive, since the radii are divided by it further down.
  R = std::clamp(R, 1.1920929e-7f, FLT_MAX);
  nR = std::max(nR, 2);
  nA = std::max(nA, 2);
  focus = std::clamp(focus, 0.0f, 100.0f) * 0.01f;
  strength = std::clamp(strength, 0.0f, 100.0f) * 0.01f;
  rr = std::clamp(rr, 0.0f, 100.0f) * 0.01f;
  ar = std::clamp(ar, 0.0f, 100.0f) * 0.01f;
  twist = std::clamp(twist, -180.0f, 180.0f) * 0.017453292f;

  setNumPoints(static_cast<unsigned>(nA) * static_cast<unsigned>(nR));
  RandomGen gen(static_cast<std::uint32_t>(s.seed));

  std::vector<float> radius(static_cast<std::size_t>(nR));
  const float F = focus * R;
  for (int j = 1; j <= nR; ++j) {
    const float I = static_cast<float>(j) / static_cast<float>(nR) * R;
    float J;
    if (I > F) {
      float N = R - F;
      if (N == 0.0f) N = 1.0f;
      // Beyond the focus the curve climbs from F to R, so the outermost ring stays at R. With R =
      // 10 and F = 5, I = 8 gives 6^0.6 - 1 + 5, about 6.93.
      J = std::pow(R - F + 1.0f, (I - F) / N) - 1.0f + F;
    } else if (I < F) {
      const float E = F == 0.0f ? 1.0f : F;
      // Meets F at I = F and falls towards 0 near the centre: with F = 5, I = 2 gives 5 x exp(0.2
      // - 0.5), about 3.70.
      J = F * std::exp(1.0f / E - 1.0f / I);
    } else {
      J = F;
    }
    radius[static_cast<std::size_t>(j - 1)] = I + strength * (J - I);
  }
  if (rr > 0.0f) {
    for (int j = 0; j < nR; ++j) {
      const float prev = j == 0 ? 0.0f : radius[static_cast<std::size_t>(j - 1)];
      const float next = j == nR - 1 ? R : radius[static_cast<std::size_t>(j + 1)];
      const float U = gen.nextFloat(1, 0);
      float& r = radius[static_cast<std::size_t>(j)];
      // prev has already been moved and next has not. At rr = 1 the ring lands at prev + U x (next
      // - prev), between its neighbours.
      r = r + rr * ((prev - r) + U * (next - prev));
    }
  }
  constexpr float kTwoPi = 6.2831855f;
  const float step = kTwoPi / static_cast<float>(nA);
  for (int a = 0; a < nA; ++a) {
    float theta = static_cast<float>(a) / static_cast<float>(nA) * kTwoPi;
    // Drawn even when ar is 0, so switching ray jitter on or off does not shift the draws the
    // divergence gets.
    const float U = gen.nextFloat(1, 0);
    // The offset reaches ar steps either way: 8 rays and ar = 0.5 give at most 22.5 degrees.
    if (ar > 0.0f) theta += ar * (U * 2.0f * step - step);
    for (int k = 0; k < nR; ++k) {
      const float r = radius[static_cast<std::size_t>(k)];
      const float phi = theta - (r / R) * twist;
      Point3 p(r * std::cos(phi), r * std::sin(phi), 0.0f);
      if (v != 0.0f) {
        const float q = (r / R) * v;
        // A flat cloud still spends the z draw, which answers 0, so its x and y match the cloud
        // that is not flat for the same seed.
        const float dz = plane ? gen.nextFloat(0.0f, 0.0f) : gen.nextFloat(q, -q);
        const float dy = gen.nextFloat(q, -q);
        const float dx = gen.nextFloat(q, -q);
        p += Point3(dx, dy, dz);
      }
      // Stored ring by ring although filled ray by ray: with 8 rays, a = 3 and k = 2 go to index
      // 19.
      setPoint(static_cast<unsigned>(a + k * nA), p);
    }
  }
}

}  // namespace Quarvex::Shatter
