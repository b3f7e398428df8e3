/*
 * Shows a parameter block's values in rollout dialogs and writes the user's edits back to the
 * block. CreateCPParamMap2 ties a ParamMap to the block, opens its dialog and adds it as a page of
 * the command panel; DestroyCPParamMap2 undoes this. Values go out through Invalidate and Show,
 * and come in through DialogProc and FromControl, which then shows what the block really stored. A
 * node parameter takes longer: its button starts a NodePicker, which reports to the map when a
 * node is picked. The command panel keeps only an ordered list of pages and does not destroy their
 * windows.
 */
#include "host/parammap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/interface.h"
#include "host/main_thread.h"
#include "host/pickmode.h"
#include "host/viewexp.h"

namespace {

// Id 0 means no string. A missing string also gives an empty result, and text longer than 511
// characters is cut to fit the buffer.
std::wstring module_string(HINSTANCE module, int id) {
  if (id == 0) return {};
  wchar_t buf[512];
  return LoadStringW(module, static_cast<UINT>(id), buf, 512) > 0 ? std::wstring(buf) : std::wstring();
}

TimeValue now() { return GetCOREInterface()->GetTime(); }

// Decides between the int and the float calls of a spinner. SetUp, Show and FromControl must all
// use this same test, or a value would be written in one form and read in the other.
bool is_int_param(const ParamDef& d) {
  const ParamType2 t = d.BaseType();
  return t == TYPE_INT || t == TYPE_BOOL || t == TYPE_TIMEVALUE || t == TYPE_RADIOBTN_INDEX;
}

// Spinner units per block unit: angles are kept in radians and shown in degrees.
float spinner_units(const ParamDef& d) { return d.BaseType() == TYPE_ANGLE ? 180.0f / 3.14159265358979f : 1.0f; }

class ParamMap;

// Picks a node for a pick-node button's parameter.
// The parameter's prompt shows while the mode is on.
class NodePicker : public PickModeCallback {
 public:
  // Keeps a plain pointer to the map, which owns the picker and ends the pick mode before it goes
  // away.
  NodePicker(ParamMap* map, ParamID id, std::wstring prompt) : map_(map), id_(id), prompt_(std::move(prompt)) {}
  BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) override {
    return ip->PickNode(hWnd, m, nullptr) ? TRUE : FALSE;
  }
  BOOL Pick(IObjParam* ip, ViewExp* vpt) override;
  void EnterMode(IObjParam* ip) override {
    if (ip && !prompt_.empty()) ip->PushPrompt(prompt_.c_str());
  }
  void ExitMode(IObjParam* ip) override;

 private:
  ParamMap* map_;
  ParamID id_;
  std::wstring prompt_;
};

// Lives from CreateCPParamMap2 to DestroyCPParamMap2. The block and the map point at each other,
// so each change of pb_ is matched by a SetMap call on the block concerned.
class ParamMap : public IParamMap2 {
 public:
  ParamMap(MapID id, IParamBlock2* pb, HINSTANCE module, ParamMap2UserDlgProc* proc)
      : id_(id), pb_(pb), module_(module), proc_(proc) {}
  ~ParamMap() override {
    // Ends a running pick first, because the interface would otherwise keep a pointer to a picker
    // that is destroyed with this map.
    if (GetCOREInterface()->GetCurPickMode() == picker_.get()) GetCOREInterface()->ClearPickMode();
  }

  // Checks the handle with Windows each time, so a window destroyed elsewhere reads as null
  // instead of a stale handle.
  HWND GetHWnd() override { return IsWindow(hwnd_) ? hwnd_ : nullptr; }
  IParamBlock2* GetParamBlock() override { return pb_; }
  void SetParamBlock(IParamBlock2* pb) override {
    if (pb_ == pb) return;
    // The old block lets go before the new one is attached, so two blocks never point at this map
    // at once.
    if (pb_) pb_->SetMap(nullptr, id_);
    pb_ = pb;
    if (pb_) {
      pb_->SetMap(this, id_);
      Invalidate(-1, -1);
    }
  }
  MapID GetMapID() override { return id_; }
  ParamBlockDesc2* GetDesc() override { return pb_ ? pb_->GetDesc() : nullptr; }
  // A procedure that joins an open rollout starts with WM_INITDIALOG, as
  // one present at creation did.
  void SetUserDlgProc(ParamMap2UserDlgProc* proc) override {
    if (proc_ == proc) return;
    proc_ = proc;
    if (proc_ && GetHWnd()) proc_->DlgProc(now(), this, hwnd_, WM_INITDIALOG, 0, 0);
  }
  ParamMap2UserDlgProc* GetUserDlgProc() override { return proc_; }
  IRollupWindow* GetIRollup() override { return &host::CommandPanel(); }

