/*
 * Emits the three map instantiations that the header declares extern.
 */
#include "mesh/qvmap.h"

namespace Quarvex {

template class QVMap<QVPoint3>;
template class QVMap<QVColor>;
template class QVMap<QVVNormal>;

}  // namespace Quarvex
