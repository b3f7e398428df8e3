# The wall fractured by the Shatter modifier with the Rigid modifier on top:
# before anything is simulated the Rigid modifier shows its input at every
# frame; its parameters, and the world and connectivity objects with their
# blocks, survive a save and a load.
#   qvhost rigid_wall.py WALL.obj SCENE
import sys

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

world = qvhost.create("QV_Bullet_World")
world["Gravity"] = 2.5
world["NodesList"] = [wall]
world_node = qvhost.create_node(world)
conn = qvhost.create("QV_CONNECTIVITY")
conn["Min Area"] = 4.0
conn["NodesList"] = [wall]
conn_node = qvhost.create_node(conn)

qvhost.save_scene(sys.argv[2])
qvhost.reset_scene()
qvhost.load_scene(sys.argv[2])

wall = qvhost.find_node(wall.name)
rigid = wall.modifiers[0]
print("loaded shatter count", wall.modifiers[1]["voronoi_irr_num"], "go", wall.modifiers[1]["fragment_go"])
check("the modifier came back as %r" % rigid.class_name, rigid.class_name == "Quarvex Rigid")
check("density", rigid["Density"] == 7.5)
check("start impulse", rigid.get(24) == 3.0 and rigid.get(23) == 22.0)
check("switches", rigid.get(70) and not rigid.get(64) and not rigid.get(71))
check("end", rigid["Explode End"] == 250 and rigid["ExplodeSuffix"] == "_piece_")
world = qvhost.find_node(world_node.name).object
check("world", world.class_name == "QV_Bullet" and world["Gravity"] == 2.5 and world["NodesList"] == [wall])
conn = qvhost.find_node(conn_node.name).object
check("connectivity", conn.class_name == "QV_Connect" and conn["Min Area"] == 4.0 and conn["NodesList"] == [wall])
at0 = wall.evaluate(0)
at30 = wall.evaluate(30)
check("after loading: %r and %r" % (at0, at30), at0 == at30 and not at0["errors"] and at0["elements"] > 1)
print("saved and loaded")
