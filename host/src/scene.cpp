/*
 * Holds the scene in one global state and implements the nodes, the interface that edits them, and
 * the prompts, command modes and edited object around them. Creating a node lists it as owned,
 * enters it in the live indexes by pointer, name and handle, and links it under a parent. Deleting
 * takes it out of the indexes and the tree but does not free it, because undo records still point
 * to it; memory is released when the whole scene is cleared. Names and liveness must therefore
 * change through the functions that keep the indexes in step. While an undo step is being held,
 * structural edits add restore objects to it.
 */
#include <algorithm>
#include <cwctype>
#include <functional>
#include <limits>

#include "host/classdesc.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/main_thread.h"
#include "host/notify.h"
#include "host/scene_io.h"
#include "scene_internal.h"

using host::detail::scene;

namespace host::detail {

// The range covers 100 frames. It is computed from st and not through GetTicksPerFrame, which
// calls scene() and would re-enter this static's initialisation.
SceneState& scene() {
  static SceneState* s = [] {
    auto* st = new SceneState;
    st->range = Interval(0, 100 * (TIME_TICKSPERSEC / st->frame_rate));
    return st;
  }();
  return *s;
}

// A node that is already live is left alone; otherwise its name would be counted twice and stay
// taken after removal.
void AddLive(INode* n) {
  auto& s = scene();
  if (!s.live.insert(n).second) return;
  ++s.live_names[n->GetName()];
  s.by_handle[n->GetHandle()] = n;
}

namespace {

// One live node less carries name.
void ForgetName(SceneState& s, const std::wstring& name) {
  const auto it = s.live_names.find(name);
  // The count drops inside this condition. Nodes may share a name, which stays in use until the
  // last of them gives it up.
  if (it == s.live_names.end() || --it->second > 0) return;
  s.live_names.erase(it);
  // The freed name may be a number of the patterns with its base.
  std::wstring base = name;
  while (!base.empty() && std::iswdigit(static_cast<wint_t>(base.back()))) base.pop_back();
  // No digits at the end means that no counter could have handed out this name.
  if (base.size() == name.size()) return;
  // Freeing Box007 leaves the base Box and drops its counters for all digit widths, so the next
  // search starts from 1 again and can find the gap.
  s.taken_below.erase(s.taken_below.lower_bound({base, 0}),
                      s.taken_below.upper_bound({base, std::numeric_limits<int>::max()}));
}

}  // namespace

// Must run while the node still has the name it was counted under. A node that is not live is
// ignored.
void RemoveLive(INode* n) {
  auto& s = scene();
  if (s.live.erase(n) == 0) return;
  // Another live node may have taken over the same handle; its entry must survive this removal.
  if (const auto h = s.by_handle.find(n->GetHandle()); h != s.by_handle.end() && h->second == n) s.by_handle.erase(h);
  ForgetName(s, n->GetName());
}

// Expects the node to carry its new name already. Nodes that are not live are skipped, which lets
// a node be named before it is added.
void RenameLive(INode* n, const std::wstring& oldName) {
  auto& s = scene();
  if (!s.live.count(n)) return;
  // As a removal and an addition would leave it.
  ForgetName(s, oldName);
  ++s.live_names[n->GetName()];
  s.by_handle[n->GetHandle()] = n;
}

// Empties the indexes only; the nodes themselves stay allocated and linked.
void ClearLive() {
  auto& s = scene();
  s.live.clear();
  s.by_handle.clear();
  s.live_names.clear();
  s.taken_below.clear();
}

bool NameUsed(const std::wstring& name) { return scene().live_names.count(name) > 0; }

}  // namespace host::detail

namespace {

using host::detail::NameUsed;

// The first name base + number (at least digits wide) no live node carries,
// from 1 up; the scene remembers how far the numbers of the pattern are taken.
std::wstring firstFreeName(const std::wstring& base, int digits) {
  // A reference into the map, so the loop advances the stored counter itself. It stops on the
  // returned number, not after it: if the caller never uses the name, the next call offers it
  // again.
  unsigned long& k = scene().taken_below[{base, digits}];
  std::wstring cand;
  // A new entry starts at 0, and max lifts it to 1.
  for (k = std::max(k, 1ul);; ++k) {
    // base, then k in decimal with zeros in front up to digits (a name per
    // created node: formatted here, not through the printf family).
    wchar_t number[24];
    // 24 characters are enough for the 20 digits of the largest 64-bit value.
    int n = 0;
    // Digits come out lowest first and are appended in reverse below. With k = 12 and digits = 3,
    // number holds '2', '1', one zero is added in front, and the result ends in 012.
    for (unsigned long rest = k; rest != 0 || n == 0; rest /= 10) number[n++] = static_cast<wchar_t>(L'0' + rest % 10);
    cand.assign(base);
    // The width is a minimum: 1000 at width 3 keeps its four digits.
    if (digits > n) cand.append(static_cast<std::size_t>(digits - n), L'0');
    while (n > 0) cand.push_back(number[--n]);
    if (!NameUsed(cand)) return cand;
  }
}

// Created on first demand. The root is in neither the owned list nor the live set, so code that
// walks or tests nodes has to treat it separately.
INode* root_node() {
  auto& s = scene();
  if (!s.root) {
    s.root = SceneAccess::NewNode();
    SceneAccess::SetRoot(s.root);
    s.root->SetName(L"Scene Root");
  }
  return s.root;
}

std::function<void(const host::PromptEvent&)>& prompt_observer() {
  static std::function<void(const host::PromptEvent&)> observer;
  return observer;
}

// The event enters the history before the observer is called, so an observer that reads the
// history finds it there.
void record(host::PromptEvent::Kind k, const std::wstring& text) {
  scene().history.push_back(host::PromptEvent{k, text, host::Clock()});
  // A copy: the observer may replace itself.
  if (auto observer = prompt_observer()) observer(scene().history.back());
}

// Node creation as an undo step: undo takes the node out of the scene,
// redo puts it back.
class NodeCreateRestore : public RestoreObj {
 public:
  explicit NodeCreateRestore(INode* n) : node_(n) {}
  // DeleteNode does not free the node, so the pointer is still good for a later Redo.
  void Restore(int) override { GetCOREInterface()->DeleteNode(node_); }
  void Redo() override;
  MSTR Description() override { return MSTR(L"Create Node"); }

