/*
 * Packs a parameter's kind into one int: the low bits number what the value is, and four higher
 * bits say whether it is a table and how it is passed. Kinds are built by OR-ing these together
 * and taken apart by the constexpr helpers, so a parameter's definition and the tag of the value
 * passed for it can use the same number. The remaining constants serve the call itself: the status
 * a dispatch returns, the marker for no function, and the bits that describe interfaces and
 * parameters.
 */
#pragma once
// The host's parameter kinds, shared by parameter blocks and published
// functions, plus the status codes and flags of function publishing. The
// numbers are the host's: scripts and saved descriptors depend on them.

using ParamType2 = int;
using FunctionID = short;
using FPStatus = int;

// Base kinds.
inline constexpr ParamType2 TYPE_FLOAT = 0;
// TYPE_FLOAT is zero, so a zeroed kind reads as a float and not as unset; a plain truth test
// cannot tell whether a kind was given.
inline constexpr ParamType2 TYPE_INT = 1;
inline constexpr ParamType2 TYPE_RGBA = 2;
inline constexpr ParamType2 TYPE_POINT3 = 3;
inline constexpr ParamType2 TYPE_BOOL = 4;
inline constexpr ParamType2 TYPE_ANGLE = 5;
inline constexpr ParamType2 TYPE_PCNT_FRAC = 6;
inline constexpr ParamType2 TYPE_WORLD = 7;
inline constexpr ParamType2 TYPE_STRING = 8;
inline constexpr ParamType2 TYPE_FILENAME = 9;
inline constexpr ParamType2 TYPE_HSV = 10;
inline constexpr ParamType2 TYPE_COLOR_CHANNEL = 11;
inline constexpr ParamType2 TYPE_TIMEVALUE = 12;
inline constexpr ParamType2 TYPE_RADIOBTN_INDEX = 13;
inline constexpr ParamType2 TYPE_MTL = 14;
inline constexpr ParamType2 TYPE_TEXMAP = 15;
inline constexpr ParamType2 TYPE_BITMAP = 16;
inline constexpr ParamType2 TYPE_INODE = 17;
inline constexpr ParamType2 TYPE_REFTARG = 18;
inline constexpr ParamType2 TYPE_INDEX = 19;
inline constexpr ParamType2 TYPE_MATRIX3 = 20;
inline constexpr ParamType2 TYPE_PBLOCK2 = 21;
inline constexpr ParamType2 TYPE_POINT4 = 22;
inline constexpr ParamType2 TYPE_FRGBA = 23;
inline constexpr ParamType2 TYPE_ENUM = 24;
// The starting kind of FPValue, of parameter definitions and of function results. As it is not
// zero, it has to be assigned explicitly.
inline constexpr ParamType2 TYPE_VOID = 25;
inline constexpr ParamType2 TYPE_INTERVAL = 26;
inline constexpr ParamType2 TYPE_ANGAXIS = 27;
inline constexpr ParamType2 TYPE_QUAT = 28;
inline constexpr ParamType2 TYPE_RAY = 29;
inline constexpr ParamType2 TYPE_POINT2 = 30;
inline constexpr ParamType2 TYPE_BITARRAY = 31;
inline constexpr ParamType2 TYPE_CLASS = 32;
inline constexpr ParamType2 TYPE_MESH = 33;
inline constexpr ParamType2 TYPE_OBJECT = 34;
inline constexpr ParamType2 TYPE_CONTROL = 35;
inline constexpr ParamType2 TYPE_POINT = 36;
inline constexpr ParamType2 TYPE_TSTR = 37;
inline constexpr ParamType2 TYPE_IOBJECT = 38;
inline constexpr ParamType2 TYPE_INTERFACE = 39;
inline constexpr ParamType2 TYPE_HWND = 40;
inline constexpr ParamType2 TYPE_NAME = 41;
inline constexpr ParamType2 TYPE_COLOR = 42;
inline constexpr ParamType2 TYPE_FPVALUE = 43;
inline constexpr ParamType2 TYPE_VALUE = 44;
inline constexpr ParamType2 TYPE_DWORD = 45;
// A separate kind from TYPE_BOOL despite the spelling: TYPE_BOOL values are loaded as ints, this
// one as a C++ bool. It is also the highest base number; base kinds must stay below 0x0800, or
// they would run into the modifier bits.
inline constexpr ParamType2 TYPE_bool = 46;

// Modifier bits: a table of the base kind, passed by reference, by value or
// by pointer.
inline constexpr ParamType2 TYPE_TAB = 0x0800;
inline constexpr ParamType2 TYPE_BY_REF = 0x1000;
inline constexpr ParamType2 TYPE_BY_VAL = 0x2000;
inline constexpr ParamType2 TYPE_BY_PTR = 0x4000;

