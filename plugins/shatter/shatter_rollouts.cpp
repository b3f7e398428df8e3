// The rollouts' dialog procedures: what the parameter maps cannot do. The
// Lattice rollout shows the controls of the current lattice type and resizes
// to fit, keeps locked spinners proportional and runs the object list; the
// others switch controls by the settings they depend on, decide whether a
// released spinner forces an update, and keep the explode suffix in step.
#include "shatter_rollouts.h"

#include <algorithm>
#include <set>
#include <vector>

#include "QVShatter3dsMax.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/ids.h"
#include "host/imagelist.h"
#include "host/listview.h"
#include "host/node.h"
#include "host/parammap.h"
#include "host/strings.h"
#include "host/ui_color.h"
#include "shatter_classdesc.h"
#include "shatter_dialog_ids.h"
#include "shatter_enum_procs.h"
#include "shatter_object_pick.h"
#include "shatter_param_ids.h"
#include "shatter_push_table.h"
#include "shatter_strings.h"

using P = QVShatterParamID;

namespace {

constexpr COLORREF kStageHighlight = RGB(255, 96, 0);
constexpr COLORREF kTypeHighlight = RGB(45, 45, 45);
constexpr int kRollout = 950;  // stands for the rollout window itself in a layout

// Each interface obtained with GetICustButton has to be given back with ReleaseICustButton. When
// none is obtained the call does nothing, so callers need not check the control first.
void LookOf(HWND dlg, int id, int type, COLORREF highlight = kStageHighlight) {
  if (ICustButton* b = GetICustButton(GetDlgItem(dlg, id))) {
    b->SetType(type);
    b->SetHighlightColor(highlight);
    ReleaseICustButton(b);
  }
}

void SetButtonCheck(HWND dlg, int id, bool on) {
  if (ICustButton* b = GetICustButton(GetDlgItem(dlg, id))) {
    b->SetCheck(on ? TRUE : FALSE);
    ReleaseICustButton(b);
  }
}

void EnableIds(HWND dlg, std::initializer_list<int> ids, bool on) {
  for (int id : ids) EnableWindow(GetDlgItem(dlg, id), on ? TRUE : FALSE);
}

// The high bit of the key state tells whether the key is down; the low bit is the toggle state and
// must be masked out.
bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

void ForceUpdate(QuarvexShatter* mod) {
  if (mod->pblock) mod->pblock->NotifyDependents(FOREVER, PART_GEOM | PART_TOPO, REFMSG_CHANGE);
}

// The common answer to a spinner press and release: the drag state, and on
// release the change made while dragging evaluated now unless the rollout
// updates interactively.
bool SpinnerState(QuarvexShatter* mod, UINT msg, WPARAM wParam, bool interactive) {
  if (msg == CC_SPINNER_BUTTONDOWN) {
    // -1 marks a drag in progress; the release below replaces it with the id of the spinner let
    // go.
    mod->dialogParamId = -1;
    return true;
  }
  if (msg == CC_SPINNER_BUTTONUP) {
    mod->dialogParamId = LOWORD(wParam);
    if (!interactive) ForceUpdate(mod);
    return true;
  }
  return false;
}

// A picture strip of the plug-in cut into images of w x h.
HIMAGELIST Strip(int image, int mask, int w, int h) {
  const HINSTANCE module = GetQuarvexShatterDesc()->HInstance();
  // ImageList_Add cuts the bitmap by the list's image width, so picture k starts at x = k * w. The
  // width passed here therefore has to match the strip: with 22, picture 3 starts at 66.
  HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR24 | ILC_MASK, 4, 0);
  ImageList_Add(list, LoadBitmap(module, MAKEINTRESOURCE(image)), LoadBitmap(module, MAKEINTRESOURCE(mask)));
  return list;
}

// The four indices select the pictures for released, pressed, disabled released and disabled
// pressed. w and h are the drawn size and may differ from the list's, as for the lock button with
// 18 against 22.
void ImageOf(HWND dlg, int id, HIMAGELIST list, int out, int in, int outDis, int inDis, int w, int h) {
  if (ICustButton* b = GetICustButton(GetDlgItem(dlg, id))) {
    b->SetImage(list, out, in, outDis, inDis, w, h);
    ReleaseICustButton(b);
  }
}

// Common base of the rollout procedures. It holds the modifier without owning it and owns the
// image lists given to Keep. DeleteThis uses delete, so instances have to come from new.
class ShatterDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit ShatterDlgProc(QuarvexShatter* m) : mod(m) {}
  ~ShatterDlgProc() override {
    for (HIMAGELIST l : images) ImageList_Destroy(l);
  }
  void DeleteThis() override { delete this; }
  // Takes over the list and returns the same handle, so a strip can be created, kept and used in
  // one expression.
  HIMAGELIST Keep(HIMAGELIST l) {
    images.push_back(l);
    return l;
  }
  QuarvexShatter* mod;
  std::vector<HIMAGELIST> images;  // the rollout's image lists, freed with it
};

