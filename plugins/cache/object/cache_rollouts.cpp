// What the cache object's rollouts do beyond their parameters: the Cache
// File buttons, the Record rollout's node list and buttons, the Playback
// rollout's unit combos and "Update Now", and the Explode to Objects
// rollout's range and Explode button.
#include "object/cache_rollouts.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "file/reader_registry.h"
#include "host/assets.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/imagelist.h"
#include "host/mtl.h"
#include "object/cache_file_dialogs.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"
#include "object/record_files.h"

namespace QuarvexTools {

namespace {

using MaxSDK::AssetManagement::AssetUser;
using MaxSDK::AssetManagement::IAssetManager;
using MaxSDK::AssetManagement::kAnimationAsset;

// Turns clicks, combo changes and spinner drags in the rollouts into work on the cache object.
// Each dialog procedure first checks that it has an object with a parameter block, then picks the
// control by id and calls a helper or a method of the object. It returns TRUE for a command it has
// handled and FALSE for what the host should go on with. The helpers that edit the block put the
// change into a named undo step, while the drag state and the frozen flag of the node list are
// kept on the object itself.
constexpr COLORREF kRecordHighlight = RGB(45, 45, 45);

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state and is
// masked out.
bool shiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// ImageList_Add cuts the bitmap into images of the list's width, so one call fills the list from a
// whole strip. The mask bitmap has to have the same layout.
HIMAGELIST imagesOf(int size, int count, int bitmap, int mask) {
  HIMAGELIST l = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, count, 0);
  ImageList_Add(l, LoadBitmap(CacheModule(), MAKEINTRESOURCE(bitmap)), LoadBitmap(CacheModule(), MAKEINTRESOURCE(mask)));
  return l;
}

// Made once and kept: the buttons of every Record rollout show them.
HIMAGELIST recordImages() {
  static HIMAGELIST l = imagesOf(45, 3, IDB_RECORD_BUTTONS, IDB_RECORD_BUTTONS_MASK);
  return l;
}
HIMAGELIST nodeImages() {
  static HIMAGELIST l = imagesOf(25, 5, IDB_NODE_BUTTONS, IDB_NODE_BUTTONS_MASK);
  return l;
}

// Gives the button the same image for all four of its states. A dialog without this control is
// left as it is, and the interface taken from the control is released again.
void setButton(HWND dlg, int id, HIMAGELIST images, int image, int size, int tooltip) {
  if (ICustButton* b = GetICustButton(GetDlgItem(dlg, id))) {
    b->SetImage(images, image, image, image, image, size, size);
    b->SetHighlightColor(kRecordHighlight);
    b->SetTooltip(true, loadString(tooltip));
    ReleaseICustButton(b);
  }
}

// A missing control counts as not checked.
bool buttonChecked(HWND dlg, int id) {
  ICustButton* b = GetICustButton(GetDlgItem(dlg, id));
  if (!b) return false;
  const bool on = b->IsChecked() != FALSE;
  ReleaseICustButton(b);
  return on;
}

// A missing spinner reads as 0.
int spinnerInt(HWND dlg, int id) {
  ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, id));
  if (!s) return 0;
  const int v = s->GetIVal();
  ReleaseISpinner(s);
  return v;
}

// A range's spinner held (1 start, 2 end) with the other's value, or let go.
void trackRangeDrag(HWND dlg, UINT msg, int id, int startSpin, int endSpin, int& state, int& other) {
  // Other spinners of the dialog, such as Step, send the same messages and must not disturb the
  // state.
  if (id != startSpin && id != endSpin) return;
  if (msg == CC_SPINNER_BUTTONUP) {
    state = 0;
    return;
  }
  // Callers pass only button-down and button-up, so this is a press. With start 10 and end 50,
  // pressing the start spinner gives state 1 and other 50; the release clears state but leaves
  // other.
  state = id == startSpin ? 1 : 2;
  other = spinnerInt(dlg, id == startSpin ? endSpin : startSpin);
}