// The combined kinds the plug-ins name.
inline constexpr ParamType2 TYPE_FLOAT_TAB = TYPE_FLOAT | TYPE_TAB;
// OR-ing with a base of zero leaves the modifier alone, so TYPE_FLOAT_TAB equals TYPE_TAB itself,
// while this one is 0x0801.
inline constexpr ParamType2 TYPE_INT_TAB = TYPE_INT | TYPE_TAB;
inline constexpr ParamType2 TYPE_POINT3_TAB = TYPE_POINT3 | TYPE_TAB;
inline constexpr ParamType2 TYPE_BOOL_TAB = TYPE_BOOL | TYPE_TAB;
inline constexpr ParamType2 TYPE_STRING_TAB = TYPE_STRING | TYPE_TAB;
inline constexpr ParamType2 TYPE_INODE_TAB = TYPE_INODE | TYPE_TAB;
inline constexpr ParamType2 TYPE_TEXMAP_TAB = TYPE_TEXMAP | TYPE_TAB;
inline constexpr ParamType2 TYPE_MTL_TAB = TYPE_MTL | TYPE_TAB;
inline constexpr ParamType2 TYPE_WORLD_TAB = TYPE_WORLD | TYPE_TAB;
// Two modifiers at once: 3 | 0x0800 | 0x1000 gives 0x1803.
inline constexpr ParamType2 TYPE_POINT3_TAB_BR = TYPE_POINT3_TAB | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_INODE_TAB_BR = TYPE_INODE_TAB | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_FLOAT_TAB_BR = TYPE_FLOAT_TAB | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_INT_TAB_BR = TYPE_INT_TAB | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_POINT3_BR = TYPE_POINT3 | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_MATRIX3_BR = TYPE_MATRIX3 | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_MATRIX3_BV = TYPE_MATRIX3 | TYPE_BY_VAL;
inline constexpr ParamType2 TYPE_INTERVAL_BV = TYPE_INTERVAL | TYPE_BY_VAL;
inline constexpr ParamType2 TYPE_INT_BR = TYPE_INT | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_FLOAT_BR = TYPE_FLOAT | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_TIMEVALUE_BR = TYPE_TIMEVALUE | TYPE_BY_REF;
inline constexpr ParamType2 TYPE_TIMEVALUE_BP = TYPE_TIMEVALUE | TYPE_BY_PTR;
inline constexpr ParamType2 TYPE_INT_BP = TYPE_INT | TYPE_BY_PTR;
inline constexpr ParamType2 TYPE_FLOAT_BP = TYPE_FLOAT | TYPE_BY_PTR;
inline constexpr ParamType2 TYPE_POINT3_BP = TYPE_POINT3 | TYPE_BY_PTR;

// Clears the four modifier bits and leaves every other bit as it was: 0x1803 (TYPE_POINT3_TAB_BR)
// becomes 3, TYPE_POINT3. Compare base kinds after this step, since a combined kind never equals
// its plain base.
constexpr ParamType2 fp_base_type(ParamType2 t) { return t & ~(TYPE_TAB | TYPE_BY_REF | TYPE_BY_VAL | TYPE_BY_PTR); }
// Looks at one bit whatever the others hold, so a table passed by reference also counts as a
// table.
constexpr bool fp_is_tab(ParamType2 t) { return (t & TYPE_TAB) != 0; }
constexpr bool fp_is_by_ref(ParamType2 t) { return (t & TYPE_BY_REF) != 0; }
// A kind marked TYPE_BY_VAL alone gives false here and in fp_is_by_ref, just as an unmarked kind
// does.
constexpr bool fp_is_by_ptr(ParamType2 t) { return (t & TYPE_BY_PTR) != 0; }

// Results of dispatching a published function.
inline constexpr FPStatus FPS_FAIL = 0;
// Compare a status with this value and not with zero: the two negative codes are non-zero too, so
// a bare truth test would take them for success.
inline constexpr FPStatus FPS_OK = 1;
inline constexpr FPStatus FPS_NO_SUCH_FUNCTION = -1;
inline constexpr FPStatus FPS_ACTION_DISABLED = -2;

// Negative, so that zero stays usable as a function id. It marks an unset id, and in a property's
// setter it means read-only.
inline constexpr FunctionID FP_NO_FUNCTION = -1;

// Interface descriptor flags.
inline constexpr int FP_ACTIONS = 0x0001;
// Each flag has its own bit, so they can be combined and are tested with &.
inline constexpr int FP_MIXIN = 0x0002;
inline constexpr int FP_CORE = 0x0004;
inline constexpr int FP_STATIC_METHODS = 0x0008;

// Parameter flags.
inline constexpr int FPP_IN_PARAM = 0x0001;
// In and out are separate bits and FPP_IN_OUT_PARAM is both (1 | 2 = 3), so testing this bit finds
// in-out parameters as well.
inline constexpr int FPP_OUT_PARAM = 0x0002;
inline constexpr int FPP_IN_OUT_PARAM = 0x0003;
// Independent of the direction bits: a keyword input parameter carries 0x0005.
inline constexpr int FPP_KEYARG = 0x0004;
