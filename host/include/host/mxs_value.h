#pragma once
// A small model of the script values that published functions take and give:
// undefined, ok, booleans, numbers, times, strings, names, points, matrices,
// intervals, arrays and nodes. Values made with new live on the value heap,
// which a ValueScope (or the host after each script call) collects, the way
// the script engine's collector would; arrays therefore do not own items.
#include <cstddef>
#include <string>
#include <vector>

#include "host/bitarray.h"
#include "host/geom.h"
#include "host/interval.h"
#include "host/matrix3.h"

class Control;
class INode;

class Value {
 public:
  Value() = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  virtual ~Value();

  // The type name scripts see ("Integer", "Point3", ...).
  virtual const wchar_t* TypeName() const = 0;
  // The value as the listener prints it (5, 1.5, "text", #name, [1,2,3], ...).
  virtual std::wstring Print() const = 0;

  // Conversions; each throws ConversionError when the value has no such form.
  virtual int to_int() const;
  virtual float to_float() const;
  virtual bool to_bool() const;
  virtual TimeValue to_timevalue() const;  // numbers count frames
  virtual Point3 to_point3() const;
  virtual Matrix3 to_matrix3() const;
  virtual Interval to_interval() const;
  virtual const wchar_t* to_string() const;
  virtual INode* to_node() const;
  virtual BitArray to_bitarray() const;

  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;
};

class Undefined final : public Value {
 public:
  const wchar_t* TypeName() const override { return L"UndefinedClass"; }
  std::wstring Print() const override { return L"undefined"; }
  INode* to_node() const override { return nullptr; }
};

class Ok final : public Value {
 public:
  const wchar_t* TypeName() const override { return L"OkClass"; }
  std::wstring Print() const override { return L"OK"; }
};

class Boolean final : public Value {
 public:
  explicit Boolean(bool v) : value(v) {}
  const bool value;
  const wchar_t* TypeName() const override { return L"BooleanClass"; }
  std::wstring Print() const override { return value ? L"true" : L"false"; }
  bool to_bool() const override { return value; }
  int to_int() const override { return value ? 1 : 0; }
};

// The shared singletons; never on the heap.
extern Undefined undefined;
extern Ok ok;
extern Boolean true_value;
extern Boolean false_value;
inline Value* bool_result(bool b) { return b ? &true_value : &false_value; }

class Integer final : public Value {
 public:
  explicit Integer(int v) : value(v) {}
  int value;
  const wchar_t* TypeName() const override { return L"Integer"; }
  std::wstring Print() const override;
  int to_int() const override { return value; }
  float to_float() const override { return static_cast<float>(value); }
  TimeValue to_timevalue() const override;
};

class Float final : public Value {
 public:
  explicit Float(float v) : value(v) {}
  float value;
  const wchar_t* TypeName() const override { return L"Float"; }
  std::wstring Print() const override;
  int to_int() const override { return static_cast<int>(value); }
  float to_float() const override { return value; }
  TimeValue to_timevalue() const override;
};

// A time in ticks, printed in frames ("10f").
class MSTime final : public Value {
 public:
  explicit MSTime(TimeValue t) : value(t) {}
  TimeValue value;
  const wchar_t* TypeName() const override { return L"Time"; }
  std::wstring Print() const override;
  int to_int() const override;  // whole frames
  float to_float() const override;
  TimeValue to_timevalue() const override { return value; }
};

class String final : public Value {
 public:
  explicit String(std::wstring v) : value(std::move(v)) {}
  std::wstring value;
  const wchar_t* TypeName() const override { return L"String"; }
  std::wstring Print() const override;
  const wchar_t* to_string() const override { return value.c_str(); }
};

// A name literal such as #delete; compares without regard to case.
class Name final : public Value {
 public:
  explicit Name(std::wstring v) : value(std::move(v)) {}
  std::wstring value;
  const wchar_t* TypeName() const override { return L"Name"; }
  std::wstring Print() const override { return L"#" + value; }
  const wchar_t* to_string() const override { return value.c_str(); }
};

class Point3Value final : public Value {
 public:
  explicit Point3Value(const Point3& v) : value(v) {}
  Point3 value;
  const wchar_t* TypeName() const override { return L"Point3"; }
  std::wstring Print() const override;
  Point3 to_point3() const override { return value; }
};

class Matrix3Value final : public Value {
 public:
  explicit Matrix3Value(const Matrix3& v) : value(v) {}
  Matrix3 value;
  const wchar_t* TypeName() const override { return L"Matrix3"; }
  std::wstring Print() const override;
  Matrix3 to_matrix3() const override { return value; }
};

class IntervalValue final : public Value {
 public:
  explicit IntervalValue(const Interval& v) : value(v) {}
  Interval value;
  const wchar_t* TypeName() const override { return L"Interval"; }
  std::wstring Print() const override;
  Interval to_interval() const override { return value; }
};

class Array final : public Value {
 public:
  Array() = default;
  explicit Array(int capacity) { data.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0); }
  std::vector<Value*> data;
  int size() const { return static_cast<int>(data.size()); }
  Value* operator[](int i) const { return data.at(static_cast<size_t>(i)); }
  Value* append(Value* v) {
    data.push_back(v);
    return v;
  }
  const wchar_t* TypeName() const override { return L"Array"; }
  std::wstring Print() const override;
  // Each item counts from 1; items below 1 stand for nothing, and the bits
  // reach to the largest item.
  BitArray to_bitarray() const override;
};

// A set of 1-based indices, printed #{1..3, 5}; bit i stands for index i + 1.
class BitArrayValue final : public Value {
 public:
  explicit BitArrayValue(const BitArray& v) : value(v) {}
  BitArray value;
  const wchar_t* TypeName() const override { return L"BitArray"; }
  std::wstring Print() const override;
  BitArray to_bitarray() const override { return value; }
};

// A scene node; null only when made from a null pointer.
class MAXNode final : public Value {
 public:
  explicit MAXNode(INode* n) : node(n) {}
  static Value* intern(INode* n);  // undefined for null
  INode* node;
  const wchar_t* TypeName() const override { return L"node"; }
  std::wstring Print() const override;
  INode* to_node() const override { return node; }
};

// An animation controller (a node's transform controller, a parameter's
// controller, ...).
class MAXControl final : public Value {
 public:
  explicit MAXControl(Control* c) : controller(c) {}
  static Value* intern(Control* c);  // undefined for null
  Control* controller;
  const wchar_t* TypeName() const override { return L"Controller"; }
  std::wstring Print() const override;
};

bool is_controller(const Value* v);
bool is_undefined(const Value* v);
bool is_array(const Value* v);
bool is_point3(const Value* v);
bool is_node(const Value* v);
bool is_number(const Value* v);
bool is_string(const Value* v);
bool is_name(const Value* v);

namespace host {

// Collects, when it ends, every heap value made since it began.
class ValueScope {
 public:
  ValueScope();
  ~ValueScope();
  ValueScope(const ValueScope&) = delete;
  ValueScope& operator=(const ValueScope&) = delete;

 private:
  std::size_t mark_;
};

// Number of values on the heap (for tests and leak checks).
std::size_t LiveValueCount();

// Frames to ticks for numbers given where a time is expected: the scene's
// frame rate (GetTicksPerFrame).
int ScriptTicksPerFrame();

}  // namespace host
