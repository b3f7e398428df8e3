// Write access to an engine's stage states, for the tests that set up a state
// no pass makes (copies, clones, hand-built cluster trees). Every other test
// reads the engine's read-only views.
#pragma once

#include "engine/qvshatter.h"

namespace Quarvex::Shatter {

struct EngineStateAccess {
  static PassState& pass(QVShatter& e) { return e; }
  static InputState& input(QVShatter& e) { return e; }
  static FragmentState& fragment(QVShatter& e) { return e; }
  static DamageState& damage(QVShatter& e) { return e; }
  static ClusterState& cluster(QVShatter& e) { return e; }
  static ExplodeState& explode(QVShatter& e) { return e; }
  static VertexNeighbours& vertexNeighbours(QVShatter& e) { return e.vertexNeighbours; }
};

}  // namespace Quarvex::Shatter