// Start and end frames from the animation range, as one undo step.
void setRangeFromAnimation(IParamBlock2* pb, ParamID start, ParamID end) {
  // The animation range is in ticks and the parameters hold frames. At 160 ticks per frame, an end
  // of 16000 becomes frame 100; a part of a frame is dropped by the integer division.
  const Interval range = GetCOREInterface()->GetAnimRange();
  const int tpf = GetTicksPerFrame();
  if (!theHold.Holding()) theHold.Begin();
  pb->SetValue(start, 0, range.Start() / tpf);
  pb->SetValue(end, 0, range.End() / tpf);
  theHold.Accept(loadString(144));
}

std::vector<int> selectedLines(HWND list) {
  // LB_GETSELCOUNT gives a negative value on error, which is treated as nothing selected. The
  // count also sizes the buffer that LB_GETSELITEMS fills.
  const LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  std::vector<int> lines(static_cast<std::size_t>(count > 0 ? count : 0));
  if (!lines.empty()) SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(lines.size()), reinterpret_cast<LPARAM>(lines.data()));
  return lines;
}

// Empties the list with SHIFT or with every line selected, else removes the
// selected entries from the highest down; nothing selected and no SHIFT
// does nothing.
void removeRecordNodes(qvCache_obj& obj, HWND list) {
  IParamBlock2* pb = obj.pblock2;
  const int n = pb->Count(kNodes);
  const std::vector<int> selected = selectedLines(list);
  const int s = static_cast<int>(selected.size());
  const bool shift = shiftHeld();
  if (!(s > 0 || (n > 0 && shift))) return;
  // Stays set over all the deletions and is cleared before refreshNodeList, so the one refresh at
  // the end runs on the final table.
  obj.nodeListFrozen = true;
  if (!theHold.Holding()) theHold.Begin();
  if (s == n || shift) {
    pb->Delete(kNodes, 0, n);
    theHold.Accept(loadString(52));
  } else {
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
      if (*it < n) pb->Delete(kNodes, *it, 1);
    theHold.Accept(loadString(53));
  }
  obj.nodeListFrozen = false;
  obj.refreshNodeList();
}

// An index of -1 makes LB_SETSEL apply to every line.
void selectAllLines(HWND list) { SendMessage(list, LB_SETSEL, TRUE, static_cast<LPARAM>(-1)); }

void invertLines(HWND list) {
  const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // LB_GETSEL is positive only for a selected line, so an error counts as unselected. It takes
    // the index in wParam, while LB_SETSEL takes the new state there and the index in lParam.
    const bool on = SendMessage(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
    SendMessage(list, LB_SETSEL, on ? FALSE : TRUE, i);
  }
}

// "Load..": the chosen file becomes the object's, as one undo step.
void loadCacheFile(qvCache_obj& obj) {
  // The dialog starts from the asset now in the parameter, with an empty name standing in for
  // null. Cancelling returns before the undo step begins, so nothing changes.
  const MCHAR* name = obj.pblock2->GetStr(kFileName, 0);
  AssetUser asset = IAssetManager::GetInstance()->GetAsset(MSTR(name ? name : L""), kAnimationAsset);
  if (!openCacheFileDialog(asset, obj.rolloutWindows[kMapPlayback])) return;
  if (!theHold.Holding()) theHold.Begin();
  obj.pblock2->SetValue(kFileName, 0, asset.GetFileName().data());
  theHold.Accept(loadString(146));
  obj.NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
}

// Works through the fileName parameter alone, and the step is closed before the file info is
// refreshed.
void unloadCacheFile(qvCache_obj& obj) {
  if (!theHold.Holding()) theHold.Begin();
  obj.pblock2->SetValue(kFileName, 0, L"");
  obj.NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  theHold.Accept(loadString(145));
  obj.refreshFileInfo();
}

}  // namespace

