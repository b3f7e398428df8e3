#pragma once
// Which engine parameter each block parameter feeds, and how the value is
// converted on the way. 113 block parameters feed 107 engine ids; the three
// int triples (stretching, cube counts, density) each arrive as one Point3.
#include <span>

#include "shatter_param_ids.h"

enum class ShatterPush {
  Int,
  Bool,        // BOOL pushed as int 0/1
  Float,
  IntTriple,   // one of three int parameters pushed together as a Point3
  Texmap,
  Point3List,  // count, then every entry
  NodeList,    // count, then the entries
};

struct ShatterPushRow {
  QVShatterParamID blockId;
  int engineId;  // Quarvex::IQVShatter::ParamId
  ShatterPush kind;
};

std::span<const ShatterPushRow> ShatterPushRows();
// The row of a block id, or null when the parameter is not pushed.
const ShatterPushRow* FindShatterPush(int blockId);
// The three block ids (x, y, z) of the triple that blockId belongs to.
void ShatterTripleOf(int blockId, short (&ids)[3]);

// Gizmo selectors of UpdateShatterControls: 1..6 one gizmo, 7 all of them and the node.
inline constexpr int kGizmoSelectorCount = 6;
inline constexpr int kSelectorAllControls = 7;
// The engine id of gizmo selector 1..6; the node transform's id for 7.
int ShatterGizmoEngineId(int selector);

// What answers an engine's request for engineId: a block id to push, a gizmo
// selector, or neither (blockId -1, selector 0).
struct ShatterPushSource {
  int blockId = -1;
  int selector = 0;
};
ShatterPushSource ShatterSourceOfEngineId(int engineId);
