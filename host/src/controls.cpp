/*
 * Models the standard button, list box and combo box in memory, with the dialog helper calls that
 * go with them. MakeWindowModel picks a model by window class; the model's Handle answers the
 * messages it knows and returns false for the rest. Simulated user actions such as ClickButton and
 * SelectListItems refuse a window that TakesInput rejects, change the model, and only then notify
 * the parent, so that its handler reads the new state. Models belong to the window records, which
 * are looked up by handle under WindowLock.
 */
#include "host/controls.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "window_internal.h"

#include "host/main_thread.h"

namespace {

using host::detail::FindWindowRecord;
using host::detail::WindowLock;
using Lock = std::lock_guard<std::recursive_mutex>;

// Copies s into the caller's buffer (no length given, as the platform's
// LB_GETTEXT: the caller sized it with LB_GETTEXTLEN).
LRESULT copy_out(const std::wstring& s, LPARAM buf) {
  auto* out = reinterpret_cast<wchar_t*>(buf);
  // A null buffer gives -1, the same answer an invalid index gets.
  if (!out) return -1;
  s.copy(out, s.size());
  out[s.size()] = L'\0';
  // The length leaves out the terminator: "abc" writes four characters and returns 3.
  return static_cast<LRESULT>(s.size());
}

// BM_SETCHECK stores the state as given and touches no other button. The automatic behaviour of
// check boxes and radio buttons lives in Clicked, which BM_CLICK reaches through ClickButton.
class ButtonModel : public host::detail::WindowModel {
 public:
  explicit ButtonModel(DWORD style) : style_(style) {}
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) override {
    switch (msg) {
      case BM_GETCHECK:
        result = static_cast<LRESULT>(check_);
        return true;
      case BM_SETCHECK:
        check_ = wParam;
        result = 0;
        return true;
      case BM_CLICK:
        host::ClickButton(hwnd);
        result = 0;
        return true;
      default:
        return false;
    }
  }
  void Clicked(HWND button) override {
    switch (kind()) {
      case BS_AUTOCHECKBOX:
        // Any state other than checked becomes checked, so an indeterminate box goes to checked
        // first and to unchecked on the next click.
        check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
      case BS_AUTORADIOBUTTON: {
        // Clears the automatic radio buttons of the same parent.
        std::vector<HWND> siblings;
        if (HWND__* p = FindWindowRecord(GetParent(button))) siblings = p->children;
        for (HWND s : siblings)
          if (HWND__* w = FindWindowRecord(s))
            if (auto* r = dynamic_cast<ButtonModel*>(w->model.get()); r && r->kind() == BS_AUTORADIOBUTTON)
              r->check_ = BST_UNCHECKED;
        // Set after the loop, because the loop would clear this button too if it is among the
        // parent's children.
        check_ = BST_CHECKED;
        break;
      }
      default:
        break;
    }
  }
  DWORD kind() const { return style_ & BS_TYPEMASK; }
  WPARAM check_ = BST_UNCHECKED;

 private:
  DWORD style_;
};

// One row of a list or combo box. The selected flag counts in multiple-selection list boxes; the
// other boxes use ItemList::cur.
struct Item {
  std::wstring text;
  LPARAM data = 0;
  bool selected = false;
};

// The strings of a list or combo box and its current item; results as the
// platform gives them (-1 for an index out of range).
struct ItemList {
  std::vector<Item> items;
  // Either -1 for no current item or a valid index; Insert, Erase and Clear keep it that way.
  LRESULT cur = -1;

  LRESULT Count() const { return static_cast<LRESULT>(items.size()); }
  bool Valid(LRESULT i) const { return i >= 0 && i < Count(); }
  // Appends without sorting and returns the new index. Null text is stored as an empty string.
  LRESULT Add(LPARAM text) {
    items.push_back({text ? reinterpret_cast<const wchar_t*>(text) : L""});
    return Count() - 1;
  }
  // -1 appends.
  LRESULT Insert(LRESULT index, LPARAM text) {
    const LRESULT at = index < 0 ? Count() : index;
    // An index equal to the count is still allowed and appends.
    if (at > Count()) return -1;
    items.insert(items.begin() + at, Item{text ? reinterpret_cast<const wchar_t*>(text) : L""});
    // Keeps cur on the same item: with cur 2, inserting at 1 or at 2 moves it to 3. With no
    // current item, cur is -1 and stays below any position.
    if (cur >= at) ++cur;
    return at;
  }
  // The number left, or -1.
  LRESULT Erase(LRESULT index) {
    if (!Valid(index)) return -1;
    items.erase(items.begin() + index);
    // Erasing the current item leaves none selected, and -1 is then too small for the next line to
    // change. Erasing item 1 with cur 3 gives 2.
    if (cur == index) cur = -1;
    if (cur > index) --cur;
    return Count();
  }
  void Clear() {
    items.clear();
    cur = -1;
  }
};

