# Bombs made and edited by name, animated, saved and loaded back.
import sys
import qvhost as q

scene = sys.argv[1]
bomb = q.create("QV_Bmb")
node = q.create_node(bomb)
name = node.name
print("class", bomb.class_name, "node", node.name)
print("defaults", [(n, bomb[n]) for n in bomb.params()])

bomb["strength"] = 2.5
bomb["angle"] = 90
bomb["rangeType"] = 2
with q.animate():
    bomb.set("range", 10, time=0)
    bomb.set("range", 50, time=10)
print("set", bomb["strength"], bomb["angle"], bomb["rangeType"], bomb.get("range", 5))

for param, value in (("strenght", 1.0), ("range", "far")):
    try:
        bomb[param] = value
    except Exception as e:
        print("refused", param, type(e).__name__ + ":", e)
print("unchanged", bomb["strength"], bomb.get("range", 5))

second = q.create("qv_bmb")
print("second", second["strength"], second["angle"], second["rangeType"], second["range"])

q.save_scene(scene)
q.reset_scene()
print("after reset", len(q.nodes()))
q.load_scene(scene)
loaded = q.find_node(name).object
print("loaded", loaded.class_name, loaded["strength"], loaded["angle"], loaded["rangeType"],
      loaded.get("range", 0), loaded.get("range", 5), loaded.get("range", 10))
