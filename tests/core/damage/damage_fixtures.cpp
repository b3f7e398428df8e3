/*
 * Sets up engines for the damage tests and reads the marked elements back. Building an engine only
 * stores its parameters; a test then changes what it needs and calls modifyAt0, and only after
 * that are there elements whose flags can be read.
 */
#include "damage_fixtures.h"

#include <vector>

#include "host/mesh.h"
#include "support/host_fixtures.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace qvtest {

void setInt(Api::Handle& h, int id, int value) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, id, 0, value, v, 0);
}

void setFloat(Api::Handle& h, int id, float value) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<float>(h, id, 0, value, v, 0);
}

Api::Handle damageEngine(const DamageCube& c) {
  Mesh cube = MakeHostUnitCube();
  Api::Handle h = Api::New(cube, 0, true);
  Api::IQVDamage::InitDamageParams(h, true);
  setInt(h, Id::fragment_type, c.kind == LatticeKind::Tetrahedra ? 0 : c.kind == LatticeKind::Voronoi ? 1 : 2);
  setInt(h, Id::fragment_seed, c.seed);
  if (c.kind == LatticeKind::Tetrahedra) {
    setInt(h, Id::tetra_type, 0);
    Interval v = FOREVER;
    const float n = static_cast<float>(c.cells);
    // The count is per axis here, so 3 means 27 cubes, while the Voronoi branch takes the same
    // field as the total number of points.
    Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(n, n, n), v, 0);
  } else if (c.kind == LatticeKind::Bricks) {
    // Two bricks side by side over the cube, in the cube's centred space.
    const std::vector<Point3> centres{Point3(-0.25f, 0.0f, 0.0f), Point3(0.25f, 0.0f, 0.0f)};
    // With centres at -0.25 and 0.25 and a width of 0.5, the bricks meet at x = 0 and fill the
    // cube from -0.5 to 0.5.
    const std::vector<Point3> sizes(2, Point3(0.5f, 1.0f, 1.0f));
    for (int id : {Id::brick_centres, Id::brick_sizes}) {
      const std::vector<Point3>& pts = id == Id::brick_centres ? centres : sizes;
      // Each array is registered at its full length before its entries are written by index.
      h->registerParam<Point3>(id, Point3(0.0f, 0.0f, 0.0f), FOREVER, static_cast<int>(pts.size()));
      for (std::size_t i = 0; i < pts.size(); ++i) h->setParam<Point3>(id, pts[i], FOREVER, static_cast<int>(i));
    }
  } else {
    setInt(h, Id::voronoi_type, 0);
    setInt(h, Id::voronoi_irr_num, c.cells);
  }
  setFloat(h, Id::damage_by_size, 0.0f);
  setInt(h, Id::damage_opt_min_tets, 0);
  setFloat(h, Id::glue_weld_threshold, 1e-4f);
  return h;
}

bool modifyAt0(Api::Handle& h) {
  Interval valid = FOREVER;
  return Api::Modify(h, 0, valid);
}

std::vector<int> damagedElements(Quarvex::Shatter::QVShatter& e) {
  // The cast is needed only to call getElement. Nothing is changed through it.
  auto& lattice = const_cast<Quarvex::Shatter::Lattice&>(e.fragmentState().lattice);
  std::vector<int> out;
  // Going up by index leaves the result sorted, so two engines can be compared with a plain ==.
  for (int i = 0; i < lattice.getNumElements(); ++i)
    if (lattice.getElement(i)->hasFlags(static_cast<int>(Quarvex::Shatter::kElementDamaged))) out.push_back(i);
  return out;
}

}  // namespace qvtest
