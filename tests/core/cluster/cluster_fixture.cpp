/*
 * Builds the elements and the fractured engine that the clustering tests work on, and opens the
 * engine's inner state to them. The accessors return references into the engine behind the handle,
 * so they show the pieces only after fracturedBox has run Modify, and changes made through them
 * alter that engine.
 */
#include "cluster_fixture.h"

#include "QVParamIds.h"
#include "support/engine_state_access.h"
#include "support/host_fixtures.h"

namespace qvtest {

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

std::unique_ptr<TestElement> TestElement::at(int id, const Point3& c) {
  auto e = std::make_unique<TestElement>(id);
  // For c = (1, 0, 0) the box runs from (0.5, -0.5, -0.5) to (1.5, 0.5, 0.5).
  e->getBox().set(c - Point3(0.5f, 0.5f, 0.5f), c + Point3(0.5f, 0.5f, 0.5f));
  return e;
}

Api::Handle fracturedBox(const FractureSettings& s) {
  Mesh box = MakeHostBox(Point3(0.0f, 0.0f, 0.0f), s.boxMax);
  Api::Handle h = Api::New(box, 0, true);
  Api::InitAllParams(h, true, false, false);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, s.cells, v, 0);
  Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, s.seed, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Interval valid = FOREVER;
  Api::Modify(h, 0, valid);
  return h;
}

Lattice& latticeOf(Api::Handle& h) { return EngineStateAccess::fragment(*h).lattice; }
QVMesh& fragmentMeshOf(Api::Handle& h) { return EngineStateAccess::fragment(*h).fragmentMesh; }
ClusterSet& rootOf(Api::Handle& h) { return EngineStateAccess::cluster(*h).rootClusters; }

}  // namespace qvtest
