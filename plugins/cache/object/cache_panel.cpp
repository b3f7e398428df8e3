// The cache object in the command panel: what opening and closing its
// rollouts installs and removes, the refreshes of their texts and lists,
// the enabling rules, and the Frame spinner following the time slider.
#include <filesystem>
#include <vector>

#include "file/element_groups.h"
#include "file/reader_registry.h"
#include "host/assets.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/imagelist.h"
#include "host/interface.h"
#include "host/object_display.h"
#include "host/parammap.h"
#include "host/ui_color.h"
#include "object/cache_classdesc.h"
#include "object/cache_groups_rollout.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_rollouts.h"
#include "object/cache_strings.h"
#include "object/cache_subobj.h"
#include "object/cache_text.h"
#include "object/cache_ui.h"

namespace QuarvexTools {

namespace {

constexpr int kListTab = 24;

// One object is edited at a time: the panel's interface, the record list's
// pick mode and the time callback belong to it while it is.
IObjParam* g_editInterface = nullptr;
// Both g_pick and g_timeChange are registered with the host by address, so the host's current pick
// mode can be recognised by comparing pointers. togglePickMode sets the object in g_pick and
// EndEditParams clears it.
qvCachePick g_pick;
qvCacheTimeChange g_timeChange;

// A rollout that did not open has a null window here and yields a null control, so callers can
// pass rolloutWindows entries without testing them.
HWND control(HWND rollout, int id) { return rollout ? GetDlgItem(rollout, id) : nullptr; }

// An id the rollout does not have is skipped silently. The spinner test comes first because
// disabling only the spinner's window would leave its edit field usable.
void enable(HWND rollout, int id, bool on) {
  HWND c = control(rollout, id);
  if (!c) return;
  // A spinner takes its edit field with it.
  if (ISpinnerControl* s = GetISpinner(c)) {
    s->Enable(on ? TRUE : FALSE);
    ReleaseISpinner(s);
    return;
  }
  EnableWindow(c, on ? TRUE : FALSE);
}

void setTooltip(HWND rollout, int id, int text) {
  if (ICustButton* b = GetICustButton(control(rollout, id))) {
    b->SetTooltip(true, loadString(text));
    ReleaseICustButton(b);
  }
}

void setStatus(HWND rollout, int id, const MCHAR* text) {
  if (ICustStatus* s = GetICustStatus(control(rollout, id))) {
    s->SetText(text ? text : L"");
    ReleaseICustStatus(s);
  }
}

// The five Cache File images, 24 pixels square, made once.
HIMAGELIST fileButtonImages() {
  // The lambda runs on the first call only and later panels share the handle. ImageList_Add cuts
  // the strip into pieces 24 pixels wide, so one of 120 pixels gives the indices 0 to 4 that
  // updateControls uses as button numbers.
  static HIMAGELIST images = [] {
    HIMAGELIST l = ImageList_Create(24, 24, ILC_COLOR32 | ILC_MASK, 5, 0);
    ImageList_Add(l, LoadBitmap(CacheModule(), MAKEINTRESOURCE(IDB_FILE_BUTTONS)),
                  LoadBitmap(CacheModule(), MAKEINTRESOURCE(IDB_FILE_BUTTONS_MASK)));
    return l;
  }();
  return images;
}

// An index the list box rejects gives an empty string. The reported length leaves out the
// terminator that LB_GETTEXT writes, so the buffer is one longer and is trimmed afterwards: "Box"
// has n = 3, a buffer of 4 and a final size of 3.
std::wstring lineOf(HWND list, int i) {
  const LRESULT n = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return {};
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

}  // namespace

// Null outside an edit, so callers must test it.
IObjParam* cacheEditInterface() { return g_editInterface; }

// ------------------------------------------------------------------ open and close

void qvCache_obj::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  // The interface is stored before the rollouts open, but panelOpen also wants this object's Cache
  // File window. A refresh triggered while the rollouts are being created therefore returns at
  // once, until the loop below has collected the windows.
  g_editInterface = ip;
  shownGroupMode = -2;
  CacheCommandModes().Begin(this, ip);
  SimpleObject2::BeginEditParams(ip, flags, prev);
  qvCache_objClassDesc* cd = GetQVCacheDesc();
  ParamBlockDesc2* pbd = GetQVCacheParamBlockDesc();
  cd->BeginEditParams(ip, this, flags, prev);
  // The map id doubles as the index into rolloutWindows, which is why the kMap constants can index
  // the array everywhere else. The bound must match the array's size.
  for (int i = 0; i < 7; ++i) {
    IParamMap2* map = cd->GetParamMap(pbd, static_cast<short>(i));
    rolloutWindows[i] = map ? map->GetHWnd() : nullptr;
  }
  // The procedure is allocated before it is known whether its rollout exists. Either the
  // descriptor takes it or it is deleted here, so the caller keeps no pointer to it.
  const auto install = [&](MapID map, ParamMap2UserDlgProc* proc) {
    // A rollout that did not open takes no procedure.
    if (cd->GetParamMap(pbd, map))
      pbd->SetUserDlgProc(map, proc);
    else
      proc->DeleteThis();
  };
  install(kMapCacheFile, new qvCacheDlgProc_main(this));
  install(kMapPlayback, new qvCacheDlgProc_reader(this));
  install(kMapRecord, new qvCacheDlgProc_writer(this));
  install(kMapPerElement, new qvCacheDlgProc_groups(this));
  install(kMapExplode, new qvCacheDlgProc_explode(this));
  // These parameter definitions belong to the class, not to one object, so the validators in them
  // are those of the object being edited. EndEditParams has to take them out again.
  pbd->GetParamDef(kNodes).validator = &nodesValidator;
  pbd->GetParamDef(kTriggerOmni).validator = &lightValidator;
  pbd->GetParamDef(kExplodeToNode).validator = &explodeNodeValidator;
  // The status control is subclassed: the earlier procedure is kept so that EndEditParams can put
  // it back, and the window property ties the control to this object. savedStatusProc stays null
  // when the control is absent, which tells EndEditParams that there is nothing to undo.
  if (HWND status = control(rolloutWindows[kMapCacheFile], IDC_STATUS)) {
    savedStatusProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&progressStatusWndProc)));
    SetProp(status, kCacheObjectProp, this);
  }
  // Set before the registration, so that a callback finds its object from the first call on.
  g_timeChange.obj = this;
  if (ip) ip->RegisterTimeChangeCallback(&g_timeChange);
  for (int code : {NOTIFY_SEL_NODES_PRE_DELETE, NOTIFY_SEL_NODES_POST_DELETE, NOTIFY_SCENE_UNDO, NOTIFY_SCENE_REDO})
    RegisterNotification(&qvCache_obj::onSceneNotification, this, code);
  // The first fill comes last because every refresh needs the interface and the windows in place.
  // updateControls goes first, as it also sets the alignment of the status field that
  // updateStatusText then writes.
  updateControls(true);
  refreshNodeList();
  refreshGroupList();
  updateStatusText(nullptr);
  refreshFileInfo();
}