// Single-selection boxes keep their selection in list_.cur, multiple-selection ones in the items'
// selected flags plus caret_. The style is read once, in the constructor, and decides which of the
// two a message uses.
class ListBoxModel : public host::detail::WindowModel {
 public:
  explicit ListBoxModel(DWORD style) : multi_((style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0) {}
  bool Handle(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    const auto n = list_.Count();
    // Narrowing to int first makes an index passed as 0xFFFFFFFF count as -1, even where WPARAM is
    // wider.
    const auto index = static_cast<LRESULT>(static_cast<int>(wParam));
    const bool valid = index >= 0 && index < n;
    switch (msg) {
      case LB_ADDSTRING:
        result = list_.Add(lParam);
        return true;
      case LB_INSERTSTRING:
        result = list_.Insert(index, lParam);
        return true;
      case LB_DELETESTRING:
        result = list_.Erase(index);
        return true;
      case LB_RESETCONTENT:
        list_.Clear();
        top_ = 0;
        result = 0;
        return true;
      case LB_GETCOUNT:
        result = n;
        return true;
      case LB_GETTEXT:
        result = valid ? copy_out(list_.items[index].text, lParam) : LB_ERR;
        return true;
      case LB_GETTEXTLEN:
        result = valid ? static_cast<LRESULT>(list_.items[index].text.size()) : LB_ERR;
        return true;
      case LB_GETITEMDATA:
        result = valid ? list_.items[index].data : LB_ERR;
        return true;
      case LB_SETITEMDATA:
        if (valid) list_.items[index].data = lParam;
        result = valid ? LB_OKAY : LB_ERR;
        return true;
      case LB_SETSEL: {
        // Multiple-selection boxes only; item -1 means every item.
        const auto item = static_cast<LRESULT>(static_cast<int>(lParam));
        if (!multi_ || item < -1 || item >= n) {
          result = LB_ERR;
          return true;
        }
        for (LRESULT i = 0; i < n; ++i)
          if (item == -1 || i == item) list_.items[i].selected = wParam != 0;
        result = LB_OKAY;
        return true;
      }
      case LB_GETSEL:
        result = valid ? (multi_ ? list_.items[index].selected : index == list_.cur) ? 1 : 0 : LB_ERR;
        return true;
      case LB_SETCURSEL:
        if (multi_) {
          result = LB_ERR;
          return true;
        }
        // An index out of range, -1 included, clears the selection and still answers LB_ERR.
        list_.cur = valid ? index : -1;
        result = valid ? index : LB_ERR;
        return true;
      case LB_GETCURSEL:
        // For a multiple-selection box this is the last item of the latest user selection, or 0
        // before there was one, and says nothing of whether that item is selected.
        result = multi_ ? caret_ : list_.cur;
        return true;
      case LB_GETSELCOUNT:
        result = multi_ ? static_cast<LRESULT>(std::count_if(list_.items.begin(), list_.items.end(),
                                                             [](const Item& i) { return i.selected; }))
                        : LB_ERR;
        return true;
      case LB_GETSELITEMS: {
        if (!multi_) {
          result = LB_ERR;
          return true;
        }
        auto* out = reinterpret_cast<int*>(lParam);
        const LRESULT max = static_cast<LRESULT>(wParam);
        LRESULT k = 0;
        // Stops once max indices are written, so the result may be less than the number selected.
        // A null buffer gives 0.
        for (LRESULT i = 0; i < n && k < max && out; ++i)
          if (list_.items[i].selected) out[k++] = static_cast<int>(i);
        result = k;
        return true;
      }
      case LB_SETTOPINDEX:
        if (valid) top_ = index;
        result = valid ? LB_OKAY : LB_ERR;
        return true;
      case LB_GETTOPINDEX:
        result = top_;
        return true;
      case LB_FINDSTRINGEXACT: {
        // Case-insensitive, starting after wParam and wrapping, as on the platform.
        const auto* s = reinterpret_cast<const wchar_t*>(lParam);
        result = LB_ERR;
        if (!s || n == 0) return true;
        // The item at index itself is tried last: with five items and index 3 the order is 4, 0,
        // 1, 2, 3. An index out of range, such as -1, starts at the top.
        const LRESULT start = index < 0 || index >= n ? 0 : index + 1;
        for (LRESULT k = 0; k < n; ++k) {
          const LRESULT i = (start + k) % n;
          if (::wcscasecmp(list_.items[i].text.c_str(), s) == 0) {
            result = i;
            break;
          }
        }
        return true;
      }
      // Reported as handled, but nothing is stored.
      case LB_SETHORIZONTALEXTENT:
        result = 0;
        return true;
      default:
        return false;
    }
  }
  // The user's selection: replaces the selection.
  void UserSelect(const std::vector<int>& items) {
    if (multi_) {
      for (auto& i : list_.items) i.selected = false;
      for (int i : items)
        if (list_.Valid(i)) list_.items[static_cast<std::size_t>(i)].selected = true;
      if (!items.empty()) caret_ = items.back();
    } else {
      // A single-selection box looks at the first entry alone; an empty list or an index out of
      // range clears the selection.
      list_.cur = items.empty() || items[0] < 0 || items[0] >= static_cast<int>(list_.items.size()) ? -1 : items[0];
    }
  }

 private:
  ItemList list_;
  bool multi_;
  LRESULT caret_ = 0;
  LRESULT top_ = 0;
};

// Holds the items like the list box, but also copies the current item's text into the window text,
// so that reading the combo box's text gives the selection.
class ComboBoxModel : public host::detail::WindowModel {
 public:
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    const auto n = list_.Count();
    const auto index = static_cast<LRESULT>(static_cast<int>(wParam));
    const bool valid = index >= 0 && index < n;
    switch (msg) {
      case CB_ADDSTRING:
        result = list_.Add(lParam);
        return true;
      case CB_INSERTSTRING:
        result = list_.Insert(index, lParam);
        return true;
      case CB_DELETESTRING:
        result = list_.Erase(index);
        return true;
      case CB_RESETCONTENT:
        list_.Clear();
        result = CB_OKAY;
        return true;
      case CB_GETCOUNT:
        result = n;
        return true;
      case CB_SETCURSEL:
        // Out of range clears the selection and answers CB_ERR.
        list_.cur = valid ? index : -1;
        result = valid ? index : CB_ERR;
        // Runs for a cleared selection as well, which empties the window text.
        SyncText(hwnd);
        return true;
      case CB_GETCURSEL:
        result = list_.cur;
        return true;
      case CB_GETLBTEXT:
        result = valid ? copy_out(list_.items[index].text, lParam) : CB_ERR;
        return true;
      case CB_GETLBTEXTLEN:
        result = valid ? static_cast<LRESULT>(list_.items[index].text.size()) : CB_ERR;
        return true;
      case CB_GETITEMDATA:
        result = valid ? list_.items[index].data : CB_ERR;
        return true;
      case CB_SETITEMDATA:
        if (valid) list_.items[index].data = lParam;
        result = valid ? CB_OKAY : CB_ERR;
        return true;
      default:
        return false;
    }
  }
  // Unlike CB_SETCURSEL, an item out of range is refused and the old selection stays.
  bool UserSelect(HWND hwnd, int item) {
    if (item < 0 || item >= static_cast<int>(list_.items.size())) return false;
    list_.cur = item;
    SyncText(hwnd);
    return true;
  }

