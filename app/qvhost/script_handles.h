#pragma once
// Script handles of scene objects. A node handle keeps the node's handle
// and looks the node up on every use; an object or modifier handle keeps a
// reference, as the host's script values do, and learns of its deletion.
// Either raises DeletedObjectError once its object is gone.
#include <memory>
#include <string>

#include "host/interface.h"
#include "host/node.h"
#include "host/ref.h"
#include "scene_bindings.h"
#include "script_module.h"

namespace qvhost {

// A node by its handle; every use looks the node up again, so a deleted
// node gives a clear error instead of a dangling pointer.
class ScriptNode {
 public:
  explicit ScriptNode(INode* n) : handle_(n->GetHandle()), name_(n->GetName()) {}

  INode* Get() const {
    INode* n = GetCOREInterface()->GetINodeByHandle(handle_);
    if (!n || n->IsDeleted() || !host::IsLiveNode(n)) ThrowDeleted(L"The node '" + name_ + L"' has been deleted");
    name_ = n->GetName();
    return n;
  }
  ULONG Handle() const { return handle_; }

 private:
  ULONG handle_;
  mutable std::wstring name_;
};

// Keeps a reference to an object or modifier, as script values of the host
// do, and learns of its deletion.
class AnimWatch : public ReferenceMaker {
 public:
  explicit AnimWatch(ReferenceTarget* t) { ReplaceReference(0, t); }
  ~AnimWatch() override { DeleteAllRefsFromMe(); }
  ReferenceTarget* Target() const { return target_; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? target_ : nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle h, PartID&, RefMessage msg, BOOL) override {
    if (msg == REFMSG_TARGET_DELETED && h == target_) target_ = nullptr;
    return REF_SUCCEED;
  }

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) target_ = t;
  }

 private:
  ReferenceTarget* target_ = nullptr;
};

class ScriptAnim {
 public:
  explicit ScriptAnim(ReferenceTarget* t) : watch_(std::make_shared<AnimWatch>(t)) {
    MSTR s;
    t->GetClassName(s, false);
    class_name_ = s.str();
  }
  ReferenceTarget* Get() const {
    ReferenceTarget* t = watch_->Target();
    if (!t) ThrowDeleted(L"The " + class_name_ + L" has been deleted");
    return t;
  }
  const std::wstring& ClassName() const { return class_name_; }
  std::shared_ptr<AnimWatch> Watch() const { return watch_; }

 private:
  std::shared_ptr<AnimWatch> watch_;
  std::wstring class_name_;
};

// A time given in frames; None for the time slider.
TimeValue AtTime(const pybind11::object& frames);

// Evaluation, OBJ import and export (scene_meshes.cpp).
void BindMeshes(pybind11::module_& m);

}  // namespace qvhost
