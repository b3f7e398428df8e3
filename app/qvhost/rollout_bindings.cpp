// The script side of the command panel's rollouts: scripts press, check,
// type into and select in the controls of an open rollout, found by the
// rollout's title and the control's id, and the stand-in delivers the
// messages a click delivers. The real host lets scripts do the same through
// its UI automation.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/hit_by_name.h"
#include "host/interface.h"
#include "host/mxs_error.h"
#include "host/object.h"
#include "host/parammap.h"
#include "host/requests.h"
#include "host/viewexp.h"
#include "host/win.h"
#include "scene_bindings.h"
#include "script_handles.h"
#include "script_module.h"

namespace py = pybind11;

namespace qvhost {
namespace {

// Titles are compared exactly, case included, and the first panel in order wins when two share a
// title. The window is looked up on each call and not kept, so a script may edit another object
// between two calls.
HWND rollout_window(const std::wstring& title) {
  const IRollupWindow& panel = host::CommandPanel();
  for (int i = 0; i < panel.GetNumPanels(); ++i)
    if (title == panel.GetPanelTitle(i)) return panel.GetPanelDlg(i);
  throw RuntimeError((L"No open rollout titled \"" + title + L"\"").c_str());
}

HWND control_window(const std::wstring& title, int id) {
  HWND c = GetDlgItem(rollout_window(title), id);
  if (!c) throw RuntimeError((L"The rollout \"" + title + L"\" has no control " + std::to_wstring(id)).c_str());
  return c;
}

std::wstring class_of(HWND c) {
  wchar_t buf[64];
  GetClassName(c, buf, 64);
  return buf;
}

std::wstring text_of(HWND c) {
  // One more than the reported length leaves room for the terminator. A text of 5 characters gets
  // a buffer of 6; GetWindowText returns 5 and the resize drops the spare one. The returned count
  // decides, because the reported length may be larger than the text.
  std::wstring s(static_cast<std::size_t>(GetWindowTextLength(c)) + 1, L'\0');
  s.resize(static_cast<std::size_t>(GetWindowText(c, s.data(), static_cast<int>(s.size()))));
  return s;
}

bool is_list(const std::wstring& cls) { return cls == WC_LISTBOX; }
bool is_combo(const std::wstring& cls) { return cls == WC_COMBOBOX; }

// The rows of a list or combo box as its item texts.
std::vector<std::wstring> rows_of(HWND c, bool list) {
  // List and combo boxes answer the same three questions under different messages, so the set is
  // chosen once and the loop below serves both.
  const UINT count_msg = list ? LB_GETCOUNT : CB_GETCOUNT;
  const UINT len_msg = list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
  const UINT text_msg = list ? LB_GETTEXT : CB_GETLBTEXT;
  std::vector<std::wstring> rows;
  const auto n = SendMessage(c, count_msg, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const auto len = SendMessage(c, len_msg, static_cast<WPARAM>(i), 0);
    // A negative length is an error for that row. It is taken as 0 and gives an empty text, so
    // positions in the result keep matching the control's row numbers.
    std::wstring s(static_cast<std::size_t>(len < 0 ? 0 : len) + 1, L'\0');
    SendMessage(c, text_msg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(len < 0 ? 0 : len));
    rows.push_back(std::move(s));
  }
  return rows;
}

std::vector<int> selected_rows(HWND c, bool list) {
  std::vector<int> sel;
  // A combo box has at most one current row and CB_ERR means none, so the result is empty or holds
  // one index.
  if (!list) {
    const auto cur = SendMessage(c, CB_GETCURSEL, 0, 0);
    if (cur != CB_ERR) sel.push_back(static_cast<int>(cur));
    return sel;
  }
  // LB_GETSEL answers above 0 for a selected row, 0 for an unselected one and a negative value on
  // error, so only the first case counts. The indices come out in ascending order.
  const auto n = SendMessage(c, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendMessage(c, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) sel.push_back(static_cast<int>(i));
  return sel;
}

// Whether the button control shows checked; false for a push button.
bool checked_of(HWND c) {
  // A custom button keeps its state behind its own interface; other controls give none and fall
  // through to the standard message. The state is read before the release, since the pointer must
  // not be used after it.
  if (ICustButton* b = GetICustButton(c)) {
    const bool on = b->IsChecked() != FALSE;
    ReleaseICustButton(b);
    return on;
  }
  // Only BST_CHECKED counts: the third state of a three-state check box reads as not checked.
  return SendMessage(c, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED);
}

// The keys class, text, enabled and visible are present for each control. The others are added
// only where the control has them, so scripts should test for such a key before reading it.
py::dict describe(HWND c) {
  const std::wstring cls = class_of(c);
  py::dict d;
  d["class"] = cls;
  d["text"] = text_of(c);
  d["enabled"] = IsWindowEnabled(c) != FALSE;
  d["visible"] = IsWindowVisible(c) != FALSE;
  if (cls == CUSTBUTTONWINDOWCLASS || cls == WC_BUTTON) d["checked"] = checked_of(c);
  if (ICustButton* b = GetICustButton(c)) {
    // -1 marks a button without an image list and cannot be confused with image 0.
    d["image"] = b->GetImageList() ? b->GetCurrentImage() : -1;
    d["highlight"] = static_cast<unsigned>(b->GetHighlightColor());
    ReleaseICustButton(b);
  }
  if (ISpinnerControl* s = GetISpinner(c)) {
    d["value"] = s->GetFVal();
    ReleaseISpinner(s);
  }
  if (is_list(cls) || is_combo(cls)) {
    d["rows"] = rows_of(c, is_list(cls));
    d["selected"] = selected_rows(c, is_list(cls));
  }
  return d;
}

// A click in a check control when its state differs from on.
bool set_checked(HWND c, bool on) {
  // A click toggles, so a control already in the wanted state must be left alone or it would turn
  // the wrong way. That case returns true without sending a click.
  if (checked_of(c) == on) return true;
  return host::ClickButton(c);
}

// A spinner: typed values go through its linked edit field, as a user
// types a number and presses Enter; a plain value drags the arrows.
bool type_into(HWND c, const py::object& value) {
  if (ISpinnerControl* s = GetISpinner(c)) {
    // The interface is needed only to learn that the control is a spinner. Releasing it at once
    // keeps it from leaking when the type check throws.
    ReleaseISpinner(s);
    // Python's bool is a kind of int, so it has to be excluded by name, or True would drag the
    // spinner to 1.
    if (py::isinstance<py::bool_>(value) || (!py::isinstance<py::int_>(value) && !py::isinstance<py::float_>(value)))
      ThrowWrongType("argument 'value' of type_text (a spinner)", "a number", value);
    return host::DragSpinner(c, value.cast<float>());
  }
  // A value that is not a string is typed as Python prints it: 12 as "12", 0.5 as "0.5".
  const std::wstring text = py::isinstance<py::str>(value) ? value.cast<std::wstring>() : py::str(value).cast<std::wstring>();
  return host::TypeText(c, text.c_str(), true);
}

// The whole argument is checked and converted before the control is asked to select, so a bad item
// in the middle of a list selects nothing.
bool select_in(HWND c, const py::object& rows) {
  const std::wstring cls = class_of(c);
  std::vector<int> items;
  const char* wanted = "a row index or a list of row indices";
  if (py::isinstance<py::int_>(rows) && !py::isinstance<py::bool_>(rows)) {
    items.push_back(rows.cast<int>());
  } else if (py::isinstance<py::list>(rows) || py::isinstance<py::tuple>(rows)) {
    for (py::handle h : rows) {
      if (!py::isinstance<py::int_>(h) || py::isinstance<py::bool_>(h)) ThrowWrongType("argument 'rows' of select_rows", wanted, rows);
      items.push_back(h.cast<int>());
    }
  } else {
    ThrowWrongType("argument 'rows' of select_rows", wanted, rows);
  }
  // A list with one index does as well as a plain index here, [2] the same as 2, while an empty or
  // longer list is refused. A list box is handed the indices whatever their number.
  if (is_combo(cls)) {
    if (items.size() != 1) throw RuntimeError(L"A combo box takes one row");
    return host::SelectComboItem(c, items[0]);
  }
  if (!is_list(cls)) throw RuntimeError((L"Control " + std::to_wstring(GetDlgCtrlID(c)) + L" is no list").c_str());
  return host::SelectListItems(c, items);
}

// The screen point of the centre of a node's world box in the active
// viewport (its pivot when it evaluates to nothing), where a user clicks it.
IPoint2 screen_point_of(INode* node) {
  ViewExp& vpt = GetCOREInterface()->GetActiveViewExp();
  const TimeValue t = CurrentTime();
  Point3 at = node->GetNodeTM(t).GetTrans();
  if (Object* obj = node->EvalWorldState(t).obj) {
    Box3 box;
    obj->GetWorldBoundBox(t, node, &vpt, box);
    // An empty box has no meaningful centre, so an object without extent is clicked at its pivot
    // too.
    if (!box.IsEmpty()) at = box.Center();
  }
  return vpt.MapWorldToScreen(at);
}

}  // namespace

void BindRollouts(py::module_& m) {
  m.def("press", [](const std::wstring& rollout, int id, bool shift) {
    // Looked up before SHIFT goes down, so a wrong title or id throws with the key state
    // untouched.
    HWND c = control_window(rollout, id);
    // Held for this click only, as a user holds it while clicking.
    host::SetKeyDown(VK_SHIFT, shift);
    bool pressed = false;
    try {
      pressed = host::ClickButton(c);
    } catch (...) {
      // The key state outlives this call, so SHIFT has to be let go on the exception path as well;
      // otherwise later clicks would count as shifted.
      host::SetKeyDown(VK_SHIFT, false);
      throw;
    }
    host::SetKeyDown(VK_SHIFT, false);
    return pressed;
  }, py::arg("rollout"), py::arg("control"), py::arg("shift") = false,
        "Clicks a button of an open rollout (a check button toggles), with SHIFT held when shift; False when the "
        "control takes no input.");
  m.def("check", [](const std::wstring& rollout, int id, bool on) { return set_checked(control_window(rollout, id), on); },
        py::arg("rollout"), py::arg("control"), py::arg("on") = true,
        "Clicks a check button or check box when its state differs from on.");
  m.def("type_text", [](const std::wstring& rollout, int id, const py::object& value) {
    return type_into(control_window(rollout, id), value);
  }, py::arg("rollout"), py::arg("control"), py::arg("value"),
        "Types a value: into an edit field with Enter, or a spinner's drag to the value.");
  m.def("select_rows", [](const std::wstring& rollout, int id, const py::object& rows) {
    return select_in(control_window(rollout, id), rows);
  }, py::arg("rollout"), py::arg("control"), py::arg("rows"),
        "Selects rows of a list box (a list of indices, one gesture) or the row of a combo box.");
  m.def("double_click_row", [](const std::wstring& rollout, int id, int row) {
    return host::DoubleClickListItem(control_window(rollout, id), row);
  }, py::arg("rollout"), py::arg("control"), py::arg("row"));
  m.def("command", [](const std::wstring& rollout, int id, int code) {
    HWND c = control_window(rollout, id);
    // The id goes into the low word and the code into the high word: id 1001 with code 2 gives 2 *
    // 65536 + 1001 = 132073. The message goes straight to the control's parent, without a click,
    // and the call waits for the answer.
    return static_cast<long>(SendMessage(GetParent(c), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                                         reinterpret_cast<LPARAM>(c)));
  }, py::arg("rollout"), py::arg("control"), py::arg("code") = 0,
        "Sends the rollout WM_COMMAND from a control with a notification code, as a control that notifies.");
  m.def("control", [](const std::wstring& rollout, int id) { return describe(control_window(rollout, id)); },
        py::arg("rollout"), py::arg("control"),
        "A control's state: class, text, enabled, visible, checked, image, value, rows, selected.");
  m.def("pick", [](const py::object& target) {
    IPoint2 p;
    if (py::isinstance<ScriptNode>(target)) {
      p = screen_point_of(target.cast<const ScriptNode&>().Get());
    } else {
      // The length is tested before the elements, so a shorter sequence gets the type error and
      // does not fail on an index. Floats do not pass: (320, 240) is a point, (320.0, 240) is not.
      const bool point = (py::isinstance<py::tuple>(target) || py::isinstance<py::list>(target)) && py::len(target) == 2 &&
                         py::isinstance<py::int_>(target[py::int_(0)]) && py::isinstance<py::int_>(target[py::int_(1)]);
      if (!point) ThrowWrongType("argument 'target' of pick", "a node or an (x, y) screen point", target);
      const auto xy = target.cast<std::pair<int, int>>();
      p = IPoint2(xy.first, xy.second);
    }
    return host::ClickPickMode(p);
  }, py::arg("target"),
        "A click under the current pick mode at a node's pivot or at a screen point; False when nothing was picked.");
  m.def("right_click", [] { host::RightClickPickMode(); }, "A right click in the viewport: ends a pick mode that allows it.");
  m.def("picking", [] { return GetCOREInterface()->GetCurPickMode() != nullptr; }, "Whether a pick mode is on.");
  m.def("answer_message_box", [](const py::object& answer) {
    static const std::pair<const char*, int> names[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"abort", IDABORT},
                                                        {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"yes", IDYES},
                                                        {"no", IDNO}};
    const char* wanted = "one of 'ok', 'cancel', 'abort', 'retry', 'ignore', 'yes', 'no'";
    if (!py::isinstance<py::str>(answer)) ThrowWrongType("argument 'answer' of answer_message_box", wanted, answer);
    const std::string a = answer.cast<std::string>();
    // Names match exactly in lower case, so "OK" is refused like an unknown word.
    for (const auto& [name, id] : names)
      if (a == name) return host::ScriptMessageBoxAnswer(id);
    ThrowWrongType("argument 'answer' of answer_message_box", wanted, answer);
  }, py::arg("answer"), "The button the next message box is answered with.");
  m.def("answer_file_dialog", [](const py::object& path) {
    if (!path.is_none() && !py::isinstance<py::str>(path))
      ThrowWrongType("argument 'path' of answer_file_dialog", "a path or None", path);
    host::ScriptFileDialogAnswer(path.is_none() ? std::wstring() : path.cast<std::wstring>());
  }, py::arg("path"), "The file the next open or save dialog confirms; None cancels it.");
  m.def("message_boxes", [] {
    py::list out;
    // Requests of other kinds are skipped. Reading removes nothing from the log, so a script
    // waiting for a new box has to compare with the number it saw before.
    for (const host::Request& r : host::Requests())
      if (r.kind == host::Request::kMessageBox) out.append(py::make_tuple(r.caption, r.text));
    return out;
  }, "The message boxes shown so far: (caption, text) in order.");
  m.def("answer_select_by_name", [](const py::object& nodes, bool ok) {
    host::ScriptSelectByName(NodesArgument(nodes, "argument 'nodes' of answer_select_by_name", true), ok);
  }, py::arg("nodes"), py::arg("ok") = true,
        "The answer of the next select-by-name dialog: the nodes chosen, then OK (ok) or Cancel.");
}

}  // namespace qvhost
