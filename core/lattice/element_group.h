// What an element knows of a group that lists it (a cluster, built above the
// lattice): the set mask the group belongs to and the two notices that keep
// the group's member list true when the element goes or moves. Membership is
// owned by the group; the element only names its group per mask.
#pragma once

namespace Quarvex::Shatter {

class ShatterElement;

class ElementGroup {
public:
  // The set mask of the group; an element keeps one group per mask.
  virtual int getMask() const = 0;
  // The element is going: the group drops it from its lists.
  virtual void forgetElement(const ShatterElement* e) noexcept = 0;
  // The element moved from `from` to `to`: the group lists the new address.
  virtual void replaceElement(const ShatterElement* from, ShatterElement* to) noexcept = 0;

protected:
  ~ElementGroup() = default;
};

}  // namespace Quarvex::Shatter