// --- Lattice ---------------------------------------------------------------------

struct LayoutGroup {
  // Refresh sets this from the current types, and Apply reads it to show and place the group's
  // controls or to hide them.
  bool shown = false;
  std::vector<LayoutGroup> children;
  struct Placed {
    int id;
    // Client coordinates of the rollout, measured once by Build before any control has been moved.
    RECT rect;
  };
  std::vector<Placed> controls;
};

// One button and the value it stands for: pressing it stores value in param, and it shows as
// pressed while param has that value. Tooltip 0 means none.
struct TypeButton {
  int button;
  ParamID param;
  int value;
  int tooltip;
};
// InitDialog addresses these rows by position when it hands out the toolbar pictures: 0 and 1, 2
// to 5, 6 and 7. Reordering rows means changing its toolbar table too.
constexpr TypeButton kTypeButtons[] = {
    {kTypeTetraButton, P::fragment_type, 0, 358},         {kTypePointCloudButton, P::fragment_type, 1, 359},
    {kVoronoiRandomButton, P::voronoi_type, 0, 361},      {kVoronoiRandomButton + 1, P::voronoi_type, 1, 362},
    {kVoronoiRandomButton + 2, P::voronoi_type, 2, 363},  {kVoronoiRandomButton + 3, P::voronoi_type, 3, 364},
    {kTetraCubesButton, P::tetra_type, 0, 0},             {kTetraShearButton, P::tetra_type, 1, 0},
};

std::vector<int> Range(int from, int to) {
  std::vector<int> ids;
  // Both ends are included, so Range(1231, 1233) gives three ids; from above to gives an empty
  // list.
  for (int id = from; id <= to; ++id) ids.push_back(id);
  return ids;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The item data of the list view's rows (selected ones only when asked),
// from the last row to the first; removing them too when asked.
std::vector<LPARAM> RowHandles(HWND list, bool selectedOnly, bool remove = false) {
  std::vector<LPARAM> out;
  // Walking backwards keeps the indices still to be visited valid when a row is deleted on the
  // way.
  for (int i = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)) - 1; i >= 0; --i) {
    if (selectedOnly && !SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED)) continue;
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = i;
    SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    // The item data has to be read before the deletion below, since afterwards index i names
    // another row or none.
    out.push_back(item.lParam);
    if (remove) SendMessage(list, LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
  }
  return out;
}

// The item data of a row whose node is gone: no node has this handle.
constexpr LPARAM kDeletedRow = static_cast<LPARAM>(0xFFFFFFFFu);

// The list's icon of a node's object: 0 geometry, 1 shape, 2 particles, -1
// (none) for anything else.
int ObjectIcon(INode* n, TimeValue t) {
  Object* obj = n->EvalWorldState(t).obj;
  if (!obj) return -1;
  // The order decides: a shape or particle system that can also be converted to defObjectClassID
  // keeps its own icon because the conversion is tested last.
  if (obj->IsShapeObject()) return 1;
  if (obj->IsParticleSystem()) return 2;
  return obj->CanConvertToType(defObjectClassID) ? 0 : -1;
}