  void Invalidate(ParamID id, int) override {
  QV_HOST_UI_CALL();
    // While FromControl stores a value, the block may ask for a redraw. Ignoring it keeps the
    // control being edited from being overwritten halfway; FromControl shows the final value
    // afterwards.
    if (!pb_ || !GetHWnd() || updating_from_ui_) return;
    ParamBlockDesc2* d = pb_->GetDesc();
    for (int i = 0; i < d->Count(); ++i) {
      const ParamDef& p = d->GetParamDefByIndex(i);
      // An id of -1 stands for all parameters, but only those placed on this map are shown, since
      // one block can have several rollouts.
      if ((id == -1 || p.ID == id) && p.ui_map == id_) Show(p);
    }
  }
  void UpdateUI(TimeValue) override { Invalidate(-1, -1); }

  void Enable(ParamID id, BOOL onOff, int) override {
    const ParamDef* p = Def(id);
    if (!p) return;
    // Covers each control of the parameter, so a spinner's edit field and arrows change together.
    for (int c : p->ctrl_ids) EnableWindow(GetDlgItem(hwnd_, c), onOff);
  }

  void SetText(ParamID id, const MCHAR* text, int) override {
    const ParamDef* p = Def(id);
    if (p && !p->ctrl_ids.empty()) SetWindowText(GetDlgItem(hwnd_, p->ctrl_ids[0]), text);
  }

  // Creates the rollout; false without a template.
  bool Open(IObjParam* ip, const MCHAR* templ, const MCHAR* title, DWORD flags, int category) {
    (void)ip;
    // Windows sends WM_INITDIALOG before this call returns, with the last argument as lParam; that
    // is how DialogProc learns which map it serves.
    hwnd_ = CreateDialogParam(module_, templ, host::MainWindow(), &ParamMap::DialogProc,
                              reinterpret_cast<LPARAM>(this));
    if (!hwnd_) return false;
    int height = 0;
    RECT r;
    // The page height is the height of the dialog's client area as the template made it.
    if (GetClientRect(hwnd_, &r)) height = r.bottom - r.top;
    host::CommandPanel().AppendPage(hwnd_, title, flags, height, category);
    return true;
  }

  void Close() {
    // The window goes while pb_ and proc_ are still set, so the procedure also sees the messages
    // sent during destruction. Only then is the block detached and the procedure told to delete
    // itself.
    if (HWND h = GetHWnd()) {
      host::CommandPanel().RemovePage(h);
      DestroyWindow(h);
    }
    hwnd_ = nullptr;
    if (pb_) pb_->SetMap(nullptr, id_);
    pb_ = nullptr;
    if (proc_) proc_->DeleteThis();
    proc_ = nullptr;
  }