 private:
  INode* node_;
};

// The old parent may itself have been deleted in the meantime; the node then goes under the root.
void revive(INode* n, INode* parent) {
  n->ClearAFlag(A_IS_DELETED);
  host::detail::AddLive(n);
  SceneAccess::Link(parent && host::IsLiveNode(parent) ? parent : root_node(), n);
}

void NodeCreateRestore::Redo() { revive(node_, root_node()); }

// Remembers the parent and selection from before the deletion. The children are not its concern:
// each one moved away by DeleteNode has its own link record.
class NodeDeleteRestore : public RestoreObj {
 public:
  NodeDeleteRestore(INode* n, INode* parent, bool selected) : node_(n), parent_(parent), selected_(selected) {}
  void Restore(int) override {
    revive(node_, parent_);
    // A 0 here adds the node to the selection without clearing what is selected now.
    if (selected_) GetCOREInterface()->SelectNode(node_, 0);
  }
  void Redo() override { GetCOREInterface()->DeleteNode(node_); }
  MSTR Description() override { return MSTR(L"Delete Node"); }

 private:
  INode* node_;
  INode* parent_;
  bool selected_;
};

// Changes only the parent link in both directions of undo; it does not touch the child's
// transform.
class NodeLinkRestore : public RestoreObj {
 public:
  NodeLinkRestore(INode* child, INode* oldp, INode* newp) : child_(child), old_(oldp), new_(newp) {}
  void Restore(int) override {
    SceneAccess::Unlink(child_);
    if (old_) SceneAccess::Link(old_, child_);
  }
  void Redo() override {
    SceneAccess::Unlink(child_);
    if (new_) SceneAccess::Link(new_, child_);
  }

 private:
  INode* child_;
  INode* old_;
  INode* new_;
};

// Save writes these ids and Load matches them, so a changed value would make Load skip that chunk
// in existing files.
constexpr USHORT kNodeName = 0x0010;
constexpr USHORT kNodeHandle = 0x0020;
constexpr USHORT kNodeParent = 0x0030;
constexpr USHORT kNodeOffset = 0x0040;
constexpr USHORT kNodeWire = 0x0050;
constexpr USHORT kNodeState = 0x0060;
constexpr USHORT kNodeRoot = 0x0070;

}  // namespace

// ----------------------------------------------------------------- SceneAccess

INode* SceneAccess::NewNode() { return new INode; }

// A negative index or one past the end appends. The child is not removed from a former parent, so
// Unlink must come first or two parents will list it.
void SceneAccess::Link(INode* parent, INode* child, int index) {
  child->parent_ = parent;
  auto& c = parent->children_;
  if (index < 0 || index > static_cast<int>(c.size()))
    c.push_back(child);
  else
    c.insert(c.begin() + index, child);
}

// Does nothing harmful to a child without a parent, and can be called twice.
void SceneAccess::Unlink(INode* child) {
  if (INode* p = child->parent_) std::erase(p->children_, child);
  child->parent_ = nullptr;
}

// --------------------------------------------------------------------- INodeTab

int INodeTab::AppendNode(INode* node, bool allowDups, int) {
  // Without duplicates, a node already in the table is not added again and its present position is
  // returned.
  if (!allowDups) {
    const int i = IndexOf(node);
    if (i >= 0) return i;
  }
  return Append(1, &node);
}

int INodeTab::IndexOf(const INode* node) const {
  for (int i = 0; i < Count(); ++i)
    if ((*this)[i] == node) return i;
  return -1;
}

// ------------------------------------------------------------------------ INode

INode::INode() = default;

// Children are not destroyed with their parent. Both directions of the link are cut so that
// neither side keeps a pointer to this node.
INode::~INode() {
  for (INode* c : children_)
    if (c->parent_ == this) c->parent_ = nullptr;
  if (parent_) std::erase(parent_->children_, this);
}

Class_ID INode::ClassID() { return BASENODE_CLASSID; }
SClass_ID INode::SuperClassID() { return BASENODE_CLASS_ID; }
void INode::GetClassName(MSTR& s, bool) const { s = L"Node"; }

void INode::SetName(const MCHAR* s) {
  // Copied before the assignment because RenameLive must release the old name after the new one is
  // in place.
  const std::wstring old = name_.str();
  name_ = s ? s : L"";
  host::detail::RenameLive(this, old);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
}

INode* INode::GetChildNode(int i) const {
  return i >= 0 && i < NumberOfChildren() ? children_[static_cast<std::size_t>(i)] : nullptr;
}

Matrix3 INode::GetParentTM(TimeValue t) { return parent_ ? parent_->GetNodeTM(t) : Matrix3(); }

// Works down from the root, whose matrix is the identity: each level passes its parent's world
// matrix to the controller, which applies the local transform to it in place. The validity
// interval is narrowed, not set, so the caller must initialise it.
Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid) {
  ::host::detail::CheckUIThread("INode::GetNodeTM");
  Matrix3 m;
  if (is_root_) return m;
  Interval iv = FOREVER;
  if (parent_) m = parent_->GetNodeTM(t, &iv);
  if (tm_) tm_->GetValue(t, &m, iv, CTRL_RELATIVE);
  if (valid) *valid &= iv;
  return m;
}