class ModDlgProcMain : public ShatterDlgProc {
 public:
  using ShatterDlgProc::ShatterDlgProc;
  ~ModDlgProcMain() override {
    // Clears the modifier's pointer just when it still names this object. CloseRollouts may have
    // cleared it already, or OpenRollouts may have stored a newer dialog there.
    if (mod->latticeDialog == this) mod->latticeDialog = nullptr;
  }

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (!mod->ip) return FALSE;
    // Window and map are remembered from each message because Refresh and FillObjectList are also
    // called from outside, where no message supplies them.
    window = hWnd;
    this->map = map;
    switch (msg) {
      case WM_INITDIALOG: InitDialog(); return TRUE;
      case WM_COMMAND: return Command(t, LOWORD(wParam), lParam);
      case CC_SPINNER_BUTTONDOWN:
      case CC_SPINNER_BUTTONUP:
        // With the lock on, the ratios are taken relative to the spinner being touched. At the
        // press its value has not moved yet, so they describe the state before the drag.
        if (mod->pblock->GetInt(P::lock_spin, t)) RecordLockRatiosFor(LOWORD(wParam), t);
        SpinnerState(mod, msg, wParam, mod->pblock->GetInt(P::fragment_update, t) != 0);
        return FALSE;
      default: return FALSE;
    }
  }

  // Marks the groups that belong to the current types, presses the matching type buttons and lets
  // Apply carry it out. It returns early when the layout already shows these types, so it can be
  // called often.
  void Refresh() {
    if (!window) return;
    IParamBlock2* pb = mod->pblock;
    const int type = pb->GetInt(P::fragment_type, 0);
    const int vtype = pb->GetInt(P::voronoi_type, 0);
    const int ttype = pb->GetInt(P::tetra_type, 0);
    // A type a script changed shows too, not only one a type button changed.
    const int now[3] = {type, vtype, ttype};
    if (layoutValid && std::equal(now, now + 3, applied)) return;
    layoutValid = true;
    std::copy(now, now + 3, applied);
    SetWindowText(GetDlgItem(window, kLatticeGroup), type != 0 ? L"Point Cloud" : L"Lattice");
    for (std::size_t k = 0; k < layout.children.size(); ++k) {
      LayoutGroup& g = layout.children[k];
      // Child k of the layout belongs to fragment type k, and its own children to the subtype.
      // Type 1 with voronoi type 2 shows children[1].children[2] and no other leaf.
      g.shown = static_cast<int>(k) == type;
      for (std::size_t s = 0; s < g.children.size(); ++s)
        g.children[s].shown = g.shown && static_cast<int>(s) == (type == 0 ? ttype : vtype);
    }
    for (const TypeButton& b : kTypeButtons) {
      const bool current = pb->GetInt(b.param, 0) == b.value;
      SetButtonCheck(window, b.button, current);
      // The button of the current type is pressed and disabled, so a click cannot release it and
      // leave no type chosen.
      EnableWindow(GetDlgItem(window, b.button), current ? FALSE : TRUE);
    }
    Apply(layout);
  }

  // Rebuilds the rows from the block's node list, which is the authority; the view is just a copy.
  // The selection is carried over by node handle because row numbers may change.
  void FillObjectList() {
    HWND list = GetDlgItem(window, kObjectList);
    if (!list) return;
    std::set<LPARAM> selected;
    for (LPARAM h : RowHandles(list, true)) selected.insert(h);
    // Drawing is off during the rebuild to avoid flicker. Any new exit from here on must switch it
    // on again, as the last line does, or the list stays frozen.
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    IParamBlock2* pb = mod->pblock;
    const TimeValue t = GetCOREInterface()->GetTime();
    LRESULT firstSelected = -1;
    for (int i = 0; i < pb->Count(P::voronoi_object_obj_list); ++i) {
      INode* n = pb->GetINode(P::voronoi_object_obj_list, 0, i);
      const bool live = n && host::IsLiveNode(n);
      std::wstring name = live ? n->GetName() : L"< Deleted >";
      LVITEM item;
      item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
      item.iItem = i;
      // Points into the local string, which lives until the row has been inserted and its icon
      // chosen.
      item.pszText = name.data();
      item.lParam = live ? static_cast<LPARAM>(n->GetHandle()) : kDeletedRow;
      item.iImage = live ? ObjectIcon(n, t) : -1;
      const LRESULT row = SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
      // Rows of deleted nodes all carry kDeletedRow, so their selection cannot be told apart and
      // is not restored.
      if (live && selected.count(item.lParam)) {
        LVITEM state;
        state.stateMask = state.state = LVIS_SELECTED;
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
        if (firstSelected < 0) firstSelected = row;
      }
    }
    if (firstSelected >= 0) SendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(firstSelected), FALSE);
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
  }

  HWND window = nullptr;
  IParamMap2* map = nullptr;
  LayoutGroup layout;
  // False makes the next Refresh apply the layout even if the types equal those in applied.
  bool layoutValid = false;
  int applied[3] = {-1, -1, -1};  // the types the layout shows

 private:
  void InitDialog() {
    IParamBlock2* pb = mod->pblock;
    SetUpObjectList();
    // The same condition as in RefreshObjectList: the list is filled just for the one type
    // combination that shows it.
    if (pb->GetInt(P::fragment_type, 0) == 1 && pb->GetInt(P::voronoi_type, 0) == 3) FillObjectList();
    LookOf(window, P::fragment_go, CBT_CHECK);
    LookOf(window, P::button_reset, CBT_PUSH);
    LookOf(window, P::lock_spin, CBT_CHECK);
    ImageOf(window, P::lock_spin, Keep(Strip(902, 903, 22, 22)), 2, 3, 2, 3, 18, 18);
    // The toolbars: one image pair per button, in button order.
    struct Toolbar {
      int image, mask, size, first, count;
    };
    // first and count select rows of kTypeButtons. The second bar, with 2 and 4, covers rows 2 to
    // 5, the four voronoi buttons.
    const Toolbar bars[] = {{901, 900, 44, 0, 2}, {140, 139, 22, 2, 4}, {143, 142, 22, 6, 2}};
    for (const Toolbar& bar : bars) {
      HIMAGELIST strip = Keep(Strip(bar.image, bar.mask, bar.size, bar.size));
      for (int k = 0; k < bar.count; ++k) {
        const int id = kTypeButtons[bar.first + k].button;
        LookOf(window, id, CBT_CHECK);
        // Button k owns pictures 2k and 2k + 1, so k = 3 uses 6 and 7. The disabled pictures
        // repeat the enabled ones because Refresh disables the current button, which must still
        // look pressed and not greyed.
        ImageOf(window, id, strip, 2 * k, 2 * k + 1, 2 * k, 2 * k + 1, bar.size, bar.size);
      }
    }
    LookOf(window, P::voronoi_rad_restrict_to_plane, CBT_CHECK);
    ImageOf(window, P::voronoi_rad_restrict_to_plane, Keep(Strip(137, 136, 54, 16)), 0, 1, 2, 2, 54, 16);
    LookOf(window, kObjectPickButton, CBT_CHECK);
    LookOf(window, kObjectRemoveButton, CBT_PUSH);
    // Build has to run first: it measures the controls where the dialog template put them and
    // clears layoutValid, which makes Refresh apply the layout.
    Build();
    Refresh();
  }

  void SetUpObjectList() {
    HWND list = GetDlgItem(window, kObjectList);
    if (!list) return;
    RECT r{};
    GetClientRect(list, &r);
    LVCOLUMN column;
    column.cx = r.right - r.left;
    // pszText is a pointer to writable text, so a string literal cannot be assigned to it
    // directly.
    wchar_t empty[1] = L"";
    column.pszText = empty;
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    IColorManager* colours = ColorMan();
    SendMessage(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colours->GetColor(5)));
    SendMessage(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(colours->GetColor(5)));
    SendMessage(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colours->GetColor(8)));
    SendMessage(list, LVM_SETOUTLINECOLOR, 0, static_cast<LPARAM>(colours->GetColor(8)));
    SendMessage(list, LVM_SETIMAGELIST, 1 /* small icons */, reinterpret_cast<LPARAM>(Keep(Strip(145, 144, 16, 16))));
  }

  // Converts a control's screen rectangle to the rollout's client coordinates. delta moves the
  // bottom edge alone, so it changes the height and not the position.
  RECT RectOf(int id, int delta) {
    RECT r{};
    HWND w = id == kRollout ? window : GetDlgItem(window, id);
    GetWindowRect(w, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(window, &a);
    ScreenToClient(window, &b);
    return RECT{a.x, a.y, b.x, b.y + delta};
  }

  // Builds one leaf of the layout. delta is in pixels and goes to the frame and the rollout
  // window; the listed controls keep their size. With -22 a rollout 600 high in the template
  // becomes 578.
  LayoutGroup Group(int delta, const std::vector<int>& ids) {
    LayoutGroup g;
    g.controls.push_back({kLatticeGroup, RectOf(kLatticeGroup, delta)});
    g.controls.push_back({kRollout, RectOf(kRollout, delta)});
    for (int id : ids)
      if (GetDlgItem(window, id)) g.controls.push_back({id, RectOf(id, 0)});
    return g;
  }

  // The order of the children is the mapping: type0 follows the values of tetra_type and type1
  // those of voronoi_type. A new type needs its group at the matching index, with the height
  // difference from the template as delta.
  void Build() {
    layout = LayoutGroup{};
    layoutValid = false;
    layout.shown = true;
    // Controls shared by both tetra layouts are listed in each group, as those in cloud are for
    // type1; Apply depends on its order to keep them visible.
    const std::vector<int> tetra = Join({{1244, kTetraCubesButton, kTetraShearButton}, Range(1231, 1233),
                                         {1012, 1234, 1015, 1016, 1237, 1013, 1014}});
    LayoutGroup type0;
    type0.children.push_back(Group(-22, Join({tetra, Range(1006, 1011)})));
    type0.children.push_back(Group(-22, Join({tetra, Range(1168, 1173)})));
    const std::vector<int> cloud = Join({{1207}, Range(kVoronoiRandomButton, kVoronoiRandomButton + 3)});
    LayoutGroup type1;
    type1.children.push_back(Group(20, Join({cloud, Range(1214, 1216), {1302, 1304, 1300}, Range(1217, 1230)})));
    type1.children.push_back(Group(-100, Join({cloud, {1303, 1305, 1301}})));
    type1.children.push_back(Group(140, Join({cloud, Range(1247, 1278)})));
    type1.children.push_back(Group(223, Join({cloud, Range(1281, 1299)})));
    // Shown for voronoi_type 4, a value no row of kTypeButtons sets.
    type1.children.push_back(Group(-98, Join({cloud, Range(1208, 1210)})));
    layout.children = {type0, type1, Group(0, {})};
    for (const TypeButton& b : kTypeButtons)
      if (ICustButton* btn = GetICustButton(GetDlgItem(window, b.button))) {
        btn->SetHighlightColor(kTypeHighlight);
        if (b.tooltip) btn->SetTooltip(true, GetString(b.tooltip));
        ReleaseICustButton(btn);
      }
  }

  static const wchar_t* GetString(int id);

  void Apply(const LayoutGroup& g) {
    // Hidden groups go first and shown ones after them. A control listed in both, such as a type
    // button, is thus hidden and then shown again; the other order would leave it invisible.
    for (const LayoutGroup& c : g.children)
      if (!c.shown) Apply(c);
    for (const LayoutGroup& c : g.children)
      if (c.shown) Apply(c);
    for (const LayoutGroup::Placed& p : g.controls) {
      const int w = p.rect.right - p.rect.left, h = p.rect.bottom - p.rect.top;
      if (p.id == kRollout) {
        // Every leaf holds an entry for the rollout window, so a hidden one must not resize it.
        if (!g.shown) continue;
        SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
        if (IRollupWindow* rollup = map ? map->GetIRollup() : nullptr) {
          const int page = rollup->GetPanelIndex(window);
          // The panel keeps its own height for each page, so it is told as well; otherwise the
          // page would not follow the resized dialog. A negative index means the window is no page
          // of it.
          if (page >= 0) rollup->SetPageDlgHeight(page, h);
        }
        continue;
      }
      HWND c = GetDlgItem(window, p.id);
      // The frame belongs to every leaf and is never hidden, just resized by the shown one.
      if (p.id != kLatticeGroup) ShowWindow(c, g.shown ? SW_SHOW : SW_HIDE);
      if (g.shown) MoveWindow(c, p.rect.left, p.rect.top, w, h, TRUE);
    }
  }

  // ratio[k] = 1, ratio[i] = value[i] / value[k] for the other two.
  void RecordLockRatios(int group, int k, TimeValue t) {
    static const ParamID kGroups[2][3] = {{P::num_cubes_x, P::num_cubes_y, P::num_cubes_z},
                                          {P::fragment_density_x, P::fragment_density_y, P::fragment_density_z}};
    const ParamID* ids = kGroups[group];
    // Example for cubes 10, 20, 5 with k = 0: the base is 10 and the ratios are 1, 2 and 0.5 in
    // lockRatios[0] to [2]. The density triple uses [3] to [5]. A base of 0 gives ratio 1 for all
    // three instead of a division by zero.
    const float base = static_cast<float>(mod->pblock->GetInt(ids[k], t));
    for (int i = 0; i < 3; ++i)
      mod->lockRatios[group * 3 + i] =
          i == k ? 1.0f : (base != 0.0f ? static_cast<float>(mod->pblock->GetInt(ids[i], t)) / base : 1.0f);
  }

  // Spinners and their edit fields of the two locked triples.
  void RecordLockRatiosFor(int id, TimeValue t) {
    // Rows 0 and 1 are the spinners and rows 2 and 3 their edit fields, so g % 2 gives the triple.
    // kFragmentDensityZEdit sits at g = 3, k = 2 and records triple 1 relative to z. Other ids
    // match nothing.
    const int groups[4][3] = {{P::num_cubes_x, P::num_cubes_y, P::num_cubes_z},
                              {P::fragment_density_x, P::fragment_density_y, P::fragment_density_z},
                              {kNumCubesXEdit, kNumCubesYEdit, kNumCubesZEdit},
                              {kFragmentDensityXEdit, kFragmentDensityYEdit, kFragmentDensityZEdit}};
    for (int g = 0; g < 4; ++g)
      for (int k = 0; k < 3; ++k)
        if (groups[g][k] == id) RecordLockRatios(g % 2, k, t);
  }

  INT_PTR Command(TimeValue t, int id, LPARAM lParam) {
    QVVoronoiNodePicker& picker = TheVoronoiNodePicker();
    // The picker is shared, so each command points it at this modifier and window.
    // continueWithShift is reset here and set again just when the pick button starts the mode.
    picker.mod = mod;
    picker.rollout = window;
    picker.continueWithShift = false;
    IParamBlock2* pb = mod->pblock;
    if (id == P::fragment_go) {
      // Other notifications of the button carry neither value and are dropped before anything is
      // pushed.
      if (lParam != kStageButtonOff && lParam != kStageButtonOn) return TRUE;
      SetButtonCheck(window, id, lParam == kStageButtonOn);
      UpdateShatterParams push(P::fragment_go, t, pb);
      mod->EnumModContexts(&push);
      return FALSE;
    }
    if (pb->GetInt(P::lock_spin, t)) RecordLockRatiosFor(id, t);
    for (const TypeButton& b : kTypeButtons)
      if (b.button == id) {
        // The types are read again after SetValue because the stored value decides, not the
        // requested one. Any difference clears layoutValid, so the next Refresh applies the
        // layout; an unchanged set of types leaves it valid.
        const int before[3] = {pb->GetInt(P::fragment_type, 0), pb->GetInt(P::voronoi_type, 0), pb->GetInt(P::tetra_type, 0)};
        pb->SetValue(b.param, t, b.value);
        const int after[3] = {pb->GetInt(P::fragment_type, 0), pb->GetInt(P::voronoi_type, 0), pb->GetInt(P::tetra_type, 0)};
        layoutValid = std::equal(before, before + 3, after);
        return FALSE;
      }
    if (id == kObjectPickButton) {
      Interface* core = GetCOREInterface();
      // The button toggles: while this picker is active a press ends the mode, otherwise whatever
      // mode is active is ended before the picker starts.
      if (core->GetCurPickMode() == &picker) {
        SetButtonCheck(window, kObjectPickButton, false);
        core->ClearPickMode();
      } else {
        core->ClearPickMode();
        picker.continueWithShift = true;
        core->SetPickMode(&picker);
      }
      return FALSE;
    }
    if (id == kObjectRemoveButton) Remove(t);
    return FALSE;
  }

  // Drops the selected objects, or with Shift the whole list whatever is selected. Both branches
  // change the block silently inside one undo step and share the update at the end.
  void Remove(TimeValue t) {
    IParamBlock2* pb = mod->pblock;
    HWND list = GetDlgItem(window, kObjectList);
    if (ShiftHeld()) {
      if (pb->Count(P::voronoi_object_obj_list) == 0) return;
      SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
      theHold.Begin();
      // The old list has to be recorded before it is changed, within Begin and Accept, for undo to
      // bring it back.
      HoldObjectList(mod, t);
      // Without this each change to the list would send its own notification; the single one at
      // the end of the method replaces them.
      pb->EnableNotifications(FALSE);
      pb->SetCount(P::voronoi_object_obj_list, 0);
      pb->EnableNotifications(TRUE);
      theHold.Accept(L"Clear Object List");
    } else {
      std::set<LPARAM> removed;
      for (LPARAM h : RowHandles(list, true, true)) removed.insert(h);
      // Leaves before theHold.Begin, so pressing the button with nothing selected adds no empty
      // undo entry.
      if (removed.empty()) return;
      theHold.Begin();
      HoldObjectList(mod, t);
      pb->EnableNotifications(FALSE);
      // Runs from the end because Delete closes the gap; going forward would skip the entry after
      // each deleted one.
      for (int i = pb->Count(P::voronoi_object_obj_list) - 1; i >= 0; --i) {
        INode* n = pb->GetINode(P::voronoi_object_obj_list, t, i);
        // The handle is formed as in FillObjectList so that it matches the row's item data. All
        // dead nodes share kDeletedRow, so removing one such row from the view removes every dead
        // entry from the block.
        const LPARAM handle = n && host::IsLiveNode(n) ? static_cast<LPARAM>(n->GetHandle()) : kDeletedRow;
        if (removed.count(handle)) pb->Delete(P::voronoi_object_obj_list, i, 1);
      }
      pb->EnableNotifications(TRUE);
      theHold.Accept(L"Remove Object(s)");
    }
    // The notifications were off, so the follow-up is done by hand: the contexts are invalidated,
    // then the shorter list is pushed to them, and the dependents are told last, when an
    // evaluation already finds the new list.
    ShatterInvalidate all(ShatterStage::FrVertices);
    all.flag = true;
    mod->EnumModContexts(&all);
    UpdateShatterParams push(P::voronoi_object_obj_list, t, pb);
    mod->EnumModContexts(&push);
    mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
};

// --- Damage, Clusters, Mesh, Explode, About ------------------------------------------

constexpr int kSmallChecks[] = {1078, 1089, 1100, 1114, 1115, 1116, 1044, 1051, 1055, 1058, 1176, 1177, 1178,
                                1198, 1155, 1073, 1074, 1070, 1059, 1065, 1199, 1160, 1126, 1125, 1124};

// The rollout's small ON/OFF switches, and its interactive-update button.
void SmallChecks(ShatterDlgProc& proc, HWND dlg, int interactive = 0) {
  // Loaded at the first switch found, so a rollout without any creates no image list. kSmallChecks
  // covers several rollouts, and ids absent from this dialog are skipped.
  HIMAGELIST strip = nullptr;
  for (int id : kSmallChecks) {
    if (!GetDlgItem(dlg, id)) continue;
    if (!strip) strip = proc.Keep(Strip(137, 136, 54, 16));
    LookOf(dlg, id, CBT_CHECK);
    ImageOf(dlg, id, strip, 0, 1, 2, 2, 54, 16);
  }
  if (interactive) {
    LookOf(dlg, interactive, CBT_CHECK);
    ImageOf(dlg, interactive, proc.Keep(Strip(902, 903, 22, 22)), 0, 0, 1, 1, 22, 22);
  }
}

// Type 0 disables all the noise controls, types 1 to 3 enable all of them, and from 4 on the gain
// group alone is disabled.
void DamageNoiseRule(HWND dlg, int n) {
  EnableIds(dlg, {kDamageNoiseFrequenceLabel, kDamageNoiseFrequenceEdit, P::damage_noise_frequence,
                  kDamageNoiseLowLabel, kDamageNoiseLowEdit, P::damage_noise_low, kDamageNoiseHighLabel,
                  kDamageNoiseHighEdit, P::damage_noise_high},
            n > 0);
  EnableIds(dlg, {kDamageNoiseGainLabel, kDamageNoiseGainEdit, P::damage_noise_gain}, n >= 1 && n <= 3);
}

class ModDlgProcDamage : public ShatterDlgProc {
 public:
  using ShatterDlgProc::ShatterDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (!mod->ip) return FALSE;
    IParamBlock2* pb = mod->pblock;
    if (msg == WM_INITDIALOG) {
      LookOf(hWnd, P::damage_go, CBT_CHECK);
      LookOf(hWnd, P::damage_opt_snapshot, CBT_PUSH);
      SmallChecks(*this, hWnd, P::update_damage);
      DamageNoiseRule(hWnd, pb->GetInt(P::damage_noise_type_ui, t));
    } else if (msg == WM_COMMAND && LOWORD(wParam) == P::update_damage && lParam == kStageButtonOff) {
      SetButtonCheck(hWnd, P::update_damage, false);
    } else {
      // Counts as interactive just while mesh_glue is off; with glue on, a release forces the
      // update even if update_damage is set.
      SpinnerState(mod, msg, wParam, pb->GetInt(P::update_damage, t) && !pb->GetInt(P::mesh_glue, t));
    }
    return FALSE;
  }
};

