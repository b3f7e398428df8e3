/*
 * Converts Python objects to script values and back by testing types one after another and taking
 * the first match, so the order of the tests carries meaning. The Python-side classes are looked
 * up by name in one module held for the whole process. SetValueModule has to store that module
 * before the first conversion. Lists and arrays recurse through the same two functions, so their
 * elements follow the same rules as single values.
 */
#include "script_values.h"

#include <algorithm>
#include <string>

#include "scene_bindings.h"

namespace py = pybind11;

namespace qvhost {
namespace {

// Never destroyed: it must not be released after the interpreter ends.
py::module_& value_module() {
  static auto* m = new py::module_;
  return *m;
}

py::object cls(const char* name) { return value_module().attr(name); }

Point3 to_point3(py::handle o) {
  py::sequence s = py::reinterpret_borrow<py::sequence>(o);
  return Point3(s[0].cast<float>(), s[1].cast<float>(), s[2].cast<float>());
}

py::object point3_object(const Point3& p) { return cls("Point3")(p.x, p.y, p.z); }

// Rounds to the nearest tick so that a time made by TimeObject survives the trip back: at 160
// ticks per frame, 1 tick is 0.00625 frames and returns as 1, where truncation could lose it to
// floating-point error.
TimeValue frames_to_ticks(py::handle o) {
  return static_cast<TimeValue>(std::lround(o.cast<double>() * host::ScriptTicksPerFrame()));
}

}  // namespace

void SetValueModule(py::module_ module) { value_module() = std::move(module); }

py::object TimeObject(TimeValue ticks) {
  return cls("Time")(static_cast<double>(ticks) / host::ScriptTicksPerFrame());
}

Value* ToValue(py::handle o) {
  if (o.is_none()) return &undefined;
  // A Python bool is also an int, so this test must stay ahead of the integer one, or True would
  // arrive as the number 1.
  if (py::isinstance<py::bool_>(o)) return bool_result(o.cast<bool>());
  if (Value* v = SceneObjectToValue(o)) return v;
  if (py::isinstance(o, cls("Time"))) return new MSTime(frames_to_ticks(o));
  // An int outside the range of a C++ int makes the cast throw; it does not wrap.
  if (py::isinstance<py::int_>(o)) return new Integer(o.cast<int>());
  // Narrows to single precision: 0.1 comes back from FromValue as about 0.1000000015.
  if (py::isinstance<py::float_>(o)) return new Float(o.cast<float>());
  // The cast to std::wstring accepts only a Python str, so a Name must be one too; tested after
  // str, it would become a String.
  if (py::isinstance(o, cls("Name"))) return new Name(o.cast<std::wstring>());
  if (py::isinstance<py::str>(o)) return new String(o.cast<std::wstring>());
  if (py::isinstance(o, cls("Point3"))) return new Point3Value(to_point3(o));
  if (py::isinstance(o, cls("Interval"))) {
    py::sequence s = py::reinterpret_borrow<py::sequence>(o);
    return new IntervalValue(Interval(frames_to_ticks(s[0]), frames_to_ticks(s[1])));
  }
  if (py::isinstance(o, cls("Matrix3"))) {
    py::sequence s = py::reinterpret_borrow<py::sequence>(o);
    Matrix3 m;
    for (int i = 0; i < 4; ++i) m.SetRow(i, to_point3(s[static_cast<size_t>(i)]));
    return new Matrix3Value(m);
  }
  if (py::isinstance<py::set>(o) || py::isinstance<py::frozenset>(o)) {
    // 1-based indices, as scripts count.
    std::vector<int> items;
    int largest = 0;
    for (py::handle item : o) {
      const int k = item.cast<int>();
      if (k < 1) throw py::value_error("a BitArray holds indices from 1, got " + std::to_string(k));
      items.push_back(k);
      largest = std::max(largest, k);
    }
    // The size is the largest index, known only once the unordered set has been walked: {2, 5}
    // gives 5 bits with bits 1 and 4 set, and an empty set gives none.
    BitArray bits(largest);
    for (int k : items) bits.Set(k - 1);
    return new BitArrayValue(bits);
  }
  if (py::isinstance<py::list>(o) || py::isinstance<py::tuple>(o)) {
    auto* a = new Array;
    for (py::handle item : o) a->append(ToValue(item));
    return a;
  }
  throw py::type_error("Python type '" + std::string(py::str(o.get_type().attr("__name__"))) +
                       "' has no script value; use numbers, strings, lists, sets of indices, Point3, Matrix3, "
                       "Interval, Name, Time or scene handles");
}

py::object FromValue(const Value* v) {
  // None goes back through ToValue as undefined, so Ok does not survive a round trip.
  if (!v || is_undefined(v) || dynamic_cast<const Ok*>(v)) return py::none();
  if (auto* b = dynamic_cast<const Boolean*>(v)) return py::bool_(b->value);
  if (auto* i = dynamic_cast<const Integer*>(v)) return py::int_(i->value);
  if (auto* f = dynamic_cast<const Float*>(v)) return py::float_(f->value);
  if (auto* t = dynamic_cast<const MSTime*>(v)) return TimeObject(t->value);
  if (auto* s = dynamic_cast<const String*>(v)) return py::cast(s->value);
  if (auto* n = dynamic_cast<const Name*>(v)) return cls("Name")(n->value);
  if (auto* p = dynamic_cast<const Point3Value*>(v)) return point3_object(p->value);
  if (auto* m = dynamic_cast<const Matrix3Value*>(v))
    return cls("Matrix3")(point3_object(m->value.GetRow(0)), point3_object(m->value.GetRow(1)),
                          point3_object(m->value.GetRow(2)), point3_object(m->value.GetRow(3)));
  if (auto* iv = dynamic_cast<const IntervalValue*>(v))
    return cls("Interval")(TimeObject(iv->value.Start()), TimeObject(iv->value.End()));
  if (auto* b = dynamic_cast<const BitArrayValue*>(v)) {
    py::set out;
    // Only set bits are kept, so clear bits past the last set one are lost if the set is converted
    // back.
    for (int i = 0; i < b->value.GetSize(); ++i)
      if (b->value[i]) out.add(py::int_(i + 1));
    return out;
  }
  if (auto* a = dynamic_cast<const Array*>(v)) {
    py::list out;
    for (const Value* item : a->data) out.append(FromValue(item));
    return out;
  }
  if (auto* node = dynamic_cast<const MAXNode*>(v)) return NodeObject(node->node);
  if (auto* c = dynamic_cast<const MAXControl*>(v)) return ControllerObject(c->controller);
  // Any other kind of value reaches Python as its printed text, and would return as a String.
  return py::cast(v->Print());
}

}  // namespace qvhost
