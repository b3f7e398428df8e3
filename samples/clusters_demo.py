# The wall fractured by the Shatter modifier into 60 pieces, grouped by the
# Clusters modifier around 8 seeds and exploded: one new node per cluster,
# written to one OBJ (a group per node). Prints the count of new nodes, their
# faces against the fractured wall's, whether every piece in them is closed
# and the volume they keep.
#
#   qvhost samples/clusters_demo.py [IN.obj] [OUT_DIR]
#
# Defaults: samples/wall.obj, out/clusters/.
import os
import sys

import qvhost as q
from obj_pieces import read

args = sys.argv[1:] + [None] * 2
source = args[0] or "samples/wall.obj"
out_dir = args[1] or os.path.join("out", "clusters")
os.makedirs(out_dir, exist_ok=True)


def volume_and_faces(path):
    pieces = read(path)
    return sum(p.volume() for p in pieces), sum(len(p.faces) for p in pieces), pieces


wall = q.import_obj(source)[0]
shatter = q.create("QuarvexShatter")
wall.add_modifier(shatter)
wall.evaluate()
shatter["fragment_type"] = 1
shatter["voronoi_type"] = 0
shatter["voronoi_irr_num"] = 60
shatter["fragment_go"] = True
fractured = wall.evaluate()

clusters = q.create("Quarvex Clusters")
wall.add_modifier(clusters)
clusters["pc_numpoints"] = 8
wall.evaluate()
fractured_path = os.path.join(out_dir, "wall_fractured.obj")
q.export_obj(fractured_path, wall)
volume, faces, _ = volume_and_faces(fractured_path)

made = clusters.IClusters.explode("Cluster_", deleteNode=False)
if not made:
    sys.exit("clusters_demo: the explode made no node")
out = os.path.join(out_dir, "wall_clusters.obj")
q.export_obj(out, made)
made_volume, made_faces, _ = volume_and_faces(out)
# The fractured pieces inside the new nodes, a group each.
elements_path = os.path.join(out_dir, "wall_clusters_pieces.obj")
q.export_obj(elements_path, made, elements_as_groups=True)
_, _, pieces = volume_and_faces(elements_path)
print("fractured into", fractured["elements"], "pieces")
print("exploded into", len(made), "nodes")
print("pieces in the nodes", len(pieces))
print("faces", made_faces, "of", faces)
print("closed", all(p.closed() for p in pieces))
print("volume kept", abs(made_volume - volume) <= 1e-4 * abs(volume), made_volume, volume)
print("wrote", out)