class ModDlgProcClusters : public ShatterDlgProc {
 public:
  using ShatterDlgProc::ShatterDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (!mod->ip) return FALSE;
    IParamBlock2* pb = mod->pblock;
    if (msg == WM_INITDIALOG) {
      LookOf(hWnd, P::clusters_go, CBT_CHECK);
      SmallChecks(*this, hWnd, P::clusters_update);
      // Sets the label once, from the state of damage_go when the rollout opens.
      EnableIds(hWnd, {kClustersUseDamageLabel}, pb->GetInt(P::damage_go, t) != 0);
    } else if (msg == WM_COMMAND && LOWORD(wParam) == P::clusters_go && lParam == kStageButtonOff) {
      SetButtonCheck(hWnd, P::clusters_go, false);
    } else {
      SpinnerState(mod, msg, wParam, pb->GetInt(P::clusters_update, t) && !pb->GetInt(P::mesh_glue, t));
    }
    return FALSE;
  }
};

void MeshGlueRule(HWND dlg, bool glue) { EnableIds(dlg, {kMeshRelaxLabel, kMeshTessellateLabel, kTesselateCheck}, glue); }
// The weld and cap controls can be used just while mesh_pre_shatter is on. The rule is applied at
// opening and again on each command from that switch.
void MeshPreShatterRule(HWND dlg, bool on) {
  EnableIds(dlg, {P::mesh_pre_weld, P::mesh_pre_cap, P::mesh_pre_weld_threshold}, on);
}

