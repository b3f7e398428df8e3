# A trace object made by a drag, its bitmap set by file name, and the
# rollout controls it enables as a user switches its parameters.
import sys
import qvhost

data = sys.argv[1]
node = qvhost.create_with_mouse("QV_Trace", [(0, 0), (-20, 10)])
trace = node.object
print("made", node.name, trace["width"], trace["length"], trace["texmapSize"])
trace["bitmap"] = data + "/colours_4x3.png"
print("bitmap", trace["bitmap"].endswith("colours_4x3.png"))
qvhost.edit(trace)
print("rollouts", qvhost.rollouts())


def enabled(rollout, ids):
    return [qvhost.control(rollout, i)["enabled"] for i in ids]


source = [1017, 1042, 1018, 1020, 1048]
print("bitmap mode", enabled("Bitmap / TextureMap", source))
qvhost.check("Bitmap / TextureMap", 1016, True)
print("mode", trace["mode"])
print("texture mode", enabled("Bitmap / TextureMap", source))
print("lock", enabled("Extension / Shell", [1094, 1130]))
qvhost.check("Extension / Shell", 1097, False)
trace["shellInterior"] = True
print("unlocked", enabled("Extension / Shell", [1094, 1130, 1128]))
qvhost.edit(None)
