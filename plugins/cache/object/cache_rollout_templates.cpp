// The dialog templates of the cache object's rollouts (the Per-Element
// Control rollout has its own), in pixels on the command panel's width, and
// the bitmaps of their button images.
#include <utility>
#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/imagelist.h"
#include "object/cache_params.h"
#include "object/cache_rollouts.h"

namespace QuarvexTools {

namespace {

// Describes each rollout as a list of controls with pixel rectangles and registers the results
// with the host. Every template function makes a Layout for its dialog id, adds rows from top to
// bottom at explicit y positions, and ends with done, which sets the height and gives the template
// away. The control ids are the link to the rest: the parameter block binds many of them to
// parameters, and the dialog procedures in cache_rollouts.cpp react to others.
// registerCacheRolloutTemplates runs all the template functions and also registers the button
// bitmaps.
constexpr int kWidth = 162;
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

// Controls placed row by row.
class Layout {
 public:
  explicit Layout(int id) { t_.id = id; t_.width = kWidth; }

  // Set 2 pixels lower and 12 high, so a label is centred on a 16-pixel edit field given the same
  // y.
  void label(int id, const wchar_t* text, int x, int y, int w = 60) {
    add(id, WC_STATIC, text, x, y + 2, w, 12);
  }
  void status(int id, int x, int y, int w) { add(id, CUSTSTATUSWINDOWCLASS, L"", x, y, w, 14); }
  void button(int id, const wchar_t* text, int x, int y, int w, int h = 18, DWORD style = kShown) {
    add(id, CUSTBUTTONWINDOWCLASS, text, x, y, w, h, style);
  }
  void push(int id, const wchar_t* text, int x, int y, int w) { add(id, WC_BUTTON, text, x, y, w, 18); }
  void check(int id, const wchar_t* text, int x, int y, int w = 140) {
    add(id, WC_BUTTON, text, x, y, w, 14, kShown | BS_AUTOCHECKBOX);
  }
  // No WS_GROUP is set, so the radio buttons of one dialog form a single set in which checking one
  // clears the others. Each template here has at most one such set; a second one would need the
  // style.
  void radio(int id, const wchar_t* text, int x, int y, int w = 140) {
    add(id, WC_BUTTON, text, x, y, w, 14, kShown | BS_AUTORADIOBUTTON);
  }
  void combo(int id, int x, int y, int w) { add(id, WC_COMBOBOX, L"", x, y, w, 20); }
  // Starts at 4 and is 154 wide, which leaves the same 4-pixel margin on the right. The controls
  // inside are separate entries placed by their own coordinates.
  void group(int id, const wchar_t* text, int y, int h) { add(id, WC_BUTTON, text, 4, y, kWidth - 8, h, kShown | BS_GROUPBOX); }
  // A label, an edit field and its spinner on one row.
  void spinner(const wchar_t* text, int edit, int spin, int y, int labelId = -1) {
    // The row runs from 8 to 153: label up to 78, edit field from 84 to 140, spinner from 141.
    label(labelId, text, 8, y, 70);
    add(edit, CUSTEDITWINDOWCLASS, L"", 84, y, 56, 16);
    add(spin, SPINNERWINDOWCLASS, L"", 141, y, 12, 16);
  }
  // LBS_EXTENDEDSEL allows several selected lines, which the Remove, All and Invert buttons of the
  // Record rollout depend on.
  void list(int id, int y, int h) {
    add(id, WC_LISTBOX, L"", 8, y, kWidth - 16, h, kShown | LBS_NOTIFY | LBS_EXTENDEDSEL);
  }
  // Moves the template out, so it has to be the last call on a Layout.
  host::DialogTemplate done(int height) {
    t_.height = height;
    return std::move(t_);
  }

