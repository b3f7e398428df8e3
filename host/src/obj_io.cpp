#include "host/obj_io.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace host {
namespace {

// The reader turns this made-up material library into the usemtl names,
// because OBJ files name materials without defining them.
constexpr const char* kNamesLibrary = "__usemtl_names__";

// What tinyobjloader does not keep: the usemtl names in order of first use
// and the w of every `vt`.
struct PreScan {
  std::vector<std::string> materialNames;
  std::vector<float> texW;
};

std::string_view Trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool StartsWithToken(std::string_view line, std::string_view key) {
  return line.size() > key.size() && line.substr(0, key.size()) == key &&
         (line[key.size()] == ' ' || line[key.size()] == '\t');
}

PreScan Scan(const std::string& text) {
  PreScan scan;
  std::map<std::string, bool, std::less<>> seen;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (StartsWithToken(line, "usemtl")) {
      // Only the first word names the material, as the parser reads it.
      std::string_view rest = Trim(line.substr(6));
      rest = rest.substr(0, rest.find_first_of(" \t"));
      if (!rest.empty() && !seen.count(rest)) {
        seen.emplace(std::string(rest), true);
        scan.materialNames.emplace_back(rest);
      }
    } else if (StartsWithToken(line, "vt")) {
      // u, v, then an optional w.
      std::istringstream in{std::string(line.substr(2))};
      float u = 0.0f, v = 0.0f, w = 0.0f;
      in >> u >> v;
      if (!(in >> w)) w = 0.0f;
      scan.texW.push_back(w);
    }
  }
  return scan;
}

class NamesReader : public tinyobj::MaterialReader {
 public:
  explicit NamesReader(const std::vector<std::string>& names) : names_(names) {}
  bool operator()(const std::string& matId, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* matMap, std::string* /*warn*/, std::string* /*err*/) override {
    if (matId != kNamesLibrary) return true;  // real libraries are not read
    for (const std::string& n : names_) {
      tinyobj::material_t m{};  // value-initialised: the library leaves its enums unset
      m.name = n;
      (*matMap)[n] = static_cast<int>(materials->size());
      materials->push_back(m);
    }
    return true;
  }

 private:
  const std::vector<std::string>& names_;
};

bool IsMaterialNumber(const std::string& s, int* value) {
  if (s.empty() || s.size() > 5) return false;
  int v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0 || v > 0xFFFF) return false;
  *value = v;
  return true;
}

DWORD SmoothingBits(unsigned int group) { return group == 0 ? 0 : DWORD{1} << ((group - 1) % 32); }

// Triangulates polygon `poly` (indices into pos) by ear clipping in the
// plane of its Newell normal. Each triangle is three positions in poly.
std::vector<std::array<int, 3>> Triangulate(const std::vector<Point3>& pos, const std::vector<int>& poly) {
  const int n = static_cast<int>(poly.size());
  std::vector<std::array<int, 3>> tris;
  if (n == 3) {
    tris.push_back({0, 1, 2});
    return tris;
  }
  Point3 normal;
  for (int i = 0; i < n; ++i) {
    const Point3& a = pos[poly[i]];
    const Point3& b = pos[poly[(i + 1) % n]];
    normal += Point3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
  }
  const int drop = normal.MaxComponent();
  const int ax = drop == 0 ? 1 : 0, ay = drop == 2 ? 1 : 2;
  auto p2 = [&](int i) { return Point2(pos[poly[i]][ax], pos[poly[i]][ay]); };
  auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // The outline's turning sense in the projection decides which corners are convex.
  float area = 0.0f;
  for (int i = 0; i < n; ++i) {
    const Point2 a = p2(i), b = p2((i + 1) % n);
    area += a.x * b.y - b.x * a.y;
  }
  const float orient = area < 0.0f ? -1.0f : 1.0f;
  std::vector<int> ring(n);
  for (int i = 0; i < n; ++i) ring[i] = i;
  int guard = 0;
  while (ring.size() > 3 && guard < n * n) {
    ++guard;
    bool clipped = false;
    const int m = static_cast<int>(ring.size());
    for (int i = 0; i < m; ++i) {
      const int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
      const Point2 pa = p2(a), pb = p2(b), pc = p2(c);
      if (orient * cross(pa, pb, pc) <= 0.0f) continue;  // reflex or flat
      bool inside = false;
      for (int j = 0; j < m && !inside; ++j) {
        const int q = ring[j];
        if (q == a || q == b || q == c) continue;
        const Point2 pq = p2(q);
        inside = orient * cross(pa, pb, pq) >= 0.0f && orient * cross(pb, pc, pq) >= 0.0f &&
                 orient * cross(pc, pa, pq) >= 0.0f;
      }
      if (inside) continue;
      tris.push_back({a, b, c});
      ring.erase(ring.begin() + i);
      clipped = true;
      break;
    }
    if (!clipped) break;
  }
  // What is left (a triangle, or a degenerate remainder) is fanned.
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) tris.push_back({ring[0], ring[i], ring[i + 1]});
  return tris;
}

