/*
 * Implements the script values: printing in script syntax, conversion to native types, and the
 * heap bookkeeping that frees them. Value::operator new logs each heap value in creation order,
 * and a ValueScope destroys what was logged after it began, so values can be made with plain new
 * and left to the enclosing scope. The base class conversions throw ConversionError, and
 * subclasses replace those they support. A pointer to a value made inside a scope must not be used
 * after that scope ends.
 */
#include "host/mxs_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <new>
#include <unordered_map>

#include "host/control.h"
#include "host/interface.h"
#include "host/mxs_error.h"
#include "host/node.h"

namespace {

// Heap values in order of creation; a collected or deleted slot holds null.
struct ValueHeap {
  std::vector<Value*> order;
  std::unordered_map<void*, std::size_t> slot;
  std::size_t live = 0;
};

ValueHeap& heap() {
  static ValueHeap* h = new ValueHeap;  // outlives every static value user
  return *h;
}

std::wstring number_text(float v) {
  if (std::isnan(v)) return L"nan";
  if (std::isinf(v)) return v > 0 ? L"1e+1000" : L"-1e+1000";
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.7g", static_cast<double>(v));
  return buf;
}

std::wstring point_text(const Point3& p) {
  return L"[" + number_text(p.x) + L"," + number_text(p.y) + L"," + number_text(p.z) + L"]";
}

std::wstring frames_text(TimeValue t) {
  const int tpf = host::ScriptTicksPerFrame();
  // Whole frames print without a fraction. If a frame has 160 ticks, 320 gives 2f and 240 gives
  // 1.5f.
  if (t % tpf == 0) return std::to_wstring(t / tpf) + L"f";
  return number_text(static_cast<float>(t) / static_cast<float>(tpf)) + L"f";
}

}  // namespace

// These shared values have static storage and bypass Value::operator new, so no ValueScope
// destroys them and LiveValueCount() leaves them out.
Undefined undefined;
Ok ok;
Boolean true_value(true);
Boolean false_value(false);

Value::~Value() = default;

void* Value::operator new(std::size_t size) {
  void* p = ::operator new(size);
  ValueHeap& h = heap();
  // Logged before the constructor runs; if that throws, the language calls the operator delete
  // below, which clears the entry again.
  h.slot[p] = h.order.size();
  h.order.push_back(static_cast<Value*>(p));
  ++h.live;
  return p;
}

void Value::operator delete(void* p) noexcept {
  ValueHeap& h = heap();
  auto it = h.slot.find(p);
  if (it != h.slot.end()) {
    // The slot is emptied, not removed: erasing it would shift the later values and falsify their
    // indices and the marks held by open scopes.
    h.order[it->second] = nullptr;
    h.slot.erase(it);
    --h.live;
  }
  ::operator delete(p);
}

int Value::to_int() const { throw ConversionError(this, L"Integer"); }
float Value::to_float() const { throw ConversionError(this, L"Float"); }
bool Value::to_bool() const { throw ConversionError(this, L"Boolean"); }
TimeValue Value::to_timevalue() const { throw ConversionError(this, L"Time"); }
Point3 Value::to_point3() const { throw ConversionError(this, L"Point3"); }
Matrix3 Value::to_matrix3() const { throw ConversionError(this, L"Matrix3"); }
Interval Value::to_interval() const { throw ConversionError(this, L"Interval"); }
const wchar_t* Value::to_string() const { throw ConversionError(this, L"String"); }
INode* Value::to_node() const { throw ConversionError(this, L"node"); }
BitArray Value::to_bitarray() const { throw ConversionError(this, L"BitArray"); }

std::wstring Integer::Print() const { return std::to_wstring(value); }
TimeValue Integer::to_timevalue() const { return value * host::ScriptTicksPerFrame(); }

std::wstring Float::Print() const {
  std::wstring s = number_text(value);
  // Marks whole numbers as floats: 3 prints as 3.0, while 0.5, 1e+10 and nan already hold one of
  // these characters.
  if (s.find_first_of(L".en") == std::wstring::npos) s += L".0";
  return s;
}
TimeValue Float::to_timevalue() const {
  // Rounds to the nearest tick, where a cast alone would cut toward zero.
  return static_cast<TimeValue>(std::lround(static_cast<double>(value) * host::ScriptTicksPerFrame()));
}

std::wstring MSTime::Print() const { return frames_text(value); }
int MSTime::to_int() const { return value / host::ScriptTicksPerFrame(); }
float MSTime::to_float() const { return static_cast<float>(value) / static_cast<float>(host::ScriptTicksPerFrame()); }

