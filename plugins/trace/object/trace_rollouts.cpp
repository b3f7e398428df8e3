// The trace object's rollouts while it is edited: the dialog procedures of
// maps 0, 1, 2, 4 and 6 and the commands behind their buttons (the aspect
// ratio buttons, Show Current, Create Shape, Reload / Update).
#include <string>

#include "host/bitmap.h"
#include "host/custcont.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/parammap.h"
#include "host/requests.h"
#include "host/texmap.h"
#include "host/win.h"
#include "object/qvTrace_obj.h"
#include "object/trace_classdesc.h"
#include "object/trace_param_ids.h"
#include "object/trace_strings.h"

// Links the object's rollouts to the commands behind their buttons while it is edited.
// BeginEditParams stores the interface, collects the rollout windows and gives five maps a dialog
// procedure holding a pointer to this object; EndEditParams clears the interface and the windows
// again. A WM_COMMAND message passes through TraceDlgProc::DlgProc to Command, where a subclass
// matches the button id and calls one method of the object. SetSizeByAspect and ShowCurrent then
// read the parameter block at the current time.
IObjParam* qvTrace_obj::editInterface = nullptr;

namespace {

// A rollout procedure of the object. Every message answers 0, so the
// parameter map's own handling goes on.
class TraceDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit TraceDlgProc(qvTrace_obj* ob) : ob_(ob) {}
  // Both hooks are empty by default, so a subclass overrides just the ones it needs. Command gets
  // the control's id, the low word of wParam.
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
    if (msg == WM_INITDIALOG) Init(hWnd);
    // The notification code is not looked at: any command of the button counts.
    if (msg == WM_COMMAND) Command(LOWORD(wParam));
    return 0;
  }
  // BeginEditParams creates the procedures with new, so this is the matching release; an instance
  // on the stack must not get here.
  void DeleteThis() override { delete this; }

 protected:
  virtual void Init(HWND) {}
  virtual void Command(int) {}
  // Borrowed, not owned: the object has to outlive the procedure.
  qvTrace_obj* ob_;
};

void SetButtonTooltip(HWND dialog, int id, const MCHAR* text) {
  // A null button is skipped; one that was acquired must be released after use.
  if (ICustButton* b = GetICustButton(GetDlgItem(dialog, id))) {
    b->SetTooltip(true, text);
    ReleaseICustButton(b);
  }
}

// "Parameters": the two aspect ratio buttons of the Size group.
class qvTraceDlgProc_main : public TraceDlgProc {
 public:
  using TraceDlgProc::TraceDlgProc;

 protected:
  void Init(HWND hWnd) override {
    SetButtonTooltip(hWnd, IDC_WIDTH_ASPECT, L"Set width using Bitmap/Texture aspect ratio");
    SetButtonTooltip(hWnd, IDC_LENGTH_ASPECT, L"Set length using Bitmap/Texture aspect ratio");
  }
  void Command(int id) override {
    if (id == IDC_WIDTH_ASPECT || id == IDC_LENGTH_ASPECT) ob_->SetSizeByAspect(id == IDC_LENGTH_ASPECT);
  }
};

// "Bitmap / TextureMap": Show Current.
class qvTraceDlgProc_source : public TraceDlgProc {
 public:
  using TraceDlgProc::TraceDlgProc;

 protected:
  void Command(int id) override {
    if (id == IDC_SHOW_CURRENT) ob_->ShowCurrent();
  }
};

// "Interior": Create Shape.
class qvTraceDlgProc_interior : public TraceDlgProc {
 public:
  using TraceDlgProc::TraceDlgProc;

 protected:
  void Command(int id) override {
    if (id == IDC_CREATE_SHAPE) ob_->CreateShape();
  }
};

// "Extension / Shell": the map handles everything.
class qvTraceDlgProc_process : public TraceDlgProc {
 public:
  using TraceDlgProc::TraceDlgProc;
};

// "Advanced Parameters": Reload / Update.
class qvTraceDlgProc_advanced : public TraceDlgProc {
 public:
  using TraceDlgProc::TraceDlgProc;

 protected:
  void Command(int id) override {
    if (id == IDC_RELOAD) ob_->ReloadAndUpdate();
  }
};

}  // namespace

