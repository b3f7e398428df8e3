# Every function of the module, each typed argument given a value of the
# wrong kind, then the arguments that take several kinds: each call raises
# ScriptTypeError naming the argument and the kind it wants.
import sys
import qvhost

OBJ = sys.argv[1]
node = qvhost.import_obj(OBJ)[0]
mod = qvhost.create("QVHostLift")


class Wrong:
    def __repr__(self):
        return "<wrong>"


SAMPLES = {
    "str": "x", "int": 0, "float": 0.0, "bool": False, "object": None,
    "qvhost.Node": node, "qvhost.Anim": mod,
    "List[Tuple[int, int]]": [(0, 0)], "list[tuple[int, int]]": [(0, 0)],
}
WANTED = {
    "str": "a string", "int": "an integer", "float": "a number", "bool": "True or False",
    "qvhost.Node": "a node", "qvhost.Anim": "an object or a modifier",
    "List[Tuple[int, int]]": "a list of (x, y) screen points", "list[tuple[int, int]]": "a list of (x, y) screen points",
}


def signature(fn):
    head = (fn.__doc__ or "").split("\n", 1)[0]
    inner = head[head.index("(") + 1:head.rindex(") ->")]
    params, depth, cur = [], 0, ""
    for ch in inner + ",":
        depth += ch in "[(" and 1 or (ch in "])" and -1 or 0)
        if ch == "," and depth == 0:
            if cur.strip():
                name, _, kind = cur.split("=")[0].partition(":")
                params.append((name.strip(), kind.strip()))
            cur = ""
        else:
            cur += ch
    return params


def expect(call, text):
    try:
        call()
    except qvhost.ScriptTypeError as e:
        if text not in str(e):
            print("UNEXPECTED", repr(str(e)), "wanted", repr(text))
            return False
        return True
    except Exception as e:
        print("WRONG ERROR", type(e).__name__, e, "wanted", repr(text))
        return False
    print("NO ERROR, wanted", repr(text))
    return False


functions = arguments = 0
for name in sorted(vars(qvhost)):
    fn = getattr(qvhost, name)
    if name.startswith("_") or not callable(fn) or isinstance(fn, type) or "->" not in (fn.__doc__ or "").split("\n")[0]:
        continue
    params = signature(fn)
    if not params:
        continue
    functions += 1
    for i, (pname, kind) in enumerate(params):
        if kind == "object":
            continue
        if kind not in SAMPLES:
            print("no sample for", name, pname, kind)
            continue
        args = [SAMPLES[k] for _, k in params]
        args[i] = Wrong()
        arguments += 1
        expect(lambda: fn(*args), "argument '%s' of %s wants %s, got Wrong <wrong>" % (pname, name, WANTED[kind]))

# Arguments that take more than one kind, checked by the functions themselves.
CASES = [
    (lambda: qvhost.export_obj("/nonexistent/x.obj", "notanode"),
     "argument 'nodes' of export_obj wants a node or a list of nodes, got str 'notanode'"),
    (lambda: qvhost.export_obj("/nonexistent/x.obj", [node, 3]),
     "argument 'nodes' of export_obj wants a node or a list of nodes, got list [$"),
    (lambda: qvhost.export_obj("/nonexistent/x.obj", node, time="x"), "time wants a number of frames or None, got str 'x'"),
    (lambda: qvhost.select(3), "argument 'nodes' of select wants a node, a list of nodes or None, got int 3"),
    (lambda: qvhost.answer_select_by_name("x"),
     "argument 'nodes' of answer_select_by_name wants a node, a list of nodes or None, got str 'x'"),
    (lambda: qvhost.edit(node), "argument 'object' of edit wants an object, a modifier or None, got Node $"),
    (lambda: qvhost.create_node(mod, 3), "argument 'name' of create_node wants a string or None, got int 3"),
    (lambda: qvhost.pick("here"), "argument 'target' of pick wants a node or an (x, y) screen point, got str 'here'"),
    (lambda: qvhost.pick((1, 2, 3)), "argument 'target' of pick wants a node or an (x, y) screen point, got tuple (1, 2, 3)"),
    (lambda: qvhost.display(node, "x"), "time wants a number of frames or None, got str 'x'"),
    (lambda: qvhost.pump(-1), "argument 'ms' of pump wants a number of milliseconds from 0 to 4294967295, got int -1"),
    (lambda: qvhost.export_obj(), "export_obj needs argument 'path'"),
    (lambda: qvhost.create("a", "b"), "create takes at most 1 arguments, got 2"),
    (lambda: qvhost.find_node(title="x"), "find_node has no argument 'title'"),
]
for call, text in CASES:
    arguments += 1
    expect(call, text)
print("checked", arguments, "arguments of", functions, "functions")
