/*
 * Runs two dialogs: one edits a name, the other picks cache elements from a filtered list. In
 * both, the caller passes a pointer through WM_INITDIALOG, the dialog writes its result through it
 * on OK, and the dialog ends with 1 for OK and 0 for Cancel, so the pointed-to data must outlive
 * the dialog. The picker keeps its margins in a map keyed by window handle, from WM_INITDIALOG
 * until WM_DESTROY. Each list line carries its element index as item data, and selections are read
 * and restored by that index because line numbers shift with the filter.
 */
#include "object/cache_group_dialogs.h"

#include <map>
#include <memory>
#include <vector>

#include "file/cache_reader.h"
#include "host/controls.h"
#include "host/dialog.h"
#include "host/gdi.h"
#include "host/interface.h"
#include "object/cache_ui.h"

namespace QuarvexTools {

namespace {

// Applies to the whole window, frame included; the minimum width is measured when the dialog
// opens.
constexpr int kMinHeight = 200;
constexpr int kListTab = 24;

// Margins measured when the dialog opens, kept through resizing.
struct ElementDialogLayout {
  qvCacheElementPickData* data = nullptr;
  int minWidth = 0;
  int buttonsBottom[3] = {};  // All, None, Invert: client height - top
  // Buttons only move, so their distances run to their left and top edges; the filter and list
  // stretch, so theirs run to the right and bottom edges.
  int okRight = 0, okBottom = 0, cancelRight = 0, cancelBottom = 0;
  int filterRight = 0;
  int listRight = 0, listBottom = 0;
};

// The map is allocated once and never deleted, so it stays usable during static destruction.
std::map<HWND, std::unique_ptr<ElementDialogLayout>>& layouts() {
  static auto* l = new std::map<HWND, std::unique_ptr<ElementDialogLayout>>;
  return *l;
}

// For as long as the host runs.
RECT g_lastRect;
// Guards g_lastRect, which holds nothing useful until a picker has closed.
bool g_hasLastRect = false;

// Same order as ElementDialogLayout::buttonsBottom, which is indexed in parallel.
const int kBottomButtons[3] = {IDC_SELECT_ALL, IDC_SELECT_NONE, IDC_SELECT_INVERT};

// Converts to the dialog's client coordinates, which SetWindowPos and MoveWindow expect for child
// windows.
RECT childRect(HWND dlg, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dlg, id), &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dlg, &a);
  ScreenToClient(dlg, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

MSTR textOf(HWND dlg, int id) {
  HWND edit = GetDlgItem(dlg, id);
  const int n = GetWindowTextLength(edit);
  // The extra element holds the terminator, which GetWindowText counts in its limit; an empty edit
  // gives an empty string.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowText(edit, buffer.data(), n + 1);
  return MSTR(buffer.data());
}

// Must run while the controls still stand where the template put them, because applyLayout()
// derives later positions from these distances.
void measureLayout(HWND dlg, ElementDialogLayout& l) {
  RECT client, window;
  GetClientRect(dlg, &client);
  GetWindowRect(dlg, &window);
  l.minWidth = window.right - window.left;
  for (int i = 0; i < 3; ++i) l.buttonsBottom[i] = client.bottom - childRect(dlg, kBottomButtons[i]).top;
  const RECT ok = childRect(dlg, IDOK), cancel = childRect(dlg, IDCANCEL);
  l.okRight = client.right - ok.left;
  l.okBottom = client.bottom - ok.top;
  l.cancelRight = client.right - cancel.left;
  l.cancelBottom = client.bottom - cancel.top;
  l.filterRight = client.right - childRect(dlg, IDC_ELEMENT_FILTER).right;
  const RECT list = childRect(dlg, IDC_ELEMENT_LIST);
  l.listRight = client.right - list.right;
  l.listBottom = client.bottom - list.bottom;
}

// Works from the stored margins, not from the previous size, so repeated calls do not drift. If OK
// starts at 136 in a client area 300 wide, okRight is 164, and at width 400 the button moves to
// 400 - 164 = 236.
void applyLayout(HWND dlg, const ElementDialogLayout& l, int w, int h) {
  for (int i = 0; i < 3; ++i) {
    const RECT r = childRect(dlg, kBottomButtons[i]);
    SetWindowPos(GetDlgItem(dlg, kBottomButtons[i]), nullptr, r.left, h - l.buttonsBottom[i], 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
  }
  SetWindowPos(GetDlgItem(dlg, IDOK), nullptr, w - l.okRight, h - l.okBottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dlg, IDCANCEL), nullptr, w - l.cancelRight, h - l.cancelBottom, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  const RECT f = childRect(dlg, IDC_ELEMENT_FILTER);
  SetWindowPos(GetDlgItem(dlg, IDC_ELEMENT_FILTER), nullptr, 0, 0, w - l.filterRight - f.left, f.bottom - f.top,
               SWP_NOMOVE | SWP_NOZORDER);
  const RECT list = childRect(dlg, IDC_ELEMENT_LIST);
  SetWindowPos(GetDlgItem(dlg, IDC_ELEMENT_LIST), nullptr, 0, 0, w - l.listRight - list.left,
               h - l.listBottom - list.top, SWP_NOMOVE | SWP_NOZORDER);
}

// Shared by OK and a double-click in the list. The controls are read before EndDialog, while they
// still exist. An empty selection is accepted and gives an empty set.
void confirm(HWND dlg, qvCacheElementPickData& data) {
  data.filter = textOf(dlg, IDC_ELEMENT_FILTER);
  collectSelectedItemData(dlg, IDC_ELEMENT_LIST, data.elements);
  EndDialog(dlg, 1);
}

host::DialogTemplate groupNameTemplate() {
  host::DialogTemplate t;
  t.id = IDD_GROUP_NAME;
  t.caption = L"Group Name";
  t.width = 240;
  t.height = 80;
  // Rectangles are left, top, right, bottom. The id -1 marks a label that is never looked up.
  t.controls = {{-1, WC_STATIC, L"Name:", {8, 10, 50, 24}},
                {IDC_GROUP_NAME, WC_EDIT, L"", {54, 8, 232, 28}},
                {IDOK, WC_BUTTON, L"OK", {72, 44, 147, 67}},
                {IDCANCEL, WC_BUTTON, L"Cancel", {157, 44, 232, 67}}};
  return t;
}

host::DialogTemplate groupElementsTemplate() {
  host::DialogTemplate t;
  t.id = IDD_GROUP_ELEMENTS;
  t.caption = L"Set Group Elements";
  t.width = 300;
  t.height = 340;
  // Extended selection is needed because LB_GETSELCOUNT and LB_GETSELITEMS fail on a
  // single-selection list, and LBS_NOTIFY because double-clicks are reported only with it.
  // LBS_SORT must stay out: fillElementList() counts lines itself and relies on added strings
  // landing at the end.
  const DWORD listStyle = WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL | LBS_NOTIFY;
  t.controls = {{IDC_ELEMENT_LABEL, WC_STATIC, L"", {8, 8, 292, 22}},
                {IDC_ELEMENT_LIST, WC_LISTBOX, L"", {8, 26, 292, 250}, listStyle},
                {-1, WC_STATIC, L"Filter :", {8, 258, 50, 272}},
                {IDC_ELEMENT_FILTER, WC_EDIT, L"", {54, 256, 292, 276}},
                {IDC_SELECT_ALL, WC_BUTTON, L"All", {8, 284, 58, 306}},
                {IDC_SELECT_NONE, WC_BUTTON, L"None", {62, 284, 112, 306}},
                {IDC_SELECT_INVERT, WC_BUTTON, L"Invert", {116, 284, 166, 306}},
                {IDOK, WC_BUTTON, L"OK", {136, 312, 211, 334}},
                {IDCANCEL, WC_BUTTON, L"Cancel", {217, 312, 292, 334}}};
  return t;
}

}  // namespace

void registerGroupDialogTemplates(HINSTANCE module) {
  host::RegisterDialogTemplate(module, groupNameTemplate());
  host::RegisterDialogTemplate(module, groupElementsTemplate());
}

INT_PTR groupNameDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* name = reinterpret_cast<MSTR*>(lParam);
      // Kept for IDOK, where lParam no longer carries the pointer. A null pointer is allowed: the
      // edit opens empty and the typed text is dropped.
      SetWindowLongPtr(dlg, DWLP_USER, lParam);
      CenterWindow(dlg, GetParent(dlg));
      SetDlgItemText(dlg, IDC_GROUP_NAME, name ? name->data() : L"");
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        if (auto* name = reinterpret_cast<MSTR*>(GetWindowLongPtr(dlg, DWLP_USER))) *name = textOf(dlg, IDC_GROUP_NAME);
        EndDialog(dlg, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR setGroupElementsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive before WM_INITDIALOG has stored a layout, such as the first
  // WM_GETMINMAXINFO, so the cases below test it.
  auto found = layouts().find(dlg);
  ElementDialogLayout* layout = found == layouts().end() ? nullptr : found->second.get();
  switch (msg) {
    case WM_INITDIALOG: {
      auto* data = reinterpret_cast<qvCacheElementPickData*>(lParam);
      // Leaves before a layout is stored, so WM_DESTROY will not replace the remembered rectangle.
      if (!data || !data->reader) {
        EndDialog(dlg, 0);
        return TRUE;
      }
      auto made = std::make_unique<ElementDialogLayout>();
      layout = made.get();
      // Stored before the controls are filled, because those calls send messages that re-enter
      // this procedure and look the layout up.
      layouts()[dlg] = std::move(made);
      layout->data = data;
      SetWindowText(dlg, data->title.data());
      SetDlgItemText(dlg, IDC_ELEMENT_LABEL, data->label.data());
      measureLayout(dlg, *layout);
      CenterWindow(dlg, GetParent(dlg));
      SetDlgItemText(dlg, IDC_ELEMENT_FILTER, data->filter.data());
      // Setting the filter text may already have filled the list through EN_CHANGE, with nothing
      // selected. This call applies the caller's selection from data->elements.
      fillElementList(dlg, *data, true);
      if (g_hasLastRect) {
        POINT at{g_lastRect.left, g_lastRect.top};
        if (HWND parent = GetParent(dlg)) ScreenToClient(parent, &at);
        MoveWindow(dlg, at.x, at.y, g_lastRect.right - g_lastRect.left, g_lastRect.bottom - g_lastRect.top, TRUE);
        RECT client;
        GetClientRect(dlg, &client);
        // MoveWindow sends no WM_SIZE when the size is unchanged, so the layout is applied
        // directly; doing it twice gives the same result.
        applyLayout(dlg, *layout, client.right, client.bottom);
      }
      return TRUE;
    }
    case WM_SIZE:
      // A minimized window reports a client size of zero, which would give negative positions and
      // sizes.
      if (layout && wParam != SIZE_MINIMIZED) applyLayout(dlg, *layout, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_GETMINMAXINFO:
      if (layout) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = layout->minWidth;
        info->ptMinTrackSize.y = kMinHeight;
      }
      return TRUE;
    case WM_DESTROY:
      if (layout) {
        // Read while the window still exists. The erase comes last because it frees the object
        // layout points to, and it keeps a reused handle from finding an old entry.
        GetWindowRect(dlg, &g_lastRect);
        g_hasLastRect = true;
        layouts().erase(dlg);
      }
      return FALSE;
    case WM_COMMAND: {
      if (!layout) return FALSE;
      qvCacheElementPickData& data = *layout->data;
      HWND list = GetDlgItem(dlg, IDC_ELEMENT_LIST);
      switch (LOWORD(wParam)) {
        case IDC_SELECT_ALL:
          SendMessage(list, LB_SETSEL, TRUE, -1);
          return TRUE;
        case IDC_SELECT_NONE:
          SendMessage(list, LB_SETSEL, FALSE, -1);
          return TRUE;
        case IDC_SELECT_INVERT:
          invertListSelection(dlg, IDC_ELEMENT_LIST);
          return TRUE;
        case IDC_ELEMENT_FILTER:
          // Typed letters go to the edit, not to the host's shortcuts.
          if (HIWORD(wParam) == EN_SETFOCUS) GetCOREInterface()->DisableAccelerators();
          if (HIWORD(wParam) == EN_KILLFOCUS) GetCOREInterface()->EnableAccelerators();
          if (HIWORD(wParam) == EN_CHANGE) {
            // The caller's filter follows the typing, so it changes even if the dialog is
            // cancelled; data.elements is written only by confirm().
            data.filter = textOf(dlg, IDC_ELEMENT_FILTER);
            fillElementList(dlg, data, false);
          }
          return TRUE;
        case IDC_ELEMENT_LIST:
          if (HIWORD(wParam) == LBN_DBLCLK) confirm(dlg, data);
          return TRUE;
        case IDOK:
          confirm(dlg, data);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// Shows the elements matching the filter in index order, with initial choosing whether the
// selection comes from data.elements or from the list itself. An element that the filter hides
// loses its selection, since only listed lines are remembered.
void fillElementList(HWND dlg, qvCacheElementPickData& data, bool initial) {
  HWND list = GetDlgItem(dlg, IDC_ELEMENT_LIST);
  if (!list || !data.reader) return;
  // An empty filter matches everything, while data.filter itself stays empty.
  const WStr pattern = data.filter.Length() == 0 ? WStr(L"*") : data.filter;
  std::map<int, WStr> found;
  data.reader->findElementsByName(pattern, found);
  std::set<int> remembered;
  // Has to come before LB_RESETCONTENT, which discards the lines together with their selection and
  // item data.
  if (!initial) collectSelectedItemData(dlg, IDC_ELEMENT_LIST, remembered);
  const std::set<int>& selected = initial ? data.elements : remembered;
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  // With an equal count the lines are reused and only differing texts are replaced. Going from
  // elements 1 and 2 to 4 and 5 keeps two lines and rewrites their contents.
  const bool keepLines = SendMessage(list, LB_GETCOUNT, 0, 0) == static_cast<LRESULT>(found.size());
  if (!keepLines) SendMessage(list, LB_RESETCONTENT, 0, 0);
  WPARAM line = 0;
  std::vector<wchar_t> text;
  for (const auto& [index, name] : found) {
    bool replace = !keepLines;
    if (keepLines) {
      const LRESULT n = SendMessage(list, LB_GETTEXTLEN, line, 0);
      text.assign(static_cast<std::size_t>(n > 0 ? n : 0) + 1, L'\0');
      SendMessage(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(text.data()));
      if (name != WStr(text.data())) {
        SendMessage(list, LB_DELETESTRING, line, 0);
        SendMessage(list, LB_INSERTSTRING, line, reinterpret_cast<LPARAM>(name.data()));
      }
      replace = false;
    }
    if (replace) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.data()));
    // Set even on a line whose text was kept, since the same name can now belong to another
    // element. The selection is likewise set both ways, to clear what the old line had.
    SendMessage(list, LB_SETITEMDATA, line, static_cast<LPARAM>(index));
    SendMessage(list, LB_SETSEL, selected.count(index) ? TRUE : FALSE, static_cast<LPARAM>(line));
    ++line;
  }
  // Asks for one selected line only, the topmost, and scrolls to it; with no selection the scroll
  // position is left alone.
  int first = 0;
  if (SendMessage(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&first)) > 0)
    SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(first), 0);
  const int tab = kListTab;
  SendMessage(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(measureListWidth(list, true, 1, &tab)), 0);
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// Returns element indices, not line numbers: if the list shows elements 3 and 7 and the second
// line is selected, out holds 7. It is cleared first, so no selection gives an empty set.
void collectSelectedItemData(HWND dlg, int listId, std::set<int>& out) {
  out.clear();
  HWND list = GetDlgItem(dlg, listId);
  const LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return;
  std::vector<int> lines(static_cast<std::size_t>(count));
  const LRESULT got = SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(lines.data()));
  for (LRESULT i = 0; i < got; ++i)
    out.insert(static_cast<int>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(lines[static_cast<std::size_t>(i)]), 0)));
}

// Relies on each line having its own item data. With elements 2, 5 and 9 listed and 5 selected,
// the result is 2 and 9.
void invertListSelection(HWND dlg, int listId) {
  HWND list = GetDlgItem(dlg, listId);
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  const LRESULT selectedCount = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return;
  if (selectedCount <= 0) {
    SendMessage(list, LB_SETSEL, TRUE, -1);
    return;
  }
  if (selectedCount == count) {
    SendMessage(list, LB_SETSEL, FALSE, -1);
    return;
  }
  // A snapshot taken before the loop, which changes the selection as it goes.
  std::set<int> selected;
  collectSelectedItemData(dlg, listId, selected);
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const int data = static_cast<int>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    SendMessage(list, LB_SETSEL, selected.count(data) ? FALSE : TRUE, i);
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

namespace testing_only {
// The next picker then opens centred at its template size.
void forgetElementDialogRect() { g_hasLastRect = false; }
}  // namespace testing_only

}  // namespace QuarvexTools
