#pragma once
// Dialogs from templates. A module's dialog templates are data: the dialog's
// id, caption and size, and each control's id, window class, text, style and
// rectangle (in pixels). Creating a dialog makes its window and controls in
// template order and then sends WM_INITDIALOG (wParam: the first control,
// lParam: the creation parameter), as the platform does.
//
// A modal dialog cannot wait for a user here: DialogBoxParam runs the next
// scripted answer (host::ScriptModalDialog) on the initialised dialog; when
// that leaves the dialog open, or none is scripted, the dialog gets IDCANCEL
// as if Esc was pressed, and is closed with IDCANCEL if it still stays open.
#include <functional>
#include <string>
#include <vector>

#include "host/win.h"

// A window of class cls (a control class of controls.h or custcont.h gets
// its behaviour); for a child, menu carries the control id.
HWND CreateWindowEx(DWORD exStyle, LPCWSTR cls, LPCWSTR name, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menu, HINSTANCE module, LPVOID param);
HWND CreateDialogParam(HINSTANCE module, LPCWSTR templ, HWND parent, DLGPROC proc, LPARAM init);
HWND CreateDialog(HINSTANCE module, LPCWSTR templ, HWND parent, DLGPROC proc);
INT_PTR DialogBoxParam(HINSTANCE module, LPCWSTR templ, HWND parent, DLGPROC proc, LPARAM init);
// Ends a modal dialog with result; on a modeless one it only hides it.
BOOL EndDialog(HWND dlg, INT_PTR result);
// Centres child on parent (the host's helper).
void CenterWindow(HWND child, HWND parent);

namespace host {

struct ControlTemplate {
  int id = 0;
  std::wstring cls;
  std::wstring text;
  RECT rect;
  DWORD style = WS_CHILD | WS_VISIBLE;
};

struct DialogTemplate {
  int id = 0;
  std::wstring caption;
  int width = 0;
  int height = 0;
  std::vector<ControlTemplate> controls;
};

// Registers a template of module (replacing one of the same id).
void RegisterDialogTemplate(HINSTANCE module, DialogTemplate t);
// Null when module has no template of that id.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id);

// The next modal dialog's answer: called with the initialised dialog.
void ScriptModalDialog(std::function<void(HWND dlg)> answer);
void ClearModalScripts();

}  // namespace host
