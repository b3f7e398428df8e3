#include "lattice/bias_falloff.h"

#include <cmath>

namespace Quarvex::Shatter {

float biasFalloff(float d, float s, float bias) {
  const double p = std::pow(static_cast<double>(d), static_cast<double>(std::fabs(bias) * 2.5f));
  const double a = 1.0 - p;
  const float g1 = 1.0f / (1.0f + std::exp(-30.0f * (s + 0.2f)));
  const float g2 = 1.0f / (1.0f + std::exp(-300.0f * (s - 0.97f)));
  return static_cast<float>(a * static_cast<double>(g1 - g2));
}

}  // namespace Quarvex::Shatter