 private:
  void SyncText(HWND hwnd) {
    Lock g(WindowLock());
    if (HWND__* w = FindWindowRecord(hwnd)) w->text = list_.cur >= 0 ? list_.items[list_.cur].text : L"";
  }
  ItemList list_;
};

// Null if the window does not exist or its model is of another kind, so callers need no separate
// check of the window class.
template <class M>
M* model_of(HWND h) {
  Lock g(WindowLock());
  HWND__* w = FindWindowRecord(h);
  return w ? dynamic_cast<M*>(w->model.get()) : nullptr;
}

}  // namespace

namespace host::detail {

// The standard classes match in any case. Other names go on to MakeCustomControlModel, which
// returns null for a class it does not know, so a window may have no model.
std::unique_ptr<WindowModel> MakeWindowModel(const std::wstring& cls, DWORD style) {
  if (::wcscasecmp(cls.c_str(), WC_BUTTON) == 0) return std::make_unique<ButtonModel>(style);
  if (::wcscasecmp(cls.c_str(), WC_LISTBOX) == 0) return std::make_unique<ListBoxModel>(style);
  if (::wcscasecmp(cls.c_str(), WC_COMBOBOX) == 0) return std::make_unique<ComboBoxModel>();
  if (::wcscasecmp(cls.c_str(), L"SysListView32") == 0) return MakeListViewModel();
  return MakeCustomControlModel(cls, style);
}

}  // namespace host::detail

