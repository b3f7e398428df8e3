/*
 * Keeps the state of a list view control in memory and answers its window messages from there.
 * Handle serves the program's own messages, with rows addressed by index. SelectListViewItems
 * plays the user's part: under the window lock it changes the selection through Select and gathers
 * the notifications, then sends them to the parent once the lock is released.
 */
#include "host/listview.h"

#include <algorithm>
#include <map>
#include <string>

#include "host/main_thread.h"
#include "window_internal.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// text is indexed by column and grows as columns are set, so it can be shorter than the number of
// columns.
struct Row {
  std::vector<std::wstring> text;
  int image = 0;
  LPARAM data = 0;
  UINT state = 0;
};

class ListViewModel : public host::detail::WindowModel {
 public:
  bool Handle(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    const int n = static_cast<int>(rows_.size());
    // Going through INT_PTR brings back a -1 that was passed as an unsigned WPARAM; several
    // messages use it for all rows or for the start.
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    // lParam is an item only for some messages and a color, style or flags for others, so item may
    // be read only in the cases that expect one.
    auto* item = reinterpret_cast<LVITEMW*>(lParam);
    switch (msg) {
      case LVM_INSERTITEMW: {
        if (!item) return answer(result, -1);
        // An index past the end appends: with 3 rows, 1000 becomes 3. The caller must use the
        // returned index.
        const int at = std::clamp(item->iItem, 0, n);
        rows_.insert(rows_.begin() + at, Row{});
        Apply(rows_[static_cast<std::size_t>(at)], *item);
        return answer(result, at);
      }
      case LVM_SETITEMW:
        if (!item || !Valid(item->iItem)) return answer(result, FALSE);
        Apply(rows_[static_cast<std::size_t>(item->iItem)], *item);
        return answer(result, TRUE);
      case LVM_SETITEMTEXTW:
        if (!item || !Valid(index)) return answer(result, FALSE);
        SetText(rows_[static_cast<std::size_t>(index)], item->iSubItem, item->pszText);
        return answer(result, TRUE);
      case LVM_GETITEMW: {
        if (!item || !Valid(item->iItem)) return answer(result, FALSE);
        const Row& r = rows_[static_cast<std::size_t>(item->iItem)];
        if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
          const auto sub = static_cast<std::size_t>(std::max(item->iSubItem, 0));
          const std::wstring s = sub < r.text.size() ? r.text[sub] : std::wstring();
          // One place is kept for the terminator: with cchTextMax 4, "Hello" is returned as "Hel".
          const std::size_t k = std::min(s.size(), static_cast<std::size_t>(item->cchTextMax - 1));
          s.copy(item->pszText, k);
          item->pszText[k] = L'\0';
        }
        if (item->mask & LVIF_IMAGE) item->iImage = r.image;
        if (item->mask & LVIF_PARAM) item->lParam = r.data;
        if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
        return answer(result, TRUE);
      }
      case LVM_DELETEITEM:
        if (!Valid(index)) return answer(result, FALSE);
        rows_.erase(rows_.begin() + index);
        return answer(result, TRUE);
      case LVM_DELETEALLITEMS:
        rows_.clear();
        return answer(result, TRUE);
      case LVM_GETITEMCOUNT:
        return answer(result, n);
      case LVM_SETITEMSTATE:
        // Index -1 applies the change to every row, and succeeds on an empty list too.
        if (!item || (index != -1 && !Valid(index))) return answer(result, FALSE);
        for (int i = 0; i < n; ++i)
          if (index == -1 || i == index) {
            UINT& s = rows_[static_cast<std::size_t>(i)].state;
            // Only bits in stateMask change, so selecting a row leaves its focus alone unless the
            // mask names both.
            s = (s & ~item->stateMask) | (item->state & item->stateMask);
          }
        return answer(result, TRUE);
      case LVM_GETITEMSTATE:
        return answer(result, Valid(index) ? rows_[static_cast<std::size_t>(index)].state & static_cast<UINT>(lParam)
                                           : 0);
      case LVM_GETNEXTITEM: {
        const UINT want = static_cast<UINT>(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
        // The search starts after index, so -1 starts at row 0 and passing each result back in
        // visits all matches.
        for (int i = std::max(index + 1, 0); i < n; ++i) {
          const UINT s = rows_[static_cast<std::size_t>(i)].state;
          // A flag that was not asked for counts as met; with both asked for, a row needs both.
          const bool selected = (want & LVNI_SELECTED) == 0 || (s & LVIS_SELECTED);
          const bool focused = (want & LVNI_FOCUSED) == 0 || (s & LVIS_FOCUSED);
          if (selected && focused) return answer(result, i);
        }
        return answer(result, -1);
      }
      case LVM_GETSELECTEDCOUNT:
        return answer(result, std::count_if(rows_.begin(), rows_.end(),
                                            [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; }));
      case LVM_ENSUREVISIBLE:
        return answer(result, Valid(index) ? TRUE : FALSE);
      case LVM_SETIMAGELIST: {
        // Looking up a list that was never set creates a null entry, so the first call answers
        // null.
        HIMAGELIST old = images_[index];
        images_[index] = reinterpret_cast<HIMAGELIST>(lParam);
        return answer(result, reinterpret_cast<LRESULT>(old));
      }
      case LVM_GETIMAGELIST:
        return answer(result, reinterpret_cast<LRESULT>(images_[index]));
      case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = ex_style_;
        // A mask of zero means all bits. With old style 0x21, mask 0x20 and new value 0, only that
        // bit is cleared and 0x01 remains.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~0u;
        ex_style_ = (ex_style_ & ~mask) | (static_cast<DWORD>(lParam) & mask);
        return answer(result, static_cast<LRESULT>(old));
      }
      case LVM_SETBKCOLOR:
      case LVM_SETTEXTCOLOR:
      case LVM_SETTEXTBKCOLOR:
        colors_[msg] = static_cast<COLORREF>(lParam);
        return answer(result, TRUE);
      case LVM_SETOUTLINECOLOR: {
        const COLORREF old = colors_[msg];
        colors_[msg] = static_cast<COLORREF>(lParam);
        return answer(result, static_cast<LRESULT>(old));
      }
      case LVM_INSERTCOLUMNW:
        // Answers the count before the increase, so the first column gets 0.
        return answer(result, columns_++);
      case LVM_SETCOLUMNWIDTH:
        return answer(result, TRUE);
      default:
        // False tells the caller that the message was not handled; result is then left unset.
        return false;
    }
  }

  // The user's selection; the rows whose state changed with their old state.
  std::vector<std::pair<int, UINT>> Select(const std::vector<int>& items) {
    std::vector<std::pair<int, UINT>> changed;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
      UINT& s = rows_[static_cast<std::size_t>(i)].state;
      const UINT old = s;
      const bool on = std::find(items.begin(), items.end(), i) != items.end();
      s = on ? (s | LVIS_SELECTED) : (s & ~LVIS_SELECTED);
      s = (!items.empty() && i == items.back()) ? (s | LVIS_FOCUSED) : (s & ~LVIS_FOCUSED);
      // Rows already in the wanted state are left out, so they cause no notification.
      if (s != old) changed.emplace_back(i, old);
    }
    return changed;
  }
  const Row& RowAt(int i) const { return rows_[static_cast<std::size_t>(i)]; }

 private:
  static bool answer(LRESULT& result, LRESULT v) {
    result = v;
    return true;
  }
  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(rows_.size()); }
  // Columns skipped on the way are filled with empty strings, a negative column counts as 0, and
  // null text is stored as empty.
  static void SetText(Row& r, int sub, const wchar_t* text) {
    const auto k = static_cast<std::size_t>(std::max(sub, 0));
    if (r.text.size() <= k) r.text.resize(k + 1);
    r.text[k] = text ? text : L"";
  }
  // Only fields named in the mask are taken over, so a partial update keeps the rest of the row.
  static void Apply(Row& r, const LVITEMW& item) {
    if (item.mask & LVIF_TEXT) SetText(r, item.iSubItem, item.pszText);
    if (item.mask & LVIF_IMAGE) r.image = item.iImage;
    if (item.mask & LVIF_PARAM) r.data = item.lParam;
    if (item.mask & LVIF_STATE) r.state = (r.state & ~item.stateMask) | (item.state & item.stateMask);
  }

  std::vector<Row> rows_;
  std::map<int, HIMAGELIST> images_;
  std::map<UINT, COLORREF> colors_;
  DWORD ex_style_ = 0;
  int columns_ = 0;
};

}  // namespace

