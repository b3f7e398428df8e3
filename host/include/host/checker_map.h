#pragma once
// The host's procedural Checker map ("Checker", Class_ID (CHECKER_CLASS_ID, 0)):
// two colours in alternating cells over the map's UV square, two cells a side
// per tile, on map channel 1.
#include "host/class_id.h"
#include "host/color.h"
#include "host/texmap.h"

inline constexpr ULONG CHECKER_CLASS_ID = 0x0200;
inline const Class_ID checkerClassID(CHECKER_CLASS_ID, 0);

namespace host {

class CheckerMap : public Texmap {
 public:
  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  // color1 where the cell indices' sum is even (the cell at u = v = 0), color2 where odd.
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;

  AColor color1{0.0f, 0.0f, 0.0f, 1.0f};
  AColor color2{1.0f, 1.0f, 1.0f, 1.0f};
  float uTiling = 1.0f;
  float vTiling = 1.0f;
};

}  // namespace host