UINT IsDlgButtonChecked(HWND dlg, int id) {
  return static_cast<UINT>(SendMessage(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0));
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND b = GetDlgItem(dlg, id);
  if (!b) return FALSE;
  SendMessage(b, BM_SETCHECK, check, 0);
  return TRUE;
}

// Both ends of the range are included: with first 10, last 12 and id 11, button 11 is checked
// while 10 and 12 are cleared.
BOOL CheckRadioButton(HWND dlg, int first, int last, int id) {
  if (!IsWindow(dlg)) return FALSE;
  for (int i = first; i <= last; ++i) SendMessage(GetDlgItem(dlg, i), BM_SETCHECK, i == id ? BST_CHECKED : 0, 0);
  return TRUE;
}

// A return of 0 may be a real zero or a failure; only translated tells them apart.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  wchar_t buf[64];
  if (!GetDlgItem(dlg, id)) return 0;
  GetDlgItemText(dlg, id, buf, 64);
  wchar_t* end = nullptr;
  const long v = std::wcstol(buf, &end, 10);
  // Fails if no digits were read, or on a negative number when unsigned is wanted. Text after the
  // number is ignored, so "12px" gives 12.
  if (end == buf || (!isSigned && v < 0)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  // The same bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  const std::wstring s = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemText(dlg, id, s.c_str());
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dlg, id), msg, wParam, lParam);
}

namespace host {

// Works for any window whose model overrides Clicked, custom buttons included.
bool ClickButton(HWND button) {
  QV_HOST_UI_CALL();
  if (!host::detail::TakesInput(button)) return false;
  {
    // The lock covers just the model's change and is released before the parent is notified, so
    // its handler does not run inside this scope.
    Lock g(WindowLock());
    if (HWND__* w = FindWindowRecord(button); w && w->model) w->model->Clicked(button);
  }
  detail::NotifyParent(button, BN_CLICKED);
  return true;
}

bool SelectListItems(HWND list, const std::vector<int>& items) {
  QV_HOST_UI_CALL();
  auto* m = model_of<ListBoxModel>(list);
  if (!m || !host::detail::TakesInput(list)) return false;
  m->UserSelect(items);
  // Without LBS_NOTIFY the selection still changes, but the parent is not told.
  if (GetWindowLongPtr(list, GWL_STYLE) & LBS_NOTIFY) detail::NotifyParent(list, LBN_SELCHANGE);
  return true;
}

// Selects the item first, so the parent gets LBN_SELCHANGE before LBN_DBLCLK.
bool DoubleClickListItem(HWND list, int item) {
  if (!SelectListItems(list, {item})) return false;
  if (GetWindowLongPtr(list, GWL_STYLE) & LBS_NOTIFY) detail::NotifyParent(list, LBN_DBLCLK);
  return true;
}

bool SelectComboItem(HWND combo, int item) {
  QV_HOST_UI_CALL();
  auto* m = model_of<ComboBoxModel>(combo);
  // UserSelect comes last in the test because it changes the selection; a combo box that takes no
  // input must keep its own.
  if (!m || !host::detail::TakesInput(combo) || !m->UserSelect(combo, item)) return false;
  detail::NotifyParent(combo, CBN_SELCHANGE);
  return true;
}

// Sends the parent the focus notification and changes nothing in the edit field's model or text.
bool FocusEdit(HWND edit, bool gained) {
  QV_HOST_UI_CALL();
  if (!host::detail::TakesInput(edit)) return false;
  detail::NotifyParent(edit, gained ? EN_SETFOCUS : EN_KILLFOCUS);
  return true;
}

}  // namespace host