namespace host::detail {

std::unique_ptr<WindowModel> MakeListViewModel() { return std::make_unique<ListViewModel>(); }

}  // namespace host::detail

namespace host {

// Returns false, with nothing changed, if the window is no list view or does not take input at the
// moment.
bool SelectListViewItems(HWND list, const std::vector<int>& items) {
  QV_HOST_UI_CALL();
  std::vector<NMLISTVIEW> notes;
  HWND parent = nullptr;
  {
    Lock g(detail::WindowLock());
    HWND__* w = detail::FindWindowRecord(list);
    auto* m = w ? dynamic_cast<ListViewModel*>(w->model.get()) : nullptr;
    if (!m || !detail::TakesInput(list)) return false;
    parent = w->parent;
    // Select has already run, so RowAt gives the new state, while old comes from before the
    // change.
    for (auto [i, old] : m->Select(items)) {
      NMLISTVIEW n;
      n.hdr = {list, static_cast<UINT_PTR>(w->id), LVN_ITEMCHANGED};
      n.iItem = i;
      n.uOldState = old;
      n.uNewState = m->RowAt(i).state;
      n.uChanged = LVIF_STATE;
      n.lParam = m->RowAt(i).data;
      notes.push_back(n);
    }
  }
  // Sent after the lock is released, so a handler never runs under it. The notes are copies, so a
  // handler may change the rows while later ones are still waiting.
  for (NMLISTVIEW& n : notes) SendMessage(parent, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
  return true;
}

}  // namespace host
