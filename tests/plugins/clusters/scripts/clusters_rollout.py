# The "Parameters" rollout from a script: which controls each gizmo mode,
# point type and outside mode leaves enabled and visible, then the Export
# button with an empty base name.
#
#   qvhost clusters_rollout.py MESH.obj
import sys

import qvhost as q

node = q.import_obj(sys.argv[1])[0]
node.name = "Box001"
clusters = q.create("Quarvex Clusters")
node.add_modifier(clusters)
clusters["pc_numpoints"] = 3
node.evaluate()
q.select(node)
q.edit(clusters)


def state(id):
    c = q.control("Parameters", id)
    return ("E" if c["enabled"] else "-") + ("V" if c["visible"] else "-")


# Radius label and spinner, width label and spinner, length and height
# spinners; seed, points, bias spinners, the two points labels; scale outside.
ids = [1020, 1001, 1021, 1015, 1017, 1019, 1008, 1003, 1035, 1032, 1033, 1012]
for mode, kind, outside in [(0, 0, 2), (1, 1, 0), (0, 2, 3)]:
    clusters["pc_mode"] = mode
    clusters["pc_type"] = kind
    clusters["cluster_outside"] = outside
    print(mode, kind, outside, " ".join(state(i) for i in ids))

clusters["export_delete"] = False
q.type_text("Parameters", 1023, "")
print("basename", repr(clusters["export_basename"]))
q.press("Parameters", 1024)
print("made", sorted(n.name.startswith("Box001_Cluster_") for n in q.nodes() if n != node))
print("selected", all(n in q.selection() for n in q.nodes() if n != node))
