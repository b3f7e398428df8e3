/*
 * Builds the templates of the two rollouts in code and registers them for a module under the
 * dialog ids that the block descriptor names. The helpers each append one row or control to a
 * list, at a height given in dialog units that Du turns into pixels. Positions are absolute, so
 * moving a row means moving the rows below it, the group boxes around it and the dialog's height
 * by hand.
 */
#include "modifier/clusters_dialogs.h"

#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "modifier/clusters_param_ids.h"

namespace Kzt::Max {

namespace {

// Dialog units of "MS Sans Serif" 8 in pixels: 6 x 13 pixel base units.
RECT Du(int x, int y, int w, int h) { return RECT{x * 6 / 4, y * 13 / 8, (x + w) * 6 / 4, (y + h) * 13 / 8}; }

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

using Controls = std::vector<host::ControlTemplate>;

void Group(Controls& c, const wchar_t* text, int y, int h) {
  c.push_back({-1, WC_BUTTON, text, Du(4, y, 100, h), kShown | BS_GROUPBOX});
}
// The text starts 2 units below the row and is 8 high, so it ends level with the 10 unit edit
// field beside it. A style without WS_VISIBLE creates the label hidden.
void Label(Controls& c, int id, const wchar_t* text, int y, DWORD style = kShown) {
  c.push_back({id, WC_STATIC, text, Du(10, y + 2, 40, 8), style});
}
// A null text leaves the label out, for a row whose label is added separately.
void Spinner(Controls& c, int label, const wchar_t* text, int edit, int spin, int y) {
  if (text) Label(c, label, text, y);
  c.push_back({edit, CUSTEDITWINDOWCLASS, L"", Du(52, y, 36, 10)});
  c.push_back({spin, SPINNERWINDOWCLASS, L"", Du(89, y, 10, 10)});
}
void Check(Controls& c, int id, const wchar_t* text, int y) {
  c.push_back({id, WC_BUTTON, text, Du(10, y, 90, 10), kShown | BS_AUTOCHECKBOX});
}
// The height of 60 covers the dropped list too. The closed box is much lower, so the next row may
// start inside those 60 units.
void Combo(Controls& c, int id, int y) { c.push_back({id, WC_COMBOBOX, L"", Du(10, y, 90, 60)}); }

host::DialogTemplate ParametersDialog() {
  host::DialogTemplate d;
  d.id = IDD_CLUSTERS_PARAMS;
  // With its corner at 0, 0 the rectangle's right and bottom are the width and height: 108 by 400
  // units give 162 by 650 pixels.
  const RECT size = Du(0, 0, 108, 400);
  d.width = size.right;
  d.height = size.bottom;
  Controls& c = d.controls;
  Group(c, L"Gizmo", 4, 72);
  Combo(c, IDC_MODE_COMBO, 14);
  Spinner(c, IDC_RADIUS_LABEL, L"Radius :", IDC_RADIUS_EDIT, IDC_RADIUS_SPIN, 30);
  // Lies on the same row as the radius, since a gizmo uses either the radius or the three sides.
  // Both labels have an id of their own, so each can be shown or hidden.
  Label(c, IDC_WIDTH_LABEL, L"Width :", 30);
  c.push_back({IDC_WIDTH_EDIT, CUSTEDITWINDOWCLASS, L"", Du(52, 30, 36, 10)});
  c.push_back({IDC_WIDTH_SPIN, SPINNERWINDOWCLASS, L"", Du(89, 30, 10, 10)});
  Spinner(c, -1, L"Length :", IDC_LENGTH_EDIT, IDC_LENGTH_SPIN, 44);
  Spinner(c, -1, L"Height :", IDC_HEIGHT_EDIT, IDC_HEIGHT_SPIN, 58);
  Group(c, L"Point Cloud", 80, 72);
  Combo(c, IDC_TYPE_COMBO, 90);
  Spinner(c, -1, L"Random Seed :", IDC_SEED_EDIT, IDC_SEED_SPIN, 106);
  Label(c, IDC_NUMPOINTS_LABEL, L"Num Points :", 120);
  // Shares its place with the label above and starts hidden, so that one of the two shows at a
  // time.
  Label(c, IDC_MAXPOINTS_LABEL, L"Max Points :", 120, WS_CHILD);
  Spinner(c, -1, nullptr, IDC_NUMPOINTS_EDIT, IDC_NUMPOINTS_SPIN, 120);
  Spinner(c, -1, L"Bias :", IDC_BIAS_EDIT, IDC_BIAS_SPIN, 134);
  Group(c, L"Generate Clusters", 156, 100);
  Spinner(c, -1, L"Percentage :", IDC_PERCENTAGE_EDIT, IDC_PERCENTAGE_SPIN, 166);
  Check(c, IDC_CONNECTIVITY_CHECK, L"Maintain Connectivity", 180);
  Label(c, -1, L"Outside Gizmo :", 194);
  Combo(c, IDC_OUTSIDE_COMBO, 206);
  Label(c, -1, L"Face Selection :", 222);
  Combo(c, IDC_SELECTION_COMBO, 234);
  Group(c, L"Clusters", 260, 52);
  Spinner(c, -1, L"Scale :", IDC_SCALE_EDIT, IDC_SCALE_SPIN, 270);
  Check(c, IDC_SCALE_OUTSIDE_CHECK, L"Scale Outside Gizmo", 284);
  Check(c, IDC_COLOR_CHECK, L"Assign Vertex Colors", 296);
  Group(c, L"Export", 316, 80);
  Label(c, -1, L"Basename :", 326);
  c.push_back({IDC_BASENAME_EDIT, WC_EDIT, L"", Du(10, 338, 90, 12)});
  // No parameter is bound to this button, so a press has to be handled by the dialog procedure.
  c.push_back({IDC_EXPORT_BUTTON, CUSTBUTTONWINDOWCLASS, L"Export to Objects", Du(10, 354, 90, 14)});
  Check(c, IDC_DELETE_CHECK, L"Delete After Export", 372);
  Check(c, IDC_RANDOMCOLOR_CHECK, L"Assign Random Colors", 384);
  return d;
}

host::DialogTemplate AboutDialog() {
  host::DialogTemplate d;
  d.id = IDD_CLUSTERS_ABOUT;
  // Integer division drops the half pixel: 76 units give 123 pixels.
  const RECT size = Du(0, 0, 108, 76);
  d.width = size.right;
  d.height = size.bottom;
  d.controls.push_back({-1, WC_STATIC, L"Quarvex Clusters", Du(4, 8, 100, 10)});
  d.controls.push_back({-1, WC_STATIC, L"Version 1.1", Du(4, 22, 100, 10)});
  d.controls.push_back({-1, WC_STATIC, L"Quarvex tools", Du(4, 40, 100, 10)});
  return d;
}

}  // namespace

void RegisterClustersDialogs(HINSTANCE module) {
  host::RegisterDialogTemplate(module, ParametersDialog());
  host::RegisterDialogTemplate(module, AboutDialog());
}

}  // namespace Kzt::Max