std::string FaceError(std::size_t face, const char* what, int index, std::size_t count) {
  return "OBJ face " + std::to_string(face + 1) + " refers to " + what + " " + std::to_string(index + 1) +
         ", but the file has " + std::to_string(count);
}

}  // namespace

ObjScene ReadObjText(const std::string& text) {
  const PreScan scan = Scan(text);
  std::istringstream in(std::string("mtllib ") + kNamesLibrary + "\n" + text);
  NamesReader reader(scan.materialNames);
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  const bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, &reader, false, false);
  if (!ok || !err.empty()) throw ObjError("OBJ text could not be read: " + (err.empty() ? warn : err));

  ObjScene scene;
  scene.warnings = warn;
  // Material ids: the names' own numbers when all are numbers, else first use.
  std::vector<int> idOf(materials.size());
  bool numeric = true;
  for (std::size_t i = 0; i < materials.size() && numeric; ++i) numeric = IsMaterialNumber(materials[i].name, &idOf[i]);
  if (!numeric)
    for (std::size_t i = 0; i < materials.size(); ++i) idOf[i] = static_cast<int>(i);
  for (std::size_t i = 0; i < materials.size(); ++i) {
    if (idOf[i] >= static_cast<int>(scene.materialNames.size())) scene.materialNames.resize(idOf[i] + 1);
    scene.materialNames[idOf[i]] = materials[i].name;
  }

  const std::size_t nv = attrib.vertices.size() / 3;
  const std::size_t nt = attrib.texcoords.size() / 2;
  const std::size_t nn = attrib.normals.size() / 3;
  std::vector<Point3> pos(nv);
  for (std::size_t i = 0; i < nv; ++i)
    pos[i] = Point3(attrib.vertices[3 * i], attrib.vertices[3 * i + 1], attrib.vertices[3 * i + 2]);

  // One triangle per output face: corner indices, corner uv and normal ids.
  struct Tri {
    int v[3], t[3], n[3];
    DWORD vis, sm;
    MtlID mat;
    int group;
  };
  std::vector<Tri> tris;
  std::map<std::string, int> groupIndex;
  std::size_t polyNo = 0;
  bool anyUV = false, anyNormal = false;
  for (const tinyobj::shape_t& shape : shapes) {
    auto [it, fresh] = groupIndex.emplace(shape.name, static_cast<int>(scene.groupNames.size()));
    if (fresh) scene.groupNames.push_back(shape.name);
    const int group = it->second;
    std::size_t offset = 0;
    for (std::size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f, ++polyNo) {
      const int count = shape.mesh.num_face_vertices[f];
      const tinyobj::index_t* idx = shape.mesh.indices.data() + offset;
      offset += count;
      if (count < 3) {
        scene.warnings += "OBJ face " + std::to_string(polyNo + 1) + " has fewer than three corners and was skipped\n";
        continue;
      }
      std::vector<int> poly(count);
      for (int k = 0; k < count; ++k) {
        const tinyobj::index_t& c = idx[k];
        if (c.vertex_index < 0 || static_cast<std::size_t>(c.vertex_index) >= nv)
          throw ObjError(FaceError(polyNo, "vertex", c.vertex_index, nv));
        if (c.texcoord_index >= 0 && static_cast<std::size_t>(c.texcoord_index) >= nt)
          throw ObjError(FaceError(polyNo, "texture vertex", c.texcoord_index, nt));
        if (c.normal_index >= 0 && static_cast<std::size_t>(c.normal_index) >= nn)
          throw ObjError(FaceError(polyNo, "normal", c.normal_index, nn));
        if (c.texcoord_index < -1 || c.normal_index < -1)
          throw ObjError("OBJ face " + std::to_string(polyNo + 1) + " has an invalid index");
        anyUV = anyUV || c.texcoord_index >= 0;
        anyNormal = anyNormal || c.normal_index >= 0;
        poly[k] = c.vertex_index;
      }
      const int m = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
      const MtlID mat = static_cast<MtlID>(m >= 0 && static_cast<std::size_t>(m) < idOf.size() ? idOf[m] : 0);
      const DWORD sm = SmoothingBits(f < shape.mesh.smoothing_group_ids.size() ? shape.mesh.smoothing_group_ids[f] : 0);
      for (const auto& t : Triangulate(pos, poly)) {
        Tri tri{};
        tri.vis = 0;
        for (int k = 0; k < 3; ++k) {
          tri.v[k] = idx[t[k]].vertex_index;
          tri.t[k] = idx[t[k]].texcoord_index;
          tri.n[k] = idx[t[k]].normal_index;
          // A side on the polygon's outline stays visible; a diagonal does not.
          const int a = t[k], b = t[(k + 1) % 3];
          if ((a + 1) % count == b || (b + 1) % count == a) tri.vis |= EDGE_A << k;
        }
        tri.sm = sm;
        tri.mat = mat;
        tri.group = group;
        tris.push_back(tri);
      }
    }
  }

  Mesh& mesh = scene.mesh;
  mesh.setNumVerts(static_cast<int>(nv));
  mesh.verts = pos;
  mesh.setNumFaces(static_cast<int>(tris.size()));
  scene.faceGroups.resize(tris.size());
  for (std::size_t i = 0; i < tris.size(); ++i) {
    Face& f = mesh.faces[i];
    f.setVerts(tris[i].v[0], tris[i].v[1], tris[i].v[2]);
    f.flags = tris[i].vis;
    f.setMatID(tris[i].mat);
    f.smGroup = tris[i].sm;
    scene.faceGroups[i] = tris[i].group;
  }

  if (anyUV) {
    mesh.setMapSupport(1);
    MeshMap& map = mesh.Map(1);
    // Corners without a texture vertex point at one extra vertex at the origin.
    const bool missing = std::any_of(tris.begin(), tris.end(), [](const Tri& t) {
      return t.t[0] < 0 || t.t[1] < 0 || t.t[2] < 0;
    });
    map.setNumVerts(static_cast<int>(nt + (missing ? 1 : 0)));
    for (std::size_t i = 0; i < nt; ++i)
      map.tv[i] = UVVert(attrib.texcoords[2 * i], attrib.texcoords[2 * i + 1], i < scan.texW.size() ? scan.texW[i] : 0.0f);
    map.setNumFaces(static_cast<int>(tris.size()));
    for (std::size_t i = 0; i < tris.size(); ++i)
      for (int k = 0; k < 3; ++k) map.tf[i].t[k] = tris[i].t[k] >= 0 ? tris[i].t[k] : static_cast<DWORD>(nt);
  }

  if (anyNormal) {
    mesh.SpecifyNormals();
    MeshNormalSpec& spec = *mesh.GetSpecifiedNormals();
    spec.SetNumFaces(static_cast<int>(tris.size()));
    spec.SetNumNormals(static_cast<int>(nn));
    for (std::size_t i = 0; i < nn; ++i)
      spec.Normal(static_cast<int>(i)) = Point3(attrib.normals[3 * i], attrib.normals[3 * i + 1], attrib.normals[3 * i + 2]);
    spec.SetAllExplicit(true);
    for (std::size_t i = 0; i < tris.size(); ++i)
      for (int k = 0; k < 3; ++k)
        if (tris[i].n[k] >= 0) spec.Face(static_cast<int>(i)).SpecifyNormalID(k, tris[i].n[k]);
    spec.CheckNormals();
  }
  return scene;
}

ObjScene ReadObj(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ObjError("cannot open OBJ file \"" + path + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ObjError("cannot read OBJ file \"" + path + "\"");
  try {
    return ReadObjText(text.str());
  } catch (const ObjError& e) {
    throw ObjError("\"" + path + "\": " + e.what());
  }
}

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
    if (!out) throw ObjError("cannot create OBJ file \"" + path + "\"");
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
    std::filesystem::remove(tmp, ec);
    throw ObjError("cannot write OBJ file \"" + path + "\": " + ec.message());
  }
}

}  // namespace host