// Passes the wanted world matrix together with the parent's, from which the controller can work
// out a local value. Does nothing on the root or without a controller.
void INode::SetNodeTM(TimeValue t, const Matrix3& tm) {
  ::host::detail::CheckUIThread("INode::SetNodeTM");
  if (is_root_ || !tm_) return;
  SetXFormPacket pk(tm, GetParentTM(t));
  tm_->SetValue(t, &pk, 1, CTRL_ABSOLUTE);
}

Matrix3 INode::GetObjectTM(TimeValue t, Interval* valid) {
  ::host::detail::CheckUIThread("INode::GetObjectTM");
  Matrix3 off;
  const Matrix3 sq = offset_scale_.q.ToMatrix();
  // The leftmost factor applies first: scale along the axes given by the scale's quaternion, then
  // rotate, then move, and only after that the node's own transform.
  off = Inverse(sq) * ScaleMatrix(offset_scale_.s) * sq * offset_rot_.ToMatrix() * TransMatrix(offset_pos_);
  return off * GetNodeTM(t, valid);
}

Matrix3 INode::GetObjTMBeforeWSM(TimeValue t, Interval* valid) { return GetObjectTM(t, valid); }
Matrix3 INode::GetObjTMAfterWSM(TimeValue t, Interval* valid) { return GetObjectTM(t, valid); }

void INode::InvalidateTM() { NotifyDependents(FOREVER, PART_TM, REFMSG_CHANGE); }

void INode::InvalidateTreeTM() {
  InvalidateTM();
  // Iterates over a copy, since a dependent that gets the message may attach or detach children.
  for (INode* c : std::vector<INode*>(children_)) c->InvalidateTreeTM();
}

void INode::InvalidateWS() {
  // Other objects have no cache here to drop.
  if (auto* d = dynamic_cast<IDerivedObject*>(obj_)) d->InvalidateCache();
}

Control* INode::GetTMController() { return tm_; }

// Without a controller the stored constant is returned and valid is left as it was, a constant
// being good at any time.
float INode::GetVisibility(TimeValue t, Interval* valid) {
  if (!vis_) return visibility_;
  float v = 0.0f;
  Interval iv = FOREVER;
  vis_->GetValue(t, &v, iv, CTRL_ABSOLUTE);
  if (valid) *valid &= iv;
  return v;
}

void INode::SetVisibility(TimeValue t, float vis) {
  if (vis_)
    vis_->SetValue(t, &vis, 1, CTRL_ABSOLUTE);
  else
    visibility_ = vis;
}

// Null is accepted and removes the controller; visibility then comes from the stored constant
// again.
BOOL INode::SetVisController(Control* cont) {
  if (cont && cont->SuperClassID() != CTRL_FLOAT_CLASS_ID) return FALSE;
  return ReplaceReference(NODE_REF_VIS, cont) == REF_SUCCEED ? TRUE : FALSE;
}

BOOL INode::SetTMController(Control* m3cont) {
  if (m3cont && m3cont->SuperClassID() != CTRL_MATRIX3_CLASS_ID) return FALSE;
  return ReplaceReference(NODE_REF_TM, m3cont) == REF_SUCCEED ? TRUE : FALSE;
}

void INode::SetObjOffsetPos(const Point3& p) {
  offset_pos_ = p;
  InvalidateTM();
}
void INode::SetObjOffsetRot(const Quat& q) {
  offset_rot_ = q;
  InvalidateTM();
}
void INode::SetObjOffsetScale(const ScaleValue& s) {
  offset_scale_ = s;
  InvalidateTM();
}

Object* INode::GetObjectRef() { return obj_; }

void INode::SetObjectRef(Object* o) {
  ReplaceReference(NODE_REF_OBJECT, o);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_OBREF_CHANGE);
}

// The reference is to a member that the next evaluation of this node overwrites, so copy the state
// to keep it.
const ObjectState& INode::EvalWorldState(TimeValue time, BOOL) {
  ::host::detail::CheckUIThread("INode::EvalWorldState");
  ws_ = obj_ ? obj_->Eval(time) : ObjectState();
  return ws_;
}

void INode::AttachChild(INode* node, int keepTM) {
  if (!node || node == this || node->is_root_) return;
  for (INode* a = this; a; a = a->parent_)
    if (a == node) return;  // would make a cycle
  const TimeValue t = GetCOREInterface()->GetTime();
  // Must be read before the node is unlinked, because it depends on the old parent. If the node is
  // at x = 15 in the world and the new parent at x = 12, keepTM passes 15 back to SetNodeTM and
  // the local offset becomes 3.
  const Matrix3 world = node->GetNodeTM(t);
  INode* old = node->parent_;
  SceneAccess::Unlink(node);
  SceneAccess::Link(this, node);
  if (theHold.Holding()) theHold.Put(new NodeLinkRestore(node, old, this));
  if (keepTM) node->SetNodeTM(t, world);
  node->NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_LINK);
  node->InvalidateTreeTM();
}

// Detaching means moving under the root; a node in the scene is not left without a parent.
void INode::Detach(TimeValue, int keepTM) {
  if (is_root_) return;
  root_node()->AttachChild(this, keepTM);
}

void INode::FlagForeground(TimeValue, BOOL) { foreground_ = true; }

Mtl* INode::GetMtl() { return mtl_; }
void INode::SetMtl(Mtl* matl) { ReplaceReference(NODE_REF_MTL, matl); }

// Copies display settings only. Name, transform, object, material and selection stay as they are.
void INode::CopyProperties(INode* from) {
  if (!from || from == this) return;
  wire_color_ = from->wire_color_;
  frozen_ = from->frozen_;
  hidden_ = from->hidden_;
  cvert_mode_ = from->cvert_mode_;
  shade_cverts_ = from->shade_cverts_;
  vertex_color_type_ = from->vertex_color_type_;
}

