#pragma once
// Super classes and interface ids. Class_ID itself lives in class_id.h.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/class_id.h"

using SClass_ID = std::uint32_t;

// Identity of a published interface: two 32-bit parts, like Class_ID.
class Interface_ID {
 public:
  constexpr Interface_ID() = default;
  constexpr Interface_ID(std::uint32_t a, std::uint32_t b) : a_(a), b_(b) {}
  constexpr std::uint32_t PartA() const { return a_; }
  constexpr std::uint32_t PartB() const { return b_; }
  constexpr void SetPartA(std::uint32_t a) { a_ = a; }
  constexpr void SetPartB(std::uint32_t b) { b_ = b; }
  constexpr bool operator==(const Interface_ID& o) const = default;
  constexpr bool operator<(const Interface_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

 private:
  std::uint32_t a_ = 0xffffffffu;
  std::uint32_t b_ = 0xffffffffu;
};

template <>
struct std::hash<Interface_ID> {
  std::size_t operator()(const Interface_ID& c) const noexcept {
    return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(c.PartA()) << 32) | c.PartB());
  }
};
