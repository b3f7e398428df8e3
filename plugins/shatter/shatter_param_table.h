#pragma once
// The Shatter parameter block as data: one row per parameter in block order,
// with its script name, type, default, range, the limits the block's accessor
// enforces and the rollout control it is bound to. The block descriptor, the
// accessor and the rollouts are all built from these rows.
#include <cfloat>
#include <climits>
#include <span>

#include "host/fp_types.h"

// Parameter flags as the rows state them; the descriptor maps them to the host's.
enum ShatterParamFlag : int {
  kAnimatable = 0x1,
  kResetDefault = 0x2,
  kVariableSize = 0x4,
  kNoRef = 0x8,
};

enum class ShatterClamp {
  None,      // no accessor
  Attached,  // the accessor is attached and leaves the value alone
  Limits,    // the accessor clamps to [clampLow, clampHigh]
};

enum class ShatterControl { None, Spinner, CheckButton, Combo, EditBox, MapButton };
enum class ShatterEdit { None, Int, Float };

// Parameter maps (rollouts) of the block, in map order.
enum ShatterMap : int { kMapLattice = 0, kMapDamage, kMapClusters, kMapMesh, kMapExplode, kMapAbout };

inline constexpr double kIntMax = INT_MAX;
inline constexpr double kFltMax = FLT_MAX;
inline constexpr double kFltMin = FLT_MIN;
inline constexpr double kFltEps = FLT_EPSILON;

struct ShatterParamRow {
  short id;
  const wchar_t* name;
  ParamType2 type;
  int flags;
  double defaultValue;          // numbers and BOOLs
  const wchar_t* defaultText;   // the string parameter; null otherwise
  bool hasRange;
  double rangeLow, rangeHigh;
  ShatterClamp clamp;
  double clampLow, clampHigh;
  int map;                      // -1: no automatic control
  ShatterControl control;
  int controlId;                // check button, combo, edit, map button; the edit of a spinner
  int spinnerId;                // the spinner of a spinner pair
  ShatterEdit edit;
  int label;                    // string ids; 0 for none
  int tooltip;
  int prompt;
};

struct ShatterMapRow {
  int map;
  int dialogTemplate;
  int title;                    // string id
  bool startsClosed;
};

// All 131 rows in block order.
std::span<const ShatterParamRow> ShatterParamRows();
std::span<const ShatterMapRow> ShatterMapRows();
// The row of id, or null.
const ShatterParamRow* FindShatterParam(int id);