// One per slot in GetReference; a new slot also needs a case in CanReference, SetReference and
// GetReference.
int INode::NumRefs() { return 4; }

RefTargetHandle INode::GetReference(int i) {
  switch (i) {
    case NODE_REF_TM: return tm_;
    case NODE_REF_OBJECT: return obj_;
    case NODE_REF_MTL: return mtl_;
    case NODE_REF_VIS: return vis_;
    default: return nullptr;
  }
}

// Admits the types SetReference can store. A target of another type would fail the cast there and
// leave the slot null.
BOOL INode::CanReference(int i, RefTargetHandle rtarg) {
  if (!rtarg) return TRUE;
  switch (i) {
    case NODE_REF_TM: {
      auto* c = dynamic_cast<Control*>(rtarg);
      return c && c->SuperClassID() == CTRL_MATRIX3_CLASS_ID ? TRUE : FALSE;
    }
    case NODE_REF_OBJECT: return dynamic_cast<Object*>(rtarg) ? TRUE : FALSE;
    case NODE_REF_MTL: return dynamic_cast<Mtl*>(rtarg) ? TRUE : FALSE;
    case NODE_REF_VIS: {
      auto* c = dynamic_cast<Control*>(rtarg);
      return c && c->SuperClassID() == CTRL_FLOAT_CLASS_ID ? TRUE : FALSE;
    }
    default: return FALSE;
  }
}

// Only stores the pointer. Code that changes a reference goes through ReplaceReference, as the
// setters above do.
void INode::SetReference(int i, RefTargetHandle rtarg) {
  switch (i) {
    case NODE_REF_TM: tm_ = dynamic_cast<Control*>(rtarg); break;
    case NODE_REF_OBJECT: obj_ = dynamic_cast<Object*>(rtarg); break;
    case NODE_REF_MTL: mtl_ = dynamic_cast<Mtl*>(rtarg); break;
    case NODE_REF_VIS: vis_ = dynamic_cast<Control*>(rtarg); break;
    default: break;
  }
}

RefResult INode::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                                  BOOL) {
  // For this query partID carries the address of a ULONG to fill in. The first node reached
  // answers, and REF_STOP ends the search.
  if (message == REFMSG_GET_NODE_HANDLE) {
    if (partID) *reinterpret_cast<ULONG*>(partID) = handle_;
    return REF_STOP;
  }
  // A changed controller moves the whole subtree, so the descendants are told too. The null test
  // keeps a missing controller from matching a null target.
  if (message == REFMSG_CHANGE && hTarget == tm_ && hTarget) {
    partID = PART_TM;
    for (INode* c : std::vector<INode*>(children_)) c->InvalidateTreeTM();
  }
  return REF_SUCCEED;
}

// Copying a graph that refers to a node keeps referring to the same node instead of duplicating
// it.
RefTargetHandle INode::Clone(RemapDir&) { return this; }
// Does nothing on purpose of ownership: the scene's list owns the nodes, so losing the last
// reference must not delete one.
void INode::MaybeAutoDelete() {}

// Each property gets its own chunk. The controller, object, material and visibility references are
// not written here.
IOResult INode::Save(ISave* isave) {
  if (is_root_) {
    // An empty chunk: its presence alone marks the root.
    isave->BeginChunk(kNodeRoot);
    isave->EndChunk();
  }
  isave->BeginChunk(kNodeName);
  isave->WriteWString(name_.data());
  isave->EndChunk();
  isave->BeginChunk(kNodeHandle);
  isave->WriteValue(static_cast<std::uint32_t>(handle_));
  isave->EndChunk();
  isave->BeginChunk(kNodeParent);
  // -1 stands for no parent.
  isave->WriteValue(static_cast<std::int32_t>(parent_ ? isave->GetRefID(parent_) : -1));
  isave->EndChunk();
  isave->BeginChunk(kNodeOffset);
  // Load reads these 14 floats back by position, so the order here and there must change together.
  const float off[14] = {offset_pos_.x,     offset_pos_.y,     offset_pos_.z,     offset_rot_.x,
                         offset_rot_.y,     offset_rot_.z,     offset_rot_.w,     offset_scale_.s.x,
                         offset_scale_.s.y, offset_scale_.s.z, offset_scale_.q.x, offset_scale_.q.y,
                         offset_scale_.q.z, offset_scale_.q.w};
  ULONG nb = 0;
  isave->Write(off, sizeof(off), &nb);
  isave->EndChunk();
  isave->BeginChunk(kNodeWire);
  isave->WriteValue(static_cast<std::uint32_t>(wire_color_));
  isave->EndChunk();
  isave->BeginChunk(kNodeState);
  const std::int32_t st[6] = {selected_, frozen_, hidden_, cvert_mode_, shade_cverts_, vertex_color_type_};
  isave->Write(st, sizeof(st), &nb);
  isave->EndChunk();
  return IO_OK;
}

