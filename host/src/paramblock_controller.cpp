// The controllers of a block's animated entries: views of the block's own
// keys, so there is one key store.
#include "host/control.h"
#include "host/ids.h"
#include "host/paramblock.h"

namespace {

// Holds no keys or values itself: each read and write goes to the block's entry. The block pointer
// is plain, so the view must not be used after its block is gone.
class BlockKeyControl : public Control {
 public:
  BlockKeyControl(IParamBlock2* block, ParamID id, int tabIndex, ParamType2 type)
      : block_(block), id_(id), tab_(tabIndex), type_(type) {}

  void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod) override {
    if (!val) return;
    // val must point to an int for TYPE_INT and to a float otherwise, since nothing here can check
    // the caller's storage.
    if (type_ == TYPE_INT) {
      int v = 0;
      block_->GetValue(id_, t, v, valid, tab_);
      *static_cast<int*>(val) = v;
    } else {
      float v = 0.0f;
      block_->GetValue(id_, t, v, valid, tab_);
      *static_cast<float*>(val) = v;
    }
  }
  void SetValue(TimeValue t, void* val, int, GetSetMethod) override {
    if (!val) return;
    if (type_ == TYPE_INT)
      block_->SetValue(id_, t, *static_cast<int*>(val), tab_);
    else
      block_->SetValue(id_, t, *static_cast<float*>(val), tab_);
  }
  SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }

 private:
  IParamBlock2* block_;
  ParamID id_;
  int tab_;
  ParamType2 type_;
};

}  // namespace

// Gives a controller only to a numeric entry that has keys. When the last key has gone, the next
// call drops the cached view and returns null, so fetch it anew instead of keeping it.
Control* IParamBlock2::GetController(ParamID id, int tabIndex) {
  int pi = -1;
  if (!Find(id, tabIndex, pi, false)) return nullptr;
  const ParamType2 base = fp_base_type(GetDesc()->GetParamDefByIndex(pi).type);
  const bool number = base == TYPE_INT || base == TYPE_FLOAT || base == TYPE_WORLD || base == TYPE_ANGLE ||
                      base == TYPE_PCNT_FRAC;
  const auto key = std::make_pair(id, tabIndex);
  if (!number || Entries(pi)[static_cast<std::size_t>(tabIndex)].keys.empty()) {
    controllers_.erase(key);
    return nullptr;
  }
  auto& c = controllers_[key];
  // World, angle and fraction types all become TYPE_FLOAT, which leaves the view just two cases to
  // tell apart.
  if (!c) c = std::make_unique<BlockKeyControl>(this, id, tabIndex, base == TYPE_INT ? TYPE_INT : TYPE_FLOAT);
  return c.get();
}

BOOL IParamBlock2::KeyFrameAtTime(ParamID id, TimeValue t, int tabIndex) {
  int pi = -1;
  if (!Find(id, tabIndex, pi, false)) return FALSE;
  // Only a key exactly at t counts: with keys at 0 and 10, time 5 gives FALSE.
  return Entries(pi)[static_cast<std::size_t>(tabIndex)].keys.count(t) > 0 ? TRUE : FALSE;
}
