/*
 * Builds the plug-in's eight rollout templates in code and registers them with the host. Each
 * builder function fills a Layout, whose methods append controls and move a running y position
 * down, so the order of calls is the order on screen. Done() then sets the size from the final
 * position. The control ids are the link to the parameter block descriptor, which names the same
 * ids for its parameters. Registration has to come before the host opens a rollout that uses one
 * of the templates.
 */
#include "object/trace_dialogs.h"

#include <string>
#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "object/trace_param_ids.h"

namespace {

// Base style for the standard buttons, to which each caller adds its button type.
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

// Dialog units of "MS Sans Serif" 8 in pixels: 6 x 13 pixel base units.
RECT Du(int x, int y, int w, int h) { return RECT{x * 6 / 4, y * 13 / 8, (x + w) * 6 / 4, (y + h) * 13 / 8}; }

// Builds one rollout top to bottom, 108 dialog units wide.
class Layout {
 public:
  explicit Layout(int id) { d_.id = id; }

  // The box is one row high and y moves down by the same 10 units, so it acts as a heading and
  // does not enclose the controls after it.
  void Group(int id, const wchar_t* text) {
    Add({id, WC_BUTTON, text, Du(4, y_, 100, 10), kShown | BS_GROUPBOX});
    y_ += 10;
  }
  // The row is 10 units high and the step 12, which leaves a gap of 2.
  void Check(int id, const wchar_t* text) {
    Add({id, WC_BUTTON, text, Du(10, y_, 90, 10), kShown | BS_AUTOCHECKBOX});
    y_ += 12;
  }
  // Buttons of one choice are added one after another, in the order of the values they stand for.
  void Radio(int id, const wchar_t* text) {
    Add({id, WC_BUTTON, text, Du(10, y_, 90, 10), kShown | BS_AUTORADIOBUTTON});
    y_ += 12;
  }
  void Button(int id, const wchar_t* text) {
    Add({id, CUSTBUTTONWINDOWCLASS, text, Du(10, y_, 88, 12)});
    y_ += 14;
  }
  void Swatch(int id) {
    Add({id, COLORSWATCHWINDOWCLASS, L"", Du(10, y_, 88, 12)});
    y_ += 14;
  }
  // A label (its own id or -1) with an edit field and its spinner on one row,
  // and optionally a button or check box at its end.
  void Spinner(int label, const wchar_t* text, int edit, int spin, int tail = 0, const wchar_t* tailText = nullptr,
               bool tailIsCheck = false) {
    // The columns are fixed: label 10 to 48, edit field 50 to 82, spinner 83 to 91, tail 93 to
    // 103, all within the 108 units of the rollout. The label sits 2 units lower to line up with
    // the text in the field.
    Add({label, WC_STATIC, text, Du(10, y_ + 2, 38, 8)});
    Add({edit, CUSTEDITWINDOWCLASS, L"", Du(50, y_, 32, 10)});
    Add({spin, SPINNERWINDOWCLASS, L"", Du(83, y_, 8, 10)});
    // A tail id of 0 means there is none, so 0 cannot be used as a real id. Only the check box
    // form gets a button type, and null text becomes an empty caption.
    if (tail)
      Add({tail, tailIsCheck ? WC_BUTTON : CUSTBUTTONWINDOWCLASS, tailText ? tailText : L"", Du(93, y_, 10, 10),
           tailIsCheck ? kShown | BS_AUTOCHECKBOX : kShown});
    y_ += 12;
  }
  void Label(int id, const wchar_t* text) {
    Add({id, WC_STATIC, text, Du(10, y_ + 2, 90, 8)});
    y_ += 10;
  }

  host::DialogTemplate Done() {
    // The extra 4 units match the margin that y_ starts with at the top. Measured from the origin,
    // right and bottom are the width and height. For Exterior, two check boxes take y from 4 to
    // 28, so the size is 108 by 32 units, or 162 by 52 pixels.
    const RECT size = Du(0, 0, 108, y_ + 4);
    d_.width = size.right;
    d_.height = size.bottom;
    return d_;
  }

