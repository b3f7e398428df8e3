#pragma once
// The platform's standard controls as in-memory models: buttons (push, check
// box, radio), list boxes, combo boxes and edit fields, driven by the
// platform's messages, plus the user's actions on them for tests and the
// headless host (namespace host). As on the platform, a control tells its
// parent through WM_COMMAND with its id and a notification code, with the
// control's window in lParam; a list box sends LBN_SELCHANGE only with the
// LBS_NOTIFY style, and messages that change a control never notify.
#include <vector>

#include "host/win.h"

// Window classes.
inline constexpr const wchar_t* WC_BUTTON = L"BUTTON";
inline constexpr const wchar_t* WC_EDIT = L"EDIT";
inline constexpr const wchar_t* WC_STATIC = L"STATIC";
inline constexpr const wchar_t* WC_LISTBOX = L"LISTBOX";
inline constexpr const wchar_t* WC_COMBOBOX = L"COMBOBOX";
inline constexpr const wchar_t* WC_DIALOG = L"#32770";

// Button styles and messages.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;

// Static texts: alignment (left by default), kept as style only.
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_RIGHT = 0x0002;

// List boxes.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETSEL = 0x0185;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETSEL = 0x0187;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_GETSELITEMS = 0x0191;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;

// Combo boxes.
inline constexpr LRESULT CB_OKAY = 0;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;

UINT IsDlgButtonChecked(HWND dlg, int id);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
// Checks last's... first..last radio buttons: id checked, the others cleared.
BOOL CheckRadioButton(HWND dlg, int first, int last, int id);
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned);
BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);

namespace host {

// A click: a check box toggles (a radio button checks and clears the
// others of its group: the automatic ones in the same parent) and the parent
// gets BN_CLICKED. Disabled or hidden controls ignore it (false).
bool ClickButton(HWND button);
// The user's selection in a list box: the listed items, as one gesture (one
// LBN_SELCHANGE); a single-selection box takes the first.
bool SelectListItems(HWND list, const std::vector<int>& items);
bool DoubleClickListItem(HWND list, int item);
// The user's pick in a combo box: CBN_SELCHANGE.
bool SelectComboItem(HWND combo, int item);
// The user types text into an edit field (EN_CHANGE); custom edit fields
// also see Enter when enter is set.
bool TypeText(HWND edit, const wchar_t* text, bool enter = false);
// Focus moving into and out of an edit field: EN_SETFOCUS, EN_KILLFOCUS.
bool FocusEdit(HWND edit, bool gained);

}  // namespace host
