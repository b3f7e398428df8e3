#pragma once
// The in-memory window record, shared by the window, dialog and control
// sources of the stand-in. Every access holds WindowLock().
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/win.h"

namespace host::detail {

// The behaviour of a window class (a list box, a spinner, ...): it sees each
// message before the window's dialog procedure.
class WindowModel {
 public:
  virtual ~WindowModel();
  // True when the class handled msg, with its result in result.
  virtual bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
  // The user clicked the control (before the parent hears of it).
  virtual void Clicked(HWND hwnd);
};

// The model of a class by name; null for a class without behaviour.
std::unique_ptr<WindowModel> MakeWindowModel(const std::wstring& cls, DWORD style);
std::unique_ptr<WindowModel> MakeCustomControlModel(const std::wstring& cls, DWORD style);
std::unique_ptr<WindowModel> MakeListViewModel();

// Sends the parent of ctrl WM_COMMAND with the control's id and code.
void NotifyParent(HWND ctrl, WORD code);
// Whether a window takes the user's input: live, shown, and enabled with
// every parent, as the platform requires.
bool TakesInput(HWND h);

}  // namespace host::detail

struct HWND__ {
  HWND parent = nullptr;
  int id = 0;
  std::wstring text;
  std::wstring cls;
  DWORD style = 0;
  RECT rect;
  bool enabled = true;
  bool visible = true;
  // Invalidated since its last paint: UpdateWindow paints it.
  bool invalid = false;
  DLGPROC proc = nullptr;
  WNDPROC subclass = nullptr;
  LONG_PTR user_data = 0;
  LONG_PTR dlg_user = 0;
  LONG_PTR msg_result = 0;
  DWORD process_id = 0;
  std::vector<HWND> children;
  std::vector<std::pair<std::wstring, void*>> props;
  std::unique_ptr<host::detail::WindowModel> model;
  // Modal dialogs.
  bool ended = false;
  INT_PTR result = 0;
};

namespace host::detail {

std::recursive_mutex& WindowLock();
// The record of a live window; null for a destroyed or unknown handle.
HWND__* FindWindowRecord(HWND h);
HWND MakeWindow(HWND parent, int id, const wchar_t* text, DLGPROC proc, DWORD pid, const std::wstring& cls = L"",
                DWORD style = 0, RECT rect = {});

}  // namespace host::detail
