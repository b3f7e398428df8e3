# The Clusters modifier on an imported mesh: every parameter read and written
# by name, a value below its range, then the scene saved and loaded back.
import sys
import warnings
import qvhost as q

mesh, scene = sys.argv[1], sys.argv[2]
node = q.import_obj(mesh)[0]
name = node.name
mod = q.create("Quarvex Clusters")
node.add_modifier(mod)
print("class", mod.class_name, "on", name, [m.class_name for m in node.modifiers])
print("defaults", [(n, mod[n]) for n in mod.params()])

values = {
    "seed": 42, "pc_radius": 2.5, "pc_numpoints": 12, "pc_custom_points": [q.Point3(1, 2, 3), q.Point3(-1, 0, 4)],
    "pc_bias": 0.25, "cluster_percentage": 60.0, "cluster_outside": 3, "selection_mode": 4, "cluster_scale": 50.0,
    "cluster_color": True, "cluster_scale_outside": True, "pc_mode": 1, "pc_type": 2,
    "cluster_connectivity": False, "pc_width": 4.0, "pc_length": 5.0, "pc_height": 6.0,
    "export_basename": "Chunk_", "export_delete": False, "export_randomcolor": False,
}
for n, v in values.items():
    mod[n] = v
print("set", [(n, mod[n]) for n in mod.params()])

for n, v in (("pc_radius", 0), ("pc_numpoints", 0), ("cluster_percentage", 150), ("cluster_outside", -2)):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        mod[n] = v
    print("kept", n, mod[n], [str(w.message) for w in caught])
mod["pc_radius"] = 2.5
mod["pc_numpoints"] = 12
mod["cluster_percentage"] = 60.0
mod["cluster_outside"] = 3

before = [(n, mod[n]) for n in mod.params()]
q.save_scene(scene)
q.reset_scene()
q.load_scene(scene)
loaded = q.find_node(name)
mod = loaded.modifiers[0]
after = [(n, mod[n]) for n in mod.params()]
print("loaded", mod.class_name, after == before)
