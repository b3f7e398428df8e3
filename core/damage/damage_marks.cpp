/*
 * Clears and sets the damaged flag in parallel chunks without locks, which works because each
 * index leads to one element's own flag word.
 */
#include "damage/damage_marks.h"

#include "base/parallel.h"

namespace Quarvex::Shatter {

template <class T>
void clearDamageMarks(std::vector<T>& elements) {
  parallelFor(0, static_cast<int>(elements.size()), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      T& e = elements[static_cast<std::size_t>(i)];
      if (!e.isEmpty()) e.removeFlags(static_cast<int>(kElementDamaged));
    }
  });
}

template <class T>
void markListedElements(std::vector<T>& elements, const std::vector<int>& list) {
  // Distinct indices are distinct elements: no two chunks write one flag word.
  parallelFor(0, static_cast<int>(list.size()), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i)
      elements[static_cast<std::size_t>(list[static_cast<std::size_t>(i)])].addFlags(static_cast<int>(kElementDamaged));
  });
}

// The templates are defined in this source file and declared extern in the header, so a further
// element type needs its instantiation here as well, or its callers fail to link.
template void clearDamageMarks(std::vector<Tetrahedron>&);
template void clearDamageMarks(std::vector<VoroCell>&);
template void markListedElements(std::vector<Tetrahedron>&, const std::vector<int>&);
template void markListedElements(std::vector<VoroCell>&, const std::vector<int>&);

}  // namespace Quarvex::Shatter
