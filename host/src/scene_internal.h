#pragma once
// The scene's state and the host's private access to nodes.
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/interface.h"
#include "host/node.h"

struct SceneAccess {
  static INode* NewNode();
  static void SetHandle(INode* n, ULONG h) { n->handle_ = h; }
  static void SetRoot(INode* n) { n->is_root_ = true; }
  static void*& LoadedParent(INode* n) { return n->loaded_parent_; }
  static void Link(INode* parent, INode* child, int index = -1);
  static void Unlink(INode* child);
  static std::vector<INode*>& Children(INode* n) { return n->children_; }
  static void SetSelected(INode* n, bool on) { n->selected_ = on; }
};

namespace host::detail {

struct SceneState {
  INode* root = nullptr;
  std::vector<INode*> nodes;  // every node but the root, deleted ones too
  std::unordered_set<const INode*> live;
  // The live nodes by handle: lookups by handle come per body and step.
  std::unordered_map<ULONG, INode*> by_handle;
  // Names of the live nodes (the root's aside) with how many carry each, and
  // per numbering pattern (base, digits) a number below which every name is
  // taken. A name that leaves the live set forgets the patterns.
  std::unordered_map<std::wstring, int> live_names;
  std::map<std::pair<std::wstring, int>, unsigned long> taken_below;
  std::vector<INode*> selection;
  TimeValue time = 0;
  Interval range;
  int frame_rate = 30;
  ULONG next_handle = 1;
  // Test hook: node creations left before CreateObjectNode fails (-1: never).
  int creations_before_refusal = -1;
  std::vector<TimeChangeCallback*> time_callbacks;
  Animatable* edited = nullptr;
  int sub_level = 0;
  std::vector<CommandMode*> modes;
  int std_mode = CID_OBJSELECT;
  std::vector<std::wstring> prompts;
  std::wstring temp_prompt;
  DWORD temp_until = 0;
  bool temp_active = false;
  std::vector<PromptEvent> history;
  int redraws = 0;
  bool accelerators = true;  // the host's keyboard shortcuts
};

SceneState& scene();
// Every change of the live set goes through these, so the name counts stay true.
void AddLive(INode* n);
void RemoveLive(INode* n);
// A live node's name changed from oldName (nothing for a node not live).
void RenameLive(INode* n, const std::wstring& oldName);
void ClearLive();
bool NameUsed(const std::wstring& name);
// Makes root and nodes the scene (after a load): the old scene is dropped.
void InstallScene(INode* root, std::vector<INode*> nodes, ULONG next_handle, TimeValue time, Interval range,
                  int frame_rate);
// Drops the scene without telling anyone (ResetScene tells).
void ClearScene();
// Deletes every node of a scene that was never installed.
void DestroyNodes(INode* root, std::vector<INode*>& nodes);

}  // namespace host::detail
