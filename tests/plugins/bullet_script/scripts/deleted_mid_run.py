# A node deleted in the middle of a run without removing its body first: the
# run goes on, the other nodes keep following their bodies, a reset then
# leaves no body behind.
import sys

import qvhost

nodes = qvhost.import_obj(sys.argv[1])
ground = [n for n in nodes if n.name == "ground"][0]
qvbp.addrigidbody(ground, "static", "box")
boxes = [n for n in nodes if n != ground]
for b in boxes:
    qvbp.addrigidbody(b, "dynamic", "convex")
qvbp.setaskinematic(boxes[1])
gone = [boxes[0].name, boxes[1].name]
for frame in range(1, 41):
    qvhost.set_time(frame)
    if frame == 10:
        boxes[0].delete()
        boxes[1].delete()
    qvbp.simulate(1.0 / 30, 0, 1)
names = {n.name for n in qvhost.nodes()}
print("deleted", gone, "still in the scene:", [g for g in gone if g in names])
z = [b.transform.translation.z for b in boxes[2:]]
print("the others moved:", all(abs(v) > 1 for v in z))
count = qvbp.getcontactscount()
seen = {qvbp.getcontactnode0(i) for i in range(count)} | {qvbp.getcontactnode1(i) for i in range(count)}
print("contact nodes all live:", all(n is None or n.name in names for n in seen))
qvhost.reset_scene()
print("after reset", qvbp.getcontactscount())
