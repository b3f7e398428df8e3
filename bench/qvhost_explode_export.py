# Times the Shatter modifier's fragmenting pass on a mesh, the export of
# its fragments (a group per element) and Explode to objects, as a script
# user runs them. Prints one "name seconds" line per step.
#
#   qvhost bench/qvhost_explode_export.py IN.obj OUT.obj COUNT
import sys
import time

import qvhost

source, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
node = qvhost.import_obj(source)[0]
shatter = qvhost.create("QuarvexShatter")
node.add_modifier(shatter)
node.evaluate()
shatter["fragment_type"] = 1
shatter["voronoi_type"] = 0
shatter["voronoi_irr_num"] = count
shatter["fragment_go"] = True
t = time.perf_counter()
result = node.evaluate()
print("pass", time.perf_counter() - t)
print("fragments", result["elements"])
t = time.perf_counter()
qvhost.export_obj(target, node, elements_as_groups=True)
print("export", time.perf_counter() - t)
qvhost.edit(shatter)
shatter["explode_glue"] = False
before = len(qvhost.nodes())
t = time.perf_counter()
with qvhost.hold("Explode"):
    shatter["explode_go"] = True
print("explode", time.perf_counter() - t)
print("objects", len(qvhost.nodes()) - before)
