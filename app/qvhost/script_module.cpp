/*
 * Builds the embedded qvhost module, through which scripts use the host's published interfaces. A
 * ScriptInterface finds its target again on each use; reading an attribute of it gives a
 * property's value or a ScriptFunction, whose call converts the arguments to host values, runs the
 * function at the current time and converts the result back. Host errors are turned into Python
 * exceptions, largely the classes of kPythonSide, which raise looks up in the module. The order in
 * the module's body therefore matters: module reference, Python classes, bindings, and then the
 * argument guard over the functions bound so far.
 */
#include "script_module.h"

#include <pybind11/embed.h>
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <functional>
#include <string>

#include "host/fp_call.h"
#include "host/mxs_error.h"
#include "output.h"
#include "scene_bindings.h"
#include "script_values.h"
#if QVHOST_HAS_CORE
#include "QVExceptions.h"
#endif

namespace py = pybind11;

namespace qvhost {
namespace {

// Value classes and exception types, written in Python so that scripts see
// ordinary tuples, strings and floats.
constexpr const char* kPythonSide = R"PY(
class Point3(tuple):
    """A point or vector: Point3(x, y, z)."""
    def __new__(cls, x=0.0, y=0.0, z=0.0):
        return super().__new__(cls, (float(x), float(y), float(z)))
    x = property(lambda self: self[0])
    y = property(lambda self: self[1])
    z = property(lambda self: self[2])
    def __repr__(self):
        return "Point3(%r, %r, %r)" % tuple(self)

class Matrix3(tuple):
    """Four rows (three axes and the translation), identity by default."""
    def __new__(cls, row0=(1, 0, 0), row1=(0, 1, 0), row2=(0, 0, 1), row3=(0, 0, 0)):
        return super().__new__(cls, tuple(Point3(*r) for r in (row0, row1, row2, row3)))
    @property
    def translation(self):
        return self[3]
    def __repr__(self):
        return "Matrix3(%r, %r, %r, %r)" % tuple(self)

class Interval(tuple):
    """A range of times in frames: Interval(start, end)."""
    def __new__(cls, start, end):
        return super().__new__(cls, (Time(start), Time(end)))
    start = property(lambda self: self[0])
    end = property(lambda self: self[1])
    def __repr__(self):
        return "Interval(%r, %r)" % (float(self[0]), float(self[1]))

class Name(str):
    """A name literal such as #delete."""
    def __repr__(self):
        return "#" + str(self)
    def __eq__(self, other):
        return isinstance(other, str) and str(self).lower() == str(other).lower()
    def __hash__(self):
        return hash(str(self).lower())

class Time(float):
    """A time in frames."""
    def __repr__(self):
        return "%gf" % float(self)

class MAXException(RuntimeError):
    """An error a plug-in raised from a published function."""

class ScriptRuntimeError(RuntimeError):
    """A script runtime error of the host."""

class ScriptTypeError(TypeError):
    """A wrong argument kind or count for a published function."""

class QuarvexException(RuntimeError):
    """An error the fracture core reported."""

class DeletedObjectError(RuntimeError):
    """A handle whose scene object was deleted."""
)PY";

// Never destroyed: it must not be released after the interpreter ends.
py::module_& module_ref() {
  static auto* m = new py::module_;
  return *m;
}

// The class is looked up by name at the time of the error, so cls must match a class in
// kPythonSide and module_ref must have been set. Python's error indicator is set and nothing is
// thrown, as pybind11 expects of a translator.
void raise(const char* cls, const std::string& text) {
  py::object type = module_ref().attr(cls);
  PyErr_SetString(type.ptr(), text.c_str());
}

// An interface as scripts see it.
class ScriptInterface {
 public:
  ScriptInterface(std::function<FPInterface*()> resolve, std::wstring what)
      : resolve_(std::move(resolve)), what_(std::move(what)) {}

  // Calls resolve_ anew and stores no pointer, so a deleted owner shows as null and raises instead
  // of leaving a stale interface in use.
  FPInterface& Get() const {
    FPInterface* i = resolve_();
    if (!i) ThrowDeleted(L"The " + what_ + L" of this interface has been deleted");
    return *i;
  }
  FPInterfaceDesc& Desc() const {
    FPInterfaceDesc* d = Get().GetDesc();
    if (!d) throw RuntimeError(L"Interface without a descriptor");
    return *d;
  }

 private:
  std::function<FPInterface*()> resolve_;
  std::wstring what_;
};

// fn_ is a plain pointer into the interface's descriptor, which has to outlive this object; the
// interface itself is resolved again for each call.
class ScriptFunction {
 public:
  ScriptFunction(ScriptInterface iface, const FPFunctionDef* fn) : iface_(std::move(iface)), fn_(fn) {}

