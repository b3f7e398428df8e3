# The Cracks rollout as a user works it: the check boxes enable their
# spinners, and the pass runs with the values set through the controls.
import sys
import qvhost as q

node = q.import_obj("samples/wall.obj")[0]
cracks = q.create("qvCracksMod")
node.add_modifier(cracks)
q.edit(cracks)
print("rollouts", q.rollouts())


def enabled(control):
    return q.control("Parameters", control)["enabled"]


problems = []


def expect(what, got, want):
    if got != want:
        problems.append("%s: %r, not %r" % (what, got, want))


# Defaults: the overlap test on, weld and face area off.
for spinner, want in ((1006, True), (1004, True), (1008, True), (1023, False), (1031, False), (1027, False)):
    expect("default %d" % spinner, enabled(spinner), want)
rows = ((1024, False, (1006, 1004, 1008)), (1021, True, (1023, 1031)), (1025, True, (1027,)))
for check, on, controls in rows:
    q.check("Parameters", check, on)
    for c in controls:
        expect("after %d %s: %d" % (check, on, c), enabled(c), on)
expect("Opposite Direction", enabled(1018), True)
expect("useThreshold", cracks["useThreshold"], False)
expect("weld", cracks["weld"], True)

# The wall arrives with nothing selected: the pass removes nothing.
result = node.evaluate()
expect("faces", result["faces"], 12)
expect("errors", result["errors"], [])
q.edit(None)
if problems:
    sys.exit("\n".join(problems))
print("rollout ok")