std::wstring String::Print() const {
  std::wstring s = L"\"";
  for (wchar_t c : value) {
    // The escape keeps an inner quote from reading as the end of the literal.
    if (c == L'"' || c == L'\\') s += L'\\';
    s += c;
  }
  return s + L"\"";
}

std::wstring Point3Value::Print() const { return point_text(value); }

std::wstring Matrix3Value::Print() const {
  std::wstring s = L"(matrix3";
  for (int i = 0; i < 4; ++i) s += L" " + point_text(value.GetRow(i));
  return s + L")";
}

std::wstring IntervalValue::Print() const {
  return L"(interval " + frames_text(value.Start()) + L" " + frames_text(value.End()) + L")";
}

std::wstring Array::Print() const {
  std::wstring s = L"#(";
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) s += L", ";
    s += data[i] ? data[i]->Print() : L"undefined";
  }
  return s + L")";
}

BitArray Array::to_bitarray() const {
  std::vector<int> items;
  int largest = 0;
  for (const Value* v : data) {
    const int k = v ? v->to_int() : 0;
    items.push_back(k);
    largest = std::max(largest, k);
  }
  BitArray bits(largest);
  // Script indices start at 1 and bits at 0: #(3, 5) makes five bits and sets bits 2 and 4. Null
  // items count as 0 and, like negative ones, set nothing.
  for (int k : items)
    if (k >= 1) bits.Set(k - 1);
  return bits;
}

std::wstring BitArrayValue::Print() const {
  std::wstring s = L"#{";
  bool first = true;
  for (int i = 0; i < value.GetSize(); ++i) {
    if (!value[i]) continue;
    // Extends the run to its last set bit, and i then jumps there. Bits 0, 1, 2 and 4 print as
    // #{1..3, 5}.
    int j = i;
    while (j + 1 < value.GetSize() && value[j + 1]) ++j;
    if (!first) s += L", ";
    first = false;
    s += std::to_wstring(i + 1);
    if (j > i) s += L".." + std::to_wstring(j + 1);
    i = j;
  }
  return s + L"}";
}

Value* MAXNode::intern(INode* n) {
  if (!n) return &undefined;
  // Each call makes a new wrapper, so two wrappers of one node differ by address.
  return new MAXNode(n);
}

std::wstring MAXNode::Print() const {
  if (!node) return L"undefined";
  // Must precede GetName(), because the wrapper may outlast the node it points to.
  if (!host::IsLiveNode(node)) return L"<Deleted scene node>";
  return L"$" + std::wstring(node->GetName());
}

Value* MAXControl::intern(Control* c) {
  if (!c) return &undefined;
  return new MAXControl(c);
}

std::wstring MAXControl::Print() const {
  if (!controller) return L"undefined";
  MSTR name;
  controller->GetClassName(name, false);
  return L"Controller:" + name.str();
}

bool is_controller(const Value* v) { return dynamic_cast<const MAXControl*>(v) != nullptr; }
bool is_undefined(const Value* v) { return v == nullptr || dynamic_cast<const Undefined*>(v) != nullptr; }
bool is_array(const Value* v) { return dynamic_cast<const Array*>(v) != nullptr; }
bool is_point3(const Value* v) { return dynamic_cast<const Point3Value*>(v) != nullptr; }
bool is_node(const Value* v) { return dynamic_cast<const MAXNode*>(v) != nullptr; }
bool is_number(const Value* v) {
  return dynamic_cast<const Integer*>(v) != nullptr || dynamic_cast<const Float*>(v) != nullptr;
}
bool is_string(const Value* v) { return dynamic_cast<const String*>(v) != nullptr; }
bool is_name(const Value* v) { return dynamic_cast<const Name*>(v) != nullptr; }

namespace host {

ValueScope::ValueScope() : mark_(heap().order.size()) {}

ValueScope::~ValueScope() {
  ValueHeap& h = heap();
  // Newest first, so a value never outlives one made after it.
  while (h.order.size() > mark_) {
    Value* v = h.order.back();
    h.order.pop_back();
    if (v) {
      // The bookkeeping is undone by hand because the memory goes straight to the global operator
      // delete, not through Value::operator delete.
      h.slot.erase(v);
      --h.live;
      v->~Value();
      ::operator delete(static_cast<void*>(v));
    }
  }
}

std::size_t LiveValueCount() { return heap().live; }

int ScriptTicksPerFrame() { return GetTicksPerFrame(); }

}  // namespace host
