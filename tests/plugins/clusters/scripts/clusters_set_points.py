# setPoints and explode from a script: world points stored in the object
# space of a moved node in one undo step, bad arguments rejected, nothing
# done for a modifier that is on no node.
#
#   qvhost clusters_set_points.py MESH.obj
import sys

import qvhost as q

node = q.import_obj(sys.argv[1])[0]
clusters = q.create("Quarvex Clusters")
node.add_modifier(clusters)
node.evaluate()
node.transform = q.Matrix3(row3=(10, 0, 0))
before = clusters["pc_custom_points"]
world = [q.Point3(11, 0, 0), q.Point3(10, 2, 0), q.Point3(13, 1, 5)]
print("set", clusters.IClusters.setPoints(world))
print("stored", clusters["pc_custom_points"])
print("undo", q.undo(), clusters["pc_custom_points"] == before)
try:
    clusters.IClusters.setPoints(42)
except TypeError as e:
    print("TypeError", e)
print("empty", clusters.IClusters.setPoints([]))

loose = q.create("Quarvex Clusters")
print("loose explode", loose.IClusters.explode(""))
print("loose setPoints", loose.IClusters.setPoints(world))