  py::object Call(const py::args& args, const py::kwargs& kwargs) const {
    // Resolved before the arguments are converted, so a deleted owner is reported ahead of a bad
    // argument.
    FPInterface& target = iface_.Get();
    // Opened before the first conversion and left after FromValue has read the result, so it spans
    // all the values of the call.
    host::ValueScope scope;
    std::vector<Value*> values;
    std::vector<const FPParamDef*> positional;
    for (const FPParamDef& p : fn_->params)
      if (!p.IsKeyword()) positional.push_back(&p);
    // Arguments beyond the declared positional parameters are converted and passed on too, with no
    // parameter to name if the conversion fails.
    for (size_t i = 0; i < args.size(); ++i) values.push_back(convert(args[i], i < positional.size() ? positional[i] : nullptr));
    // As in Python, a positional parameter may also be given by name.
    std::vector<host::FPKeywordArg> keywords;
    // One slot per positional parameter makes the order of the names irrelevant: for parameters a,
    // b, c, the call f(1, c=3, b=2) fills slots 2 and 1, and values ends as 1, 2, 3.
    std::vector<Value*> named(positional.size(), nullptr);
    for (auto [key, value] : kwargs) {
      std::wstring name = key.cast<std::wstring>();
      const FPParamDef* p = fn_->FindParam(name.c_str());
      if (p && !p->IsKeyword()) {
        // The slot is found by address, so p has to point into fn_->params, as the entries of
        // positional do.
        const size_t at = static_cast<size_t>(std::find(positional.begin(), positional.end(), p) - positional.begin());
        if (at < args.size())
          throw py::type_error(py::cast(fn_->internal_name).cast<std::string>() + "() got argument '" +
                               py::cast(p->internal_name).cast<std::string>() + "' twice");
        named[at] = convert(value, p);
        continue;
      }
      // Reached for keyword parameters and for names the function does not declare, where p is
      // null.
      keywords.push_back({name, convert(value, p)});
    }
    for (size_t i = args.size(); i < positional.size() && named[i]; ++i) values.push_back(named[i]);
    Value* result = host::CallFunction(target, *fn_, CurrentTime(), values, keywords);
    return FromValue(result);
  }

  std::wstring Repr() const { return fn_->internal_name; }

 private:
  // Adds the parameter and the function to a py::type_error from ToValue; exceptions of other
  // types pass unchanged.
  Value* convert(py::handle o, const FPParamDef* p) const {
    try {
      return ToValue(o);
    } catch (py::type_error& e) {
      if (!p) throw;
      throw py::type_error(std::string(e.what()) + " (argument '" +
                           py::cast(p->internal_name).cast<std::string>() + "' of " +
                           py::cast(iface_.Desc().internal_name + L"." + fn_->internal_name).cast<std::string>() + ")");
    }
  }

  ScriptInterface iface_;
  const FPFunctionDef* fn_;
};

// Functions are looked for before properties, so a name used for both gives the function. It comes
// back uncalled with its own copy of si, while a property is read at once.
py::object interface_getattr(const ScriptInterface& si, const std::wstring& name) {
  FPInterfaceDesc& desc = si.Desc();
  if (const FPFunctionDef* fn = desc.FindFunction(name.c_str())) return py::cast(ScriptFunction(si, fn));
  if (const FPPropertyDef* prop = desc.FindProperty(name.c_str())) {
    host::ValueScope scope;
    return FromValue(host::GetProperty(si.Get(), *prop, CurrentTime()));
  }
  throw UnknownPropertyError(name, host::InterfaceLabel(desc));
}

// Assignment looks at properties alone: a function's name raises the same error as an unknown one.
void interface_setattr(const ScriptInterface& si, const std::wstring& name, py::handle value) {
  FPInterfaceDesc& desc = si.Desc();
  const FPPropertyDef* prop = desc.FindProperty(name.c_str());
  if (!prop) throw UnknownPropertyError(name, host::InterfaceLabel(desc));
  host::ValueScope scope;
  host::SetProperty(si.Get(), *prop, CurrentTime(), ToValue(value));
}

std::vector<std::wstring> interface_dir(const ScriptInterface& si) {
  std::vector<std::wstring> names;
  const FPInterfaceDesc& desc = si.Desc();
  for (const FPFunctionDef& f : desc.functions) names.push_back(f.internal_name);
  for (const FPPropertyDef& p : desc.props) names.push_back(p.internal_name);
  return names;
}

void register_translators() {
  // The catches are tried from top to bottom, so a class must stand before any base of it listed
  // here. An exception that none of them matches leaves the lambda, and pybind11 offers it to the
  // translators registered earlier.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const DeletedHandle& e) {
      raise("DeletedObjectError", e.what());
    } catch (const WrongType& e) {
      raise("ScriptTypeError", e.what());
    } catch (const MAXException& e) {
      raise("MAXException", e.what());
    } catch (const UnknownPropertyError& e) {
      // Python's hasattr and getattr with a default rely on AttributeError for a missing name.
      PyErr_SetString(PyExc_AttributeError, e.what());
    } catch (const ConversionError& e) {
      raise("ScriptTypeError", e.what());
    } catch (const ArgCountError& e) {
      raise("ScriptTypeError", e.what());
    } catch (const TypeError& e) {
      raise("ScriptTypeError", e.what());
    } catch (const MAXScriptException& e) {
      raise("ScriptRuntimeError", e.what());
#if QVHOST_HAS_CORE
    } catch (const Quarvex::QuarvexException& e) {
      raise("QuarvexException", e.what());
#endif
    }
  });
}

}  // namespace

