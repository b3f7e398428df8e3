# The qvbp interface as a script sees it: a global, its words, its results,
# and bad arguments that change nothing.
import qvhost
from qvhost import Point3

print("global", qvbp is qvhost.qvbp or repr(qvbp) == repr(qvhost.qvbp), repr(qvbp))
print("test", qvbp.test(), "build", qvbp.getpluginbuild())
print("gravity", qvbp.getgravity())

ground, box, spare = qvhost.import_obj(__file__.replace("qvbp_calls.py", "three_boxes.obj"))
qvbp.addrigidbody(box, "DYNAMIC", "box")
qvbp.addrigidbody(box, "dynamic", "cube")
qvbp.addrigidbody(box, "rigid", "cube")
qvbp.addrigidbody(None, "dynamic", "box")
print("after bad words: volume", qvbp.getvolume(box), "mass", qvbp.getmass(box))
qvbp.addrigidbody(ground, "Static", "Box")
qvbp.addrigidbody(box, "Dynamic", "Convex")
print("box mass %.4f density %.1f volume %.4f" % (qvbp.getmass(box), qvbp.getdensity(box), qvbp.getvolume(box)))
print("spare volume %.4f, still without body: mass %s" % (qvbp.getvolume(spare), qvbp.getmass(spare)))

qvbp.setscalefactor(0)
qvbp.setscalefactor(-1)
qvbp.setsolveriterations(0)
print("solver iterations", qvbp.getsolveriterations())
try:
    qvbp.setmass(box, "heavy")
except Exception as e:
    print("refused:", type(e).__name__, e)
try:
    qvbp.simulate(1.0 / 60)
except Exception as e:
    print("refused:", type(e).__name__, e)
qvbp.setmass(box, float("nan"))
print("mass kept %.4f" % qvbp.getmass(box))

for frame in range(1, 31):
    qvhost.set_time(frame)
    for p in range(2):
        qvbp.simulate(1.0 / 60, p, 2)
count = qvbp.getcontactscount()
print("contacts", count > 0, "nodes", sorted({qvbp.getcontactnode0(i).name for i in range(count)} |
                                          {qvbp.getcontactnode1(i).name for i in range(count)}))
print("beyond", qvbp.getcontactnode0(count), qvbp.getcontactforce(count), qvbp.getcontactpoint(-1))
# The pivot sits at the origin of the file: the box fell 10 units onto the ground.
print("box pivot fell 10:", abs(qvbp.getglobalposition(box).z + 10) < 0.15)
qvbp.removeall()
print("after removeall", qvbp.getcontactscount(), qvbp.getmass(box))