 private:
  // Turns position and size into the corners RECT wants: x 48, y 6, width 106, height 14 becomes
  // 48, 6, 154, 20.
  void add(int id, const wchar_t* cls, const wchar_t* text, int x, int y, int w, int h, DWORD style = kShown) {
    t_.controls.push_back({id, cls, text, RECT{x, y, x + w, y + h}, style});
  }
  host::DialogTemplate t_;
};

host::DialogTemplate cacheFileTemplate() {
  Layout l(IDD_CACHE_FILE);
  l.label(-1, L"File :", 8, 6, 40);
  l.status(IDC_FILE_FIELD, 48, 6, 106);
  l.label(-1, L"Status :", 8, 24, 40);
  l.status(IDC_STATUS, 48, 24, 106);
  // Five buttons of 28 pixels at a pitch of 30 start at 8, 38, 68, 98 and 128, and the last one
  // ends at 156.
  int x = 8;
  for (const auto& [id, text] : std::vector<std::pair<int, const wchar_t*>>{
           {IDC_NEW, L"New.."}, {IDC_LOAD, L"Load.."}, {IDC_UNLOAD, L"Unload"}, {IDC_RELOAD, L"Reload"},
           {IDC_RELOAD_MATERIAL, L"Reload Material"}}) {
    l.button(id, text, x, 44, 28, 28);
    x += 30;
  }
  return l.done(78);
}

host::DialogTemplate fileInfoTemplate() {
  Layout l(IDD_FILE_INFO);
  const wchar_t* labels[7] = {L"File Size :", L"Mesh :", L"Animation :", L"Frames :", L"Step Size :",
                              L"FrameRate :", L"Nodes :"};
  // Label and field are paired by index, so the order of labels must match that of
  // kFileInfoFields. The last row starts at 6 + 16 * 6 = 102 and ends at 116, inside the height of
  // 122.
  for (int i = 0; i < 7; ++i) {
    l.label(-1, labels[i], 8, 6 + 16 * i, 64);
    l.status(kFileInfoFields[i], 76, 6 + 16 * i, 78);
  }
  return l.done(122);
}

host::DialogTemplate recordTemplate() {
  Layout l(IDD_RECORD);
  // 47 pixels square around the 45-pixel images that the dialog procedure sets on WM_INITDIALOG.
  l.button(IDC_REC_TRANSFORM, L"", 8, 4, 47, 47);
  l.button(IDC_REC_DEFORM, L"", 58, 4, 47, 47);
  l.button(IDC_REC_TOPOLOGY, L"", 108, 4, 47, 47);
  l.spinner(L"Start :", 1044, IDC_REC_START_SPIN, 56);
  l.spinner(L"End :", 1046, IDC_REC_END_SPIN, 74);
  l.button(IDC_REC_RANGE, L"Rng", 8, 92, 40);
  l.spinner(L"Step :", 1048, 1049, 112);
  l.label(-1, L"Nodes:", 8, 130, 60);
  l.list(IDC_NODE_LIST, 146, 90);
  int x = 8;
  // The order here is also the order of the images in the node bitmap, 0 for Pick to 4 for Remove.
  // At 27 pixels wide and a pitch of 29, the row ends at 151.
  for (int id : {IDC_PICK, IDC_ALL, IDC_INVERT, IDC_ADD, IDC_REMOVE}) {
    l.button(id, id == IDC_PICK ? L"Pick" : id == IDC_ALL ? L"All" : id == IDC_INVERT ? L"Invert"
                                        : id == IDC_ADD ? L"Add.." : L"Remove",
             x, 240, 27, 27);
    x += 29;
  }
  // Without WS_VISIBLE and disabled from the start, so it does not cover the check box that shares
  // its area.
  l.button(IDC_NONE, L"None", 8, 270, 40, 18, WS_CHILD | WS_DISABLED);
  l.check(1055, L"Save Material Library", 8, 272);
  l.check(1157, L"Empty Node List", 8, 290);
  l.push(IDC_RECORD, L"Record", 8, 310, kWidth - 16);
  return l.done(334);
}

host::DialogTemplate playbackTemplate() {
  Layout l(IDD_PLAYBACK);
  // The numeric ids in this template are those that AddParams names for the Playback map; changing
  // one on one side only would cut the control off from its parameter.
  l.spinner(L"Start Frame :", 1013, 1014, 4, 1096);
  l.spinner(L"Speed :", 1015, 1016, 22, 1097);
  l.spinner(L"FPS :", 1017, 1018, 40, 1166);
  l.label(1098, L"Sample :", 8, 58, 60);
  l.combo(1054, 76, 58, 78);
  l.check(1109, L"Reverse Playback", 8, 80);
  l.check(1037, L"Use Playback Graph", 8, 98);
  l.spinner(L"Frame :", 1038, 1039, 116);
  l.label(-1, L"Before :", 8, 136, 60);
  l.combo(1040, 76, 136, 78);
  l.label(-1, L"After :", 8, 158, 60);
  l.combo(1041, 76, 158, 78);
  l.label(-1, L"From :", 8, 182, 60);
  l.combo(IDC_UNITS_FROM, 76, 182, 78);
  l.label(-1, L"To :", 8, 204, 60);
  l.combo(IDC_UNITS_TO, 76, 204, 78);
  l.spinner(L"Scale :", 2016, 2017, 226);
  l.label(-1, L"Local :", 8, 248, 60);
  l.combo(1051, 76, 248, 78);
  l.label(-1, L"Slave :", 8, 270, 60);
  l.combo(1052, 76, 270, 78);
  l.group(-1, L" Trigger ", 292, 150);
  // The ids run in the order of the triggerMode values 0, 1 and 2, so the captions must keep this
  // order.
  l.radio(1089, L"None", 12, 306);
  l.radio(1090, L"By Gizmo", 12, 322);
  l.radio(1091, L"By OmniLight", 12, 338);
  l.button(IDC_PICK_OMNI, L"Pick Object..", 12, 356, 138);
  l.check(1099, L"Interactive Updates", 12, 378);
  l.push(IDC_UPDATE_NOW, L"Update Now", 12, 396, 138);
  l.label(1136, L"Sample :", 12, 418, 56);
  l.combo(1135, 76, 418, 74);
  return l.done(448);
}

host::DialogTemplate viewportTemplate() {
  Layout l(IDD_VIEWPORT_RENDER);
  l.spinner(L"Icon Size :", 1000, 1001, 4);
  l.check(1043, L"Display Cache", 8, 24);
  l.check(1042, L"Display Icon", 8, 40);
  l.check(1019, L"Force Wireframe", 8, 56);
  l.check(1020, L"Box Mode", 8, 72);
  l.check(1029, L"Interpolate", 8, 88);
  l.check(1159, L"Delete Invisible", 8, 104);
  l.group(1067, L" Invisible Objects ", 122, 48);
  l.check(1030, L"Hide Faces", 12, 136);
  l.check(1031, L"Draw Markers", 12, 152);
  l.group(-1, L" Render ", 176, 104);
  l.check(1032, L"Box Mode", 12, 190);
  l.check(1033, L"Interpolate", 12, 206);
  l.check(1050, L"Don't Delete", 12, 222);
  l.check(1034, L"Apply Material ID", 12, 238);
  l.spinner(L"Material ID :", 1035, 1036, 256);
  return l.done(286);
}

host::DialogTemplate explodeTemplate() {
  Layout l(IDD_EXPLODE);
  l.spinner(L"Start :", 1119, IDC_EXPLODE_START_SPIN, 4);
  l.spinner(L"End :", 1121, IDC_EXPLODE_END_SPIN, 22);
  l.button(IDC_EXPLODE_RANGE, L"Rng", 8, 40, 40);
  l.spinner(L"Step :", 1124, 1125, 62);
  l.group(-1, L" Key Reduction ", 82, 70);
  l.check(1128, L"Enabled", 12, 96);
  l.spinner(L"Step :", 1129, 1130, 112, 1133);
  l.spinner(L"Threshold :", 1131, 1132, 130, 1134);
  l.group(-1, L" Explode To ", 156, 96);
  // Same rule as for the trigger buttons: the order of ids 1137 to 1140 gives explodeTo its values
  // 0 to 3.
  l.radio(1137, L"Mesh", 12, 170);
  l.radio(1138, L"Poly", 12, 186);
  l.radio(1139, L"Original", 12, 202);
  l.radio(1140, L"Custom", 12, 218);
  l.button(IDC_EXPLODE_PICK, L"Pick Object..", 12, 234, 138);
  l.check(1127, L"Selected Elements Only", 8, 258);
  l.push(IDC_EXPLODE, L"Explode", 8, 278, kWidth - 16);
  return l.done(302);
}

host::DialogTemplate aboutTemplate() {
  Layout l(IDD_ABOUT);
  l.label(-1, L"Quarvex Cache", 8, 6, 146);
  l.label(-1, L"Version 1.3", 8, 22, 146);
  return l.done(42);
}

}  // namespace

void registerCacheRolloutTemplates(HINSTANCE module) {
  // Elements of an initializer list are const, so t is taken by value; the copy can then be moved
  // into the registration.
  for (host::DialogTemplate t : {cacheFileTemplate(), fileInfoTemplate(), recordTemplate(), playbackTemplate(),
                                 viewportTemplate(), explodeTemplate(), aboutTemplate()})
    host::RegisterDialogTemplate(module, std::move(t));
  // The pictures are the module's own; only their sizes matter here.
  host::RegisterBitmap(module, IDB_FILE_BUTTONS, 5 * 24, 24);
  host::RegisterBitmap(module, IDB_FILE_BUTTONS_MASK, 5 * 24, 24);
  // The width must be the image size times the number of images, because ImageList_Add cuts the
  // strip by width: 3 * 45 = 135 gives three record images, 5 * 25 = 125 five node images.
  host::RegisterBitmap(module, IDB_RECORD_BUTTONS, 3 * 45, 45);
  host::RegisterBitmap(module, IDB_RECORD_BUTTONS_MASK, 3 * 45, 45);
  host::RegisterBitmap(module, IDB_NODE_BUTTONS, 5 * 25, 25);
  host::RegisterBitmap(module, IDB_NODE_BUTTONS_MASK, 5 * 25, 25);
}

}  // namespace QuarvexTools
