# Texture coordinates, normals and material ids survive import and export,
# also when meshes with and without them are written into one file.
import sys, os
import qvhost

data, out = sys.argv[1], sys.argv[2]
top, bottom = qvhost.import_obj(os.path.join(data, "channels.obj"))
qvhost.export_obj(os.path.join(out, "channels.obj"), [top, bottom])
tetra = qvhost.import_obj(os.path.join(data, "two_parts.obj"))[1]
qvhost.export_obj(os.path.join(out, "mixed.obj"), [tetra, bottom])
again = qvhost.import_obj(os.path.join(out, "mixed.obj"))
print([(n.name, sorted(n.evaluate().items())) for n in again])
