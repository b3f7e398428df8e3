#pragma once
// The fracture most benches time: the engine's mesh cut into a number of
// random Voronoi cells.
#include <optional>

#include "IQVShatter.h"

namespace qvbench {

// Sets the engine to random Voronoi cells; the seed stays the engine's
// default unless one is given.
inline void setVoronoiCells(Quarvex::IQVShatter::Handle& h, int cells, std::optional<int> seed = std::nullopt) {
  namespace Api = Quarvex::IQVShatter;
  namespace Id = Api::ParamId;
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, cells, v, 0);
  if (seed) Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, *seed, v, 0);
}

}  // namespace qvbench