  void Picked(ParamID id, INode* node) {
    if (pb_) pb_->SetValue(id, now(), node);
  }
  // Releases the pick button, which stays pressed for as long as the mode runs. No value changes
  // here; Picked has already stored one if a node was hit.
  void PickEnded(ParamID id) {
    const ParamDef* p = Def(id);
    if (!p || p->ctrl_ids.empty()) return;
    if (ICustButton* b = GetICustButton(GetDlgItem(hwnd_, p->ctrl_ids[0]))) {
      b->SetCheck(FALSE);
      ReleaseICustButton(b);
    }
  }

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Keeps the map in the window's user data. Messages sent before WM_INITDIALOG, such as
    // WM_SETFONT, find null there and are left to the default handling.
    if (msg == WM_INITDIALOG) SetWindowLongPtr(hwnd, DWLP_USER, lParam);
    auto* map = reinterpret_cast<ParamMap*>(GetWindowLongPtr(hwnd, DWLP_USER));
    if (!map) return FALSE;
    if (msg == WM_INITDIALOG) {
      // Open has not received the handle yet at this point, but SetUp and Invalidate need it to
      // find the controls.
      map->hwnd_ = hwnd;
      map->SetUp();
      map->Invalidate(-1, -1);
    } else {
      map->FromControl(msg, wParam);
    }
    INT_PTR r = msg == WM_INITDIALOG ? TRUE : FALSE;
    // Runs after the map's own handling, so the procedure finds the new parameter value already
    // stored. Its result replaces the default one.
    if (map->proc_) r = map->proc_->DlgProc(now(), map, hwnd, msg, wParam, lParam);
    return r;
  }

  // Null when there is no block or it has no such parameter, so callers must test it.
  const ParamDef* Def(ParamID id) const {
    if (!pb_) return nullptr;
    ParamBlockDesc2* d = pb_->GetDesc();
    const int i = d->IDtoIndex(id);
    return i < 0 ? nullptr : &d->GetParamDefByIndex(i);
  }

  // k is a position in the parameter's control list, not a control id; a position past the end
  // gives null.
  HWND Ctrl(const ParamDef& p, std::size_t k) const {
    return k < p.ctrl_ids.size() ? GetDlgItem(hwnd_, p.ctrl_ids[k]) : nullptr;
  }

  // Spinner limits and links, combo items, button types.
  void SetUp() {
    ParamBlockDesc2* d = pb_ ? pb_->GetDesc() : nullptr;
    if (!d) return;
    for (int i = 0; i < d->Count(); ++i) {
      const ParamDef& p = d->GetParamDefByIndex(i);
      if (p.ui_map != id_) continue;
      switch (p.ctrl_type) {
        case TYPE_SPINNER:
          if (ISpinnerControl* s = GetISpinner(Ctrl(p, 1))) {
            s->LinkToEdit(Ctrl(p, 0), p.edit_type);
            // Limits are set in the units shown: an angle range of 0 to 3.14159 radians becomes 0
            // to 180 degrees.
            if (p.has_range) {
              if (is_int_param(p))
                s->SetLimits(p.range_low_i, p.range_high_i, FALSE);
              else
                s->SetLimits(p.range_low_f * spinner_units(p), p.range_high_f * spinner_units(p), FALSE);
            }
            // SPIN_AUTOSCALE is a marker, not a step size, so it must not reach SetScale.
            if (p.spin_scale == SPIN_AUTOSCALE)
              s->SetAutoScale(TRUE);
            else
              s->SetScale(p.spin_scale);
            ReleaseISpinner(s);
          }
          break;
        case TYPE_INTLISTBOX:
        case TYPE_COMBOBOX:
          if (HWND c = Ctrl(p, 0)) {
            // Empties the list first so that the items are not added twice.
            SendMessage(c, CB_RESETCONTENT, 0, 0);
            for (StringResID sid : p.items) {
              const std::wstring s = module_string(module_, sid);
              // A string that cannot be loaded is still added, as an empty item, because the
              // position in the list is the parameter's value and a gap would shift the items
              // after it.
              SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
            }
          }
          break;
        case TYPE_CHECKBUTTON:
        case TYPE_PICKNODEBUTTON:
          if (ICustButton* b = GetICustButton(Ctrl(p, 0))) {
            // Both kinds stay pressed after a click; FromCommand reads that state to tell on from
            // off.
            b->SetType(CBT_CHECK);
            if (p.ctrl_type == TYPE_PICKNODEBUTTON) b->SetPickMode(TRUE);
            ReleaseICustButton(b);
          }
          break;
        default:
          break;
      }
      if (p.tooltip) {
        const std::wstring tip = module_string(module_, p.tooltip);
        // GetICustButton gives null for the other controls of the parameter, so only custom
        // buttons get the tooltip.
        for (int c : p.ctrl_ids)
          if (ICustButton* b = GetICustButton(GetDlgItem(hwnd_, c))) {
            b->SetTooltip(true, tip.c_str());
            ReleaseICustButton(b);
          }
      }
    }
  }

  // Shows p's value in its controls.
  void Show(const ParamDef& p) {
    const TimeValue t = now();
    Interval iv = FOREVER;
    switch (p.ctrl_type) {
      case TYPE_SPINNER:
        if (ISpinnerControl* s = GetISpinner(Ctrl(p, 1))) {
          if (is_int_param(p)) {
            int v = 0;
            pb_->GetValue(p.ID, t, v, iv);
            s->SetValue(v, FALSE);
          } else {
            float v = 0.0f;
            pb_->GetValue(p.ID, t, v, iv);
            // Turns the stored angle into degrees: 1.5708 radians shows as about 90. FromControl
            // divides by the same factor.
            s->SetValue(v * spinner_units(p), FALSE);
          }
          ReleaseISpinner(s);
        }
        break;
      case TYPE_SINGLECHEKBOX:
        SendMessage(Ctrl(p, 0), BM_SETCHECK, pb_->GetInt(p.ID, t) ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case TYPE_CHECKBUTTON:
        if (ICustButton* b = GetICustButton(Ctrl(p, 0))) {
          b->SetCheck(pb_->GetInt(p.ID, t) ? TRUE : FALSE);
          ReleaseICustButton(b);
        }
        break;
      case TYPE_RADIO: {
        const int v = pb_->GetInt(p.ID, t);
        // The value is the position of the checked button: 2 checks the third one and clears the
        // rest. A value beyond the list leaves them all clear.
        for (std::size_t k = 0; k < p.ctrl_ids.size(); ++k)
          SendMessage(Ctrl(p, k), BM_SETCHECK, static_cast<int>(k) == v ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      }
      case TYPE_INTLISTBOX:
      case TYPE_COMBOBOX:
        // An index outside the list clears the selection.
        SendMessage(Ctrl(p, 0), CB_SETCURSEL, static_cast<WPARAM>(pb_->GetInt(p.ID, t)), 0);
        break;
      case TYPE_EDITBOX: {
        const MCHAR* s = pb_->GetStr(p.ID, t);
        SetWindowText(Ctrl(p, 0), s ? s : L"");
        break;
      }
      case TYPE_COLORSWATCH:
        if (IColorSwatch* c = GetIColorSwatch(Ctrl(p, 0))) {
          c->SetColor(Color(pb_->GetPoint3(p.ID, t)), FALSE);
          ReleaseIColorSwatch(c);
        }
        break;
      case TYPE_PICKNODEBUTTON: {
        INode* n = pb_->GetINode(p.ID, t);
        if (ICustButton* b = GetICustButton(Ctrl(p, 0))) {
          b->SetText(n ? n->GetName() : L"None");
          ReleaseICustButton(b);
        }
        break;
      }
      default:
        break;
    }
  }

  // The parameter whose control k is id.
  const ParamDef* Owner(int id, std::size_t* k = nullptr) const {
    ParamBlockDesc2* d = pb_ ? pb_->GetDesc() : nullptr;
    if (!d) return nullptr;
    for (int i = 0; i < d->Count(); ++i) {
      const ParamDef& p = d->GetParamDefByIndex(i);
      if (p.ui_map != id_) continue;
      for (std::size_t j = 0; j < p.ctrl_ids.size(); ++j)
        if (p.ctrl_ids[j] == id) {
          if (k) *k = j;
          return &p;
        }
    }
    return nullptr;
  }

  // A control's change sets its parameter.
  void FromControl(UINT msg, WPARAM wParam) {
    if (!pb_) return;
    // Each message after WM_INITDIALOG gets here, and for many of them this word is not a control
    // id. If it happens to match one, the switch below still ignores any message it does not name.
    const int id = LOWORD(wParam);
    std::size_t k = 0;
    const ParamDef* p = Owner(id, &k);
    if (!p) return;
    const TimeValue t = now();
    updating_from_ui_ = true;
    bool set = true;
    switch (msg) {
      case CC_SPINNER_CHANGE:
        if (p->ctrl_type == TYPE_SPINNER)
          if (ISpinnerControl* s = GetISpinner(Ctrl(*p, 1))) {
            if (is_int_param(*p))
              pb_->SetValue(p->ID, t, s->GetIVal());
            else
              pb_->SetValue(p->ID, t, s->GetFVal() / spinner_units(*p));
            ReleaseISpinner(s);
          }
        break;
      case CC_COLOR_CHANGE:
        if (IColorSwatch* c = GetIColorSwatch(Ctrl(*p, 0))) {
          pb_->SetValue(p->ID, t, Point3(c->GetAColor()));
          ReleaseIColorSwatch(c);
        }
        break;
      case WM_CUSTEDIT_ENTER:
        // Enter in a spinner's own edit field sets nothing here; only edit boxes take their text
        // this way.
        set = p->ctrl_type == TYPE_EDITBOX;
        if (set) SetString(*p, t);
        break;
      case WM_COMMAND:
        set = FromCommand(*p, k, HIWORD(wParam), t);
        break;
      default:
        set = false;
        break;
    }
    updating_from_ui_ = false;
    // The value may have been changed on its way in (validator, accessor).
    if (set) Show(*p);
  }

  // Whether the command set the parameter.
  bool FromCommand(const ParamDef& p, std::size_t k, WORD code, TimeValue t) {
    switch (p.ctrl_type) {
      case TYPE_SINGLECHEKBOX:
        if (code != BN_CLICKED) return false;
        pb_->SetValue(p.ID, t, SendMessage(Ctrl(p, 0), BM_GETCHECK, 0, 0) ? 1 : 0);
        return true;
      case TYPE_CHECKBUTTON:
        if (code != BN_CLICKED) return false;
        if (ICustButton* b = GetICustButton(Ctrl(p, 0))) {
          pb_->SetValue(p.ID, t, b->IsChecked() ? 1 : 0);
          ReleaseICustButton(b);
        }
        return true;
      case TYPE_RADIO:
        if (code != BN_CLICKED) return false;
        // Clicking the third button of the group stores 2.
        pb_->SetValue(p.ID, t, static_cast<int>(k));
        return true;
      case TYPE_INTLISTBOX:
      case TYPE_COMBOBOX: {
        if (code != CBN_SELCHANGE) return false;
        const auto sel = SendMessage(Ctrl(p, 0), CB_GETCURSEL, 0, 0);
        // With nothing selected the parameter keeps its value, and returning true makes
        // FromControl show that value again.
        if (sel != CB_ERR) pb_->SetValue(p.ID, t, static_cast<int>(sel));
        return true;
      }
      case TYPE_EDITBOX:
        // A plain edit field is left to the rollout's own procedure.
        if (code != EN_KILLFOCUS || !IsCustEdit(Ctrl(p, 0))) return false;
        SetString(p, t);
        return true;
      case TYPE_PICKNODEBUTTON:
        if (code == BN_CLICKED) {
          ICustButton* b = GetICustButton(Ctrl(p, 0));
          // The click has already switched the button, so a pressed state means start picking and
          // a released one means stop.
          const bool on = b && b->IsChecked();
          if (b) ReleaseICustButton(b);
          if (on) {
            picker_ = std::make_unique<NodePicker>(this, p.ID, module_string(module_, p.prompt));
            GetCOREInterface()->SetPickMode(picker_.get());
          } else if (GetCOREInterface()->GetCurPickMode() == picker_.get()) {
            GetCOREInterface()->ClearPickMode();
          }
        }
        // False because no value exists yet; it arrives later through Picked.
        return false;
      default:
        return false;
    }
  }

  // Getting the custom edit interface serves as the type test, and what was got is released again
  // at once.
  static bool IsCustEdit(HWND control) {
    ICustEdit* edit = GetICustEdit(control);
    if (edit) ReleaseICustEdit(edit);
    return edit != nullptr;
  }

  void SetString(const ParamDef& p, TimeValue t) {
    HWND e = Ctrl(p, 0);
    // One extra place holds the terminating null: for "abc" the buffer has 4 characters,
    // GetWindowText returns 3, and resize drops the null.
    std::wstring s(static_cast<std::size_t>(GetWindowTextLength(e)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(GetWindowText(e, s.data(), static_cast<int>(s.size()))));
    pb_->SetValue(p.ID, t, s.c_str());
  }

  MapID id_;
  IParamBlock2* pb_;
  HINSTANCE module_;
  ParamMap2UserDlgProc* proc_;
  HWND hwnd_ = nullptr;
  // True only while FromControl is storing a value; see Invalidate.
  bool updating_from_ui_ = false;
  // Stays alive after its mode has ended, until the next pick or the end of the map, since the
  // interface is given only a plain pointer.
  std::unique_ptr<NodePicker> picker_;
};

BOOL NodePicker::Pick(IObjParam*, ViewExp* vpt) {
  if (INode* n = vpt->GetClosestHit()) map_->Picked(id_, n);
  return TRUE;
}

// Pops the prompt under the same condition that EnterMode pushed it, so the two stay paired.
void NodePicker::ExitMode(IObjParam* ip) {
  map_->PickEnded(id_);
  if (ip && !prompt_.empty()) ip->PopPrompt();
}

}  // namespace

IRollupWindow::~IRollupWindow() = default;

// Like the other lookups by index, answers an index out of range with an empty value: null here,
// and an empty title, height 0 or closed below.
HWND IRollupWindow::GetPanelDlg(int index) const {
  return index >= 0 && index < GetNumPanels() ? pages_[static_cast<std::size_t>(index)].hwnd : nullptr;
}

int IRollupWindow::GetPanelIndex(HWND hwnd) const {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].hwnd == hwnd) return static_cast<int>(i);
  return -1;
}

