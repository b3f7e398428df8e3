// The damage stage: its state and the phases of a run that picks lattice
// elements by the damage methods and glues what is left into pieces.
#pragma once

#include <exception>
#include <optional>
#include <list>
#include <thread>
#include <vector>

#include "base/side_run.h"
#include "cluster/cluster.h"
#include "engine/damage_state.h"
#include "engine/fragment_state.h"
#include "engine/stage.h"
#include "lattice/lattice.h"

namespace Quarvex::Shatter {

class DamageStage : public DamageState {
 public:
  // Whether the picks of the last run hold at t; a run then only redoes the
  // material and the inner-face finishing whose validity lapsed.
  bool current(TimeValue t) const { return dmTotalValid.InInterval(t); }
  // Whether the stage has anything to work on: tetrahedra or Voronoi cells.
  static bool appliesTo(const Lattice& lattice);

  // Picks elements of fragments by the damage methods, keeps those the gizmo
  // allows and marks them on the elements, groups neighbouring elements of
  // one state into a damage set of ctx.tree, and builds damageMesh from the
  // fragment mesh without the damaged and the too-small groups, the rest
  // glued when gluing is on. Each method's picks keep their own validity, so
  // a run redoes only the methods whose parameters changed. Narrows valid;
  // false when the fragments do not hold at the pass time. The stage cannot
  // be cancelled: a run is short beside the cut it works on.
  bool run(FragmentState& fragments, const StageParams& params, const StageContext& ctx, Interval& valid);
  // A full run followed by a clustering stage may leave damageMesh to be
  // finished beside that stage: this waits for it and, with rethrow, throws
  // what the finishing threw (the stage then is stale either way). Nothing
  // but the finishing may touch damageMesh or damageBaseMesh until it
  // returns; it relaxes on a vertex-neighbour table of its own.
  void joinDamageMesh(bool rethrow);

 private:
  // A finishing running on a thread of its own; a copy of the stage has none.
  class Beside {
   public:
    Beside() = default;
    Beside(const Beside&) {}
    Beside& operator=(const Beside&) { return *this; }
    ~Beside();
    template <class F>
    void start(F&& f);
    bool pending() const { return thread_.joinable(); }
    // Joins; the error the finishing threw, if any.
    std::exception_ptr join();

   private:
    std::thread thread_;
    std::exception_ptr error_;
    // Whose loops wait for the workers while the finishing runs.
    std::optional<SideRun> side_;
  };

  bool cachedRun(const FragmentState& fragments, const StageParams& params, const StageContext& ctx,
                 Interval& valid);
  template <class T>
  bool fullRun(FragmentState& fragments, std::vector<T>& elements, const StageParams& params,
               const StageContext& ctx, Interval& valid);

  // Phases of a full run: the picks of every method, the chosen elements
  // marked, the groups of one state, and the stage's meshes.
  template <class T>
  std::vector<int> pickByMethods(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params);
  void pickRandom(const FragmentState& fragments, const StageParams& params);
  template <class T>
  void pickBySize(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params);
  template <class T>
  void pickScratches(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params);
  template <class T>
  void pickChunks(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params);
  template <class T>
  void pickNoise(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params);
  // The picks the gizmo keeps (or, inverted, every other element) marked damaged.
  template <class T>
  void markChosen(const FragmentState& fragments, std::vector<T>& elements, const std::vector<int>& picked,
                  const StageParams& params);
  // The damage set of tree, one group per connected region of one state;
  // returns its mask.
  int groupByState(ClusterSet& tree, bool glue, int minGroup, std::list<Cluster*>& removed,
                   std::list<Cluster*>& glued);
  // damageMesh: the fragments without the removed groups, the glued ones
  // glued, and its base mesh; the inner faces tessellated and relaxed when gluing is on.
  void finishMesh(const FragmentState& fragments, const StageParams& params, const StageContext& ctx, int setMask,
                  bool glue, const std::list<Cluster*>& removed, const std::list<Cluster*>& glued);
  // Whether the finishing can run beside the clustering stage: clustering
  // follows, loops may run in parallel, and the parameters the glue reads
  // hold at the pass time, so that the finishing never calls the handler.
  bool finishBeside(const StageParams& params) const;

  Beside beside_;
};

}  // namespace Quarvex::Shatter
