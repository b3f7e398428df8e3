# Scripts type into a rollout's spinner and edit field, read the controls
# back, and get clear errors for rollouts and controls that are not there.
import qvhost

lift = qvhost.create("QVHOSTLIFT")
qvhost.edit(lift)
print("spun", qvhost.type_text("Lift", 1002, 2.5), lift["offset"])
print("typed", qvhost.type_text("Lift", 1001, "4"), lift["offset"])
spinner = qvhost.control("Lift", 1002)
print("spinner", spinner["class"], spinner["value"], spinner["enabled"])
print("edit", qvhost.control("Lift", 1001)["text"])
qvhost.type_text("More Lift", 1004, 12)
print("clamped", qvhost.control("More Lift", 1004)["value"])
for call in (lambda: qvhost.press("Nope", 1), lambda: qvhost.press("Lift", 999)):
    try:
        call()
    except RuntimeError as e:
        print("error", e)
print("picking", qvhost.picking())
# The script ends with the rollouts open: the host ends the edit itself.
