#pragma once
// Class identity of a plug-in class: two 32-bit parts. Saved scenes name
// classes by it, so it compares and orders by value.
#include <cstddef>
#include <cstdint>
#include <functional>

class Class_ID {
 public:
  // The host's "no class" id.
  constexpr Class_ID() = default;
  constexpr Class_ID(std::uint32_t a, std::uint32_t b) : a_(a), b_(b) {}

  constexpr std::uint32_t PartA() const { return a_; }
  constexpr std::uint32_t PartB() const { return b_; }
  constexpr void SetPartA(std::uint32_t a) { a_ = a; }
  constexpr void SetPartB(std::uint32_t b) { b_ = b; }

  constexpr bool operator==(const Class_ID& o) const = default;
  constexpr bool operator<(const Class_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

 private:
  std::uint32_t a_ = 0xffffffffu;
  std::uint32_t b_ = 0xffffffffu;
};

template <>
struct std::hash<Class_ID> {
  std::size_t operator()(const Class_ID& c) const noexcept {
    return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(c.PartA()) << 32) | c.PartB());
  }
};
