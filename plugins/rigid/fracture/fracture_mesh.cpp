/*
 * Breaks one piece mesh by converting it to a host mesh, running a temporary fracture engine on it
 * and converting the result back into the same record. The engine parameters are set before the
 * single Modify call, and the record is replaced only after the whole result has been read. A
 * throw, or a result with as many faces as before, empties the record's geometry, so that the
 * caller cannot mistake the uncut piece for fragments.
 */
#include "fracture/fracture_mesh.h"

#include <exception>
#include <string>

#include "IQVShatter.h"
#include "QVParamIds.h"
#include "host/listener.h"
#include "host/mesh.h"
#include "host/strings.h"

namespace Quarvex {

namespace {

namespace Engine = IQVShatter;

// The parts of a simulation mesh the engine works on: vertices, faces with
// their edge visibility, material and smoothing, and map channels 0 to 99.
// Specified normals stay behind; appending pads them for the new faces.
void ToHostMesh(const QV_BT_Mesh& source, Mesh& mesh) {
  const QV_BT_MeshData& geometry = source.geometry;
  mesh.setNumVerts(geometry.vertexCount());
  for (int i = 0; i < geometry.vertexCount(); ++i)
    mesh.setVert(i, geometry.verts[3 * i], geometry.verts[3 * i + 1], geometry.verts[3 * i + 2]);
  mesh.setNumFaces(geometry.faceCount());
  for (int f = 0; f < geometry.faceCount(); ++f) {
    Face& face = mesh.faces[f];
    face.setVerts(&geometry.faces[3 * f]);
    // Face info may be shorter than the face list; faces past its end keep what setNumFaces gave
    // them.
    if (f < static_cast<int>(source.faceInfo.size())) {
      const QV_BT_FaceInfo& info = source.faceInfo[f];
      face.setEdgeVisFlags(info.edgeVisibility[0], info.edgeVisibility[1], info.edgeVisibility[2]);
      face.setMatID(static_cast<MtlID>(info.materialId));
      face.setSmGroup(static_cast<DWORD>(info.smoothingGroups));
    }
  }
  // The last in-range number wins, so the channels must come in ascending order; channels 1 and 3
  // give 4 maps, numbered 0 to 3.
  int maps = 0;
  for (const auto& [number, channel] : source.channels)
    if (number >= 0 && number < 100) maps = number + 1;
  mesh.setNumMaps(maps);
  for (const auto& [number, channel] : source.channels) {
    if (number < 0 || number >= 100) continue;
    mesh.setMapSupport(number, true);
    MeshMap& map = mesh.Map(number);
    map.setNumVerts(channel.vertexCount());
    for (int i = 0; i < channel.vertexCount(); ++i)
      map.tv[i] = UVVert(channel.verts[3 * i], channel.verts[3 * i + 1], channel.verts[3 * i + 2]);
    map.setNumFaces(channel.faceCount());
    for (int f = 0; f < channel.faceCount(); ++f)
      map.tf[f].setTVerts(channel.faces[3 * f], channel.faces[3 * f + 1], channel.faces[3 * f + 2]);
  }
}

void FromHostMesh(const Mesh& mesh, QV_BT_Mesh& target) {
  // Built aside and moved over target at the end, so old faces, face info and channels cannot mix
  // with the new ones.
  QV_BT_Mesh result;
  for (int i = 0; i < mesh.getNumVerts(); ++i) {
    const Point3& p = mesh.getVert(i);
    result.geometry.verts.insert(result.geometry.verts.end(), {p.x, p.y, p.z});
  }
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Face& face = mesh.faces[f];
    for (int c = 0; c < 3; ++c) result.geometry.faces.push_back(static_cast<int>(face.getVert(c)));
    QV_BT_FaceInfo info;
    // Each side's visibility is shifted by its index, so a value of 1 on side 2 is stored as 4.
    for (int side = 0; side < 3; ++side) info.edgeVisibility[side] = face.getEdgeVis(side) << side;
    info.materialId = face.getMatID();
    info.smoothingGroups = static_cast<int>(face.getSmGroup());
    result.faceInfo.push_back(info);
  }
  for (int number = 0; number < mesh.getNumMaps() && number < 100; ++number) {
    // A channel is kept only when it has one map face per mesh face, since the two lists are
    // matched by index.
    if (!mesh.mapSupport(number) || mesh.Map(number).getNumFaces() != mesh.getNumFaces()) continue;
    const MeshMap& map = mesh.Map(number);
    QV_BT_MapChannel& channel = result.channels[number];
    for (const UVVert& value : map.tv) channel.verts.insert(channel.verts.end(), {value.x, value.y, value.z});
    for (const TVFace& face : map.tf)
      for (int c = 0; c < 3; ++c) channel.faces.push_back(static_cast<int>(face.getTVert(c)));
  }
  target = std::move(result);
}

// Face info and map channels stay, so emptiness has to be judged by faces and vertices.
void ClearGeometry(QV_BT_Mesh& mesh) {
  mesh.geometry.faces.clear();
  mesh.geometry.verts.clear();
}

}  // namespace

void SayWhyNoFragments(const char* why) {
  // A failure that repeats frame after frame is said once.
  static std::string lastSaid;
  const std::string line = std::string("Demolition: a piece made no fragments: ") + (why ? why : "") + "\n";
  // Without a listener the line is not remembered, so it can still be said once a listener exists.
  if (line == lastSaid || !the_listener || !the_listener->edit_stream) return;
  lastSaid = line;
  CharStream* out = the_listener->edit_stream;
  for (const wchar_t c : host::utf8_to_wide(line)) out->putch(c);
  out->flush();
}

bool FractureMesh(QV_BT_Mesh& mesh, int fragmentCount, float bias, int materialId, const glm::vec3& offset) {
  // Taken now because FromHostMesh overwrites mesh; it counts indices, three per face.
  const std::size_t faceIndexCount = mesh.geometry.faces.size();
  try {
    Mesh hostMesh;
    ToHostMesh(mesh, hostMesh);
    // Declared after hostMesh, so the engine is destroyed before the mesh it was created from.
    Engine::Handle engine = Engine::New(hostMesh, 0, true);
    Interval keepOwn(TIME_NegInfinity, TIME_NegInfinity);
    namespace Id = Engine::ParamId;
    Engine::IQVParams::setParam<int>(engine, Id::voronoi_irr_num, 0, fragmentCount, keepOwn, 0);
    Engine::IQVParams::setParam<int>(engine, Id::mesh_material_id, 0, materialId, keepOwn, 0);
    Engine::IQVParams::setParam<Matrix3>(engine, Id::center_gizmo_tm, 0,
                                         TransMatrix(Point3(offset.x, offset.y, offset.z)), keepOwn, 0);
    Engine::IQVParams::setParam<float>(engine, Id::voronoi_irr_bias, 0, bias, keepOwn, 0);
    Interval valid = FOREVER;
    Engine::Modify(engine, 0, valid);
    Engine::GetFinalMesh(engine, hostMesh);
    FromHostMesh(hostMesh, mesh);
  } catch (const std::exception& e) {
    // The fracture made nothing; the handle has freed the engine.
    SayWhyNoFragments(e.what());
    ClearGeometry(mesh);
    return false;
  } catch (...) {
    SayWhyNoFragments("the fracture library threw something that is not an exception");
    ClearGeometry(mesh);
    return false;
  }
  // A box of 12 triangles has 36 indices; 36 again means that the cut added no faces. This outcome
  // is not said on the listener.
  if (mesh.geometry.faces.size() == faceIndexCount) {
    ClearGeometry(mesh);
    return false;
  }
  return true;
}

}  // namespace Quarvex
