// How many fragment, Voronoi and tetrahedral lattice types the engine offers.
#pragma once

#include "QVExport.h"

namespace Quarvex {
namespace IQVShatter {

QV_EXPORT int GetNumFragmentTypes();
QV_EXPORT int GetNumVoroTypes();
QV_EXPORT int GetNumTetraTypes();

}  // namespace IQVShatter
}  // namespace Quarvex