void qvTrace_obj::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  editInterface = ip;
  SimpleObject2::BeginEditParams(ip, flags, prev);
  GetQVTraceObjDesc()->BeginEditParams(ip, this, flags, prev);
  // Without a parameter block or a map of that id the slot gets null, so a slot may be null even
  // during editing.
  for (int m = 0; m < kTraceMapCount; ++m) {
    IParamMap2* map = pblock2 ? pblock2->GetMap(static_cast<MapID>(m)) : nullptr;
    rollouts[static_cast<std::size_t>(m)] = map ? map->GetHWnd() : nullptr;
  }
  ParamBlockDesc2* desc = GetQVTraceParamBlockDesc();
  desc->SetUserDlgProc(kMapParameters, new qvTraceDlgProc_main(this));
  desc->SetUserDlgProc(kMapExtension, new qvTraceDlgProc_process(this));
  desc->SetUserDlgProc(kMapAdvanced, new qvTraceDlgProc_advanced(this));
  desc->SetUserDlgProc(kMapSource, new qvTraceDlgProc_source(this));
  desc->SetUserDlgProc(kMapInterior, new qvTraceDlgProc_interior(this));
  UpdateRolloutEnabling(true);
}

void qvTrace_obj::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  SimpleObject2::EndEditParams(ip, flags, next);
  GetQVTraceObjDesc()->EndEditParams(ip, this, flags, next);
  editInterface = nullptr;
  ClearAFlag(A_OBJ_CREATING);
  rollouts.fill(nullptr);
}

// Computes the chosen side from the other side and the source's width-to-height ratio. An 800 by
// 400 image has ratio 2: at width 100 the length button sets length 100 / 2 = 50, and at length 50
// the width button sets width 2 * 50 = 100. Mode 1 takes the ratio from the texture map's size
// parameters, mode 0 from grid.sourceInfo, which LoadSourceBitmap fills.
void qvTrace_obj::SetSizeByAspect(bool lengthButton) {
  if (!pblock2) return;
  const TimeValue t = GetCOREInterface()->GetTime();
  const float width = pblock2->GetFloat(kWidth, t);
  const float length = pblock2->GetFloat(kLength, t);
  const int mode = pblock2->GetInt(kMode, t);
  float ratio = 0.0f;
  if (mode == 1)
    ratio = static_cast<float>(pblock2->GetInt(kTexmapWidth, t)) / static_cast<float>(pblock2->GetInt(kTexmapHeight, t));
  else if (mode == 0 && pblock2->GetBitmap(kBitmap, t) && grid.sourceInfo)
    ratio = static_cast<float>(grid.sourceInfo->Width()) / static_cast<float>(grid.sourceInfo->Height());
  else
    return;  // no bitmap, or not read yet
  // The early returns all lie above, so Begin is always followed by Accept, which records the
  // change as one undo step.
  theHold.Begin();
  if (lengthButton)
    pblock2->SetValue(kLength, t, width / ratio);
  else
    pblock2->SetValue(kWidth, t, ratio * length);
  theHold.Accept(GetString(IDS_UNDO_PARAM_CHANGE));
}

void qvTrace_obj::ShowCurrent() {
  if (!pblock2) return;
  Interface* ip = GetCOREInterface();
  const TimeValue t = ip->GetTime();
  const bool shift = GetAsyncKeyState(VK_SHIFT) != 0;
  const int mode = pblock2->GetInt(kMode, t);
  PBBitmap* bitmap = pblock2->GetBitmap(kBitmap, t);
  Texmap* map = pblock2->GetTexmap(kTextureMap, t);
  // Renders with the size, type and doubled scale that RenderSourceTexmap uses, so the window
  // shows what the trace starts from.
  if (mode == 1 && map) {
    BitmapInfo bi;
    bi.SetWidth(pblock2->GetInt(kTexmapWidth, t));
    bi.SetHeight(pblock2->GetInt(kTexmapHeight, t));
    bi.SetType(BMM_TRUE_64);
    Bitmap* bm = TheManager->Create(&bi);
    if (!bm) return;
    ip->RenderTexmap(map, bm, 2.0f * pblock2->GetFloat(kTexmapSize, t), FALSE, FALSE, 0.0f, t, false);
    bm->Display(L"Quarvex Trace - TextureMap", BMM_CN, FALSE, TRUE);
    // Keeps the bitmap alive after this call, since its window still shows it; the one held before
    // is let go only now.
    shownTexmap.reset(bm);
  } else if (mode == 0 && bitmap) {
    if (shift) {
      // The quotes keep a path with spaces in one piece.
      const std::wstring parameters = L"/select,\"" + std::wstring(bitmap->bi.Name()) + L"\"";
      ShellExecute(GetDesktopWindow(), L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWDEFAULT);
    } else if (bitmap->bm) {
      bitmap->bm->Display(L"Quarvex Trace - Bitmap", BMM_CN, FALSE, TRUE);
    }
  }
}
