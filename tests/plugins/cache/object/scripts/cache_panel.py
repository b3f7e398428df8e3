# A QV_Cache driven through its rollouts as a user clicks them: the record
# list's buttons with and without SHIFT, Rng, the unit combos, Record into a
# file the save dialog gives, a write that fails, Load.. of a file that is
# no cache, Unload, and Reload Material with and without SHIFT.
#   qvhost cache_panel.py OUT_DIR BOXES.obj CACHE_WITH_LIBRARY.qvc
import os
import sys
import qvhost as q

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
boxes = q.import_obj(sys.argv[2])
cache = q.create("QV_Cache")
node = q.create_node(cache, "Player")
q.select(node)
q.edit(cache)
print("rollouts", [title for title, _, _ in q.rollouts()])
print("status", q.control("Cache File", 1025)["text"], "file", q.control("Cache File", 1024)["text"])

cache["nodes"] = boxes
print("list", q.control("Record", 1004)["rows"])
q.select_rows("Record", 1004, [0, 1])
q.press("Record", 1007)
print("removed", q.control("Record", 1004)["rows"], len(cache["nodes"]))
q.undo()
q.press("Record", 1007, shift=True)
print("emptied", q.control("Record", 1004)["rows"], len(cache["nodes"]))
q.undo()
print("back", len(q.control("Record", 1004)["rows"]))

q.press("Record", 1100)
print("range", cache["recStart"], cache["recEnd"])
cache["recEnd"] = 10
cache["recClearNodeList"] = False

q.select_rows("Playback", 2014, 1)
q.select_rows("Playback", 2015, 0)
print("feet to inches", round(cache["scaleUnits"], 7))
q.select_rows("Playback", 2014, 0)
q.select_rows("Playback", 2015, 2)
print("inches to miles", round(cache["scaleUnits"], 3))
cache["scaleUnits"] = 1.0

# No file yet: the save dialog names it.
target = os.path.join(out, "panel.qvc")
q.answer_file_dialog(target)
q.press("Record", 1011)
print("recorded", os.path.basename(cache["fileName"]), os.path.isfile(target), node.evaluate(0)["faces"])
print("status", q.control("Cache File", 1025)["text"].startswith("F:"), "nodes", q.control("File Info", 1105)["text"])

# New.. on a file that exists asks first: No shows the dialog again (here
# cancelled), Yes takes the file.
cache["fileName"] = ""
q.answer_file_dialog(target)
q.answer_message_box("no")
q.answer_file_dialog(None)
q.press("Cache File", 1026)
print("new after no", repr(cache["fileName"]), q.message_boxes()[-1][0])
q.answer_file_dialog(target)
q.answer_message_box("yes")
q.press("Cache File", 1026)
print("new after yes", os.path.basename(cache["fileName"]))
try:
    q.answer_message_box("maybe")
except q.ScriptTypeError as e:
    print("type error:", e)

# A file in the way of the temporaries' folder makes the write fail.
blocked = os.path.join(out, "blocked")
os.makedirs(blocked, exist_ok=True)
open(os.path.join(blocked, ".shot.qvc.%d-0.tmp" % os.getpid()), "w").close()
cache["fileName"] = os.path.join(blocked, "shot.qvc")
q.press("Record", 1011)
print("boxes", q.message_boxes()[-1:])

junk = os.path.join(out, "junk.qvc")
with open(junk, "wb") as f:
    f.write(b"not a cache")
q.answer_file_dialog(junk)
q.press("Cache File", 1012)
print("loaded", os.path.basename(cache["fileName"]), node.evaluate(1)["faces"], q.control("Cache File", 1025)["text"])
print("info", [q.control("File Info", i)["text"] for i in (1101, 1102, 1105)])
q.press("Cache File", 1027)
node.evaluate(3)  # the viewports' redraw after the click
print("unloaded", repr(cache["fileName"]), q.control("Cache File", 1024)["text"], q.control("Cache File", 1025)["text"])

# A cache with a library beside it: the first object to read it hands
# the material out, the second gets it only from Reload Material with SHIFT.
cache["fileName"] = sys.argv[3]
node.evaluate(2)
other = q.create("QV_Cache")
other_node = q.create_node(other, "Other")
other["fileName"] = sys.argv[3]
other_node.evaluate(2)
print("material", node.material, other_node.material)
q.select(node)
q.press("Cache File", 1158)
print("material", node.material, other_node.material)
q.press("Cache File", 1158, shift=True)
print("material with shift", node.material, other_node.material)
q.edit(None)
print("closed", q.rollouts())
