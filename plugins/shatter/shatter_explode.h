#pragma once
// Turning the engine's result into ordinary scene objects: the shared
// placement of a piece, the static script interface's explode by elements.
#include "host/fp_interface.h"
#include "host/matrix3.h"
#include "host/tab.h"

class INode;
class Mesh;

// Puts piece's pivot at the centre of its box and moves the node there, so the
// piece stays where it was in the world (objTM: the source's object transform).
void PlaceExplodedPiece(INode* piece, Mesh& mesh, const Matrix3& objTM, TimeValue t);

// One new node per mesh element of node's object, named node's name plus
// suffix, made unique; deleteOriginal removes node and selects the new ones.
// Throws MAXException for a missing or non-mesh node.
Tab<INode*> ExplodeToElements(INode* node, bool deleteOriginal, const wchar_t* suffix, TimeValue t);

// The dispatch of the static interface QVExternal.
FPStatus DispatchShatterExternal(FunctionID fid, TimeValue t, FPValue& result, FPParams* p);
