# Editing a modifier opens the rollouts of its block's maps; closing the
# edit removes them.
import qvhost

lift = qvhost.create("QVHOSTLIFT")
print("before", qvhost.rollouts())
qvhost.edit(lift)
print("open", qvhost.rollouts())
qvhost.edit(None)
print("closed", qvhost.rollouts())
