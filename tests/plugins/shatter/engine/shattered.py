# What the Shatter module's scripts share: an imported object under the
# Shatter modifier, cut into Voronoi cells with relax 0 as a user sets it up,
# and the check of the pieces a pass or an Explode wrote to an OBJ file.
import os

import obj_pieces
import qvhost


def shatter_object(path, cells, seed, settings):
    """A fresh scene with the object of path under Shatter; settings, (name, value) pairs, are set in order."""
    qvhost.reset_scene()
    node = qvhost.import_obj(path)[0]
    shatter = qvhost.create("QuarvexShatter")
    node.add_modifier(shatter)
    node.evaluate()
    shatter["fragment_type"] = 1
    shatter["voronoi_type"] = 0
    shatter["voronoi_irr_num"] = cells
    shatter["fragment_seed"] = seed
    shatter["mesh_relax"] = 0.0
    shatter["fragment_go"] = True
    for name, value in settings:
        shatter[name] = value
    return node, shatter


def volume_of(path):
    return sum(p.volume() for p in obj_pieces.read(path))


def check_pieces(label, path, volume, wanted=None):
    """Prints the pieces of path: how many (of wanted), how many open, how far their volume is off."""
    pieces = obj_pieces.read(path)
    open_ones = sum(not p.closed() for p in pieces)
    difference = abs(sum(p.volume() for p in pieces) - volume) / volume
    good = open_ones == 0 and difference <= 1e-6 and wanted in (None, len(pieces))
    count = "%d pieces" % len(pieces) + ("" if wanted is None else " of %d" % wanted)
    print("%s: %s, %d open, volume off by %.1e (%s)" % (label, count, open_ones, difference, "ok" if good else "FAULT"))
    return good


def check_pass(label, node, scratch, volume, wanted=None):
    """Evaluates node and checks the pieces of its result as check_pieces does; None when the pass failed."""
    errors = node.evaluate()["errors"]
    if errors:
        print("%s: the pass failed: %s" % (label, "; ".join(errors)))
        return None
    result = os.path.join(scratch, "result.obj")
    qvhost.export_obj(result, node, elements_as_groups=True)
    return check_pieces(label, result, volume, wanted)