// Reads chunks in whatever order they come. Unknown ids fall through to CloseChunk and are
// skipped; IO_END is the normal finish, and any other stop is an error.
IOResult INode::Load(ILoad* iload) {
  IOResult res;
  ULONG nb = 0;
  while ((res = iload->OpenChunk()) == IO_OK) {
    IOResult r = IO_OK;
    switch (iload->CurChunkID()) {
      case kNodeRoot: is_root_ = true; break;
      case kNodeName: r = iload->ReadWStringChunk(name_); break;
      case kNodeHandle: {
        std::uint32_t h = 0;
        r = iload->ReadValue(h);
        handle_ = h;
        break;
      }
      case kNodeParent: {
        std::int32_t id = -1;
        r = iload->ReadValue(id);
        // The parent may not have been loaded yet, so its pointer is filled in later. It goes to
        // loaded_parent_ and not parent_, because the tree link also needs an entry in the
        // parent's child list.
        if (r == IO_OK) iload->RecordBackpatch(id, &loaded_parent_);
        break;
      }
      case kNodeOffset: {
        float off[14];
        r = iload->Read(off, sizeof(off), &nb);
        if (r == IO_OK) {
          offset_pos_ = Point3(off[0], off[1], off[2]);
          offset_rot_ = Quat(off[3], off[4], off[5], off[6]);
          offset_scale_ = ScaleValue(Point3(off[7], off[8], off[9]), Quat(off[10], off[11], off[12], off[13]));
        }
        break;
      }
      case kNodeWire: {
        std::uint32_t c = 0;
        r = iload->ReadValue(c);
        wire_color_ = c;
        break;
      }
      case kNodeState: {
        std::int32_t st[6];
        r = iload->Read(st, sizeof(st), &nb);
        if (r == IO_OK) {
          // Sets the flag only; InstallScene builds the selection list from it.
          selected_ = st[0] != 0;
          frozen_ = st[1] != 0;
          hidden_ = st[2] != 0;
          cvert_mode_ = st[3];
          shade_cverts_ = st[4];
          vertex_color_type_ = st[5];
        }
        break;
      }
      default: break;
    }
    if (r != IO_OK) return IO_ERROR;
    iload->CloseChunk();
  }
  return res == IO_END ? IO_OK : IO_ERROR;
}

namespace host {
// Compares the pointer without reading through it, so it can be asked about a node that has since
// been freed.
bool IsLiveNode(const INode* node) {
  auto& s = scene();
  return node && (node == s.root || s.live.count(node) > 0);
}
}  // namespace host

// -------------------------------------------------------------------- Interface

TimeChangeCallback::~TimeChangeCallback() = default;

Interface::Interface() = default;
Interface::~Interface() = default;

TimeValue Interface::GetTime() {
  QV_HOST_UI_CALL();
  return scene().time;
}

void Interface::SetTime(TimeValue t, BOOL redraw) {
  QV_HOST_UI_CALL();
  auto& s = scene();
  s.time = t;
  // The time is stored first, so a callback that asks for it sees the new value. The loop runs
  // over a copy because callbacks may register or unregister; such changes count from the next
  // call.
  for (TimeChangeCallback* cb : std::vector<TimeChangeCallback*>(s.time_callbacks)) cb->TimeChanged(t);
  if (redraw) RedrawViews(t);
}

Interval Interface::GetAnimRange() {
  QV_HOST_UI_CALL();
  return scene().range;
}
void Interface::SetAnimRange(Interval range) {
  QV_HOST_UI_CALL();
  scene().range = range;
}

void Interface::RegisterTimeChangeCallback(TimeChangeCallback* tc) {
  QV_HOST_UI_CALL();
  auto& v = scene().time_callbacks;
  // Registering twice still gives one call per change.
  if (tc && std::find(v.begin(), v.end(), tc) == v.end()) v.push_back(tc);
}

void Interface::UnRegisterTimeChangeCallback(TimeChangeCallback* tc) {
  QV_HOST_UI_CALL();
  std::erase(scene().time_callbacks, tc);
}

INode* Interface::GetRootNode() {
  QV_HOST_UI_CALL();
  return root_node();
}

INode* Interface::CreateObjectNode(Object* obj) {
  QV_HOST_UI_CALL();
  MSTR base;
  if (obj) obj->InitNodeName(base);
  // An object that supplies no name, or a missing object, is numbered under Object.
  if (base.isNull()) base = L"Object";
  // New objects are numbered from 001, as the host names what it creates.
  return CreateObjectNode(obj, firstFreeName(base.data(), 3).c_str());
}

// Returns null when creation is refused. The name is used as given, even if another node carries
// it.
INode* Interface::CreateObjectNode(Object* obj, const MCHAR* name) {
  QV_HOST_UI_CALL();
  auto& s = scene();
  // Negative means no limit, 0 refuses, and a positive value counts down. After
  // RefuseNodeCreation(2) two nodes are created and the third call returns null.
  if (s.creations_before_refusal == 0) return nullptr;
  if (s.creations_before_refusal > 0) --s.creations_before_refusal;
  INode* root = root_node();
  INode* n = SceneAccess::NewNode();
  // Handle and name must be set before AddLive, which files the node under both.
  SceneAccess::SetHandle(n, s.next_handle++);
  n->SetName(name);
  // A fixed palette keeps scenes reproducible.
  static constexpr DWORD palette[] = {RGB(88, 143, 225), RGB(225, 143, 87), RGB(134, 6, 6),  RGB(6, 134, 6),
                                      RGB(28, 89, 177),  RGB(177, 148, 27), RGB(86, 86, 86), RGB(153, 228, 184)};
  // Handle 1 takes entry 1, RGB(225, 143, 87), and handle 8 wraps round to entry 0.
  n->SetWireColor(palette[n->GetHandle() % 8]);
  // Suspended so that filling the references leaves no undo records of its own; the single
  // NodeCreateRestore below covers the creation.
  theHold.Suspend();
  n->ReplaceReference(NODE_REF_TM, NewDefaultMatrix3Controller());
  if (obj) n->ReplaceReference(NODE_REF_OBJECT, obj);
  theHold.Resume();
  s.nodes.push_back(n);
  host::detail::AddLive(n);
  SceneAccess::Link(root, n);
  if (theHold.Holding()) theHold.Put(new NodeCreateRestore(n));
  return n;
}

