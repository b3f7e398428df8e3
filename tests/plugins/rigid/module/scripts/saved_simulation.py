# The fractured wall simulated with demolition on, saved with its results
# and loaded: the loaded scene plays the same frames without simulating, saves
# back the bytes it loaded, plays the same frames again once its bodies are
# rebuilt from the saved records, and saves a new run afresh.
#   qvhost saved_simulation.py WALL.obj OUTDIR MESHTYPE
import filecmp
import os
import sys

import qvhost

# The wall lands at frame 18; the frames after it hold the demolition's fragments.
END = 35
FRAMES = (0, 20, END - 1)


def check(what, ok):
    if not ok:
        sys.exit("saved_simulation: " + what)


wall_obj, out, mesh_type = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(out, exist_ok=True)


def path(name):
    stem, dot, ext = name.partition(".")
    return os.path.join(out, "%s_%d.%s" % (stem, mesh_type, ext if dot else "obj"))


def export(tag):
    wall = qvhost.find_node("wall")
    for frame in FRAMES:
        qvhost.export_obj(path("%s_%d" % (tag, frame)), wall, frame)


def same_frames(a, b):
    return all(filecmp.cmp(path("%s_%d" % (a, f)), path("%s_%d" % (b, f)), shallow=False) for f in FRAMES)


def rebuild_bodies():
    """The World rollout's reset to the time slider at the last frame, where
    the run left it: it drops nothing, but the bodies are rebuilt to rewind them."""
    qvhost.edit(qvhost.find_node("world").object)
    check("the time slider is not at the end of the run", qvhost.time() == END)
    qvhost.press("World", 1058)
    qvhost.edit(None)


def simulate():
    world = qvhost.find_node("world").object
    # As the viewport would, the wall is shown once: its modifier holds its input.
    qvhost.find_node("wall").evaluate(0)
    qvhost.edit(world)
    qvhost.press("World", 1005)
    for _ in range(100000):
        if not qvhost.control("World", 1005)["checked"]:
            break
        qvhost.pump(1)
    check("the run did not end", not qvhost.control("World", 1005)["checked"])
    qvhost.edit(None)


wall = qvhost.import_obj(wall_obj)[0]
wall.name = "wall"
wall.transform = qvhost.Matrix3(qvhost.Point3(1, 0, 0), qvhost.Point3(0, 1, 0), qvhost.Point3(0, 0, 1),
                                qvhost.Point3(0, 0, 60))
shatter = qvhost.create("QuarvexShatter")
wall.add_modifier(shatter)
shatter["fragment_type"] = 1
shatter["voronoi_type"] = 0
shatter["voronoi_irr_num"] = 8
shatter["fragment_go"] = True
rigid = qvhost.create("Quarvex_Rigid_Mod")
wall.add_modifier(rigid)
rigid["Mesh Type"] = mesh_type
rigid.set(70, True)   # demolition into fragments
rigid.set(23, 0.01)   # at the lightest impact
rigid.set(72, 3)      # into three fragments
rigid.set(74, 240)    # until there are 240 bodies
world = qvhost.create("QV_Bullet_World")
world["NodesList"] = [wall]
world["EndFrame"] = END
world_node = qvhost.create_node(world)
world_node.name = "world"

simulate()
export("simulated")
check("nothing moved", not filecmp.cmp(path("simulated_0"), path("simulated_%d" % (END - 1)), shallow=False))
qvhost.save_scene(path("saved.qvs"))

qvhost.reset_scene()
qvhost.load_scene(path("saved.qvs"))
export("loaded")
check("the loaded scene plays other frames", same_frames("simulated", "loaded"))
qvhost.save_scene(path("saved_again.qvs"))
check("saving before a run changed the scene's bytes",
      filecmp.cmp(path("saved.qvs"), path("saved_again.qvs"), shallow=False))
rebuild_bodies()
export("rebuilt")
check("the rebuilt bodies play other frames", same_frames("simulated", "rebuilt"))
qvhost.save_scene(path("saved_rebuilt.qvs"))
check("the rebuilt bodies write another scene than the one read",
      filecmp.cmp(path("saved.qvs"), path("saved_rebuilt.qvs"), shallow=False))

simulate()
export("run_again")
qvhost.save_scene(path("saved_after_run.qvs"))
check("the new run was saved as the loaded bytes",
      not filecmp.cmp(path("saved.qvs"), path("saved_after_run.qvs"), shallow=False))
qvhost.reset_scene()
qvhost.load_scene(path("saved_after_run.qvs"))
export("loaded_after_run")
check("the scene saved after the run plays other frames", same_frames("run_again", "loaded_after_run"))
print("saved simulation, mesh type", mesh_type, ": frames", FRAMES, "the same after saving, loading and rebuilding")