// The text goes through a Python string to become UTF-8, so the GIL must be held when this is
// constructed.
DeletedHandle::DeletedHandle(const std::wstring& text) : std::runtime_error(py::cast(text).cast<std::string>()) {}
DeletedHandle::~DeletedHandle() = default;

void ThrowDeleted(const std::wstring& text) { throw DeletedHandle(text); }

WrongType::~WrongType() = default;

// For what "argument 'time'", wanted "a number" and the string abc, the message is: argument
// 'time' wants a number, got str 'abc'.
void ThrowWrongType(const std::string& what, const std::string& wanted, py::handle got) {
  std::string shown = py::repr(got).cast<std::string>();
  if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
  throw WrongType(what + " wants " + wanted + ", got " + py::str(got.get_type().attr("__name__")).cast<std::string>() +
                  " " + shown);
}

py::dict GlobalInterfaces() {
  py::dict out;
  for (FPInterfaceDesc* d : host::RegisteredInterfaces()) {
    // Besides mixins, this skips a descriptor that a lookup of its own name does not return, so
    // the dictionary holds the one the host itself would find.
    if (d->IsMixin() || host::FindGlobalInterface(d->internal_name.c_str()) != d) continue;
    // The descriptor is itself the interface here, so resolving just returns the captured pointer.
    out[py::cast(d->internal_name)] = py::cast(ScriptInterface([d] { return static_cast<FPInterface*>(d); }, L"interface"));
  }
  return out;
}

// resolve is called on each use and should return null once the owner is gone; what names that
// owner in the resulting error.
py::object MixinInterfaceObject(std::function<FPInterface*()> resolve, const std::wstring& what) {
  return py::cast(ScriptInterface(std::move(resolve), what));
}

}  // namespace qvhost

PYBIND11_EMBEDDED_MODULE(qvhost, m) {
  using namespace qvhost;
  // Has to precede whatever may raise, since raise finds its classes through this reference.
  module_ref() = m;
  SetValueModule(m);
  // Run in the module's own dictionary, so the classes become attributes that scripts, raise and
  // the argument guard can reach.
  py::exec(kPythonSide, m.attr("__dict__"));
  register_translators();

  py::class_<ScriptInterface>(m, "Interface")
      .def("__getattr__", &interface_getattr)
      .def("__setattr__", &interface_setattr)
      .def("__dir__", &interface_dir)
      .def("__repr__", [](const ScriptInterface& si) { return host::InterfaceLabel(si.Desc()); })
      .def_property_readonly("name", [](const ScriptInterface& si) { return si.Desc().internal_name; });
  py::class_<ScriptFunction>(m, "Function")
      .def("__call__", &ScriptFunction::Call)
      .def("__repr__", &ScriptFunction::Repr);

  m.def("interface", [](const std::wstring& name) -> py::object {
    py::dict all = GlobalInterfaces();
    // The value is borrowed from a dictionary that goes away on return, so the result takes a
    // reference of its own.
    for (auto [key, value] : all)
      if (host::ScriptNameEquals(key.cast<std::wstring>(), name)) return py::reinterpret_borrow<py::object>(value);
    throw UnknownPropertyError(name, L"the published interfaces");
  }, py::arg("name"), "A static or core interface by its script name, without regard to case.");
  m.def("interfaces", [] { return GlobalInterfaces(); }, "Every static and core interface by name.");
  BindScene(m);
  // Comes after BindScene so that the functions bound there are wrapped too.
  GuardArgumentKinds(m);
  // Python calls a module's __getattr__ when ordinary lookup fails, so the module's own names win
  // over interfaces. Taken after the guard has run, this is the wrapped function.
  m.attr("__getattr__") = m.attr("interface");  // qvhost.qvbp
}