const MCHAR* IRollupWindow::GetPanelTitle(int index) const {
  return index >= 0 && index < GetNumPanels() ? pages_[static_cast<std::size_t>(index)].title.c_str() : L"";
}

int IRollupWindow::GetPageDlgHeight(int index) const {
  return index >= 0 && index < GetNumPanels() ? pages_[static_cast<std::size_t>(index)].height : 0;
}

void IRollupWindow::SetPageDlgHeight(int index, int height) {
  if (index >= 0 && index < GetNumPanels() && height >= 0) pages_[static_cast<std::size_t>(index)].height = height;
}

BOOL IRollupWindow::IsPanelOpen(int index) const {
  return index >= 0 && index < GetNumPanels() && pages_[static_cast<std::size_t>(index)].open ? TRUE : FALSE;
}

void IRollupWindow::SetPanelOpen(int index, BOOL isOpen, BOOL) {
  if (index >= 0 && index < GetNumPanels()) pages_[static_cast<std::size_t>(index)].open = isOpen != FALSE;
}

int IRollupWindow::AppendPage(HWND dlg, const MCHAR* title, DWORD flags, int height, int category) {
  // Pages keep category order; equal categories keep the order they came in.
  auto at = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.category > category; });
  // With pages of category 10, 20, 20 and 30, a new 20 goes in at index 3. Later pages move up by
  // one, so indexes held from before may no longer fit.
  at = pages_.insert(at, Page{dlg, title ? title : L"", height, (flags & APPENDROLL_CLOSED) == 0, category});
  return static_cast<int>(at - pages_.begin());
}

