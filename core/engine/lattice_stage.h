// The lattice build, the stage before the cut: the lattice's frame (size,
// box, stretch) and its tetrahedral grid, point cloud or bricks for the pass
// time from the fragment parameters. What it builds lives in the fragment
// state, which the cut and the lattice exports read.
#pragma once

#include <cstdint>

#include "cluster/cluster.h"
#include "engine/fragment_stage.h"
#include "engine/input_state.h"
#include "engine/stage.h"
#include "lattice/lattice.h"

namespace Quarvex::Shatter {

class LatticeStage {
 public:
  // Empties the element level of fragments and tree, then builds the
  // lattice of fragments from the input's mesh and box. On success narrows
  // valid by vertsValid and returns true; on failure vertsValid becomes
  // NEVER, so no later stage takes the lattice as valid. A lattice over the
  // element limit is refused with nothing built and counted in
  // refusedElements; the fragmenting stage reports it.
  static bool run(InputState& input, FragmentStage& fragments, const StageParams& params, ClusterSet& tree,
                  Interval& valid);

 private:
  LatticeStage(InputState& input, FragmentState& fragments, const StageParams& params)
      : input_(input), fragments_(fragments), lattice_(fragments.lattice), params_(params) {}

  bool build(Interval& valid);
  // Reads a fragment parameter, narrowing the lattice's validity.
  template <class Kind> ParamElementT<Kind> get(int id, int index = 0) const {
    return params_.store.getParamValue<Kind>(id, params_.t, fragments_.vertsValid, index);
  }
  // True, with nothing built, when the lattice would have more elements than
  // the element limit allows: every point or cell would be made for nothing.
  bool refusedForLimit(std::int64_t elements);
  void buildTetraGrid();
  bool buildPointCloud();
  bool buildRandomPoints(int subtype);
  bool buildUserPoints();
  bool buildNodePoints();
  bool buildBricks();
  RadialPoints radialPoints() const;

  InputState& input_;
  FragmentState& fragments_;
  Lattice& lattice_;
  const StageParams& params_;
};

}  // namespace Quarvex::Shatter