void qvCache_obj::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // Whatever touches the rollouts' controls is done before the class descriptor closes them
  // further down. The shared interface and the window handles are cleared at the very end, because
  // the steps between still read them.
  if (savedStatusProc) {
    if (HWND status = control(rolloutWindows[kMapCacheFile], IDC_STATUS)) {
      SetWindowLongPtr(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedStatusProc));
      RemoveProp(status, kCacheObjectProp);
    }
    savedStatusProc = nullptr;
  }
  // The sub-object level is left while the interface and the command modes are still in place.
  if (ip && ip->GetSubObjectLevel() > 0) {
    ip->SetSubObjectLevel(0);
    notifySubObjectChange();
  }
  // The record list's pick mode ends with the panel, its button still there.
  if (ip && ip->GetCurPickMode() == &g_pick) ip->ClearPickMode();
  // Cleared only after ClearPickMode, since ExitMode reaches the Pick button through this pointer.
  g_pick.object = nullptr;
  SimpleObject2::EndEditParams(ip, flags, next);
  GetQVCacheDesc()->EndEditParams(ip, this, flags, next);
  CacheCommandModes().End(ip);
  // The validators point into this object: no other object may meet them
  // once it is gone.
  ParamBlockDesc2* pbd = GetQVCacheParamBlockDesc();
  for (ParamID id : {kNodes, kTriggerOmni, kExplodeToNode}) pbd->GetParamDef(id).validator = nullptr;
  // The callback is removed before its object is cleared. TimeChanged also returns on a null
  // object, so a late call would do nothing.
  if (ip) ip->UnRegisterTimeChangeCallback(&g_timeChange);
  g_timeChange.obj = nullptr;
  UnRegisterNotification(&qvCache_obj::onSceneNotification, this);
  g_editInterface = nullptr;
  for (HWND& w : rolloutWindows) w = nullptr;
}

