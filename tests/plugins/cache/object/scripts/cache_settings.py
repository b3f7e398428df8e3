# A QV_Cache's settings from a script: values kept within their ranges, the
# viewport switch beside a render, and an object without a file.
#   qvhost cache_settings.py CACHE.qvc
import sys
import warnings
import qvhost as q

cache = sys.argv[1]
player = q.create("QV_Cache")
node = q.create_node(player, "Player")
for name, value in (("recStep", 0.0), ("explodeStep", -3.0), ("playFPS", 0), ("rendMatID", 150), ("rendMatID", 0)):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        player[name] = value
    print("set", name, value, "holds", round(player[name], 6), "warned" if caught else "quiet")

print("no file", node.evaluate(1)["faces"])
player["fileName"] = cache
print("viewport", node.evaluate(1)["faces"])
player["vpDisplayCache"] = False
print("viewport off", node.evaluate(2)["faces"])
q.export_obj(sys.argv[2], [node], time=2, render=True)
print("render", sum(1 for line in open(sys.argv[2]) if line.startswith("f ")))
print("viewport after the render", node.evaluate(3)["faces"])
