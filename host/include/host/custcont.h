#pragma once
// The host's custom controls as in-memory models: spinners, custom edit
// fields, custom buttons (push, check and pick buttons), status fields and
// colour swatches. A Get... function hands out a handle to the control of a
// window (null when the window is not such a control) and Release... frees
// it; a handle whose window was destroyed does nothing and returns 0, as a
// call on an invalid window does. Text copied into a caller's buffer is cut
// to the buffer and always terminated.
//
// Notifications go to the control's parent, as the host's controls send
// them: CC_SPINNER_CHANGE (LOWORD(wParam) the spinner's id, HIWORD(wParam)
// TRUE while dragging), CC_SPINNER_BUTTONDOWN and CC_SPINNER_BUTTONUP
// (HIWORD(wParam) FALSE when the drag was cancelled), CC_COLOR_CHANGE, and
// WM_CUSTEDIT_ENTER when Enter is pressed in a custom edit field; lParam is
// always the control's window. Custom buttons send WM_COMMAND BN_CLICKED.
#include "host/color.h"
#include "host/win.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

// Window classes.
inline constexpr const wchar_t* SPINNERWINDOWCLASS = L"SpinnerControl";
inline constexpr const wchar_t* CUSTEDITWINDOWCLASS = L"CustEdit";
inline constexpr const wchar_t* CUSTBUTTONWINDOWCLASS = L"CustButton";
inline constexpr const wchar_t* CUSTSTATUSWINDOWCLASS = L"CustStatus";
inline constexpr const wchar_t* COLORSWATCHWINDOWCLASS = L"ColorSwatch";

// Messages to the parent.
inline constexpr UINT CC_SPINNER_CHANGE = WM_USER + 600;
inline constexpr UINT CC_SPINNER_BUTTONDOWN = WM_USER + 601;
inline constexpr UINT CC_SPINNER_BUTTONUP = WM_USER + 602;
inline constexpr UINT CC_COLOR_CHANGE = WM_USER + 603;
inline constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 685;

// Spinner kinds as the host names them (paramblock.h holds EditSpinnerType).
enum class SpinnerKind { kFloat, kInt };

// Custom button types.
inline constexpr int CBT_PUSH = 0;
inline constexpr int CBT_CHECK = 1;
// Status text alignment.
inline constexpr int STATUSTEXT_LEFT = 1;
inline constexpr int STATUSTEXT_CENTERED = 2;
inline constexpr int STATUSTEXT_RIGHT = 3;

class ICustomControl {
 public:
  virtual ~ICustomControl();
  virtual HWND GetHwnd() = 0;
  virtual void Enable(BOOL onOff = TRUE);
  virtual void Disable() { Enable(FALSE); }
  virtual BOOL IsEnabled();
  virtual void SetTooltip(bool onOff, const MCHAR* text);
  // The tooltip text the control shows (empty when off).
  virtual MSTR GetTooltip();
};

class ISpinnerControl : public ICustomControl {
 public:
  ~ISpinnerControl() override;
  virtual float GetFVal() = 0;
  // The value rounded to the nearest integer.
  virtual int GetIVal() = 0;
  virtual void SetAutoScale(BOOL on = TRUE) = 0;
  virtual void SetScale(float s) = 0;
  virtual float GetScale() = 0;
  // Values are always kept within the limits; limitCurValue also clamps
  // the value held now.
  virtual void SetLimits(float min, float max, BOOL limitCurValue = TRUE) = 0;
  virtual void SetLimits(int min, int max, BOOL limitCurValue = TRUE) = 0;
  virtual float GetFMin() = 0;
  virtual float GetFMax() = 0;
  // notify: the parent gets CC_SPINNER_CHANGE.
  virtual void SetValue(float v, int notify) = 0;
  virtual void SetValue(int v, int notify) = 0;
  virtual void SetResetValue(float v) = 0;
  virtual void SetIndeterminate(BOOL i = TRUE) = 0;
  virtual BOOL IsIndeterminate() = 0;
  virtual void SetKeyBrackets(BOOL onOff) = 0;
  virtual BOOL GetKeyBrackets() = 0;
  // The edit field that shows the value and takes typed values.
  virtual void LinkToEdit(HWND hEdit, int editType) = 0;
  virtual int GetEditType() = 0;
};