// The interface is shared by all cache objects, so alone it would also be true for one that is not
// being edited. The window handle is this object's own and settles which one has the panel.
bool qvCache_obj::panelOpen() const { return g_editInterface && rolloutWindows[kMapCacheFile] != nullptr; }

// ------------------------------------------------------------------ pick mode

void qvCachePick::EnterMode(IObjParam* ip) {
  // The button follows the mode, not the click, so it is also right when the host starts or ends
  // the mode by itself. The prompt pushed here is popped in ExitMode, and the two must stay
  // paired.
  if (object)
    if (ICustButton* b = GetICustButton(control(object->rolloutWindows[kMapRecord], IDC_PICK))) {
      b->SetCheck(TRUE);
      ReleaseICustButton(b);
    }
  if (ip) ip->PushPrompt(loadString(9));
}

void qvCachePick::ExitMode(IObjParam* ip) {
  if (object)
    if (ICustButton* b = GetICustButton(control(object->rolloutWindows[kMapRecord], IDC_PICK))) {
      b->SetCheck(FALSE);
      ReleaseICustButton(b);
    }
  if (ip) ip->PopPrompt();
}

void qvCache_obj::togglePickMode(bool on) {
  IObjParam* ip = cacheEditInterface();
  if (!ip) return;
  // EnterMode reads this pointer, so it is set before the mode starts. The comparisons below make
  // a repeated call harmless: a running mode is not entered twice, and switching off leaves
  // another tool's pick mode alone.
  g_pick.object = this;
  if (on && ip->GetCurPickMode() != &g_pick)
    ip->SetPickMode(&g_pick);
  else if (!on && ip->GetCurPickMode() == &g_pick)
    ip->ClearPickMode();
}

// ------------------------------------------------------------------ time

void qvCacheTimeChange::TimeChanged(TimeValue t) {
  if (!obj || !cacheEditInterface()) return;
  showGroupFrame(*obj, t);
}

// ------------------------------------------------------------------ refreshes

void qvCache_obj::updateStatusText(const MCHAR* text) {
  if (!panelOpen()) return;
  HWND status = control(rolloutWindows[kMapCacheFile], IDC_STATUS);
  if (!status) return;
  MSTR shown;
  // A given text wins. Otherwise the first case that fits is shown: no file path, a reader error,
  // the two sizes, and last a fallback string when there is no reader or its total is not
  // positive.
  if (text) {
    shown = text;
  } else {
    MSTR path;
    const qvCacheReader* r = reader();
    int total = 0, loaded = 0;
    if (r) r->getMemoryUsage(total, loaded);
    if (!cacheFilePath(0, path)) {
      shown = loadString(57);
    } else if (r && r->hasError()) {
      shown = r->getErrorMessage();
    } else if (r && total > 0) {
      // A negative loaded size is shown as 0, because the cast to an unsigned 64-bit value would
      // turn -1 into an enormous number.
      shown.printf(L"F:%s, M:%s", formatByteSize(static_cast<std::uint64_t>(total)).data(),
                   formatByteSize(static_cast<std::uint64_t>(loaded > 0 ? loaded : 0)).data());
    } else {
      shown = loadString(108);
    }
  }
  setStatus(rolloutWindows[kMapCacheFile], IDC_STATUS, shown.data());
  // UpdateWindow paints at once instead of waiting for the message loop, so the text appears even
  // while a long operation keeps this thread busy.
  InvalidateRect(status, nullptr, TRUE);
  UpdateWindow(status);
}

