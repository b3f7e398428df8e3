#include "host/obj_io.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace host {

std::string WriteObjText(const Mesh& mesh, const ObjWriteOptions& options) {
  const int nf = mesh.getNumFaces();
  const int nv = mesh.getNumVerts();
  if (!options.faceGroups.empty() && static_cast<int>(options.faceGroups.size()) != nf)
    throw ObjError("face group list has " + std::to_string(options.faceGroups.size()) + " entries for " +
                   std::to_string(nf) + " faces");
  for (int g : options.faceGroups)
    if (g < 0) throw ObjError("face group ids must not be negative");
  for (int i = 0; i < nf; ++i)
    for (DWORD v : mesh.faces[i].v)
      if (v >= static_cast<DWORD>(nv))
        throw ObjError("face " + std::to_string(i) + " refers to vertex " + std::to_string(v) + " of " +
                       std::to_string(nv));

  const MeshMap* uv = nullptr;
  if (mesh.mapSupport(1) && mesh.Map(1).getNumFaces() == nf) uv = &mesh.Map(1);
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  if (spec && (spec->GetNumFaces() != nf || spec->GetNumNormals() == 0)) spec = nullptr;

  // What the reader refuses is not written either.
  auto finite = [](const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  for (int i = 0; i < nv; ++i)
    if (!finite(mesh.verts[i])) throw ObjError("vertex " + std::to_string(i + 1) + " is not a finite point");
  if (uv)
    for (std::size_t i = 0; i < uv->tv.size(); ++i)
      if (!finite(uv->tv[i])) throw ObjError("texture vertex " + std::to_string(i + 1) + " is not a finite point");
  if (spec)
    for (int i = 0; i < spec->GetNumNormals(); ++i)
      if (!finite(spec->Normal(i))) throw ObjError("normal " + std::to_string(i + 1) + " is not a finite vector");

  std::string out;
  char buf[128];
  auto put3 = [&](const char* key, const Point3& p) {
    std::snprintf(buf, sizeof buf, "%s %.9g %.9g %.9g\n", key, p.x, p.y, p.z);
    out += buf;
  };
  out += "# host mesh: " + std::to_string(nv) + " vertices, " + std::to_string(nf) + " faces\n";
  for (const Point3& p : mesh.verts) put3("v", p);
  if (uv) {
    for (const UVVert& t : uv->tv) {
      if (t.z != 0.0f) std::snprintf(buf, sizeof buf, "vt %.9g %.9g %.9g\n", t.x, t.y, t.z);
      else std::snprintf(buf, sizeof buf, "vt %.9g %.9g\n", t.x, t.y);
      out += buf;
    }
  }
  if (spec)
    for (int i = 0; i < spec->GetNumNormals(); ++i) put3("vn", spec->Normal(i));

  int group = -1, mat = -1;
  long long sm = -1;
  const int nt = uv ? uv->getNumVerts() : 0;
  for (int i = 0; i < nf; ++i) {
    const Face& f = mesh.faces[i];
    if (!options.faceGroups.empty() && options.faceGroups[i] != group) {
      group = options.faceGroups[i];
      const bool named = static_cast<std::size_t>(group) < options.groupNames.size() &&
                         !options.groupNames[group].empty();
      out += "g " + (named ? options.groupNames[group] : "group" + std::to_string(group)) + "\n";
    }
    if (f.getMatID() != mat) {
      mat = f.getMatID();
      const bool named = static_cast<std::size_t>(mat) < options.materialNames.size() &&
                         !options.materialNames[mat].empty();
      out += "usemtl " + (named ? options.materialNames[mat] : std::to_string(mat)) + "\n";
    }
    // One group number per face: the lowest bit of the mask.
    const long long s = f.smGroup == 0 ? 0 : std::countr_zero(f.smGroup) + 1;
    if (s != sm) {
      sm = s;
      out += s == 0 ? std::string("s off\n") : "s " + std::to_string(s) + "\n";
    }
    bool withUV = uv != nullptr, withN = spec != nullptr;
    for (int k = 0; k < 3; ++k) {
      if (withUV && uv->tf[i].t[k] >= static_cast<DWORD>(nt)) withUV = false;
      if (withN) {
        const int id = spec->GetNormalIndex(i, k);
        if (id < 0 || id >= spec->GetNumNormals()) withN = false;
      }
    }
    out += "f";
    for (int k = 0; k < 3; ++k) {
      out += " " + std::to_string(f.v[k] + 1);
      if (withUV || withN) out += "/";
      if (withUV) out += std::to_string(uv->tf[i].t[k] + 1);
      if (withN) out += "/" + std::to_string(spec->GetNormalIndex(i, k) + 1);
    }
    out += "\n";
  }
  return out;
}

void WriteObj(const Mesh& mesh, const std::string& path, const ObjWriteOptions& options) {
  const std::string text = WriteObjText(mesh, options);
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw ObjError("cannot create OBJ file \"" + path + "\": " + std::strerror(errno));
    out << text;
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      throw ObjError("cannot write OBJ file \"" + path + "\"");
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;  // the rename's error is the one to report
    std::filesystem::remove(tmp, ignored);
    throw ObjError("cannot write OBJ file \"" + path + "\": " + ec.message());
  }
}

}  // namespace host
