/*
 * Stores one tagged value of several possible kinds and hands it back with type checks. Load()
 * sets the kind tag together with the data; std::monostate marks null, while the tag still says
 * which kind was meant. The scalar readers convert between a few numeric kinds, whereas the Ptr
 * and Tab readers expose the stored object itself and never convert. A mismatch throws
 * std::logic_error naming the reader and the tag.
 */
#include "host/fp_value.h"

#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void wrong_kind(const char* reader, ParamType2 type) {
  throw std::logic_error(std::string("FPValue: ") + reader + " read from a value of kind " + std::to_string(type));
}

// Null data gives a null pointer, and an alternative other than T throws. The result points into
// the variant, so a later Load() can leave it dangling.
template <class T>
T* get_or_null(auto& data, ParamType2 type, const char* reader) {
  if (std::holds_alternative<std::monostate>(data)) return nullptr;
  if (T* p = std::get_if<T>(&data)) return p;
  wrong_kind(reader, type);
}

}  // namespace

FPValue FPValue::Null(ParamType2 type) {
  FPValue v;
  v.type = type;
  return v;
}

void FPValue::Load(ParamType2 kind, int v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, float v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, bool v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, const Point3& v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, const Matrix3& v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, const Interval& v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, const wchar_t* v) {
  type = kind;
  // The text is copied before the old data is replaced, so a pointer from this value's own Str()
  // can be loaded. An empty string stays a string; only a null pointer becomes null data.
  if (v)
    data_ = std::wstring(v);
  else
    data_ = std::monostate{};
}
void FPValue::Load(ParamType2 kind, INode* v) {
  type = kind;
  // Stores the pointer, not the node, so the node must outlive its use through this value.
  if (v)
    data_ = v;
  else
    data_ = std::monostate{};
}
void FPValue::Load(ParamType2 kind, Value* v) {
  type = kind;
  if (v)
    data_ = v;
  else
    data_ = std::monostate{};
}
void FPValue::Load(ParamType2 kind, const BitArray& v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, const Tab<int>& v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, const Tab<float>& v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, const Tab<Point3>& v) { type = kind, data_ = v; }
void FPValue::Load(ParamType2 kind, const Tab<INode*>& v) { type = kind, data_ = v; }

int FPValue::Int() const {
  if (IsNull()) return 0;
  if (const int* i = std::get_if<int>(&data_)) return *i;
  // A bool reads as 1 or 0, but a float is refused rather than truncated.
  if (const bool* b = std::get_if<bool>(&data_)) return *b ? 1 : 0;
  wrong_kind("Int", type);
}

float FPValue::Float() const {
  if (IsNull()) return 0.0f;
  if (const float* f = std::get_if<float>(&data_)) return *f;
  // An int is converted here, rounding where a float cannot hold it exactly; a bool is not and
  // ends in the throw.
  if (const int* i = std::get_if<int>(&data_)) return static_cast<float>(*i);
  wrong_kind("Float", type);
}

bool FPValue::Bool() const {
  if (IsNull()) return false;
  if (const bool* b = std::get_if<bool>(&data_)) return *b;
  if (const int* i = std::get_if<int>(&data_)) return *i != 0;
  wrong_kind("Bool", type);
}

const Point3& FPValue::P3() const {
  // Null is no special case here: there is no object to refer to, so it throws like a mismatch, as
  // in M3() and Intvl().
  if (const Point3* p = std::get_if<Point3>(&data_)) return *p;
  wrong_kind("P3", type);
}

const Matrix3& FPValue::M3() const {
  if (const Matrix3* m = std::get_if<Matrix3>(&data_)) return *m;
  wrong_kind("M3", type);
}

const Interval& FPValue::Intvl() const {
  if (const Interval* v = std::get_if<Interval>(&data_)) return *v;
  wrong_kind("Intvl", type);
}

const wchar_t* FPValue::Str() const {
  if (IsNull()) return nullptr;
  // The characters belong to this value and go when it is reloaded or destroyed.
  if (const std::wstring* s = std::get_if<std::wstring>(&data_)) return s->c_str();
  wrong_kind("Str", type);
}

INode* FPValue::Node() const {
  if (IsNull()) return nullptr;
  if (INode* const* n = std::get_if<INode*>(&data_)) return *n;
  wrong_kind("Node", type);
}

Value* FPValue::Val() const {
  if (IsNull()) return nullptr;
  if (Value* const* v = std::get_if<Value*>(&data_)) return *v;
  wrong_kind("Val", type);
}

int* FPValue::IntPtr() { return get_or_null<int>(data_, type, "IntPtr"); }
float* FPValue::FloatPtr() { return get_or_null<float>(data_, type, "FloatPtr"); }
Point3* FPValue::P3Ptr() { return get_or_null<Point3>(data_, type, "P3Ptr"); }
Matrix3* FPValue::M3Ptr() { return get_or_null<Matrix3>(data_, type, "M3Ptr"); }
Interval* FPValue::IntvlPtr() { return get_or_null<Interval>(data_, type, "IntvlPtr"); }
BitArray* FPValue::BitsPtr() { return get_or_null<BitArray>(data_, type, "BitsPtr"); }
Tab<int>* FPValue::IntTab() { return get_or_null<Tab<int>>(data_, type, "IntTab"); }
Tab<float>* FPValue::FloatTab() { return get_or_null<Tab<float>>(data_, type, "FloatTab"); }
Tab<Point3>* FPValue::P3Tab() { return get_or_null<Tab<Point3>>(data_, type, "P3Tab"); }
Tab<INode*>* FPValue::NodeTab() { return get_or_null<Tab<INode*>>(data_, type, "NodeTab"); }
