// Arguments of the wrong kind for the module's functions: pybind11 turns them
// away with its own overload text; scripts get a ScriptTypeError that names
// the argument and the kind it wants, as parameters and times get.
#include <pybind11/eval.h>

#include "scene_bindings.h"

namespace py = pybind11;

namespace qvhost {
namespace {

// The wrapper calls the bound function first and looks at the arguments only after pybind11 has
// turned them away, so a fitting call costs no checks and other TypeErrors pass through. It then
// tests in order for too many arguments, an unknown name, a missing one and a kind that does not
// fit; failing those, it shows the whole signature and the values. Kinds come from the first
// docstring line: "import_obj(path: str) -> list" gives ("path", "str", False). Overloaded
// functions show "(*args" there and stay unwrapped, and a kind missing from _kinds is not tested.
constexpr const char* kGuard = R"PY(
import functools as _functools

def _kinds(_q):
    def pairs(v):
        return isinstance(v, (list, tuple)) and all(
            isinstance(p, (list, tuple)) and len(p) == 2 and all(isinstance(c, int) for c in p) for p in v)
    return {
        "str": ("a string", lambda v: isinstance(v, (str, bytes))),
        "int": ("an integer", lambda v: isinstance(v, int) or hasattr(type(v), "__index__")),
        "float": ("a number", lambda v: isinstance(v, (int, float))),
        "bool": ("True or False", lambda v: v is None or isinstance(v, (bool, int, float))),
        "qvhost.Node": ("a node", lambda v: isinstance(v, _q.Node)),
        "qvhost.Anim": ("an object or a modifier", lambda v: isinstance(v, _q.Anim)),
        "list[tuple[int, int]]": ("a list of (x, y) screen points", pairs),
        "List[Tuple[int, int]]": ("a list of (x, y) screen points", pairs),
    }

def _split_top(text):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts

def _signature(fn):
    """(name, kind, has_default) per parameter, from pybind11's first doc line."""
    head = (fn.__doc__ or "").split("\n", 1)[0]
    if "(" not in head or head.startswith(fn.__name__ + "(*args"):
        return None
    inner = head[head.index("(") + 1:head.rindex(")")] if ")" in head else ""
    inner = inner[:inner.rfind(")")] if inner.count(")") > inner.count("(") else inner
    params = []
    for p in _split_top(inner):
        name, _, rest = p.partition(":")
        kind, eq, _ = rest.partition("=")
        params.append((name.strip(), kind.strip(), bool(eq)))
    return params

def _shown(v):
    text = repr(v)
    if len(text) > 60:
        text = text[:57] + "..."
    return type(v).__name__ + " " + text

def _guard(fn, kinds, _q):
    params = _signature(fn)
    if params is None:
        return fn
    name = fn.__name__
    @_functools.wraps(fn)
    def call(*args, **kwargs):
        try:
            return fn(*args, **kwargs)
        except TypeError as e:
            if "incompatible function arguments" not in str(e):
                raise
        if len(args) > len(params):
            raise _q.ScriptTypeError("%s takes at most %d arguments, got %d" % (name, len(params), len(args))) from None
        given = dict(zip((p[0] for p in params), args))
        for key, value in kwargs.items():
            if key not in (p[0] for p in params):
                raise _q.ScriptTypeError("%s has no argument '%s'" % (name, key)) from None
            given[key] = value
        for pname, kind, has_default in params:
            if pname not in given:
                if not has_default:
                    raise _q.ScriptTypeError("%s needs argument '%s'" % (name, pname)) from None
                continue
            wanted, fits = kinds.get(kind, (None, None))
            if fits is not None and not fits(given[pname]):
                raise _q.ScriptTypeError("argument '%s' of %s wants %s, got %s" %
                                         (pname, name, wanted, _shown(given[pname]))) from None
        shown = ", ".join("%s: %s" % (p[0], p[1]) for p in params)
        raise _q.ScriptTypeError("%s(%s) cannot take %s" %
                                 (name, shown, ", ".join(_shown(v) for v in given.values()))) from None
    return call

def _guard_module(module):
    kinds = _kinds(module)
    for key, value in list(vars(module).items()):
        if key.startswith("_") or type(value).__name__ != "builtin_function_or_method":
            continue
        setattr(module, key, _guard(value, kinds, module))
)PY";

}  // namespace

// Replaces the functions in the module itself, so it has to run after they are bound; one added
// later keeps pybind11's own message. Classes with their methods and names that start with an
// underscore are left alone. The module must hold ScriptTypeError, Node and Anim, which the guard
// looks up there when it examines a rejected call.
void GuardArgumentKinds(py::module_& m) {
  py::dict scope;
  // Run in a dictionary of its own, the helpers and the functools import do not become attributes
  // of the module. The wrappers keep that dictionary alive as their globals after scope is gone.
  py::exec(kGuard, scope);
  // A wrapped function is an ordinary Python function and no longer of the built-in type looked
  // for, so a second run would not wrap it again.
  scope["_guard_module"](m);
}

}  // namespace qvhost