void qvCache_obj::updateControls(bool first) {
  if (!panelOpen() || !pblock2) return;
  HWND file = rolloutWindows[kMapCacheFile];
  HWND record = rolloutWindows[kMapRecord];
  HWND play = rolloutWindows[kMapPlayback];
  HWND view = rolloutWindows[kMapViewportRender];
  HWND groups = rolloutWindows[kMapPerElement];
  HWND explode = rolloutWindows[kMapExplode];
  // Setup that new windows need once. The rest of the method depends only on the current parameter
  // values and can be run again after any change.
  if (first) {
    const int buttons[5] = {IDC_NEW, IDC_LOAD, IDC_UNLOAD, IDC_RELOAD, IDC_RELOAD_MATERIAL};
    const int tips[5] = {45, 46, 47, 48, 156};
    for (int i = 0; i < 5; ++i) {
      if (ICustButton* b = GetICustButton(control(file, buttons[i]))) {
        b->SetImage(fileButtonImages(), i, i, i, i, 24, 24);
        ReleaseICustButton(b);
      }
      setTooltip(file, buttons[i], tips[i]);
    }
    // Both buttons become check buttons that stay down. The SetCheck calls in EnterMode and
    // ExitMode rely on this for the Pick button.
    for (HWND rollout : {record, groups}) {
      if (ICustButton* b = GetICustButton(control(rollout, rollout == record ? IDC_PICK : 1107))) {
        b->SetType(CBT_CHECK);
        b->SetHighlightColor(GetColorManager()->GetColor(4));
        ReleaseICustButton(b);
      }
    }
    setTooltip(record, IDC_REC_RANGE, 98);
    const std::pair<int, int> groupTips[] = {{1114, 110}, {1087, 99}, {1115, 111}, {1154, 150},
                                             {1086, 100}, {1069, 101}, {1110, 102}};
    for (const auto& [id, text] : groupTips) setTooltip(groups, id, text);
    setTooltip(explode, IDC_EXPLODE_RANGE, 98);
    if (ICustStatus* s = GetICustStatus(control(file, IDC_STATUS))) {
      s->SetTextFormat(STATUSTEXT_LEFT);
      ReleaseICustStatus(s);
    }
  }

  // The File field: the stored name, whether or not it resolves.
  using namespace MaxSDK::AssetManagement;
  const MCHAR* name = pblock2->GetStr(kFileName, 0);
  const AssetUser asset = IAssetManager::GetInstance()->GetAsset(MSTR(name ? name : L""), kAnimationAsset);
  if (ICustStatus* s = GetICustStatus(control(file, IDC_FILE_FIELD))) {
    // Only the last part of the path is shown, so d:\caches\wall.bin appears as wall.bin. The full
    // path goes into the tooltip, and a name that does not resolve has its tooltip switched off.
    const std::wstring shown = asset.GetFileName().isNull()
                                   ? std::wstring(loadString(58))
                                   : std::filesystem::path(asset.GetFileName().str()).filename().wstring();
    s->SetText(shown.c_str());
    MSTR full;
    if (asset.GetFullFilePath(full))
      s->SetTooltip(true, full.data());
    else
      s->SetTooltip(false, nullptr);
    ReleaseICustStatus(s);
  }

  // With both settings at 1, control 1067 is enabled but 1030 and 1031 are not; with the first at
  // 0, all four view controls are disabled.
  const bool displayCache = pblock2->GetInt(kVpDisplayCache) == 1;
  const bool deleteObjects = pblock2->GetInt(kVpDeleteObjects) == 1;
  enable(view, 1019, !MaxSDK::Graphics::IsRetainedModeEnabled() && displayCache);
  enable(view, 1067, displayCache);
  enable(view, 1030, displayCache && !deleteObjects);
  enable(view, 1031, displayCache && !deleteObjects);
  // Playback by graph takes over from these nine controls, so they are enabled only while it is
  // off.
  const bool free = pblock2->GetInt(kPlayUseGraph) != 1;
  for (int id : {1096, 1097, 1166, 1098, 1014, 1016, 1018, 1054, 1109}) enable(play, id, free);
  const int mode = pblock2->GetInt(kTriggerMode);
  enable(play, IDC_PICK_OMNI, mode == kTriggerOmniLight);
  for (int id : {1099, IDC_UPDATE_NOW, 1136, 1135}) enable(play, id, mode > 0);
  const bool reduce = pblock2->GetInt(kExplodeReduce) == 1;
  for (int id : {1133, 1134, 1130, 1132}) enable(explode, id, reduce);
  enable(explode, IDC_EXPLODE_PICK, pblock2->GetInt(kExplodeTo) == 3);
}

