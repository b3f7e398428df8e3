#pragma once
// The element groups' dialogs: "Group Name" asks for a name, "Set Group
// Elements" picks elements of the cache by name with a wildcard filter.
#include <set>

#include "host/strings.h"
#include "host/win.h"

namespace QuarvexTools {

class qvCacheReader;

inline constexpr int IDD_GROUP_NAME = 107;
inline constexpr int IDD_GROUP_ELEMENTS = 108;
inline constexpr int IDC_GROUP_NAME = 1068;
inline constexpr int IDC_ELEMENT_LIST = 1053;
inline constexpr int IDC_ELEMENT_LABEL = 1111;
inline constexpr int IDC_ELEMENT_FILTER = 1085;
inline constexpr int IDC_SELECT_ALL = 1116;
inline constexpr int IDC_SELECT_NONE = 1117;
inline constexpr int IDC_SELECT_INVERT = 1118;

// What the caller and the Set Group Elements dialog exchange; it lives on
// the caller's stack while the dialog is open.
struct qvCacheElementPickData {
  MSTR title;
  MSTR label;
  MSTR filter;              // in: the first filter; out: as typed at OK
  std::set<int> elements;   // in: selected at first; out: selected at OK
  qvCacheReader* reader = nullptr;  // never null, without error
};

void registerGroupDialogTemplates(HINSTANCE module);

// Dialog 107; its parameter is the name (MSTR*), written only on OK.
INT_PTR groupNameDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Dialog 108; its parameter is a qvCacheElementPickData.
INT_PTR setGroupElementsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Lists the elements that match the filter, selected as in elements at
// first, afterwards as the lines that were selected.
void fillElementList(HWND dlg, qvCacheElementPickData& data, bool initial);
// The item data of the selected lines of a multiple-selection list.
void collectSelectedItemData(HWND dlg, int listId, std::set<int>& out);
// None selected: all; all selected: none; else each line flips.
void invertListSelection(HWND dlg, int listId);

namespace testing_only {
// Forgets the stored rectangle of Set Group Elements, as a host restart does.
void forgetElementDialogRect();
}  // namespace testing_only

}  // namespace QuarvexTools
