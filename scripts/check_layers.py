#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own, or when folders
include each other in a cycle.

Usage: scripts/check_layers.py [REPO]   (default: the repository holding this script)

Quoted includes name their folder ("mesh/qvmesh.h"); a bare name is the
includer's own folder or the core's public headers (core/include).
"""
import re
import sys
from pathlib import Path

# Layer of each folder: a file may include its own folder and lower layers.
# Folders on the same layer may not include each other both ways (a cycle).
# The public headers (core/include) include only host: the engine implements
# them and the plug-ins see nothing else of the core.
LAYERS = {
    "host": 0,
    "core/include": 1, "core/base": 1, "core/math": 1,
    "core/mesh": 2,
    "core/lattice": 3,
    "core/cluster": 4, "core/damage": 4,
    "core/engine": 5,
    "plugins": 6, "app": 6,
}
# The first part of a quoted include path, as the build's include roots see it.
INCLUDE_ROOTS = {
    "host": "host", "base": "core/base", "math": "core/math", "mesh": "core/mesh",
    "lattice": "core/lattice", "cluster": "core/cluster", "damage": "core/damage",
    "engine": "core/engine",
}
SOURCES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path: Path, repo: Path):
    if not path.is_relative_to(repo):
        return None
    parts = path.relative_to(repo).parts
    if parts[0] == "core" and len(parts) > 2:
        return "core/" + parts[1]
    return parts[0] if parts[0] in LAYERS else None


def included_folder(name: str, includer: Path, own: str, repo: Path):
    first, _, rest = name.partition("/")
    if rest and first in INCLUDE_ROOTS:
        return INCLUDE_ROOTS[first]
    beside = includer.parent / name
    if beside.exists():
        return folder_of(beside.resolve(), repo) or own
    if (repo / "core/include" / name).exists():
        return "core/include"
    return None  # a system or third-party header in quotes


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


def main():
    repo = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent).resolve()
    errors = []
    edges = {}
    for root in ("host", "core", "plugins", "app"):
        for path in sorted((repo / root).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            own = folder_of(path, repo)
            if own is None:
                continue
            for name in INCLUDE.findall(path.read_text(errors="replace")):
                target = included_folder(name, path, own, repo)
                if target is None or target == own:
                    continue
                edges.setdefault(own, set()).add(target)
                if LAYERS[target] > LAYERS[own]:
                    errors.append(f"{path.relative_to(repo)}: includes \"{name}\" of {target}, a layer above {own}")
    cycle = find_cycle(edges)
    if cycle:
        errors.append("folders include each other: " + " -> ".join(cycle))
    for e in errors:
        print(e, file=sys.stderr)
    if not errors:
        print(f"layers hold: {sum(len(v) for v in edges.values())} folder dependencies, all downward")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