class ModDlgProcMesh : public ShatterDlgProc {
 public:
  using ShatterDlgProc::ShatterDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
    if (!mod->ip) return FALSE;
    IParamBlock2* pb = mod->pblock;
    if (msg == WM_INITDIALOG) {
      SmallChecks(*this, hWnd);
      MeshGlueRule(hWnd, pb->GetInt(P::mesh_glue, t) != 0);
      MeshPreShatterRule(hWnd, pb->GetInt(P::mesh_pre_shatter, t) != 0);
    } else if (msg == WM_COMMAND && LOWORD(wParam) == P::mesh_glue) {
      MeshGlueRule(hWnd, pb->GetInt(P::mesh_glue, t) != 0);
    } else if (msg == WM_COMMAND && LOWORD(wParam) == P::mesh_pre_shatter) {
      MeshPreShatterRule(hWnd, pb->GetInt(P::mesh_pre_shatter, t) != 0);
    } else {
      // This rollout has no update switch of its own and follows fragment_update, the setting the
      // Lattice rollout uses.
      SpinnerState(mod, msg, wParam, pb->GetInt(P::fragment_update, t) != 0);
    }
    return FALSE;
  }
};

class ModDlgProcExplode : public ShatterDlgProc {
 public:
  using ShatterDlgProc::ShatterDlgProc;
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
    if (!mod->ip) return FALSE;
    IParamBlock2* pb = mod->pblock;
    if (msg == WM_INITDIALOG) {
      LookOf(hWnd, P::explode_go, CBT_PUSH);
      SmallChecks(*this, hWnd);
      const MCHAR* suffix = pb->GetStr(P::explode_suffix, 0);
      SetWindowText(GetDlgItem(hWnd, P::explode_suffix), suffix ? suffix : L"");
    } else if (msg == WM_COMMAND && LOWORD(wParam) == P::explode_suffix) {
      switch (HIWORD(wParam)) {
        // Typed letters belong to the field, not to the host's shortcuts.
        case EN_SETFOCUS: GetCOREInterface()->DisableAccelerators(); break;
        // Has to pair with the call above, or the host's shortcuts would stay off after the field
        // is left.
        case EN_KILLFOCUS: GetCOREInterface()->EnableAccelerators(); break;
        case EN_CHANGE: {
          // Takes up to 511 characters and the terminator; GetWindowText cuts longer text.
          wchar_t text[512] = L"";
          GetWindowText(GetDlgItem(hWnd, P::explode_suffix), text, 512);
          // Each typed letter arrives here, so the suffix is stored without notifying anyone;
          // otherwise every key press would announce a change.
          pb->EnableNotifications(FALSE);
          pb->SetValue(P::explode_suffix, 0, text);
          pb->EnableNotifications(TRUE);
          break;
        }
        default: break;
      }
    }
    return FALSE;
  }
};

