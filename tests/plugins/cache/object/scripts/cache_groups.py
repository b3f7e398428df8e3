# The Per-Element Control rollout of a QV_Cache clicked as a user does: the
# group list, the controls each action lays out, a spinner's drag and a
# typed value with their undo steps, and the group buttons with SHIFT.
#   qvhost cache_groups.py CACHE.qvc
import sys
import qvhost as q

R = "Per-Element Control"
cache = q.create("QV_Cache")
node = q.create_node(cache, "Player")
cache["fileName"] = sys.argv[1]
node.evaluate(0)
fns = cache.QV_Cache_Fns
q.edit(cache)


def shown(*ids):
    return [i for i in ids if q.control(R, i)["visible"]]


def usable(*ids):
    return [i for i in ids if q.control(R, i)["enabled"]]


print("no group", usable(1069, 1110, 1070, 1155, 1082, 1086, 1114, 1107, 1106, 1071))
# The script interface counts elements from 1.
for name, elements in (("Group001", [2]), ("Empty", []), ("Three", [1, 3, 4])):
    fns.setElementSelection(elements)
    fns.addGroup(groupName=name, addSelected=True)
print("rows", q.control(R, 1070)["rows"], q.control(R, 1070)["selected"])

q.select_rows(R, 1070, [0])
q.select_rows(R, 1071, 0)
print("delete shows", shown(1151, 1149, 1152, 1146, 1143, 1075, 1077))
q.type_text(R, 1149, 12.5)
print("age dragged", fns.getGroupDeleteAge("Group001"))
q.type_text(R, 1148, "30")
q.type_text(R, 1148, "30")
print("age typed", fns.getGroupDeleteAge("Group001"))
print("undo", q.undo(), fns.getGroupDeleteAge("Group001"), q.undo(), fns.getGroupDeleteAge("Group001"))

q.select_rows(R, 1071, 5)
print("material shows", shown(1151, 1149, 1143, 1075, 1077), q.control(R, 1077)["value"])
q.type_text(R, 1076, "150")
print("material clamped", fns.getGroupMatID("Group001"))

q.select_rows(R, 1070, [2])
fns.setElementSelection([2])
q.press(R, 1114, shift=True)
print("set with shift", q.control(R, 1070)["rows"])
q.press(R, 1082, shift=True)
print("removed all", q.control(R, 1070)["rows"], usable(1069, 1110, 1082, 1071))
q.undo()
print("back", q.control(R, 1070)["rows"])
q.edit(None)
print("closed", q.rollouts())
