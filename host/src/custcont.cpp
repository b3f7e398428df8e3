/*
 * Holds the state of the custom spinner, edit, button, status and colour swatch controls, and
 * gives access to it through interface handles. MakeCustomControlModel creates the model that
 * stays with the window; a GetI... call returns a small handle that looks the model up again for
 * each access. Spinner changes pass through set_spinner, which stores the value, updates the
 * linked edit field and then may notify the parent. DragSpinner, PickSwatchColor and TypeText play
 * the user's part. Models are read and changed under WindowLock, and messages are sent after that
 * lock's scope has ended.
 */
#include "host/custcont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <string>

#include "host/controls.h"
#include "host/main_thread.h"
#include "host/paramblock.h"
#include "window_internal.h"

namespace {

using host::detail::FindWindowRecord;
using host::detail::WindowLock;
using Lock = std::lock_guard<std::recursive_mutex>;

// Copies s into buf of ct characters, cut and terminated.
void copy_cut(const std::wstring& s, MCHAR* buf, int ct) {
  if (!buf || ct <= 0) return;
  // One place is kept for the terminator: "abcdef" with ct 4 becomes "abc".
  const std::size_t n = std::min(s.size(), static_cast<std::size_t>(ct - 1));
  s.copy(buf, n);
  buf[n] = L'\0';
}

// Returns a copy made under the lock, or an empty string if the window is gone.
std::wstring window_text(HWND h) {
  Lock g(WindowLock());
  HWND__* w = FindWindowRecord(h);
  return w ? w->text : std::wstring();
}

// The whole text must be a number, apart from spaces at the ends: "1.5 " is accepted and "1.5m" is
// not. On failure out is left untouched.
bool parse_float(const std::wstring& s, float& out) {
  const wchar_t* p = s.c_str();
  wchar_t* end = nullptr;
  const double v = std::wcstod(p, &end);
  if (end == p) return false;
  while (*end == L' ') ++end;
  if (*end) return false;
  out = static_cast<float>(v);
  return true;
}

// Both integer types only mean rounding here. EDITTYPE_POS_INT brings no lower limit of its own;
// that has to come from SetLimits.
bool is_int_type(int editType) { return editType == EDITTYPE_INT || editType == EDITTYPE_POS_INT; }

// Floats show three decimals at most, trailing zeros dropped but one.
std::wstring format_value(float v, int editType) {
  if (is_int_type(editType)) return std::to_wstring(static_cast<int>(std::lround(v)));
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.3f", static_cast<double>(v));
  // 1.500 is cut to "1.5", while 2.000 stops at "2.0", because a zero right after the point is
  // kept.
  std::wstring s = buf;
  while (s.size() > 1 && s.back() == L'0' && s[s.size() - 2] != L'.') s.pop_back();
  return s;
}

// Base of the custom models. It answers no window messages; the state is changed through the
// handles and the simulated user actions instead.
class CustomModel : public host::detail::WindowModel {
 public:
  bool Handle(HWND, UINT, WPARAM, LPARAM, LRESULT&) override { return false; }
  std::wstring tooltip;
  bool tooltip_on = false;
};

class SpinnerModel : public CustomModel {
 public:
  float value = 0.0f;
  // The most negative float, since numeric_limits<float>::min() would be the smallest positive
  // one. A new spinner is therefore unlimited.
  float min = -std::numeric_limits<float>::max();
  float max = std::numeric_limits<float>::max();
  float scale = 0.1f;
  bool autoscale = false;
  float reset = 0.0f;
  // Leaves the edit field blank while value keeps its last number; the next set_spinner call ends
  // it.
  bool indeterminate = false;
  bool brackets = false;
  // The linked edit field, not owned; null until LinkToEdit.
  HWND edit = nullptr;
  int edit_type = EDITTYPE_FLOAT;
};

class CustEditModel : public CustomModel {
 public:
  // The way back to the spinner, set by LinkToEdit, so that Enter in the field can update it.
  HWND spinner = nullptr;
  bool want_return = false;
  // Set by TypeText on Enter and cleared when GotReturn reads it.
  bool got_return = false;
  int leading = 0;
};

class CustButtonModel : public CustomModel {
 public:
  // Only check buttons change state when clicked; a push button just lets the parent be notified.
  void Clicked(HWND) override {
    if (type == CBT_CHECK) checked = !checked;
  }
  int type = CBT_PUSH;
  bool checked = false;
  COLORREF highlight = RGB(255, 255, 0);
  HIMAGELIST images = nullptr;
  // Ordered as out enabled, in enabled, out disabled, in disabled; GetCurrentImage computes its
  // index from this order.
  int image[4] = {0, 0, 0, 0};
  bool pick = false;
};

class CustStatusModel : public CustomModel {
 public:
  int format = STATUSTEXT_CENTERED;
};

class SwatchModel : public CustomModel {
 public:
  // Kept as floats, so GetAColor returns what was set without the rounding to bytes that GetColor
  // applies.
  Color color;
};

// Takes no lock itself: the caller must hold WindowLock for as long as it uses the returned
// pointer. Null for a missing window or a model of another kind.
template <class M>
M* model_of(HWND h) {
  HWND__* w = FindWindowRecord(h);
  return w ? dynamic_cast<M*>(w->model.get()) : nullptr;
}

// Packs the control's id into the low word of wParam and hi into the high word, with the control's
// handle in lParam. What hi means depends on the message.
void send_parent(HWND ctrl, UINT msg, WORD hi) {
  HWND parent = GetParent(ctrl);
  const int id = GetDlgCtrlID(ctrl);
  SendMessage(parent, msg, MAKEWPARAM(static_cast<WORD>(id), hi), reinterpret_cast<LPARAM>(ctrl));
}

// Shows the spinner's value in its linked edit field.
void show_value(HWND spinner) {
  HWND edit = nullptr;
  std::wstring text;
  {
    // Copies the handle and text out under the lock, so that setting the window text happens
    // outside this scope.
    Lock g(WindowLock());
    SpinnerModel* m = model_of<SpinnerModel>(spinner);
    if (!m || !m->edit) return;
    edit = m->edit;
    text = m->indeterminate ? std::wstring() : format_value(m->value, m->edit_type);
  }
  SetWindowText(edit, text.c_str());
}

// Stores v (clamped, rounded for integer spinners), shows it, and tells the
// parent when notify.
void set_spinner(HWND spinner, float v, bool notify, bool dragging) {
  {
    Lock g(WindowLock());
    SpinnerModel* m = model_of<SpinnerModel>(spinner);
    if (!m) return;
    if (is_int_type(m->edit_type)) v = std::round(v);
    // min must not be greater than max, as std::clamp requires. With limits 0 and 10, a value of
    // 12 is stored as 10.
    m->value = std::clamp(v, m->min, m->max);
    m->indeterminate = false;
  }
  show_value(spinner);
  // Sent last, so a handler that reads the spinner or its edit field finds the new value.
  if (notify) send_parent(spinner, CC_SPINNER_CHANGE, dragging ? TRUE : FALSE);
}

// The handle a Get... function gives out: it finds its control anew on every
// call, so that a destroyed window makes it do nothing.
template <class Iface, class Model>
class Handle : public Iface {
 public:
  explicit Handle(HWND h) : h_(h) {}
  // Null once the window is destroyed, though the handle object itself stays usable until it is
  // released.
  HWND GetHwnd() override { return IsWindow(h_) ? h_ : nullptr; }
  void SetTooltip(bool onOff, const MCHAR* text) override {
    With([&](Model& m) {
      m.tooltip_on = onOff;
      // Null text keeps the earlier tooltip, so it can be switched on or off without giving it
      // again.
      if (text) m.tooltip = text;
      return 0;
    });
  }
  MSTR GetTooltip() override {
    std::wstring t;
    With([&](Model& m) {
      if (m.tooltip_on) t = m.tooltip;
      return 0;
    });
    return MSTR(t.c_str());
  }