// Takes the node out of the scene but leaves it in the owned list, so restore objects can bring it
// back. Null, the root and nodes already deleted are ignored.
void Interface::DeleteNode(INode* node, BOOL, BOOL) {
  QV_HOST_UI_CALL();
  auto& s = scene();
  if (!node || node == s.root || !host::IsLiveNode(node)) return;
  INode* parent = node->GetParentNode();
  // Children stay where they are in the world.
  while (node->NumberOfChildren() > 0) (parent ? parent : root_node())->AttachChild(node->GetChildNode(0), 1);
  // Read before DeSelectNode clears it, for the undo record.
  const bool was_selected = node->Selected() != 0;
  DeSelectNode(node);
  // Dependents hear of the deletion while their references still stand; those are cut next.
  node->NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED);
  node->DeleteAllRefsToMe();
  node->SetAFlag(A_IS_DELETED);
  host::detail::RemoveLive(node);
  SceneAccess::Unlink(node);
  // Added after the children's link records. Undo runs in reverse, so the node is back in the tree
  // before its children are linked to it again.
  if (theHold.Holding()) theHold.Put(new NodeDeleteRestore(node, parent, was_selected));
}

INode* Interface::GetINodeByHandle(ULONG handle) {
  QV_HOST_UI_CALL();
  auto& s = scene();
  if (handle == 0) return root_node();
  const auto it = s.by_handle.find(handle);
  return it == s.by_handle.end() ? nullptr : it->second;
}

INode* Interface::GetINodeByName(const MCHAR* name) {
  QV_HOST_UI_CALL();
  // The name count rejects unknown names without a walk through the nodes.
  if (!name || !NameUsed(name)) return nullptr;
  // The owned list still contains deleted nodes, hence the live test. Among nodes of one name, the
  // first in the list wins.
  for (INode* n : scene().nodes)
    if (host::IsLiveNode(n) && MSTR(n->GetName()) == name) return n;
  return nullptr;
}

// A name nobody uses is left alone. If Box7 is taken, the base is Box and the width max(3, 1) = 3,
// so the search goes from Box001; for Box0012 the width stays 4.
void Interface::MakeNameUnique(MSTR& name) {
  QV_HOST_UI_CALL();
  if (!NameUsed(name.str())) return;
  std::wstring base = name.str();
  std::size_t digits = 0;
  while (!base.empty() && std::iswdigit(static_cast<wint_t>(base.back()))) {
    base.pop_back();
    ++digits;
  }
  name = firstFreeName(base, static_cast<int>(std::max<std::size_t>(3, digits)));
}

void* Interface::CreateInstance(SClass_ID superID, Class_ID classID) {
  QV_HOST_UI_CALL();
  ClassDesc* cd = host::FindClassDesc(superID, classID);
  return cd ? cd->Create(FALSE) : nullptr;
}

void Interface::SelectNode(INode* node, int clearSel) {
  QV_HOST_UI_CALL();
  // Happens before the node is checked, so passing null with clearSel just empties the selection.
  if (clearSel) ClearNodeSelection(FALSE);
  if (!host::IsLiveNode(node) || node->IsRootNode()) return;
  auto& sel = scene().selection;
  // The list and the node's own flag state the same thing twice and must change together.
  if (std::find(sel.begin(), sel.end(), node) == sel.end()) sel.push_back(node);
  SceneAccess::SetSelected(node, true);
}

void Interface::DeSelectNode(INode* node) {
  QV_HOST_UI_CALL();
  if (!node) return;
  std::erase(scene().selection, node);
  SceneAccess::SetSelected(node, false);
}

void Interface::SelectNodeTab(INodeTab& nodes, BOOL sel, BOOL) {
  QV_HOST_UI_CALL();
  for (int i = 0; i < nodes.Count(); ++i) {
    if (sel)
      SelectNode(nodes[i], 0);
    else
      DeSelectNode(nodes[i]);
  }
}

void Interface::ClearNodeSelection(BOOL) {
  QV_HOST_UI_CALL();
  for (INode* n : scene().selection) SceneAccess::SetSelected(n, false);
  scene().selection.clear();
}

int Interface::GetSelNodeCount() {
  QV_HOST_UI_CALL();
  return static_cast<int>(scene().selection.size());
}

INode* Interface::GetSelNode(int i) {
  QV_HOST_UI_CALL();
  auto& sel = scene().selection;
  return i >= 0 && i < static_cast<int>(sel.size()) ? sel[static_cast<std::size_t>(i)] : nullptr;
}

Animatable* Interface::GetCurEditObject() {
  QV_HOST_UI_CALL();
  return scene().edited;
}

// Fills two parallel tables: the context at position i belongs to the node at position i. Both
// stay empty unless a modifier is being edited.
void Interface::GetModContexts(ModContextList& list, INodeTab& nodes) {
  QV_HOST_UI_CALL();
  list.ZeroCount();
  nodes.ZeroCount();
  auto* mod = dynamic_cast<Modifier*>(scene().edited);
  if (!mod) return;
  for (INode* n : scene().nodes) {
    if (!host::IsLiveNode(n)) continue;
    // Derived objects can be stacked, so the walk follows each one down to the object below until
    // it meets a plain one.
    for (Object* o = n->GetObjectRef(); o && IsDerivedObject(o);) {
      auto* d = static_cast<IDerivedObject*>(o);
      for (int i = 0; i < d->NumModifiers(); ++i)
        if (d->GetModifier(i) == mod) {
          ModContext* mc = d->GetModContext(i);
          list.Append(1, &mc);
          nodes.Append(1, &n);
        }
      o = d->GetObjRef();
    }
  }
}

int Interface::GetSubObjectLevel() {
  QV_HOST_UI_CALL();
  return scene().sub_level;
}

void Interface::SetSubObjectLevel(int level, BOOL) {
  QV_HOST_UI_CALL();
  auto& s = scene();
  // Stored even when nothing is edited or the edited object has no sub-object levels.
  s.sub_level = level;
  auto* obj = dynamic_cast<BaseObject*>(s.edited);
  if (!obj) return;
  XFormModes modes;
  obj->ActivateSubobjSel(level, modes);
  // The object fills in the modes it offers; move is preferred to select, and with neither the
  // current mode stays.
  if (modes.move)
    SetCommandMode(modes.move);
  else if (modes.select)
    SetCommandMode(modes.select);
}

