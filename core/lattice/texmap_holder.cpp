/*
 * Asks the map to load its files; an empty holder answers false.
 */
#include "lattice/texmap_holder.h"

#include "host/texmap.h"

namespace Quarvex::Shatter {

bool TexmapHolder::isUsable(TimeValue t) const { return map != nullptr && map->LoadMapFiles(t) != 0; }

}  // namespace Quarvex::Shatter
