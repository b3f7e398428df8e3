/*
 * Stores the system unit as a type and a scale, and converts it to other units by way of inches.
 */
#include "host/units.h"

#include <cmath>

namespace {

// Inches per unit of each type.
constexpr double kInchesPer[] = {1.0, 12.0, 63360.0, 1.0 / 25.4, 1.0 / 2.54, 100.0 / 2.54, 100000.0 / 2.54};
constexpr int kTypeCount = static_cast<int>(sizeof(kInchesPer) / sizeof(kInchesPer[0]));

int g_type = UNITS_INCHES;
float g_scale = 1.0f;

}  // namespace

int GetSystemUnitInfo(int* type, float* scale) {
  if (type) *type = g_type;
  if (scale) *scale = g_scale;
  return 1;
}

int SetSystemUnitInfo(int type, float scale) {
  // The finite test also rejects NaN, which the comparison with zero would let through.
  if (type < 0 || type >= kTypeCount || !std::isfinite(scale) || scale <= 0.0f) return 0;
  g_type = type;
  g_scale = scale;
  return 1;
}

double GetSystemUnitScale(int type) {
  if (type < 0 || type >= kTypeCount) return 0.0;
  // With type 1 and scale 2 set, asking for type 0 gives 2 * 12 / 1 = 24.
  return static_cast<double>(g_scale) * kInchesPer[g_type] / kInchesPer[type];
}
