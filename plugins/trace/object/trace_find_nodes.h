#pragma once
// The scene node that shows a trace object, found through its dependents
// (Create Shape places its shape where that node is).
#include "host/node.h"
#include "host/ref.h"

class FindNodesProc : public DependentEnumProc {
 public:
  explicit FindNodesProc(INodeTab& nodes) : nodes_(nodes) {}
  // A node is appended and ends the walk (1); anything else lets it go on (0).
  int proc(ReferenceMaker* rmaker) override;

 private:
  INodeTab& nodes_;
};
