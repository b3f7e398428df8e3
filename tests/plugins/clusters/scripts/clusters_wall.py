# The wall fractured by the Shatter modifier into 60 Voronoi pieces, then
# clustered around 8 uniform seeds: scale 50 halves every cluster (an eighth
# of the volume, the same pieces), scale 100 gives the fractured wall back.
#
#   qvhost clusters_wall.py WALL.obj SAMPLES_DIR OUT_DIR
import os
import sys

sys.path.insert(0, sys.argv[2])
import obj_pieces
import qvhost as q

wall, out_dir = sys.argv[1], sys.argv[3]
os.makedirs(out_dir, exist_ok=True)


def pieces(node, name):
    path = os.path.join(out_dir, name)
    q.export_obj(path, node, elements_as_groups=True)
    with open(path) as f:
        text = f.read()
    return obj_pieces.read(path), text


node = q.import_obj(wall)[0]
shatter = q.create("QuarvexShatter")
node.add_modifier(shatter)
node.evaluate()
shatter["fragment_type"] = 1
shatter["voronoi_type"] = 0
shatter["voronoi_irr_num"] = 60
shatter["fragment_go"] = True
fractured = node.evaluate()
before, before_text = pieces(node, "wall_fractured.obj")
volume = sum(p.volume() for p in before)

clusters = q.create("Quarvex Clusters")
node.add_modifier(clusters)
clusters["pc_numpoints"] = 8
clusters["cluster_scale"] = 50
halved = node.evaluate()
after, _ = pieces(node, "wall_clusters_50.obj")
ratio = sum(p.volume() for p in after) / volume
print("pieces", fractured["elements"], halved["elements"], halved["errors"])
print("closed", all(p.closed() for p in after))
print("an eighth", abs(ratio - 0.125) <= 1e-4 * 0.125, ratio)

clusters["cluster_scale"] = 100
again, again_text = pieces(node, "wall_clusters_100.obj")
print("unchanged", again_text == before_text)
