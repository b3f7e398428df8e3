#pragma once
// The host's interface colours: the viewport colours (GetUIColor) by index,
// the colour manager's interface colours and the custom system colours. The
// values are this host's own; a host may change them (host::SetUIColor,
// IColorManager::SetColor).
#include "host/geom.h"
#include "host/win.h"

inline constexpr int COLOR_SELECTION = 0;
inline constexpr int COLOR_SUBSELECTION = 1;
inline constexpr int COLOR_FREEZE = 2;
inline constexpr int COLOR_GRID = 3;
inline constexpr int COLOR_GRID_INTENS = 4;
inline constexpr int COLOR_SF_LIVE = 5;
inline constexpr int COLOR_SF_ACTION = 6;
inline constexpr int COLOR_SF_TITLE = 7;
inline constexpr int COLOR_VP_LABELS = 8;
inline constexpr int COLOR_VP_INACTIVE = 9;
inline constexpr int COLOR_ARCBALL = 10;
inline constexpr int COLOR_ARCBALL_HILITE = 11;
inline constexpr int COLOR_ANIM_BUTTON = 12;
inline constexpr int COLOR_SEL_BOXES = 13;
inline constexpr int COLOR_LINK_LINES = 14;
inline constexpr int COLOR_TRAJECTORY = 15;
inline constexpr int COLOR_ACTIVE_AXIS = 16;
inline constexpr int COLOR_INACTIVE_AXIS = 17;
inline constexpr int COLOR_SPACE_WARPS = 18;
inline constexpr int COLOR_DUMMY_OBJ = 19;
inline constexpr int COLOR_POINT_OBJ = 20;
inline constexpr int COLOR_POINT_AXES = 21;
inline constexpr int COLOR_TAPE_OBJ = 22;
inline constexpr int COLOR_BONES = 23;
inline constexpr int COLOR_GIZMOS = 24;
inline constexpr int COLOR_SEL_GIZMOS = 25;
inline constexpr int COLOR_TOTAL = 26;

// Colour which in 0..1 per component; black for an unknown index.
Point3 GetUIColor(int which);

// The colour manager: interface colours by id (background, text, ...);
// black for an id it does not know.
class IColorManager {
 public:
  virtual ~IColorManager();
  virtual COLORREF GetColor(int id);
  virtual void SetColor(int id, COLORREF c);
};
IColorManager* GetColorManager();
IColorManager* ColorMan();

// Custom system colours (the platform's GetSysColor indices).
COLORREF GetCustSysColor(int which);

namespace host {
void SetUIColor(int which, const Point3& c);
}  // namespace host
