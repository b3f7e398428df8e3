#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own or a folder it may
not see, when a quoted include resolves to no file, or when folders include
each other in a cycle.

Usage: scripts/check_layers.py [REPO]   (default: the repository holding this script)

Includes are resolved as the build resolves them: beside the includer, then
through the include roots the includer's folder has (host/include and
core/include for everyone, core/ for the core, plugins/ and the plug-in's own
folder for a plug-in, the program's folder for app/). Includes in angle
brackets count when they resolve into the project; a quoted include that
resolves nowhere is reported, since the build would take it from elsewhere.
"""
import re
import sys
from pathlib import Path

# Layer of each core folder: a file may include its own folder and lower
# layers. The public headers (core/include) include only host: the engine
# implements them and the plug-ins see nothing else of the core.
CORE_LAYERS = {
    "core/include": 1, "core/base": 1, "core/math": 1,
    "core/mesh": 2,
    "core/lattice": 3,
    "core/cluster": 4, "core/damage": 4,
    "core/engine": 5,
}
# Layers inside a plug-in, by its folders. A plug-in not named here has its
# folders on one layer (the cycle check still holds between them).
PLUGIN_LAYERS = {
    "rigid": {
        "simulation": 0, "forces": 0,
        "connectivity": 1, "fracture": 1,
        "world": 2,
        "scene": 3,
        "panel": 4,
        "connectivity_object": 5,
        "modifier": 6, "world_object": 6,
        "module": 7,
    },
    "cache": {"file": 0, "object": 1, "module": 2},
    "bullet_script": {"world": 0, "script": 1, "module": 2},
    "clusters": {"clustering": 0, "modifier": 1, "module": 2},
    "cracks": {"pass": 0, "modifier": 1, "module": 2},
    "trace": {"stages": 0, "object": 1, "module": 2},
}
SOURCES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.MULTILINE)
ROOTS = ("host", "core", "plugins", "app")


def folder_of(path: Path, repo: Path):
    """The layered folder holding path: host, core/<x>, plugins/<p>[/<x>], app; or None."""
    if not path.is_relative_to(repo):
        return None
    parts = path.relative_to(repo).parts
    if not parts or parts[0] not in ROOTS or len(parts) < 2:
        return None
    if parts[0] == "core":
        return "core/" + parts[1] if len(parts) > 2 else None
    if parts[0] == "plugins":
        if len(parts) == 2:
            return None
        return "plugins/" + parts[1] + ("/" + parts[2] if len(parts) > 3 else "")
    return parts[0]


def plugin_of(folder: str):
    return folder.split("/")[1] if folder.startswith("plugins/") else None


def include_roots(includer: Path, own: str, repo: Path):
    roots = [includer.parent]
    if own.startswith("core/"):
        roots.append(repo / "core")
    plugin = plugin_of(own)
    if plugin:
        roots += [repo / "plugins", repo / "plugins" / plugin]
    roots += [repo / "host/include", repo / "core/include"]
    return roots


def resolve(name: str, includer: Path, own: str, repo: Path):
    for root in include_roots(includer, own, repo):
        candidate = (root / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def allowed(own: str, target: str):
    """None when own may include target, otherwise why not."""
    if target == own or target == "host":
        return None
    if own == "host":
        return "a layer above host"
    if own.startswith("core/"):
        if target in CORE_LAYERS and CORE_LAYERS[target] <= CORE_LAYERS[own]:
            return None
        return f"a layer above {own}" if target in CORE_LAYERS else f"which {own} may not include"
    if own == "app":
        return None if target.startswith("core/") or target.startswith("plugins/") else "which app may not include"
    plugin, target_plugin = plugin_of(own), plugin_of(target)
    if target == "core/include":
        return None
    if target_plugin == "common":
        return None if plugin == "common" or target == "plugins/common" else "which plug-ins may not include"
    if plugin == "common":
        return f"which {own} may not include"
    if target_plugin is None:
        return f"which a plug-in may not include"
    if target_plugin != plugin:
        return "another plug-in"
    layers = PLUGIN_LAYERS.get(plugin, {})
    sub, target_sub = own.partition("/")[2].partition("/")[2], target.partition("/")[2].partition("/")[2]
    if layers.get(target_sub, 0) > layers.get(sub, 0) or (target_sub == "" and sub != ""):
        return f"a layer above {own}"
    return None


def find_cycle(edges):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for start in sorted(edges):
        if start not in state:
            found = visit(start, [start])
            if found:
                return found
    return None


def check(repo: Path):
    """The errors of the tree at repo and its folder dependencies."""
    errors = []
    edges = {}
    for root in ROOTS:
        for path in sorted((repo / root).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            own = folder_of(path, repo)
            if own is None:
                continue
            rel = path.relative_to(repo)
            for bracket, name in INCLUDE.findall(path.read_text(errors="replace")):
                found = resolve(name, path, own, repo)
                if found is None:
                    if bracket == '"':
                        errors.append(f"{rel}: includes \"{name}\", which resolves nowhere")
                    continue
                target = folder_of(found, repo)
                if target is None or target == own:
                    continue
                edges.setdefault(own, set()).add(target)
                why = allowed(own, target)
                if why:
                    errors.append(f"{rel}: includes {bracket}{name}{'>' if bracket == '<' else bracket} "
                                  f"of {target}, {why}")
    cycle = find_cycle(edges)
    if cycle:
        errors.append("folders include each other: " + " -> ".join(cycle))
    return errors, edges


def main():
    repo = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent).resolve()
    errors, edges = check(repo)
    for e in errors:
        print(e, file=sys.stderr)
    if not errors:
        print(f"layers hold: {sum(len(v) for v in edges.values())} folder dependencies, all downward")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