 protected:
  // Runs f on the model under the lock and returns its result. If the window is gone, f is not
  // called and the result is a zero value of the same type: 0, false or a null handle.
  template <class F>
  auto With(F f) -> decltype(f(std::declval<Model&>())) {
  QV_HOST_UI_CALL();
    Lock g(WindowLock());
    Model* m = model_of<Model>(h_);
    if (!m) return decltype(f(std::declval<Model&>()))();
    return f(*m);
  }
  HWND h_;
};

class SpinnerHandle : public Handle<ISpinnerControl, SpinnerModel> {
 public:
  using Handle::Handle;
  void Enable(BOOL onOff) override {
    EnableWindow(h_, onOff);
    // The linked edit field is enabled or disabled together with its spinner.
    EnableWindow(With([](SpinnerModel& m) { return m.edit; }), onOff);
  }
  float GetFVal() override { return With([](SpinnerModel& m) { return m.value; }); }
  int GetIVal() override { return With([](SpinnerModel& m) { return static_cast<int>(std::lround(m.value)); }); }
  void SetAutoScale(BOOL on) override {
    With([&](SpinnerModel& m) { return m.autoscale = on != FALSE; });
  }
  void SetScale(float s) override {
    With([&](SpinnerModel& m) { return m.scale = s; });
  }
  float GetScale() override { return With([](SpinnerModel& m) { return m.scale; }); }
  // Without limitCurValue a value outside the new limits stays until the next set_spinner call
  // clamps it.
  void SetLimits(float lo, float hi, BOOL limitCurValue) override {
    const bool clamp = With([&](SpinnerModel& m) {
      m.min = lo;
      m.max = hi;
      return limitCurValue != FALSE && (m.value < lo || m.value > hi);
    });
    // Setting the current value again is enough, as set_spinner clamps it to the limits just
    // stored. The parent is not notified.
    if (clamp) set_spinner(h_, GetFVal(), false, false);
  }
  void SetLimits(int lo, int hi, BOOL limitCurValue) override {
    SetLimits(static_cast<float>(lo), static_cast<float>(hi), limitCurValue);
  }
  float GetFMin() override { return With([](SpinnerModel& m) { return m.min; }); }
  float GetFMax() override { return With([](SpinnerModel& m) { return m.max; }); }
  void SetValue(float v, int notify) override { set_spinner(h_, v, notify != 0, false); }
  void SetValue(int v, int notify) override { set_spinner(h_, static_cast<float>(v), notify != 0, false); }
  void SetResetValue(float v) override {
    With([&](SpinnerModel& m) { return m.reset = v; });
  }
  void SetIndeterminate(BOOL i) override {
    With([&](SpinnerModel& m) { return m.indeterminate = i != FALSE; });
    // Blanks the edit field, or brings the kept value back when the state is switched off.
    show_value(h_);
  }
  BOOL IsIndeterminate() override { return With([](SpinnerModel& m) { return m.indeterminate ? TRUE : FALSE; }); }
  void SetKeyBrackets(BOOL onOff) override {
    With([&](SpinnerModel& m) { return m.brackets = onOff != FALSE; });
  }
  BOOL GetKeyBrackets() override { return With([](SpinnerModel& m) { return m.brackets ? TRUE : FALSE; }); }
  void LinkToEdit(HWND hEdit, int editType) override {
    {
      Lock g(WindowLock());
      SpinnerModel* m = model_of<SpinnerModel>(h_);
      if (!m) return;
      m->edit = hEdit;
      m->edit_type = editType;
      // Only a custom edit has a model to hold the link back; with any other field the spinner
      // still shows its value there.
      if (auto* e = model_of<CustEditModel>(hEdit)) e->spinner = h_;
      // Linking to an integer field rounds the value already stored, for example 2.6 to 3.
      if (is_int_type(editType)) m->value = std::round(m->value);
    }
    show_value(h_);
  }
  int GetEditType() override { return With([](SpinnerModel& m) { return m.edit_type; }); }
};

class CustEditHandle : public Handle<ICustEdit, CustEditModel> {
 public:
  using Handle::Handle;
  void GetText(MCHAR* text, int ct) override { copy_cut(window_text(h_), text, ct); }
  void GetText(MSTR& text) override { text = MSTR(window_text(h_).c_str()); }
  void SetText(const MCHAR* text) override { SetWindowText(h_, text); }
  void SetText(int i) override { SetWindowText(h_, std::to_wstring(i).c_str()); }
  void SetText(float f, int precision) override {
    wchar_t buf[64];
    // Nine decimals at most, so even the largest float, with 39 digits before the point, fits the
    // buffer.
    std::swprintf(buf, 64, L"%.*f", std::clamp(precision, 0, 9), static_cast<double>(f));
    SetWindowText(h_, buf);
  }
  int GetInt(BOOL* valid) override {
    float v = 0.0f;
    const bool ok = parse_float(window_text(h_), v);
    if (valid) *valid = ok ? TRUE : FALSE;
    // Cuts the fraction off, so "2.9" gives 2, whereas a spinner's GetIVal rounds to 3.
    return ok ? static_cast<int>(v) : 0;
  }
  float GetFloat(BOOL* valid) override {
    float v = 0.0f;
    const bool ok = parse_float(window_text(h_), v);
    if (valid) *valid = ok ? TRUE : FALSE;
    return ok ? v : 0.0f;
  }
  void WantReturn(BOOL yesNo) override {
    With([&](CustEditModel& m) { return m.want_return = yesNo != FALSE; });
  }
  // Reading clears the flag, so each Enter is reported once; a second call returns FALSE.
  BOOL GotReturn() override {
    return With([](CustEditModel& m) {
      const bool g = m.got_return;
      m.got_return = false;
      return g ? TRUE : FALSE;
    });
  }
  void SetLeading(int lead) override {
    With([&](CustEditModel& m) { return m.leading = lead; });
  }
};

class CustButtonHandle : public Handle<ICustButton, CustButtonModel> {
 public:
  using Handle::Handle;
  void SetType(int type) override {
    With([&](CustButtonModel& m) { return m.type = type; });
  }
  int GetType() override { return With([](CustButtonModel& m) { return m.type; }); }
  void SetCheck(BOOL checked) override {
    With([&](CustButtonModel& m) { return m.checked = checked != FALSE; });
  }
  BOOL IsChecked() override { return With([](CustButtonModel& m) { return m.checked ? TRUE : FALSE; }); }
  void SetText(const MCHAR* text) override { SetWindowText(h_, text); }
  void GetText(MCHAR* text, int ct) override { copy_cut(window_text(h_), text, ct); }
  void SetHighlightColor(COLORREF c) override {
    With([&](CustButtonModel& m) { return m.highlight = c; });
  }
  COLORREF GetHighlightColor() override { return With([](CustButtonModel& m) { return m.highlight; }); }
  void SetImage(HIMAGELIST hImage, int iOutEn, int iInEn, int iOutDis, int iInDis, int, int) override {
    With([&](CustButtonModel& m) {
      m.images = hImage;
      m.image[0] = iOutEn;
      m.image[1] = iInEn;
      m.image[2] = iOutDis;
      m.image[3] = iInDis;
      return 0;
    });
  }
  HIMAGELIST GetImageList() override { return With([](CustButtonModel& m) { return m.images; }); }
  int GetCurrentImage() override {
    const bool enabled = IsWindowEnabled(h_) != FALSE;
    // Disabled adds 2 and checked adds 1: a checked, disabled button uses image 3, the iInDis one.
    return With([&](CustButtonModel& m) { return m.image[(enabled ? 0 : 2) + (m.checked ? 1 : 0)]; });
  }
  void SetPickMode(BOOL pick) override {
    With([&](CustButtonModel& m) { return m.pick = pick != FALSE; });
  }
  BOOL IsPickMode() override { return With([](CustButtonModel& m) { return m.pick ? TRUE : FALSE; }); }
};

class CustStatusHandle : public Handle<ICustStatus, CustStatusModel> {
 public:
  using Handle::Handle;
  void SetText(const MCHAR* text) override { SetWindowText(h_, text); }
  void GetText(MCHAR* text, int ct) override { copy_cut(window_text(h_), text, ct); }
  void SetTextFormat(int f) override {
    With([&](CustStatusModel& m) { return m.format = f; });
  }
  int GetTextFormat() override { return With([](CustStatusModel& m) { return m.format; }); }
};

Color to_color(COLORREF c) { return {GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f}; }
COLORREF to_ref(const Color& c) {
  // Clamps before scaling, so 1.5 becomes 255 instead of overflowing the byte, and rounds, so 0.5
  // becomes 128. Rounding also lets a colour from to_color come back unchanged.
  auto b = [](float v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return RGB(b(c.r), b(c.g), b(c.b));
}

class SwatchHandle : public Handle<IColorSwatch, SwatchModel> {
 public:
  using Handle::Handle;
  COLORREF SetColor(COLORREF c, int notify) override { return SetColor(to_color(c), notify); }
  // Returns the previous colour, or 0 if the window is gone. The parent is notified on request
  // even if the colour is the same.
  COLORREF SetColor(const Color& c, int notify) override {
    const COLORREF old = With([&](SwatchModel& m) {
      const COLORREF o = to_ref(m.color);
      m.color = c;
      return o;
    });
    if (notify && IsWindow(h_)) send_parent(h_, CC_COLOR_CHANGE, 0);
    return old;
  }
  COLORREF GetColor() override { return With([](SwatchModel& m) { return to_ref(m.color); }); }
  Color GetAColor() override { return With([](SwatchModel& m) { return m.color; }); }
};

// The caller owns the new handle and must give it to the matching Release function. Null if the
// window has no model of type M.
template <class H, class M>
H* get_handle(HWND h) {
  QV_HOST_UI_CALL();
  Lock g(WindowLock());
  return model_of<M>(h) ? new H(h) : nullptr;
}

}  // namespace

ICustomControl::~ICustomControl() = default;
void ICustomControl::Enable(BOOL onOff) { EnableWindow(GetHwnd(), onOff); }
BOOL ICustomControl::IsEnabled() { return IsWindowEnabled(GetHwnd()); }
// The base versions ignore tooltips; Handle overrides them with ones that use the model.
void ICustomControl::SetTooltip(bool, const MCHAR*) {}
MSTR ICustomControl::GetTooltip() { return MSTR(); }
ISpinnerControl::~ISpinnerControl() = default;
ICustEdit::~ICustEdit() = default;
ICustButton::~ICustButton() = default;
ICustStatus::~ICustStatus() = default;
IColorSwatch::~IColorSwatch() = default;

ISpinnerControl* GetISpinner(HWND h) { return get_handle<SpinnerHandle, SpinnerModel>(h); }
// Deletes the handle alone. The control's state lives in its model, so a later GetISpinner finds
// it as it was; the other Release functions work the same way.
void ReleaseISpinner(ISpinnerControl* isc) { delete isc; }
ICustEdit* GetICustEdit(HWND h) { return get_handle<CustEditHandle, CustEditModel>(h); }
void ReleaseICustEdit(ICustEdit* ice) { delete ice; }
ICustButton* GetICustButton(HWND h) { return get_handle<CustButtonHandle, CustButtonModel>(h); }
void ReleaseICustButton(ICustButton* icb) { delete icb; }
ICustStatus* GetICustStatus(HWND h) { return get_handle<CustStatusHandle, CustStatusModel>(h); }
void ReleaseICustStatus(ICustStatus* ics) { delete ics; }
IColorSwatch* GetIColorSwatch(HWND h) { return get_handle<SwatchHandle, SwatchModel>(h); }
// Sets the starting colour without notifying the parent; the name is not used.
IColorSwatch* GetIColorSwatch(HWND h, COLORREF col, const MCHAR*) {
  IColorSwatch* s = GetIColorSwatch(h);
  if (s) s->SetColor(col, FALSE);
  return s;
}
void ReleaseIColorSwatch(IColorSwatch* ics) { delete ics; }

ISpinnerControl* SetupFloatSpinner(HWND hwnd, int idSpin, int idEdit, float min, float max, float val, float scale) {
  ISpinnerControl* s = GetISpinner(GetDlgItem(hwnd, idSpin));
  if (!s) return nullptr;
  s->LinkToEdit(GetDlgItem(hwnd, idEdit), EDITTYPE_FLOAT);
  // The limits must be in place before SetValue, because with FALSE here it is SetValue that
  // clamps val. The link comes before both, so that the edit type already applies.
  s->SetLimits(min, max, FALSE);
  s->SetScale(scale);
  s->SetValue(val, FALSE);
  return s;
}

// Like SetupFloatSpinner, but the integer edit type makes every stored value get rounded and the
// scale is fixed at 1. The caller releases the returned handle.
ISpinnerControl* SetupIntSpinner(HWND hwnd, int idSpin, int idEdit, int min, int max, int val) {
  ISpinnerControl* s = GetISpinner(GetDlgItem(hwnd, idSpin));
  if (!s) return nullptr;
  s->LinkToEdit(GetDlgItem(hwnd, idEdit), EDITTYPE_INT);
  s->SetLimits(min, max, FALSE);
  s->SetScale(1.0f);
  s->SetValue(val, FALSE);
  return s;
}

namespace host::detail {

// Unlike the standard classes, these names must match exactly, including case.
std::unique_ptr<WindowModel> MakeCustomControlModel(const std::wstring& cls, DWORD) {
  if (cls == SPINNERWINDOWCLASS) return std::make_unique<SpinnerModel>();
  if (cls == CUSTEDITWINDOWCLASS) return std::make_unique<CustEditModel>();
  if (cls == CUSTBUTTONWINDOWCLASS) return std::make_unique<CustButtonModel>();
  if (cls == CUSTSTATUSWINDOWCLASS) return std::make_unique<CustStatusModel>();
  if (cls == COLORSWATCHWINDOWCLASS) return std::make_unique<SwatchModel>();
  return nullptr;
}

}  // namespace host::detail

namespace host {

// Sends the messages of a whole drag: button down, a change marked as dragging, then button up.
// When cancelled, a second change, not marked as dragging, puts the starting value back before a
// button up with FALSE.
bool DragSpinner(HWND spinner, float value, bool cancel) {
  QV_HOST_UI_CALL();
  float start = 0.0f;
  {
    Lock g(WindowLock());
    SpinnerModel* m = model_of<SpinnerModel>(spinner);
    if (!m) return false;
    // Remembered before the drag changes it, for the cancelled case.
    start = m->value;
  }
  if (!detail::TakesInput(spinner)) return false;
  send_parent(spinner, CC_SPINNER_BUTTONDOWN, 0);
  set_spinner(spinner, value, true, true);
  if (cancel) set_spinner(spinner, start, true, false);
  send_parent(spinner, CC_SPINNER_BUTTONUP, cancel ? FALSE : TRUE);
  return true;
}

bool PickSwatchColor(HWND swatch, COLORREF c) {
  QV_HOST_UI_CALL();
  {
    Lock g(WindowLock());
    SwatchModel* m = model_of<SwatchModel>(swatch);
    if (!m) return false;
    m->color = to_color(c);
  }
  if (!detail::TakesInput(swatch)) return false;
  send_parent(swatch, CC_COLOR_CHANGE, 0);
  return true;
}

// Replaces the text and sends EN_CHANGE, as typing would. The spinner does not follow until Enter,
// so without enter its value stays as it was.
bool TypeText(HWND edit, const wchar_t* text, bool enter) {
  QV_HOST_UI_CALL();
  if (!detail::TakesInput(edit)) return false;
  SetWindowText(edit, text);
  detail::NotifyParent(edit, EN_CHANGE);
  if (!enter) return true;
  HWND spinner = nullptr;
  {
    Lock g(WindowLock());
    CustEditModel* m = model_of<CustEditModel>(edit);
    if (!m) return true;  // a plain edit field ignores Enter
    m->got_return = true;
    // The spinner may have been destroyed since it was linked, as the edit keeps only its handle.
    spinner = IsWindow(m->spinner) ? m->spinner : nullptr;
  }
  if (spinner) {
    // A typed number goes to the linked spinner; anything else is undone.
    float v = 0.0f;
    // With a maximum of 10, typing 12 sets the spinner to 10 and the field then shows 10. Typing
    // "abc" brings back the text of the stored value.
    if (parse_float(text ? text : L"", v))
      set_spinner(spinner, v, true, false);
    else
      show_value(spinner);
  }
  // Comes after the spinner's update, so the parent sees the final value. It is sent whether or
  // not WantReturn was set.
  SendMessage(GetParent(edit), WM_CUSTEDIT_ENTER, static_cast<WPARAM>(GetDlgCtrlID(edit)),
              reinterpret_cast<LPARAM>(edit));
  return true;
}

}  // namespace host
