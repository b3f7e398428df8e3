#pragma once
// The stored form of a Texmap* parameter: the plain pointer. The engine never
// references or releases the map; the plug-in that set it keeps it alive.
#include "host/geom.h"
#include "host/interval.h"

class Texmap;

namespace Quarvex::Shatter {

struct TexmapHolder {
  Texmap* map = nullptr;

  TexmapHolder() = default;
  explicit TexmapHolder(Texmap* m) : map(m) {}

  void assign(Texmap* m) { map = m; }
  Texmap* get() const { return map; }
  bool isSet() const { return map != nullptr; }
  // Whether the map can be used at t, as the map itself answers.
  bool isUsable(TimeValue t) const;
  // The held map's mono value at p and time t, sampled through a context that
  // describes p alone. The holder must hold a map; what the map throws passes
  // to the caller.
  float evalMono(TimeValue t, const Point3& p) const;

  friend bool operator==(const TexmapHolder& a, const TexmapHolder& b) { return a.map == b.map; }
};

}  // namespace Quarvex::Shatter
