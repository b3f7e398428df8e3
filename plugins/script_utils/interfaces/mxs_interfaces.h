#pragma once
// The two core interfaces that scripts reach by name: Geometry
// (explodeToElements) and Utils (blendMatrices, reduceKeys, linkAndBake,
// getVectorArray). Each is an abstract static interface that dispatches a
// call by function id to its operations, and one concrete instance built
// from its descriptor when the module loads.
#include "host/fp_interface.h"
#include "host/interval.h"
#include "host/matrix3.h"
#include "host/mxs_value.h"
#include "host/node.h"
#include "host/strings.h"

namespace Kzt::Max {

inline const Interface_ID kGeometryInterfaceID(0x1d014c62, 0x560f2132);
inline const Interface_ID kUtilsInterfaceID(0x1d014c63, 0x560f2133);

enum GeometryFunction : FunctionID { geometry_explodeToElements = 0 };
enum UtilsFunction : FunctionID {
  utils_blendMatrices = 0,
  utils_reduceKeys = 1,
  utils_linkAndBake = 2,
  utils_getVectorArray = 3,
};

class IQVMxs_Geometry : public FPStaticInterface {
 public:
  using FPStaticInterface::FPStaticInterface;
  // The node's elements as new nodes: an array of them, or undefined for a
  // missing or deleted node.
  virtual Value* explodeToElements(INode* node, bool deleteOriginal, const MSTR& suffix, TimeValue t) = 0;
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

class IQVMxs_Utils : public FPStaticInterface {
 public:
  using FPStaticInterface::FPStaticInterface;
  // m1 and m2 blended part by part at blend (0: m1, 1: m2), as a matrix value.
  virtual Value* blendMatrices(Matrix3& m1, Matrix3& m2, float blend) = 0;
  // Thins the keys of the controllers below controller (a controller, a
  // node or an array of them) within thresh over interval sampled at
  // stepSize, in one undo entry.
  virtual void reduceKeys(Value* controller, Interval interval, TimeValue stepSize, float thresh) = 0;
  // Bakes the targets' motion, linked to the source at refFrame, into keys
  // of a new transform controller each, in one undo entry. The times are
  // null when not given.
  virtual void linkAndBake(INode* sourceNode, Tab<INode*>* targetNodes, TimeValue* rangeStart, TimeValue* rangeEnd,
                           TimeValue* stepSize, TimeValue* refFrame, bool createScaleKeys) = 0;
  // One vector per node position from the velocities of the particles
  // within dist of it, as an array of Point3 values.
  virtual Value* getVectorArray(Value* partPositions, Value* partVelocities, Value* nodePositions, float dist,
                                float mult) = 0;
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

class QVMxs_Geometry : public IQVMxs_Geometry {
 public:
  using IQVMxs_Geometry::IQVMxs_Geometry;
  Value* explodeToElements(INode* node, bool deleteOriginal, const MSTR& suffix, TimeValue t) override;
};

class QVMxs_Utils : public IQVMxs_Utils {
 public:
  using IQVMxs_Utils::IQVMxs_Utils;
  Value* blendMatrices(Matrix3& m1, Matrix3& m2, float blend) override;
  void reduceKeys(Value* controller, Interval interval, TimeValue stepSize, float thresh) override;
  void linkAndBake(INode* sourceNode, Tab<INode*>* targetNodes, TimeValue* rangeStart, TimeValue* rangeEnd,
                   TimeValue* stepSize, TimeValue* refFrame, bool createScaleKeys) override;
  Value* getVectorArray(Value* partPositions, Value* partVelocities, Value* nodePositions, float dist,
                        float mult) override;
};

// The process-wide instances, built from their descriptors on first use
// (the module builds them as it loads).
QVMxs_Geometry& GeometryInterface();
QVMxs_Utils& UtilsInterface();

}  // namespace Kzt::Max
