#pragma once
// The Shatter parameter block as data: one row per parameter in block order,
// with its script name, type, default, range, the limits the block's accessor
// enforces and the rollout control it is bound to. The block descriptor, the
// accessor and the rollouts are all built from these rows.
#include <cfloat>
#include <climits>
#include <span>

#include "host/fp_types.h"
#include "shatter_param_ids.h"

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
  Refuse,    // a value outside the range is refused; the stored one stays
};

enum class ShatterControl { None, Spinner, CheckButton, Combo, EditBox, MapButton };
enum class ShatterEdit { None, Int, Float };

// Parameter maps (rollouts) of the block, in map order.
enum ShatterMap : int { kMapLattice = 0, kMapDamage, kMapClusters, kMapMesh, kMapExplode, kMapAbout };

inline constexpr double kIntMax = INT_MAX;
inline constexpr double kFltMax = FLT_MAX;
inline constexpr double kFltMin = FLT_MIN;
inline constexpr double kFltEps = FLT_EPSILON;

inline constexpr int kNoMap = -1;  // a parameter without an automatic control

// Fields a row does not name take the defaults below: a plain parameter that
// starts from its default, has no range, no accessor and no control.
struct ShatterParamRow {
  QVShatterParamID id;
  const wchar_t* name;
  ParamType2 type;
  int flags = kResetDefault;
  double defaultValue = 0.0;             // numbers and BOOLs
  const wchar_t* defaultText = nullptr;  // the string parameter
  bool hasRange = false;
  double rangeLow = 0.0, rangeHigh = 0.0;
  ShatterClamp clamp = ShatterClamp::None;
  // The accessor clamps to the range unless the row gives other limits.
  double clampLow = clamp == ShatterClamp::Limits ? rangeLow : 0.0;
  double clampHigh = clamp == ShatterClamp::Limits ? rangeHigh : 0.0;
  int map = kNoMap;
  ShatterControl control = ShatterControl::None;
  // The control the parameter is bound to; for a spinner pair the edit field
  // (ShatterEditId), and spinnerId the spinner. A parameter's own control
  // carries its id (shatter_dialog_ids.h).
  int controlId = control == ShatterControl::None || control == ShatterControl::Spinner ? 0 : int{id};
  int spinnerId = control == ShatterControl::Spinner ? int{id} : 0;
  ShatterEdit edit = control != ShatterControl::Spinner ? ShatterEdit::None
                     : type == TYPE_INT                 ? ShatterEdit::Int
                                                        : ShatterEdit::Float;
  int label = 0;  // string ids; 0 for none
  int tooltip = 0;
  int prompt = 0;
};

struct ShatterMapRow {
  int map;
  int dialogTemplate;
  int title;  // string id
  bool startsClosed = true;
};

// All 131 rows in block order.
std::span<const ShatterParamRow> ShatterParamRows();
std::span<const ShatterMapRow> ShatterMapRows();
// The row of id, or null.
const ShatterParamRow* FindShatterParam(int id);
