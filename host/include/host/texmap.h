#pragma once
// Texture maps. The core holds them by pointer only and asks a map, before
// using it, whether it can be used at a time. Parameter blocks reference
// them like any other reference target.
#include "host/color.h"
#include "host/interval.h"
#include "host/mtl.h"

class ShadeContext;

class Texmap : public MtlBase {
 public:
  Texmap();
  ~Texmap() override;
  SClass_ID SuperClassID() override;

  // Loads what the map needs for time t; nonzero when the map can be used then.
  virtual int LoadMapFiles(TimeValue t);
  // The map's single value at the point the context describes; 0 for a map
  // that defines none.
  virtual float EvalMono(ShadeContext& sc);
  // The map's colour at the point the context describes; opaque black for a
  // map that defines none.
  virtual AColor EvalColor(ShadeContext& sc);
  // How long the map stays as it is at t.
  virtual Interval Validity(TimeValue t);
};
