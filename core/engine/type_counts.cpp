/*
 * Returns fixed type counts: three for fragments, four Voronoi and two tetra.
 */
#include "QVTypeCounts.h"

namespace Quarvex {
namespace IQVShatter {

int GetNumFragmentTypes() { return 3; }
int GetNumVoroTypes() { return 4; }
int GetNumTetraTypes() { return 2; }

}  // namespace IQVShatter
}  // namespace Quarvex
