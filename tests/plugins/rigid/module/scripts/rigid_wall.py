# The wall fractured by the Shatter modifier with the Rigid modifier on top:
# before anything is simulated the Rigid modifier shows its input at every
# frame; every parameter of it and of the world and connectivity objects
# survives a save and a load, and the loaded wall breaks into the same pieces.
#   qvhost rigid_wall.py WALL.obj SCENE
import sys
import warnings

import qvhost


def check(what, ok):
    if not ok:
        sys.exit("rigid_wall: " + what)


wall = qvhost.import_obj(sys.argv[1])[0]
shatter = qvhost.create("QuarvexShatter")
wall.add_modifier(shatter)
wall.evaluate()
shatter["fragment_type"] = 1
shatter["voronoi_type"] = 0
shatter["voronoi_irr_num"] = 8
shatter["fragment_go"] = True
fractured = wall.evaluate(0)
check("the wall did not break: %r" % fractured, fractured["elements"] > 1)

rigid = qvhost.create("Quarvex_Rigid_Mod")
wall.add_modifier(rigid)
for frame in (0, 30):
    result = wall.evaluate(frame)
    check("frame %d: %r against %r" % (frame, result, fractured),
          result["faces"] == fractured["faces"] and result["vertices"] == fractured["vertices"]
          and result["elements"] == fractured["elements"] and not result["errors"])
print("rigid", fractured["elements"], "elements at frames 0 and 30")

# Several parameters share a name: the id reaches each of them.
rigid["Density"] = 7.5
rigid.set(24, 3.0)
rigid.set(70, True)
rigid["Explode End"] = 250
rigid["ExplodeSuffix"] = "_piece_"
check("a name finds the first in block order", rigid["Separate Impulse"] == 22.0 and rigid.get(24) == 3.0)
try:
    rigid.get(9999)
    check("an unknown id was accepted", False)
except Exception as e:
    print("unknown id:", e)



def numeric_ids(anim):
    """The ids of the int, float and bool parameters, by probing ids."""
    ids = []
    for pid in range(0, 100):
        try:
            value = anim.get(pid)
        except Exception:
            continue
        if isinstance(value, (bool, int, float)):
            ids.append(pid)
    return ids


def change_all(anim):
    """Moves every numeric parameter off its value; returns what it holds then."""
    values = {}
    for pid in numeric_ids(anim):
        value = anim.get(pid)
        if isinstance(value, bool):
            anim.set(pid, not value)
        else:
            anim.set(pid, value - 1 if value > 0 else value + 1)
        values[pid] = anim.get(pid)
    # A change may move others along (the world's frame rules): keep what holds at the end.
    return {pid: anim.get(pid) for pid in values}


# Values moved past a range end are kept at that end, with a warning.
warnings.simplefilter("ignore")
rigid_values = change_all(rigid)
world = qvhost.create("QV_Bullet_World")
world["NodesList"] = [wall]
world_values = change_all(world)
world_node = qvhost.create_node(world)
gravity = qvhost.create("Gravity")
check("gravity space warp: %r" % gravity.class_name, gravity.class_name == "Gravity")
world["ForcesList"] = [qvhost.create_node(gravity)]
conn = qvhost.create("QV_CONNECTIVITY")
conn["NodesList"] = [wall]
conn_values = change_all(conn)
conn_node = qvhost.create_node(conn)

qvhost.save_scene(sys.argv[2])
qvhost.reset_scene()
qvhost.load_scene(sys.argv[2])

wall = qvhost.find_node(wall.name)
rigid = wall.modifiers[0]
print("loaded shatter count", wall.modifiers[1]["voronoi_irr_num"], "go", wall.modifiers[1]["fragment_go"])
check("the modifier came back as %r" % rigid.class_name, rigid.class_name == "Quarvex Rigid")
check("suffix", rigid["ExplodeSuffix"] == "_piece_")
world = qvhost.find_node(world_node.name).object
check("world", world.class_name == "QV_Bullet" and world["NodesList"] == [wall])
conn = qvhost.find_node(conn_node.name).object
check("connectivity", conn.class_name == "QV_Connect" and conn["NodesList"] == [wall])
at0 = wall.evaluate(0)
at30 = wall.evaluate(30)
# The loaded Shatter modifier breaks the wall into the same fragments again.
check("after loading: %r and %r against %r" % (at0, at30, fractured),
      at0 == at30 and not at0["errors"] and at0 == fractured)
for name, anim, values in (("modifier", rigid, rigid_values), ("world", world, world_values),
                           ("connectivity", conn, conn_values)):
    lost = {pid: (v, anim.get(pid)) for pid, v in values.items() if anim.get(pid) != v}
    check("%s parameters lost: %r" % (name, lost), not lost and len(values) > 20)
print("saved and loaded", len(rigid_values), len(world_values), len(conn_values))
