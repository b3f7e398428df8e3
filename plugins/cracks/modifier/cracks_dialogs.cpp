/*
 * Builds the templates of the two rollouts in memory and registers them with the host for a given
 * module. Positions are written in dialog units and Du turns them into pixels, while Group, Check
 * and Spin append a frame, a check box or a number row to the template's list. The layout is
 * absolute, so a new row means moving the ones below it and raising the dialog's height.
 */
#include "modifier/cracks_dialogs.h"

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "modifier/cracks_param_ids.h"

namespace QVCracks {

namespace {

// Dialog units of "MS Sans Serif" 8 in pixels: 6 x 13 pixel base units.
RECT Du(int x, int y, int w, int h) { return RECT{x * 6 / 4, y * 13 / 8, (x + w) * 6 / 4, (y + h) * 13 / 8}; }

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

void Group(std::vector<host::ControlTemplate>& c, const wchar_t* text, int y, int h) {
  c.push_back({-1, WC_BUTTON, text, Du(4, y, 100, h), kShown | BS_GROUPBOX});
}
void Check(std::vector<host::ControlTemplate>& c, int id, const wchar_t* text, int x, int y, int w) {
  c.push_back({id, WC_BUTTON, text, Du(x, y, w, 10), kShown | BS_AUTOCHECKBOX});
}
// A null label leaves the left of the row free for a check box at the same y, as in the Weld, Face
// Area and Threshold rows.
void Spin(std::vector<host::ControlTemplate>& c, const wchar_t* label, int edit, int spin, int y) {
  if (label) c.push_back({-1, WC_STATIC, label, Du(10, y + 2, 44, 8)});
  c.push_back({edit, CUSTEDITWINDOWCLASS, L"", Du(56, y, 32, 10)});
  c.push_back({spin, SPINNERWINDOWCLASS, L"", Du(89, y, 10, 10)});
}

host::DialogTemplate ParamsDialog() {
  host::DialogTemplate d;
  d.id = IDD_CRACKS_PARAMS;
  // With its origin at 0, the rectangle's right and bottom are the width and height: 108 x 282
  // units give 162 x 458 pixels, the fraction of 458.25 being cut off.
  const RECT size = Du(0, 0, 108, 282);
  d.width = size.right;
  d.height = size.bottom;
  auto& c = d.controls;
  Spin(c, L"Radius :", IDC_RADIUS_EDIT, IDC_RADIUS_SPIN, 4);
  Group(c, L"Optimize", 18, 30);
  Check(c, IDC_WELD_CHECK, L"Weld", 10, 28, 40);
  Spin(c, nullptr, IDC_WELD_EDIT, IDC_WELD_SPIN, 28);
  Check(c, IDC_HIDE_EDGES_CHECK, L"Hide Edges", 10, 38, 80);
  Group(c, L"Filter", 52, 54);
  Spin(c, L"Probability :", IDC_PROBABILITY_EDIT, IDC_PROBABILITY_SPIN, 62);
  Spin(c, L"Seed :", IDC_SEED_EDIT, IDC_SEED_SPIN, 74);
  Spin(c, L"Ang. to Center :", IDC_ANGLE_EDIT, IDC_ANGLE_SPIN, 86);
  Check(c, IDC_AREA_CHECK, L"Face Area :", 10, 98, 44);
  Spin(c, nullptr, IDC_AREA_EDIT, IDC_AREA_SPIN, 98);
  Group(c, L"Overlapping Faces", 110, 30);
  Check(c, IDC_THRESHOLD_CHECK, L"Threshold :", 10, 120, 44);
  Spin(c, nullptr, IDC_THRESHOLD_EDIT, IDC_THRESHOLD_SPIN, 120);
  Check(c, IDC_OPPOSITE_CHECK, L"Opposite Direction", 10, 130, 88);
  Group(c, L"Stack Selection Level", 144, 54);
  const wchar_t* levels[4] = {L"Object", L"Vertex", L"Edge", L"Polygon"};
  // The ids count up from IDC_SEL_OBJECT, so the four must stay consecutive and in the order of
  // the stackSelection values 0 to 3.
  for (int i = 0; i < 4; ++i)
    c.push_back({IDC_SEL_OBJECT + i, WC_BUTTON, levels[i], Du(12, 154 + 10 * i, 84, 10),
                 kShown | BS_AUTORADIOBUTTON});
  Group(c, L"Interactive Demolition", 202, 44);
  Spin(c, L"Radius :", IDC_DEMOLITION_EDIT, IDC_DEMOLITION_SPIN, 212);
  Spin(c, L"Frame :", IDC_FRAME_EDIT, IDC_FRAME_SPIN, 224);
  Check(c, IDC_DETACH_CHECK, L"Detach by Element", 10, 236, 88);
  return d;
}

host::DialogTemplate AboutDialog() {
  host::DialogTemplate d;
  d.id = IDD_CRACKS_ABOUT;
  const RECT size = Du(0, 0, 108, 76);
  d.width = size.right;
  d.height = size.bottom;
  d.controls.push_back({-1, WC_STATIC, L"Quarvex Cracks", Du(4, 6, 100, 8), kShown});
  d.controls.push_back({-1, WC_STATIC, L"Version 1.1", Du(4, 18, 100, 8), kShown});
  d.controls.push_back({-1, WC_STATIC, L"Part of QuarvexTools", Du(4, 30, 100, 8), kShown});
  return d;
}

}  // namespace

void RegisterCracksDialogs(HINSTANCE module) {
  host::RegisterDialogTemplate(module, ParamsDialog());
  host::RegisterDialogTemplate(module, AboutDialog());
}

}  // namespace QVCracks
