#pragma once
// The host's core interface: time, the scene's nodes, selection, the command
// panel's edited object, the prompt line and temporary prompts. One instance
// serves the process (GetCOREInterface). Everything it is told is recorded so
// that tests and the headless host can read it back (namespace host below).
#include <functional>
#include <string>
#include <vector>

#include "host/cmdmode.h"
#include "host/interval.h"
#include "host/modifier.h"
#include "host/node.h"
#include "host/pickmode.h"
#include "host/strings.h"
#include "host/win.h"

class Interface;
class Bitmap;
class Texmap;
class HitByNameDlgCallback;
class MacroRecorder;
class ViewExp;

class TimeChangeCallback {
 public:
  virtual ~TimeChangeCallback();
  virtual void TimeChanged(TimeValue t) = 0;
};

inline constexpr DWORD REDRAW_BEGIN = 1u << 0;
inline constexpr DWORD REDRAW_INTERACTIVE = 1u << 1;
inline constexpr DWORD REDRAW_END = 1u << 2;
inline constexpr DWORD REDRAW_NORMAL = 1u << 3;

class Interface {
 public:
  Interface();
  virtual ~Interface();
  Interface(const Interface&) = delete;
  Interface& operator=(const Interface&) = delete;

  // Time.
  virtual TimeValue GetTime();
  virtual void SetTime(TimeValue t, BOOL redraw = TRUE);
  virtual Interval GetAnimRange();
  virtual void SetAnimRange(Interval range);
  virtual void RegisterTimeChangeCallback(TimeChangeCallback* tc);
  virtual void UnRegisterTimeChangeCallback(TimeChangeCallback* tc);

  // Nodes. A new node is named after its object, made unique; creation and
  // deletion are undoable. Deleting a node moves its children to its parent,
  // keeping their world transforms.
  virtual INode* GetRootNode();
  virtual INode* CreateObjectNode(Object* obj);
  virtual INode* CreateObjectNode(Object* obj, const MCHAR* name);
  virtual void DeleteNode(INode* node, BOOL redraw = TRUE, BOOL overrideSlaves = FALSE);
  virtual INode* GetINodeByHandle(ULONG handle);
  virtual INode* GetINodeByName(const MCHAR* name);
  // Leaves a name no node has alone; otherwise replaces its trailing digits
  // by the lowest free number of at least three digits ("Box" -> "Box001").
  virtual void MakeNameUnique(MSTR& name);
  virtual void* CreateInstance(SClass_ID superID, Class_ID classID);

  // Selection.
  virtual void SelectNode(INode* node, int clearSel = 1);
  virtual void DeSelectNode(INode* node);
  virtual void SelectNodeTab(INodeTab& nodes, BOOL sel, BOOL redraw = TRUE);
  virtual void ClearNodeSelection(BOOL redraw = TRUE);
  virtual int GetSelNodeCount();
  virtual INode* GetSelNode(int i);
  // The select-by-name dialog (host/hit_by_name.h): TRUE when confirmed.
  virtual BOOL DoHitByNameDialog(HitByNameDlgCallback* hbncb = nullptr);
  // The host's folders by kind (3: scenes): the current folder until a
  // host sets one (host::SetDir).
  virtual const MCHAR* GetDir(int which);

  // The command panel: the object being edited and its mod contexts.
  virtual Animatable* GetCurEditObject();
  virtual void GetModContexts(ModContextList& list, INodeTab& nodes);
  virtual int GetSubObjectLevel();
  // Asks the edited object for the level's modes and makes its move mode
  // current (the object's own move mode at level 0).
  virtual void SetSubObjectLevel(int level, BOOL force = FALSE);

  // Command modes: a stack whose top is the current mode.
  virtual void PushCommandMode(CommandMode* m);
  virtual void PopCommandMode();
  virtual void SetCommandMode(CommandMode* m);
  virtual CommandMode* GetCommandMode();
  // Removes m wherever it is on the stack (an object drops its modes).
  virtual void DeleteMode(CommandMode* m);
  virtual void SetStdCommandMode(int cid);
  virtual int GetCommandStackSize();

  // Prompt line: a stack of prompts; ReplacePrompt replaces the top one. A
  // temporary prompt covers the line for msec milliseconds of host time.
  virtual void PushPrompt(const MCHAR* s);
  virtual void PopPrompt();
  virtual void ReplacePrompt(const MCHAR* s);
  virtual void DisplayTempPrompt(const MCHAR* s, int msec = 1000);
  virtual void RemoveTempPrompt();

  // Pick modes: one at a time, entered on set (ending the previous one) and
  // exited on clear.
  virtual void SetPickMode(PickModeCallback* pc);
  virtual void ClearPickMode();
  virtual PickModeCallback* GetCurPickMode();
  // The node nearest to pt in the active viewport that filt accepts (null:
  // none); the viewport keeps the hits (ViewExp::GetClosestHit).
  virtual INode* PickNode(HWND hWnd, IPoint2 pt, PickNodeCallback* filt = nullptr);

  // Views and windows.
  virtual ViewExp& GetActiveViewExp();
  virtual void RedrawViews(TimeValue t, DWORD vpFlags = REDRAW_NORMAL, ReferenceTarget* change = nullptr);
  virtual void ForceCompleteRedraw(BOOL doDisabled = TRUE);
  virtual HWND GetMAXHWnd();
  virtual void DisableAccelerators();
  virtual void EnableAccelerators();
  // Whether the host runs as a network render server (host::SetNetServer).
  virtual BOOL IsNetServer();
  // Whether the viewports are in their fast (degraded) interactive state, in
  // which objects keep their viewport meshes cheap to update
  // (host::SetFastViewportState).
  virtual BOOL IsFastViewportActive();

