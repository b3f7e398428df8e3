/*
 * Supplies the numeric identities by which the host's classes and published interfaces are told
 * apart. A super class is a plain 32-bit number, so the compiler does not stop another integer
 * from being passed as one, while Interface_ID is a type of its own made of two parts. Its
 * equality, ordering and hash all use both parts, so it can be a key in ordered and unordered
 * containers alike. The constants are inline constexpr, so many sources can include them without
 * duplicate definitions.
 */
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
  // Memberwise comparison of both parts; C++20 derives != from it.
  constexpr bool operator==(const Interface_ID& o) const = default;
  // The first part decides and the second only breaks ties: (1, 9) sorts before (2, 0), and (2, 0)
  // before (2, 1). Two ids are unordered exactly when they are equal, as std::map and std::set
  // need.
  constexpr bool operator<(const Interface_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

 private:
  // All bits set in both parts marks a default-constructed id, so it differs from (0, 0).
  std::uint32_t a_ = 0xffffffffu;
  std::uint32_t b_ = 0xffffffffu;
};

template <>
struct std::hash<Interface_ID> {
  // Packs both parts into one 64-bit value without loss: (1, 2) becomes 0x0000000100000002. The
  // cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
  std::size_t operator()(const Interface_ID& c) const noexcept {
    return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(c.PartA()) << 32) | c.PartB());
  }
};

// Super classes.
inline constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x0002;
inline constexpr SClass_ID BASENODE_CLASS_ID = 0x0001;
inline constexpr SClass_ID DERIVOB_CLASS_ID = 0x0003;
inline constexpr SClass_ID WSM_DERIVOB_CLASS_ID = 0x0004;
inline constexpr SClass_ID MODAPP_CLASS_ID = 0x000c;
inline constexpr SClass_ID OBREF_MODAPP_CLASS_ID = 0x000d;
inline constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x0010;
inline constexpr SClass_ID CAMERA_CLASS_ID = 0x0020;
inline constexpr SClass_ID LIGHT_CLASS_ID = 0x0030;
inline constexpr SClass_ID SHAPE_CLASS_ID = 0x0040;
inline constexpr SClass_ID HELPER_CLASS_ID = 0x0050;
inline constexpr SClass_ID SYSTEM_CLASS_ID = 0x0060;
inline constexpr SClass_ID REF_MAKER_CLASS_ID = 0x0100;
inline constexpr SClass_ID REF_TARGET_CLASS_ID = 0x0101;
inline constexpr SClass_ID OSM_CLASS_ID = 0x0810;
inline constexpr SClass_ID WSM_CLASS_ID = 0x0820;
inline constexpr SClass_ID WSM_OBJECT_CLASS_ID = 0x0830;
inline constexpr SClass_ID SCENE_IMPORT_CLASS_ID = 0x0A10;
inline constexpr SClass_ID SCENE_EXPORT_CLASS_ID = 0x0A20;
inline constexpr SClass_ID MATERIAL_CLASS_ID = 0x0C00;
inline constexpr SClass_ID TEXMAP_CLASS_ID = 0x0C10;
inline constexpr SClass_ID UTILITY_CLASS_ID = 0x1020;
inline constexpr SClass_ID GUP_CLASS_ID = 0x10E0;
inline constexpr SClass_ID PARAMETER_BLOCK_CLASS_ID = 0x8008;
inline constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x82;
// The controller numbers have gaps, so test for the named values instead of looping over a range.
inline constexpr SClass_ID CTRL_SHORT_CLASS_ID = 0x9000;
inline constexpr SClass_ID CTRL_INTEGER_CLASS_ID = 0x9001;
inline constexpr SClass_ID CTRL_FLOAT_CLASS_ID = 0x9003;
inline constexpr SClass_ID CTRL_POINT2_CLASS_ID = 0x9004;
inline constexpr SClass_ID CTRL_POINT3_CLASS_ID = 0x9005;
inline constexpr SClass_ID CTRL_MATRIX3_CLASS_ID = 0x9008;
inline constexpr SClass_ID CTRL_POSITION_CLASS_ID = 0x900B;
inline constexpr SClass_ID CTRL_ROTATION_CLASS_ID = 0x900C;
inline constexpr SClass_ID CTRL_SCALE_CLASS_ID = 0x900D;
inline constexpr SClass_ID CTRL_POINT4_CLASS_ID = 0x9012;

// Object classes of the host.
inline constexpr Class_ID triObjectClassID(0x0009, 0);
inline constexpr Class_ID defObjectClassID(0x0010, 0);
inline constexpr Class_ID mapObjectClassID(0x0011, 0);
inline constexpr Class_ID polyObjectClassID(0x5d21369a, 0);
inline constexpr Class_ID patchObjectClassID(0x1030, 0);
inline constexpr Class_ID genericShapeClassID(0x0012, 0);
inline constexpr Class_ID splineShapeClassID(0x000a, 0);
// Equal to BASENODE_CLASSID below, as both are (0x0001, 0). A Class_ID alone cannot separate the
// two; compare the super class as well, where DERIVOB_CLASS_ID and BASENODE_CLASS_ID differ.
inline constexpr Class_ID derivObjClassID(0x0001, 0);
inline constexpr Class_ID BASENODE_CLASSID(0x0001, 0);
inline constexpr Class_ID ParamBlock2ClassID(0x0082, 0);
// The default transform controller (a keyframed Matrix3 controller).
inline constexpr Class_ID MATRIX3_CONTROL_CLASS_ID(0x2005, 0);
// The Bezier float controller (node visibility tracks among others).
inline constexpr Class_ID HYBRIDINTERP_FLOAT_CLASS_ID(0x2007, 0);