class ICustEdit : public ICustomControl {
 public:
  ~ICustEdit() override;
  virtual void GetText(MCHAR* text, int ct) = 0;
  virtual void GetText(MSTR& text) = 0;
  virtual void SetText(const MCHAR* text) = 0;
  virtual void SetText(int i) = 0;
  virtual void SetText(float f, int precision = 3) = 0;
  // valid (when given) says whether the whole text is a number.
  virtual int GetInt(BOOL* valid = nullptr) = 0;
  virtual float GetFloat(BOOL* valid = nullptr) = 0;
  virtual void WantReturn(BOOL yesNo) = 0;
  // Whether Enter was pressed since the last call (which clears it).
  virtual BOOL GotReturn() = 0;
  virtual void SetLeading(int lead) = 0;
};

class ICustButton : public ICustomControl {
 public:
  ~ICustButton() override;
  virtual void SetType(int type) = 0;
  virtual int GetType() = 0;
  virtual void SetCheck(BOOL checked) = 0;
  virtual BOOL IsChecked() = 0;
  virtual void SetText(const MCHAR* text) = 0;
  virtual void GetText(MCHAR* text, int ct) = 0;
  virtual void SetHighlightColor(COLORREF c) = 0;
  virtual COLORREF GetHighlightColor() = 0;
  virtual void SetImage(HIMAGELIST hImage, int iOutEn, int iInEn, int iOutDis, int iInDis, int w, int h) = 0;
  virtual HIMAGELIST GetImageList() = 0;
  // The image index the button shows now (pressed or not, enabled or not).
  virtual int GetCurrentImage() = 0;
  // Pick buttons show the pick highlight while checked.
  virtual void SetPickMode(BOOL pick) = 0;
  virtual BOOL IsPickMode() = 0;
};

class ICustStatus : public ICustomControl {
 public:
  ~ICustStatus() override;
  virtual void SetText(const MCHAR* text) = 0;
  virtual void GetText(MCHAR* text, int ct) = 0;
  virtual void SetTextFormat(int f) = 0;
  virtual int GetTextFormat() = 0;
};

class IColorSwatch : public ICustomControl {
 public:
  ~IColorSwatch() override;
  virtual COLORREF SetColor(COLORREF c, int notify = FALSE) = 0;
  virtual COLORREF SetColor(const Color& c, int notify = FALSE) = 0;
  virtual COLORREF GetColor() = 0;
  virtual Color GetAColor() = 0;
};

ISpinnerControl* GetISpinner(HWND hCtrl);
void ReleaseISpinner(ISpinnerControl* isc);
ICustEdit* GetICustEdit(HWND hCtrl);
void ReleaseICustEdit(ICustEdit* ice);
ICustButton* GetICustButton(HWND hCtrl);
void ReleaseICustButton(ICustButton* icb);
ICustStatus* GetICustStatus(HWND hCtrl);
void ReleaseICustStatus(ICustStatus* ics);
IColorSwatch* GetIColorSwatch(HWND hCtrl);
IColorSwatch* GetIColorSwatch(HWND hCtrl, COLORREF col, const MCHAR* name);
void ReleaseIColorSwatch(IColorSwatch* ics);

// Makes hwnd a spinner linked to edit in one call (the host's helper).
ISpinnerControl* SetupFloatSpinner(HWND hwnd, int idSpin, int idEdit, float min, float max, float val,
                                   float scale = 0.1f);
ISpinnerControl* SetupIntSpinner(HWND hwnd, int idSpin, int idEdit, int min, int max, int val);

namespace host {

// A drag of the spinner's arrows to value (clamped): CC_SPINNER_BUTTONDOWN,
// CC_SPINNER_CHANGE while dragging, then CC_SPINNER_BUTTONUP; a cancelled
// drag restores the value it started from before the button comes up.
bool DragSpinner(HWND spinner, float value, bool cancel = false);
// The user changes a colour swatch's colour: CC_COLOR_CHANGE.
bool PickSwatchColor(HWND swatch, COLORREF c);

}  // namespace host