void qvCache_obj::refreshNodeList() {
  // While the list is frozen the old lines stay. The scene notification that thaws it must also
  // refresh it, as nothing is remembered here.
  if (!panelOpen() || nodeListFrozen || !pblock2) return;
  HWND rollout = rolloutWindows[kMapRecord];
  HWND list = control(rollout, IDC_NODE_LIST);
  if (!list) return;
  const int n = pblock2->Count(kNodes);
  std::vector<std::wstring> lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    INode* node = pblock2->GetINode(kNodes, 0, i);
    // An empty or deleted entry still gets a line, so that row i of the list box stays entry i of
    // the kNodes parameter.
    lines.emplace_back(node && !node->IsDeleted() ? node->GetName() : loadString(56));
  }
  if (SendMessage(list, LB_GETCOUNT, 0, 0) == n) {
    // Only changed lines are replaced, so that the selection stays.
    for (int i = 0; i < n; ++i) {
      // Deleting and inserting at the same index leaves the other rows where they are. With A, B,
      // C shown and A, X, C wanted, only row 1 is replaced and a selection on row 0 or 2 survives.
      if (lineOf(list, i) == lines[static_cast<std::size_t>(i)]) continue;
      SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
      SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(i),
                  reinterpret_cast<LPARAM>(lines[static_cast<std::size_t>(i)].c_str()));
    }
  } else {
    // With a different count the rows no longer correspond, so the list is rebuilt and its
    // selection is lost.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const std::wstring& line : lines) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  const int tabs[1] = {kListTab};
  // A list box does not work out its own scroll width, so the extent is measured again once the
  // new lines are in.
  SendMessage(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(measureListWidth(list, true, 1, tabs)), 0);
  InvalidateRect(rollout, nullptr, TRUE);
}

void qvCache_obj::refreshFileInfo() {
  if (!panelOpen()) return;
  HWND info = rolloutWindows[kMapFileInfo];
  if (!info) return;
  const qvCacheReader* r = reader();
  // Without a usable reader every field is blanked, so that no figures of an earlier file remain.
  if (!r || r->hasError()) {
    for (int id : kFileInfoFields) setStatus(info, id, L"");
    return;
  }
  MSTR step = formatZeroPadded(r->getStep(), 0);
  step += L" ticks";
  MSTR rate = formatZeroPadded(r->getFrameRate(), 0);
  rate += L" FPS";
  // The order must match kFileInfoFields, since text i goes to field i. Negative sizes are raised
  // to 0 before the unsigned cast.
  const MSTR texts[7] = {formatByteSize(static_cast<std::uint64_t>(std::max(0, r->getFileSize()))),
                         formatByteSize(static_cast<std::uint64_t>(std::max(0, r->getMeshSize()))),
                         formatByteSize(static_cast<std::uint64_t>(std::max(0, r->getAnimationSize()))),
                         formatZeroPadded(r->getNumFrames(), 0),
                         step,
                         rate,
                         formatZeroPadded(r->getNumNodes(), 0)};
  for (int i = 0; i < 7; ++i) setStatus(info, kFileInfoFields[i], texts[i].data());
}

}  // namespace QuarvexTools
