#pragma once
// A recording stand-in of the core's exported engine interface: it keeps
// parameters by id, calls the plug-in's callback the way the engine does,
// and records every call so that tests can see what the modifier asked for.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "host/box3.h"
#include "host/mesh.h"

struct EngineCall {
  std::string fn;    // "setParam", "setCount", "InvalidateVerts", "Modify", ...
  int id = 0;        // parameter id where there is one
  std::string type;  // "int", "float", "Point3", "Matrix3", "INode", "Texmap"
  int index = 0;
  bool flag = false;  // InvalidateVerts' all, RestoreVNormals' flag
};

struct StoredParam {
  std::string type;
  std::vector<int> i;
  std::vector<float> f;
  std::vector<Point3> p;
  std::vector<Matrix3> m;
  std::vector<INode*> n;
  std::vector<Texmap*> tx;
  Interval valid = FOREVER;  // a value that was never set is missing, whatever this says
};

namespace Quarvex::Shatter {
class QVShatter {
 public:
  QVShatter();
  QVShatter(const QVShatter& o);
  ~QVShatter();

  std::vector<EngineCall> calls;
  std::map<int, StoredParam> params;
  IQVShatter::ExternalFunc fn = nullptr;
  void* user = nullptr;
  Mesh input;
  Interval inputValid = FOREVER;
  int modifyCount = 0;
  int setMeshCount = 0;
  // Runs at the start of Modify (to throw, to ask for a value, ...).
  std::function<void(QVShatter&)> onModify;
  // What the queries answer.
  int statCells = 0, statFragments = 0;
  int statDebris = -1;  // -1: debris left as the caller gave it
  int latticeType = 1;
  Point3 stretch{1.0f, 1.0f, 1.0f};
  Point3 width{1.0f, 1.0f, 1.0f};
  Box3 vertBox;
  std::vector<Point3> voroPoints;
  std::vector<std::vector<std::vector<Point3>>> voroCells;  // cell -> side -> points
  std::vector<std::vector<Point3>> tetraOutlines;
  bool hasPCloud = false;
  std::vector<Point3> pcloud;
  // What Explode gives: the mesh and its groups (none: no groups).
  Mesh explodeMesh;
  std::vector<BitArray> explodeGroups;
  // Runs inside RemoveDebris (to throw).
  std::function<void()> onRemoveDebris;
  // Whether the handler was switched on whenever a value was set: recorded per set.
  std::vector<bool> callbackOnAtSet;

  int Count(const std::string& fn, int id = -1) const;
  void ClearCalls() { calls.clear(); }
  // Asks for a value the way the engine does: event 0 when the stored one is
  // not valid at t; true when the handler answered.
  bool Ask(int id, TimeValue t);
};
}  // namespace Quarvex::Shatter

using FakeEngine = Quarvex::Shatter::QVShatter;

// Every engine alive, in creation order.
std::vector<FakeEngine*>& LiveEngines();