// Inches per unit, in the order of the unit combos: inch, foot, mile, millimetre, centimetre,
// metre, kilometre. An index outside 0 to 6 counts as inches, so the result is never zero and can
// be divided by.
double unitInches(int index) {
  static const double inches[7] = {1.0, 12.0, 63360.0, 0.0393701, 0.393701, 39.3701, 39370.1};
  return index >= 0 && index < 7 ? inches[index] : 1.0;
}

// Returns what applyCacheMaterial returns; the Reload Material button redraws the views when that
// is above zero. The material is applied even when no library could be read, using what the reader
// already has.
int qvCache_obj::reloadCacheMaterial(bool allObjects) {
  // The library is read again from beside the cache: the first build gave
  // the one read with the file away.
  MSTR path;
  qvCacheReader* r = reader();
  if (r && !r->hasError() && cacheFilePath(0, path)) {
    const MSTR libraryPath = materialLibraryName(path);
    // Ownership passes to the reader only after the file exists, loads and holds at least one
    // entry; otherwise the library is freed here and the reader keeps its present one. With ec
    // passed, exists reports a file system error as false instead of throwing.
    auto library = std::make_unique<MtlBaseLib>();
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(libraryPath.ToUTF8().str()), ec) &&
        LoadMaterialLibrary(libraryPath.data(), *library) && library->Count() > 0)
      r->setMaterialLibrary(library.release());
  }
  // allObjects sets three flags, one of them inverted: without it the call is (true, false, false,
  // true, true), with it (true, true, true, false, true).
  return applyCacheMaterial(true, allObjects, allObjects, !allObjects, true);
}

INT_PTR qvCacheDlgProc_main::DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (!obj || !obj->pblock2 || msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_NEW: obj->newCacheFile(); break;
    case IDC_LOAD: loadCacheFile(*obj); break;
    case IDC_UNLOAD: unloadCacheFile(*obj); break;
    case IDC_RELOAD: obj->reloadCache(); break;
    case IDC_RELOAD_MATERIAL:
      if (obj->reloadCacheMaterial(shiftHeld()) > 0) GetCOREInterface()->ForceCompleteRedraw();
      break;
    default: return FALSE;
  }
  return TRUE;
}