// The interrupted mode exits but stays underneath, and PopCommandMode enters it again.
void Interface::PushCommandMode(CommandMode* m) {
  QV_HOST_UI_CALL();
  if (!m) return;
  auto& v = scene().modes;
  if (!v.empty()) v.back()->ExitMode();
  v.push_back(m);
  m->EnterMode();
}

void Interface::PopCommandMode() {
  QV_HOST_UI_CALL();
  auto& v = scene().modes;
  if (v.empty()) return;
  v.back()->ExitMode();
  v.pop_back();
  if (!v.empty()) v.back()->EnterMode();
}

// Replaces the top of the stack and leaves the modes below untouched. Setting the mode that is
// already active does not exit and re-enter it.
void Interface::SetCommandMode(CommandMode* m) {
  QV_HOST_UI_CALL();
  if (!m) return;
  auto& v = scene().modes;
  if (!v.empty() && v.back() == m) return;
  if (!v.empty()) {
    v.back()->ExitMode();
    v.pop_back();
  }
  v.push_back(m);
  m->EnterMode();
}

CommandMode* Interface::GetCommandMode() {
  QV_HOST_UI_CALL();
  auto& v = scene().modes;
  return v.empty() ? nullptr : v.back();
}

void Interface::DeleteMode(CommandMode* m) {
  QV_HOST_UI_CALL();
  auto& v = scene().modes;
  // Noted before the erase. Only the active mode gets ExitMode here, since one lower in the stack
  // has already exited.
  const bool top = !v.empty() && v.back() == m;
  std::erase(v, m);
  if (top && m) m->ExitMode();
}

void Interface::SetStdCommandMode(int cid) {
  QV_HOST_UI_CALL();
  auto& s = scene();
  for (CommandMode* m : s.modes) m->ExitMode();
  s.modes.clear();
  s.std_mode = cid;
}

int Interface::GetCommandStackSize() {
  QV_HOST_UI_CALL();
  return static_cast<int>(scene().modes.size());
}

void Interface::PushPrompt(const MCHAR* s) {
  QV_HOST_UI_CALL();
  const std::wstring text = s ? s : L"";
  scene().prompts.push_back(text);
  record(host::PromptEvent::kPush, text);
}

void Interface::PopPrompt() {
  QV_HOST_UI_CALL();
  auto& p = scene().prompts;
  if (!p.empty()) p.pop_back();
  // Logged even if the stack was empty, with the text that shows after the pop.
  record(host::PromptEvent::kPop, p.empty() ? std::wstring() : p.back());
}

void Interface::ReplacePrompt(const MCHAR* s) {
  QV_HOST_UI_CALL();
  const std::wstring text = s ? s : L"";
  auto& p = scene().prompts;
  // With no prompt to replace, the text becomes the first one.
  if (p.empty())
    p.push_back(text);
  else
    p.back() = text;
  record(host::PromptEvent::kReplace, text);
}

void Interface::DisplayTempPrompt(const MCHAR* s, int msec) {
  QV_HOST_UI_CALL();
  auto& st = scene();
  st.temp_prompt = s ? s : L"";
  // A zero or negative duration expires at once.
  st.temp_until = host::Clock() + static_cast<DWORD>(msec > 0 ? msec : 0);
  st.temp_active = true;
  record(host::PromptEvent::kTemp, st.temp_prompt);
}

void Interface::RemoveTempPrompt() {
  QV_HOST_UI_CALL();
  scene().temp_active = false;
  record(host::PromptEvent::kRemoveTemp, std::wstring());
}

void Interface::RedrawViews(TimeValue, DWORD, ReferenceTarget*) {
  QV_HOST_UI_CALL();
  // Nothing is drawn; the count lets callers see that a redraw was asked for.
  ++scene().redraws;
}
void Interface::ForceCompleteRedraw(BOOL) {
  QV_HOST_UI_CALL();
  ++scene().redraws;
}
HWND Interface::GetMAXHWnd() {
  QV_HOST_UI_CALL();
  return host::MainWindow();
}
void Interface::DisableAccelerators() {
  QV_HOST_UI_CALL();
  scene().accelerators = false;
}
void Interface::EnableAccelerators() {
  QV_HOST_UI_CALL();
  scene().accelerators = true;
}


IObjParam::~IObjParam() = default;
void IObjParam::PipeSelLevelChanged() {}
Interface7::~Interface7() = default;
Interface17::~Interface17() = default;

namespace {
// The accessors below return this one object as different base types, so state seen through one is
// seen through the others.
Interface17& core() {
  static Interface17* c = new Interface17;
  return *c;
}
}  // namespace

Interface* GetCOREInterface() { return &core(); }
Interface7* GetCOREInterface7() { return &core(); }
Interface17* GetCOREInterface17() { return &core(); }

int GetFrameRate() { return scene().frame_rate; }
void SetFrameRate(int rate) {
  // Rates that do not divide the ticks of a second evenly are ignored, which keeps
  // GetTicksPerFrame exact and its divisor above zero.
  if (rate > 0 && TIME_TICKSPERSEC % rate == 0) scene().frame_rate = rate;
}
int GetTicksPerFrame() { return TIME_TICKSPERSEC / scene().frame_rate; }
TimeValue GetAnimStart() { return scene().range.Start(); }
TimeValue GetAnimEnd() { return scene().range.End(); }

