// The undo record of a keyed controller: the whole state before and after a
// change. The controller stays alive while the record can still restore it.
#pragma once

#include <utility>

#include "host/hold.h"

namespace host {

template <typename Controller>
class ControlStateRestore : public RestoreObj {
 public:
  ControlStateRestore(Controller* c, typename Controller::State before, const wchar_t* description)
      : c_(c), before_(std::move(before)), after_(c->GetState()), description_(description) {
    c_->KeepAlive();
  }
  ~ControlStateRestore() override { c_->ReleaseKeepAlive(); }
  void Restore(int) override {
    after_ = c_->GetState();
    c_->SetState(before_);
  }
  void Redo() override { c_->SetState(after_); }
  MSTR Description() override { return MSTR(description_); }

 private:
  Controller* c_;
  typename Controller::State before_, after_;
  const wchar_t* description_;
};

}  // namespace host
