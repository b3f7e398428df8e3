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
bomb["showIcon"] = False
bomb["constantScreenSize"] = True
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

clicked = q.create_with_mouse("QV_Bmb", [(320, 240)])
dragged = q.create_with_mouse("QV_Bmb", [(320, 240), (370, 240), (420, 240)])
for made in (clicked, dragged):
    print("by mouse", made.name, made.object["range"], all(55 <= c <= 254 for c in made.wire_color))
print("by name keeps the host's colour", node.wire_color)

second = q.create("qv_bmb")
print("second", second["strength"], second["angle"], second["rangeType"], second["range"])

dragged_colour = dragged.wire_color
q.save_scene(scene)
q.reset_scene()
print("after reset", len(q.nodes()))
q.load_scene(scene)
loaded = q.find_node(name).object
print("loaded", loaded.class_name, loaded["strength"], loaded["angle"], loaded["rangeType"],
      loaded.get("range", 0), loaded.get("range", 5), loaded.get("range", 10),
      loaded["showIcon"], loaded["showRange"], loaded["constantScreenSize"])
print("loaded", q.find_node("QV_Bmb003").object["range"], q.find_node("QV_Bmb003").wire_color == dragged_colour)