// Only forgets the page; destroying the window is up to the caller. A window that is not listed
// changes nothing.
void IRollupWindow::RemovePage(HWND dlg) {
  std::erase_if(pages_, [&](const Page& p) { return p.hwnd == dlg; });
}

IParamMap2::~IParamMap2() = default;

// Returns null without a block or when the dialog cannot be created. Otherwise the caller holds
// the map and must end it with DestroyCPParamMap2.
IParamMap2* CreateCPParamMap2(MapID map_id, IParamBlock2* pb, IObjParam* ip, HINSTANCE hInst,
                              const MCHAR* dlgTemplate, const MCHAR* title, DWORD flags,
                              ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category) {
  QV_HOST_UI_CALL();
  if (!pb) return nullptr;
  auto map = std::make_unique<ParamMap>(map_id, pb, hInst, dlgProc);
  // Attached before Open, so the block already knows its map when the procedure handles
  // WM_INITDIALOG.
  pb->SetMap(map.get(), map_id);
  if (hOldRollup) {
    host::CommandPanel().RemovePage(hOldRollup);
    DestroyWindow(hOldRollup);
  }
  if (!map->Open(ip, dlgTemplate, title, flags, category)) {
    // The block must let go of the map before the return, which destroys it.
    pb->SetMap(nullptr, map_id);
    return nullptr;
  }
  return map.release();
}

// The short form always uses map id 0, so it shows only parameters placed on that map.
IParamMap2* CreateCPParamMap2(IParamBlock2* pb, IObjParam* ip, HINSTANCE hInst, const MCHAR* dlgTemplate,
                              const MCHAR* title, DWORD flags, ParamMap2UserDlgProc* dlgProc) {
  return CreateCPParamMap2(0, pb, ip, hInst, dlgTemplate, title, flags, dlgProc);
}

void DestroyCPParamMap2(IParamMap2* m) {
  QV_HOST_UI_CALL();
  // Null, or a map of another class, is ignored.
  auto* map = dynamic_cast<ParamMap*>(m);
  if (!map) return;
  // Must come before the delete, because the destructor neither removes the page nor detaches the
  // block.
  map->Close();
  delete map;
}

namespace host {

IRollupWindow& CommandPanel() {
  // Created on first use and never deleted, so it can still be called while static objects are
  // being destroyed at exit.
  static IRollupWindow* w = new IRollupWindow;
  return *w;
}

}  // namespace host
