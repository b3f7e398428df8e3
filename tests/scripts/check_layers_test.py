#!/usr/bin/env python3
"""The layer check on scratch trees: a clean tree passes, and each tree with
one bad include fails with a line that names it.

Usage: tests/scripts/check_layers_test.py [CASE]   (default: every case)
"""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"

# A tree with every kind of folder, each including only what it may.
CLEAN = {
    "host/include/host/geom.h": "",
    "host/src/geom.cpp": '#include "host/geom.h"\n',
    "core/include/IQVShatter.h": '#include "host/geom.h"\n',
    "core/base/parallel.h": "#include <vector>\n",
    "core/mesh/qvmesh.h": '#include "base/parallel.h"\n#include <base/parallel.h>\n',
    "core/engine/engine.cpp": '#include "mesh/qvmesh.h"\n#include "IQVShatter.h"\n',
    "plugins/common/wire_icon.h": '#include "host/geom.h"\n',
    "plugins/rigid/simulation/body.h": "#include <glm/vec3.hpp>\n",
    "plugins/rigid/world/world.h": '#include "simulation/body.h"\n',
    "plugins/rigid/modifier/qv_rigid_mod.cpp": '#include "world/world.h"\n#include "common/wire_icon.h"\n'
                                               '#include "IQVShatter.h"\n',
    "plugins/bomb/qvBomb_obj.cpp": '#include "common/wire_icon.h"\n#include "host/geom.h"\n',
    "app/qvhost/main.cpp": '#include "IQVShatter.h"\n',
}

# One bad include each: the file it goes into, the line, and what the check says.
CASES = {
    "upward_inside_rigid": ("plugins/rigid/simulation/body.h", '#include "world/world.h"',
                            'includes "world/world.h" of plugins/rigid/world, a layer above plugins/rigid/simulation'),
    "plugin_includes_plugin": ("plugins/bomb/qvBomb_obj.cpp", '#include "rigid/world/world.h"',
                               "of plugins/rigid/world, another plug-in"),
    "plugin_includes_plugin_beside": ("plugins/rigid/world/world.h", '#include "../../bomb/qvBomb_obj.cpp"',
                                      "of plugins/bomb, another plug-in"),
    "angle_bracket_upward_in_core": ("core/mesh/qvmesh.h", "#include <engine/engine.cpp>",
                                     "includes <engine/engine.cpp> of core/engine, a layer above core/mesh"),
    "quoted_include_resolves_nowhere": ("core/base/parallel.h", '#include "base/nowhere.h"',
                                        'includes "base/nowhere.h", which resolves nowhere'),
}


def make_tree(root: Path, extra=None):
    files = dict(CLEAN)
    if extra:
        path, line, _ = extra
        files[path] = files[path] + line + "\n"
    for rel, text in files.items():
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        (root / rel).write_text(text)


def run_check(root: Path):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def test_clean_tree_holds(self):
        with tempfile.TemporaryDirectory() as tmp:
            make_tree(Path(tmp))
            result = run_check(Path(tmp))
            self.assertEqual(result.returncode, 0, result.stderr)


def make_case(name):
    def test(self):
        with tempfile.TemporaryDirectory() as tmp:
            make_tree(Path(tmp), CASES[name])
            result = run_check(Path(tmp))
            self.assertEqual(result.returncode, 1, result.stdout)
            self.assertIn(CASES[name][2], result.stderr)
    return test


for case in CASES:
    setattr(LayerCheck, "test_" + case, make_case(case))

if __name__ == "__main__":
    names = ["LayerCheck.test_" + a for a in sys.argv[1:]]
    suite = unittest.defaultTestLoader.loadTestsFromNames(names or ["LayerCheck"], sys.modules[__name__])
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