class ModDlgProcAbout : public ShatterDlgProc {
 public:
  using ShatterDlgProc::ShatterDlgProc;
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) override {
    if (!mod->ip || msg != WM_INITDIALOG) return FALSE;
    if (ICustStatus* s = GetICustStatus(GetDlgItem(hWnd, kAboutVersion))) {
      MSTR text;
      text.printf(L"%d.%d", 1, 3);
      s->SetText(text);
      s->SetTextFormat(STATUSTEXT_LEFT);
      ReleaseICustStatus(s);
    }
    return FALSE;
  }
};

const wchar_t* ModDlgProcMain::GetString(int id) { return ShatterString(id); }

IParamMap2* MapOf(int map) { return GetQuarvexShatterDesc()->GetParamMap(&ShatterParamBlockDesc(), static_cast<short>(map)); }

}  // namespace

// Needs the parameter maps to exist already. It stores the window of each of the first five maps,
// then gives all six their dialog procedure.
void OpenRollouts(QuarvexShatter* mod) {
  // Entry i belongs to map i, so the order has to follow ShatterMap. The About map has no window
  // stored.
  HWND* windows[5] = {&mod->rolloutLattice, &mod->rolloutDamage, &mod->rolloutClusters, &mod->rolloutMesh,
                      &mod->rolloutExplode};
  for (int i = 0; i < 5; ++i) {
    IParamMap2* m = MapOf(i);
    *windows[i] = m ? m->GetHWnd() : nullptr;
  }
  const auto install = [&](int map, ShatterDlgProc* proc) {
    // The map takes over the procedure. When there is no map nothing else would free it, so it is
    // deleted at once.
    if (IParamMap2* m = MapOf(map)) m->SetUserDlgProc(proc);
    else proc->DeleteThis();
  };
  auto* lattice = new ModDlgProcMain(mod);
  // Has to be set before install: if the Lattice map is absent, install deletes the procedure and
  // its destructor clears this pointer again. Set afterwards, it would point to freed memory.
  mod->latticeDialog = lattice;
  install(0, lattice);
  install(1, new ModDlgProcDamage(mod));
  install(2, new ModDlgProcClusters(mod));
  install(3, new ModDlgProcMesh(mod));
  install(4, new ModDlgProcExplode(mod));
  install(5, new ModDlgProcAbout(mod));
}