 private:
  void Add(host::ControlTemplate c) { d_.controls.push_back(std::move(c)); }
  host::DialogTemplate d_;
  int y_ = 4;
};

host::DialogTemplate Parameters() {
  Layout l(IDD_TRACE_PARAMETERS);
  l.Group(-1, L"Size");
  // The "<" buttons have ids of their own that no block parameter is bound to, so a click on them
  // has to be handled by dialog code. The same holds for Show Current, Create Shape and Reload /
  // Update.
  l.Spinner(-1, L"Width :", IDC_WIDTH_EDIT, IDC_WIDTH_SPIN, IDC_WIDTH_ASPECT, L"<");
  l.Spinner(-1, L"Length :", IDC_LENGTH_EDIT, IDC_LENGTH_SPIN, IDC_LENGTH_ASPECT, L"<");
  // A custom button, because the block binds this id as a check button.
  l.Button(IDC_ENABLED, L"Enabled");
  return l.Done();
}

host::DialogTemplate Source() {
  Layout l(IDD_TRACE_SOURCE);
  l.Group(-1, L"Source");
  l.Radio(IDC_MODE_BITMAP, L"Bitmap");
  l.Radio(IDC_MODE_TEXMAP, L"TextureMap");
  l.Button(IDC_SHOW_CURRENT, L"Show Current");
  // Groups and labels with an id of their own can be reached by dialog code, for example to grey
  // them out. Those with -1 cannot be told apart.
  l.Group(IDC_GROUP_BITMAP, L"Bitmap");
  l.Button(IDC_BITMAP_BUTTON, L"None");
  l.Check(IDC_AUTO_RELOAD, L"Reload automatically");
  l.Group(IDC_GROUP_TEXMAP, L"TextureMap");
  l.Button(IDC_TEXMAP_BUTTON, L"None");
  l.Spinner(IDC_LABEL_TEXMAP_WIDTH, L"Width :", IDC_TEXMAP_WIDTH_EDIT, IDC_TEXMAP_WIDTH_SPIN);
  l.Spinner(IDC_LABEL_TEXMAP_HEIGHT, L"Height :", IDC_TEXMAP_HEIGHT_EDIT, IDC_TEXMAP_HEIGHT_SPIN);
  l.Spinner(IDC_LABEL_TEXMAP_SIZE, L"XYZ Size :", IDC_TEXMAP_SIZE_EDIT, IDC_TEXMAP_SIZE_SPIN);
  l.Group(-1, L"Interior Color");
  l.Swatch(IDC_COLOR);
  l.Group(-1, L"Thresholds");
  l.Spinner(-1, L"Val :", IDC_THRESH_V_EDIT, IDC_THRESH_V_SPIN);
  // The check box at the end of the hue and saturation rows switches that threshold on. It has no
  // caption, as the row's label serves for both.
  l.Spinner(IDC_LABEL_HUE, L"Hue :", IDC_THRESH_H_EDIT, IDC_THRESH_H_SPIN, IDC_USE_THRESH_H, L"", true);
  l.Spinner(IDC_LABEL_SAT, L"Sat :", IDC_THRESH_S_EDIT, IDC_THRESH_S_SPIN, IDC_USE_THRESH_S, L"", true);
  return l.Done();
}

host::DialogTemplate Interior() {
  Layout l(IDD_TRACE_INTERIOR);
  l.Check(IDC_RELAX, L"Relax Edges");
  l.Spinner(IDC_LABEL_ITERATIONS, L"Iterations :", IDC_RELAX_ITER_EDIT, IDC_RELAX_ITER_SPIN);
  l.Check(IDC_REMOVE_INTERIOR, L"Remove");
  l.Check(IDC_OPTIMIZE_INTERIOR, L"Optimize");
  l.Check(IDC_FRACTURE, L"Fracture");
  l.Group(IDC_GROUP_FRACTURE, L"Fracture Options");
  l.Spinner(IDC_LABEL_FRAGMENT_SIZE, L"Fragment Size :", IDC_FRACTURE_COUNT_EDIT, IDC_FRACTURE_COUNT_SPIN);
  l.Spinner(IDC_LABEL_VARIATION, L"Variation (%) :", IDC_FRACTURE_VAR_EDIT, IDC_FRACTURE_VAR_SPIN);
  l.Button(IDC_CREATE_SHAPE, L"Create Shape");
  return l.Done();
}

host::DialogTemplate Exterior() {
  Layout l(IDD_TRACE_EXTERIOR);
  l.Check(IDC_REMOVE_EXTERIOR, L"Remove");
  l.Check(IDC_OPTIMIZE_EXTERIOR, L"Optimize");
  return l.Done();
}

host::DialogTemplate Extension() {
  Layout l(IDD_TRACE_EXTENSION);
  l.Group(-1, L"Extend Sides");
  l.Check(IDC_EXTEND, L"Enabled");
  l.Spinner(IDC_LABEL_TOP, L"Top :", IDC_EXTEND_TOP_EDIT, IDC_EXTEND_TOP_SPIN);
  l.Spinner(IDC_LABEL_RIGHT, L"Right :", IDC_EXTEND_RIGHT_EDIT, IDC_EXTEND_RIGHT_SPIN);
  l.Spinner(IDC_LABEL_BOTTOM, L"Bottom :", IDC_EXTEND_BOTTOM_EDIT, IDC_EXTEND_BOTTOM_SPIN);
  l.Spinner(IDC_LABEL_LEFT, L"Left :", IDC_EXTEND_LEFT_EDIT, IDC_EXTEND_LEFT_SPIN);
  // Heads the two radio buttons below it, whose order gives extendMode its values 0 and 1.
  l.Label(IDC_LABEL_CREATE, L"Create :");
  l.Radio(IDC_EXTEND_SEPARATE, L"Separate Element");
  l.Radio(IDC_EXTEND_ATTACH, L"Attach to Exterior");
  l.Group(-1, L"Shell");
  // The check box carries the caption, so the amount row beneath it has an empty label.
  l.Check(IDC_SHELL_EXTERIOR, L"Exterior :");
  l.Spinner(-1, L"", IDC_SHELL_EXT_EDIT, IDC_SHELL_EXT_SPIN);
  l.Spinner(IDC_LABEL_SHELL_EXT_VAR, L"Variation :", IDC_SHELL_EXT_VAR_EDIT, IDC_SHELL_EXT_VAR_SPIN);
  l.Check(IDC_SHELL_INTERIOR, L"Interior :");
  l.Spinner(-1, L"", IDC_SHELL_INT_EDIT, IDC_SHELL_INT_SPIN);
  l.Spinner(IDC_LABEL_SHELL_INT_VAR, L"Variation :", IDC_SHELL_INT_VAR_EDIT, IDC_SHELL_INT_VAR_SPIN);
  l.Check(IDC_SHELL_LOCK, L"Lock");
  l.Spinner(IDC_LABEL_MAPSIZE, L"Mapsize :", IDC_MAPSIZE_EDIT, IDC_MAPSIZE_SPIN);
  l.Group(-1, L"Shell Offsets");
  l.Spinner(IDC_LABEL_OFFSET_EXT, L"Exterior :", IDC_OFFSET_EXT_EDIT, IDC_OFFSET_EXT_SPIN);
  l.Spinner(IDC_LABEL_OFFSET_EXT_VAR, L"Variation :", IDC_OFFSET_EXT_VAR_EDIT, IDC_OFFSET_EXT_VAR_SPIN);
  l.Spinner(IDC_LABEL_OFFSET_INT, L"Interior :", IDC_OFFSET_INT_EDIT, IDC_OFFSET_INT_SPIN);
  l.Spinner(IDC_LABEL_OFFSET_INT_VAR, L"Variation :", IDC_OFFSET_INT_VAR_EDIT, IDC_OFFSET_INT_VAR_SPIN);
  return l.Done();
}

host::DialogTemplate Selection() {
  Layout l(IDD_TRACE_SELECTION);
  l.Label(IDC_LABEL_SEL_EXTERIOR, L"Exterior :");
  // Top and Bottom here are bound to the parameters named Front and Back.
  l.Check(IDC_SEL_EXT_FRONT, L"Top");
  l.Check(IDC_SEL_EXT_SIDE, L"Side");
  l.Check(IDC_SEL_EXT_BACK, L"Bottom");
  l.Label(IDC_LABEL_SEL_INTERIOR, L"Interior :");
  l.Check(IDC_SEL_INT_FRONT, L"Top");
  l.Check(IDC_SEL_INT_SIDE, L"Side");
  l.Check(IDC_SEL_INT_BACK, L"Bottom");
  return l.Done();
}

host::DialogTemplate Advanced() {
  Layout l(IDD_TRACE_ADVANCED);
  // The seed is shared by fracture and the shell stages, so it stands outside the optimize group.
  l.Spinner(-1, L"Random Seed :", IDC_SEED_EDIT, IDC_SEED_SPIN);
  l.Group(-1, L"Optimize Settings");
  l.Spinner(IDC_LABEL_BIAS, L"Bias :", IDC_BIAS_EDIT, IDC_BIAS_SPIN);
  l.Check(IDC_AUTO_EDGE, L"Auto Edge");
  l.Check(IDC_REMOVE_COLLINEAR, L"Remove Collinear Verts");
  l.Group(-1, L"Parameters");
  l.Check(IDC_AUTO_UPDATE, L"Auto Update");
  l.Button(IDC_RELOAD, L"Reload / Update");
  return l.Done();
}

host::DialogTemplate Quarvex() {
  Layout l(IDD_TRACE_QUARVEX);
  l.Spinner(-1, L"Demolition Frame :", IDC_DEMOLITION_FRAME_EDIT, IDC_DEMOLITION_FRAME_SPIN);
  l.Check(IDC_ENABLE_AT_DEMOLITION, L"Enable at Demolition");
  return l.Done();
}

}  // namespace

void RegisterTraceDialogs(HINSTANCE module) {
  // The list holds function pointers, so each builder must take no arguments and return a template
  // by value. A rollout missing from this list has no template for the map that names it in
  // TraceBlock().
  for (host::DialogTemplate (*make)() : {Parameters, Source, Interior, Exterior, Extension, Selection, Advanced, Quarvex})
    host::RegisterDialogTemplate(module, make());
}