INT_PTR qvCacheDlgProc_writer::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!obj || !obj->pblock2) return FALSE;
  const int id = LOWORD(wParam);
  switch (msg) {
    // The image numbers follow the order of the pictures in the two strips, which is also the
    // order in which the template places the buttons.
    case WM_INITDIALOG:
      setButton(hWnd, IDC_REC_TRANSFORM, recordImages(), 0, 45, 2004);
      setButton(hWnd, IDC_REC_DEFORM, recordImages(), 1, 45, 2006);
      setButton(hWnd, IDC_REC_TOPOLOGY, recordImages(), 2, 45, 2008);
      setButton(hWnd, IDC_PICK, nodeImages(), 0, 25, 2009);
      setButton(hWnd, IDC_ALL, nodeImages(), 1, 25, 2011);
      setButton(hWnd, IDC_INVERT, nodeImages(), 2, 25, 2012);
      setButton(hWnd, IDC_ADD, nodeImages(), 3, 25, 2010);
      setButton(hWnd, IDC_REMOVE, nodeImages(), 4, 25, 2013);
      return TRUE;
    case CC_SPINNER_BUTTONDOWN:
    case CC_SPINNER_BUTTONUP:
      trackRangeDrag(hWnd, msg, id, IDC_REC_START_SPIN, IDC_REC_END_SPIN, obj->recordDragState, obj->recordDragOther);
      // The press or release is only noted; FALSE leaves the spinner message to the host's own
      // handling.
      return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (id) {
        case IDC_REC_RANGE: setRangeFromAnimation(obj->pblock2, kRecStart, kRecEnd); break;
        case IDC_PICK: obj->togglePickMode(buttonChecked(hWnd, IDC_PICK)); break;
        case IDC_ADD:
          if (shiftHeld())
            obj->addSelectedNodesUndoable();
          else
            obj->addNodesByName();
          break;
        case IDC_REMOVE: removeRecordNodes(*obj, GetDlgItem(hWnd, IDC_NODE_LIST)); break;
        case IDC_ALL: selectAllLines(GetDlgItem(hWnd, IDC_NODE_LIST)); break;
        case IDC_INVERT: invertLines(GetDlgItem(hWnd, IDC_NODE_LIST)); break;
        // With no script file name, record() uses the file in the parameter or asks for one. Not
        // being quiet, it reports its own failures, so the result is not needed here.
        case IDC_RECORD: obj->record(nullptr, false); break;
        default: return FALSE;
      }
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR qvCacheDlgProc_reader::DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (!obj || !obj->pblock2 || msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  if (id == IDC_UPDATE_NOW && code == BN_CLICKED) {
    Interface* ip = GetCOREInterface();
    // Everything that could pass for a current result is marked stale before BuildMesh, since
    // NEVER is an interval that contains no time. Dependents and views are told only after the new
    // mesh is built.
    obj->triggersDirty = true;
    obj->playbackValidity = NEVER;
    obj->ivalid = NEVER;
    obj->lastBuildTime = -1;
    obj->BuildMesh(ip->GetTime());
    obj->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    ip->ForceCompleteRedraw();
    return TRUE;
  }
  if ((id == IDC_UNITS_FROM || id == IDC_UNITS_TO) && code == CBN_SELCHANGE) {
    // The map has set the combo's parameter already.
    const double from = unitInches(obj->pblock2->GetInt(kScaleUnitsFrom));
    const double to = unitInches(obj->pblock2->GetInt(kScaleUnitsTo));
    // Replaces whatever factor was in Scale. From feet (12) to inches (1) stores 1 / 12, about
    // 0.0833.
    obj->pblock2->SetValue(kScaleUnits, 0, static_cast<float>(to / from));
    return TRUE;
  }
  return FALSE;
}

INT_PTR qvCacheDlgProc_explode::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!obj || !obj->pblock2) return FALSE;
  const int id = LOWORD(wParam);
  IParamBlock2* pb = obj->pblock2;
  switch (msg) {
    case CC_SPINNER_BUTTONDOWN:
    case CC_SPINNER_BUTTONUP:
      trackRangeDrag(hWnd, msg, id, IDC_EXPLODE_START_SPIN, IDC_EXPLODE_END_SPIN, obj->explodeDragState,
                     obj->explodeDragOther);
      return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      if (id == IDC_EXPLODE_RANGE) {
        setRangeFromAnimation(pb, kExplodeStart, kExplodeEnd);
        return TRUE;
      }
      if (id == IDC_EXPLODE) {
        // Frames become ticks here. At 160 ticks per frame, a range of 0 to 100 is passed as 0 to
        // 16000 and a step of 0.5 as 80.
        const int tpf = GetTicksPerFrame();
        const bool reduce = pb->GetInt(kExplodeReduce) == 1;
        // Whole frames of the reduction step; below one the operation bakes
        // at its own step.
        const int reduceFrames = static_cast<int>(pb->GetFloat(kExplodeReduceStep));
        INodeTab made;
        // With reduction on, a reduction step of 2.5 is cut to 2 frames, or 320 ticks at 160 per
        // frame, and 0.5 is cut to 0. With it off, one frame and 0.02 are passed, equal to the
        // defaults of the two reduction parameters.
        obj->explodeToObjects(Interval(pb->GetInt(kExplodeStart) * tpf, pb->GetInt(kExplodeEnd) * tpf),
                              static_cast<int>(pb->GetFloat(kExplodeStep) * static_cast<float>(tpf)), made, nullptr,
                              pb->GetInt(kExplodeSelectedOnly) == 1, reduce, reduce ? reduceFrames * tpf : tpf,
                              reduce ? pb->GetFloat(kExplodeReduceThresh) : 0.02f, false);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace QuarvexTools