namespace host {

// An expired temporary prompt is skipped, not cleared. One shown at clock 1000 for 500 is returned
// up to 1499; from 1500 the top of the stack is.
std::wstring CurrentPrompt() {
  auto& s = scene();
  if (s.temp_active && Clock() < s.temp_until) return s.temp_prompt;
  return s.prompts.empty() ? std::wstring() : s.prompts.back();
}

std::vector<std::wstring> PromptStack() { return scene().prompts; }
const std::vector<PromptEvent>& PromptHistory() { return scene().history; }

// An empty function turns observing off.
void SetPromptObserver(std::function<void(const PromptEvent&)> observer) { prompt_observer() = std::move(observer); }

void ClearPromptHistory() {
  auto& s = scene();
  s.history.clear();
  s.prompts.clear();
  s.temp_active = false;
}

// Ends editing of the previous object before the new one begins; each is told about the other.
// Setting the same object again does nothing.
void SetEditedObject(Animatable* obj) {
  auto& s = scene();
  if (s.edited == obj) return;
  Animatable* prev = s.edited;
  // The command panel keeps what it edits: a script may drop its last
  // reference while the rollouts are open.
  if (auto* target = dynamic_cast<ReferenceTarget*>(obj)) target->KeepAlive();
  if (prev) {
    prev->EndEditParams(EditingInterface(), 0, obj);
    prev->ClearAFlag(A_MOD_BEING_EDITED);
  }
  // Changed between the two calls: EndEditParams still finds the old object as the edited one, and
  // BeginEditParams finds the new one.
  s.edited = obj;
  s.sub_level = 0;
  s.modes.clear();
  if (obj) {
    if (dynamic_cast<Modifier*>(obj)) obj->SetAFlag(A_MOD_BEING_EDITED);
    obj->BeginEditParams(EditingInterface(), 0, prev);
  }
  // Released last, because the new object received prev as an argument just above.
  if (auto* target = dynamic_cast<ReferenceTarget*>(prev)) target->ReleaseKeepAlive();
}

IObjParam* EditingInterface() { return &core(); }
int RedrawCount() { return scene().redraws; }
bool AcceleratorsEnabled() { return scene().accelerators; }

std::vector<INode*> SceneNodes() {
  std::vector<INode*> out;
  for (INode* n : scene().nodes)
    if (IsLiveNode(n)) out.push_back(n);
  return out;
}

// Lists each parent before its children. They are pushed in reverse so that the first child is
// popped first: a root with A and B, where A holds A1, gives root, A, A1, B.
std::vector<INode*> SceneNodesInTreeOrder() {
  std::vector<INode*> out;
  std::vector<INode*> stack{root_node()};
  while (!stack.empty()) {
    INode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (int i = n->NumberOfChildren() - 1; i >= 0; --i) stack.push_back(n->GetChildNode(i));
  }
  return out;
}

namespace detail {

// Frees the nodes for good, so nothing may refer to them any more. The root must not also be in
// nodes, or it would be deleted twice.
void DestroyNodes(INode* root, std::vector<INode*>& nodes) {
  // Unlink first so that no destructor walks a half-destroyed tree.
  for (INode* n : nodes) SceneAccess::Children(n).clear();
  if (root) SceneAccess::Children(root).clear();
  for (INode* n : nodes) SceneAccess::Unlink(n);
  for (INode* n : nodes) delete n;
  nodes.clear();
  delete root;
}

// Takes ownership of the root and the nodes, which must already have their names, handles and
// links.
void InstallScene(INode* root, std::vector<INode*> nodes, ULONG next_handle, TimeValue time, Interval range,
                  int frame_rate) {
  // Comes first because it also resets the handle counter, time, range and frame rate assigned
  // below.
  ClearScene();
  auto& s = scene();
  delete s.root;
  s.root = root;
  s.nodes = std::move(nodes);
  for (INode* n : s.nodes) {
    AddLive(n);
    if (n->Selected()) s.selection.push_back(n);
  }
  // Should lie above the handles in use; a repeated handle would displace the earlier node in the
  // index.
  s.next_handle = next_handle;
  s.time = time;
  s.range = range;
  s.frame_rate = frame_rate;
}

}  // namespace detail

void ResetScene() {
  BroadcastNotification(NOTIFY_SYSTEM_PRE_RESET);
  detail::ClearScene();
  BroadcastNotification(NOTIFY_SYSTEM_POST_RESET);
}

void DeleteSelection() {
  INodeTab sel;
  // Collected beforehand because DeleteNode removes each node from the live selection. Listeners
  // after the deletion get the same table, whose pointers still hold since the nodes are not
  // freed.
  for (INode* n : std::vector<INode*>(scene().selection)) sel.AppendNode(n);
  if (sel.Count() == 0) return;
  BroadcastNotification(NOTIFY_SEL_NODES_PRE_DELETE, &sel);
  for (int i = 0; i < sel.Count(); ++i) GetCOREInterface()->DeleteNode(sel[i]);
  BroadcastNotification(NOTIFY_SEL_NODES_POST_DELETE, &sel);
}

void RefuseNodeCreation(int after) { scene().creations_before_refusal = after < 0 ? -1 : after; }

void detail::ClearScene() {
  auto& s = scene();
  // The edited object is closed while the nodes still exist, and the undo records are flushed
  // before the nodes they point to are deleted.
  SetEditedObject(nullptr);
  theHold.Flush();
  s.selection.clear();
  ClearLive();
  std::vector<INode*> nodes = std::move(s.nodes);
  s.nodes.clear();
  INode* root = s.root;
  // The state lets go of the list and the root first, so code that runs during the destruction
  // does not find nodes that are going away.
  s.root = nullptr;
  detail::DestroyNodes(root, nodes);
  s.next_handle = 1;
  s.creations_before_refusal = -1;
  s.time = 0;
  s.frame_rate = 30;
  // Must follow the frame rate, which GetTicksPerFrame reads.
  s.range = Interval(0, 100 * GetTicksPerFrame());
  s.sub_level = 0;
}

}  // namespace host
