/*
 * Turns the draws of one seed's generator into a scratch or a chunk radius.
 */
#include "damage/damage_seeds.h"

namespace Quarvex::Shatter {

DamageScratch drawScratch(RandomGen& pick, const ScratchShape& s) {
  const float v = s.variation / 100.0f;
  DamageScratch out;
  out.length = pick.nextFloat(s.length * v, -s.length * v) + s.length;
  out.width = pick.nextFloat(s.width * v, -s.width * v) + s.width;
  // Separate statements fix the draw order, which constructor arguments would leave unspecified.
  const float z = pick.nextFloat(1.0f, -1.0f);
  const float y = pick.nextFloat(1.0f, -1.0f);
  const float x = pick.nextFloat(1.0f, -1.0f);
  Point3 d(x, y, z);
  const float len = Length(d);
  if (len != 0.0f) d = d / len;
  out.direction = d;
  // Bend 0.9 gives -0.8, accepting almost any direction; bend 0 gives 1, demanding the best
  // aligned neighbour.
  out.bendLimit = 1.0f - 2.0f * s.bend;
  return out;
}

float drawChunkRadius(RandomGen& pick, float size, float variation) {
  const float v = variation / 100.0f;
  return pick.nextFloat(size * v, -size * v) + size;
}

}  // namespace Quarvex::Shatter