  // The macro recorder (host/macrorec.h).
  virtual MacroRecorder* GetMacroRecorder();

  // Renders map into bm over its UV square (pixel centres, row 0 at v = 1)
  // at time t; 3D maps see points of the square scaled by scale3d at height
  // z. Colours are clamped to [0, 1]. display opens the image window on bm.
  virtual void RenderTexmap(Texmap* map, Bitmap* bm, float scale3d = 1.0f, BOOL filter = FALSE,
                            BOOL display = FALSE, float z = 0.0f, TimeValue t = 0, bool bake = false);
};

// The editing interface that BeginEditParams receives.
class IObjParam : public Interface {
 public:
  ~IObjParam() override;
  virtual void PipeSelLevelChanged();
  // The modify panel's "Show End Result" switch (host::SetShowEndResult).
  virtual BOOL GetShowEndResult();
};

// The command panel's tasks; a panel set holds 1 << task for each.
inline constexpr int TASK_MODE_CREATE = 1;
inline constexpr int TASK_MODE_MODIFY = 2;
inline constexpr int TASK_MODE_HIERARCHY = 3;
inline constexpr int TASK_MODE_MOTION = 4;
inline constexpr int TASK_MODE_DISPLAY = 5;
inline constexpr int TASK_MODE_UTILITY = 6;

class Interface7 : public IObjParam {
 public:
  ~Interface7() override;
  // Holds off editing in the panels of whichPanels while a tool changes the
  // scene wholesale; alwaysSuspend suspends them even when they are not the
  // panel shown. Calls nest, each suspend matched by a resume; the host
  // records them (host::EditingCalls).
  virtual void SuspendEditing(DWORD whichPanels = (1 << TASK_MODE_MODIFY), BOOL alwaysSuspend = FALSE);
  virtual void ResumeEditing(DWORD whichPanels = (1 << TASK_MODE_MODIFY), BOOL alwaysSuspend = FALSE);
  // The same for the motion panel's controller editing.
  virtual void SuspendMotionEditing();
  virtual void ResumeMotionEditing();
};

class Interface17 : public Interface7 {
 public:
  ~Interface17() override;
};

Interface* GetCOREInterface();
Interface7* GetCOREInterface7();
Interface17* GetCOREInterface17();

// Time settings of the scene.
int GetTicksPerFrame();
int GetFrameRate();
void SetFrameRate(int rate);
TimeValue GetAnimStart();
TimeValue GetAnimEnd();

namespace host {

// Sets a folder that Interface::GetDir returns; an empty one restores the
// current folder.
void SetDir(int which, const std::wstring& folder);

// One call of Interface7's editing suspension, in call order.
struct EditingCall {
  enum Kind { kSuspendEditing, kResumeEditing, kSuspendMotion, kResumeMotion } kind;
  DWORD panels = 0;     // the panel set (editing calls only)
  bool forced = false;  // alwaysSuspend (editing calls only)
};
const std::vector<EditingCall>& EditingCalls();
// How deep editing and motion editing are suspended now (0: not at all).
int EditingSuspendDepth();
int MotionEditingSuspendDepth();
// Forgets the calls and the depths.
void ClearEditingCalls();

// One change of the prompt line.
struct PromptEvent {
  enum Kind { kPush, kPop, kReplace, kTemp, kRemoveTemp } kind;
  std::wstring text;
  DWORD clock;
};

// What the prompt line shows now: an unexpired temporary prompt, else the
// top of the stack, else an empty text.
std::wstring CurrentPrompt();
std::vector<std::wstring> PromptStack();
const std::vector<PromptEvent>& PromptHistory();
void ClearPromptHistory();
// Told of every change of the prompt line as it is made, so that a test can
// act at a given progress text; an empty function stops it.
void SetPromptObserver(std::function<void(const PromptEvent&)> observer);

// Starts editing obj in the command panel: calls its BeginEditParams with the
// editing interface (ending the previous edit first). Null ends editing.
void SetEditedObject(Animatable* obj);
IObjParam* EditingInterface();
// The modify panel's "Show End Result" switch; off in a fresh host.
void SetShowEndResult(bool on);
int RedrawCount();
// Whether the keyboard shortcuts are on (Disable/EnableAccelerators).
bool AcceleratorsEnabled();

// The active viewport's window.
HWND ViewportWindow();
// A left click at m in the active viewport under the current pick mode: the
// mode's HitTest, then Pick when something was hit; the mode ends when Pick
// says so. Returns whether Pick was called. Without a pick mode: false.
bool ClickPickMode(IPoint2 m);
// A right click: ends the pick mode when its RightClick says so.
void RightClickPickMode();

// A fresh scene: drops the undo history, every node and the selection, and
// sets the time to 0 and the animation range to frames 0 to 100.
void ResetScene();
// Test hook: after the given number of further node creations,
// CreateObjectNode fails (returns null) until called with -1 or the scene is
// reset.
void RefuseNodeCreation(int after);
// Deletes the selected nodes as the Delete key does, telling the
// registered procedures before and after (callParam: the INodeTab).
void DeleteSelection();
// Every live node except the root, in creation order.
std::vector<INode*> SceneNodes();
// Every node of the scene file order: the root's subtree, depth first.
std::vector<INode*> SceneNodesInTreeOrder();

}  // namespace host
