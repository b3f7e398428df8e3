# QV_Cache_Fns from a script: a QV_Cache made by class name records a box
# through the interface, plays it, and its groups, selection and errors are
# driven as attributes of the object.
#   qvhost cache_fns.py OUT_DIR
import os
import sys
import qvhost as q

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
boxes = q.import_obj(sys.argv[2])
recorder = q.create("QV_Cache")
node = q.create_node(recorder, "Recorder")
fns = recorder.QV_Cache_Fns
print("interfaces", recorder.interfaces, repr(fns))
print("no file", fns.cacheNumNodes, fns.cacheHasVisibility, round(fns.version, 6), fns.fileVersion)
recorder["nodes"] = boxes
recorder["recEnd"] = 10
print("record", fns.record(fileName=os.path.join(out, "boxes")), os.path.basename(recorder["fileName"]))
# The object plays its new file from its next evaluation on.
node.evaluate(0)
print("elements", fns.cacheNumNodes, "samples", fns.cacheNumSamples, "end", fns.cacheEnd)
print("names", fns.getElementNames(), fns.getElementNames(pattern="*"))
print("select", sorted(fns.setElementSelection([1, 3, 99])), sorted(fns.getElementSelection()))
print("group", fns.addGroup(groupName="Debris", addSelected=True), fns.getSelectedGroup(),
      sorted(fns.getGroupElements("Debris")), repr(fns.getGroupMode("Debris")))
print("mode", fns.setGroupMode("Debris", q.Name("DELAY")), repr(fns.getGroupMode("Debris")))
for call in (lambda: fns.setGroupMatID("Debris", 150), lambda: fns.getGroupDelay("Nothing"),
             lambda: fns.setGroupMode("Debris", q.Name("fly")), lambda: fns.reduceKeys(42, q.Interval(0, 10), 1)):
    try:
        call()
        print("no error")
    except q.ScriptRuntimeError as e:
        print("error:", e)
try:
    fns.setElementSelection(42)
except q.ScriptTypeError as e:
    print("type error:", e)
print("undo", q.undo(), repr(fns.getGroupMode("Debris")), q.undo(), fns.getSelectedGroup() or "none")
print("deleteGroup", fns.deleteGroup("Nothing"))