// Forgets the windows and the Lattice dialog but deletes nothing. From here on the refresh
// functions find no dialog and SetStatisticsText gets a null rollout, so late calls do nothing.
void CloseRollouts(QuarvexShatter* mod) {
  mod->rolloutLattice = mod->rolloutDamage = mod->rolloutClusters = mod->rolloutMesh = mod->rolloutExplode = nullptr;
  mod->latticeDialog = nullptr;
}

void RefreshLatticeLayout(QuarvexShatter* mod) {
  // The cast relies on OpenRollouts having stored a ModDlgProcMain there.
  if (mod->ip && mod->latticeDialog) static_cast<ModDlgProcMain*>(mod->latticeDialog)->Refresh();
}

void RefreshObjectList(QuarvexShatter* mod) {
  if (!mod->ip || !mod->latticeDialog || !mod->pblock) return;
  // With other types the list is hidden, so filling it is skipped.
  if (mod->pblock->GetInt(P::fragment_type, 0) != 1 || mod->pblock->GetInt(P::voronoi_type, 0) != 3) return;
  static_cast<ModDlgProcMain*>(mod->latticeDialog)->FillObjectList();
}

void ShowPickButton(HWND rollout, bool pressed) {
  if (rollout) SetButtonCheck(rollout, kObjectPickButton, pressed);
}

void SetStatisticsText(HWND rollout, int value, int controlId) {
  // Statistics can be updated while no rollout is open; the handle is null then and the text is
  // dropped.
  if (!rollout) return;
  MSTR text;
  text.printf(L"%d", value);
  if (ICustStatus* s = GetICustStatus(GetDlgItem(rollout, controlId))) {
    s->SetText(text);
    s->SetTextFormat(STATUSTEXT_LEFT);
    ReleaseICustStatus(s);
  }
}
