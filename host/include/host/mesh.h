#pragma once
// The host's triangle mesh: vertices, faces with edge visibility, smoothing
// groups and material ids, selections, map channels and specified normals.
//
// Map channels: -2 (alpha) and -1 (illumination) are the two hidden
// channels, 0 is the vertex-colour channel, 1 and up are texture channels,
// up to channel 99. getNumMaps() is one more than the highest channel the
// mesh has room for. Each channel has its own vertices and one map face per
// mesh face.
//
// Resize the vertex and face arrays only through setNumVerts/setNumFaces,
// which keep the selections, the map faces and the specified normals in step.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/bitarray.h"
#include "host/box3.h"
#include "host/geom.h"
#include "host/matrix3.h"

using DWORD = std::uint32_t;
using MtlID = std::uint16_t;
using UVVert = Point3;
using VertColor = Point3;

// Face flag bits. Side k runs from corner k to corner (k + 1) mod 3.
inline constexpr DWORD EDGE_A = 0x1;
inline constexpr DWORD EDGE_B = 0x2;
inline constexpr DWORD EDGE_C = 0x4;
inline constexpr DWORD EDGE_ALL = EDGE_A | EDGE_B | EDGE_C;
inline constexpr DWORD FACE_HIDDEN = 0x8;
inline constexpr int FACE_MATID_SHIFT = 16;
inline constexpr DWORD FACE_MATID_MASK = 0xFFFF;
// Values for Face::setEdgeVis.
inline constexpr int EDGE_INVIS = 0;
inline constexpr int EDGE_VIS = 1;

// Map channel numbers.
inline constexpr int MAP_ALPHA = -2;
inline constexpr int MAP_SHADING = -1;
inline constexpr int NUM_HIDDENMAPS = 2;
inline constexpr int MAX_MESHMAPS = 100;

// MeshMap flag bits.
inline constexpr DWORD MESHMAP_USED = 0x1;
inline constexpr DWORD MESHMAP_TEXTURE = 0x2;
inline constexpr DWORD MESHMAP_VERTCOLOR = 0x4;
// Left to the channel's users; writers of a fresh channel clear it.
inline constexpr DWORD MESHMAP_USER_BIT = 0x100;

// Mapping types of Mesh::ApplyUVWMap.
inline constexpr int MAP_PLANAR = 0;

// Selection levels of a mesh.
inline constexpr DWORD MESH_OBJECT = 1;
inline constexpr DWORD MESH_VERTEX = 2;
inline constexpr DWORD MESH_FACE = 4;
inline constexpr DWORD MESH_EDGE = 8;

// Display flags of a mesh: what the viewport marks.
inline constexpr DWORD DISP_VERTTICKS = 0x0001;
inline constexpr DWORD DISP_SELVERTS = 0x0400;
inline constexpr DWORD DISP_SELFACES = 0x0800;
inline constexpr DWORD DISP_SELEDGES = 0x1000;

// Specified-normal flag bits.
inline constexpr DWORD MESH_NORMAL_NORMALS_BUILT = 0x1;
inline constexpr DWORD MESH_NORMAL_NORMALS_COMPUTED = 0x2;

class Face {
 public:
  DWORD v[3] = {0, 0, 0};
  DWORD smGroup = 0;
  // Edge visibility in the low bits, material id in the high 16 bits.
  DWORD flags = 0;

  void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a; v[1] = b; v[2] = c; }
  void setVerts(const int* vv) { setVerts(vv[0], vv[1], vv[2]); }
  DWORD getVert(int i) const { return v[i]; }
  DWORD* getAllVerts() { return v; }
  void setSmGroup(DWORD g) { smGroup = g; }
  DWORD getSmGroup() const { return smGroup; }
  void setMatID(MtlID id) { flags = (flags & ~(FACE_MATID_MASK << FACE_MATID_SHIFT)) | (DWORD{id} << FACE_MATID_SHIFT); }
  MtlID getMatID() const { return static_cast<MtlID>((flags >> FACE_MATID_SHIFT) & FACE_MATID_MASK); }
  // Side 0, 1 or 2 made visible (EDGE_VIS) or invisible (EDGE_INVIS).
  void setEdgeVis(int side, int visFlag) {
    if (side < 0 || side > 2) return;
    if (visFlag) flags |= EDGE_A << side; else flags &= ~(EDGE_A << side);
  }
  void setEdgeVisFlags(int va, int vb, int vc) {
    setEdgeVis(0, va); setEdgeVis(1, vb); setEdgeVis(2, vc);
  }
  int getEdgeVis(int side) const { return side >= 0 && side <= 2 && (flags & (EDGE_A << side)) ? 1 : 0; }
  void Hide() { flags |= FACE_HIDDEN; }
  void Show() { flags &= ~FACE_HIDDEN; }
  bool Hidden() const { return (flags & FACE_HIDDEN) != 0; }
  // The side running from vertex a to vertex b (either direction), or -1.
  int GetEdgeIndex(DWORD a, DWORD b) const;
  bool operator==(const Face&) const = default;
};

// A face of a map channel: three indices into the channel's vertices.
class TVFace {
 public:
  DWORD t[3] = {0, 0, 0};

  TVFace() = default;
  TVFace(DWORD a, DWORD b, DWORD c) : t{a, b, c} {}
  void setTVerts(DWORD a, DWORD b, DWORD c) { t[0] = a; t[1] = b; t[2] = c; }
  DWORD getTVert(int i) const { return t[i]; }
  DWORD* getAllTVerts() { return t; }
  bool operator==(const TVFace&) const = default;
};

// One map channel.
class MeshMap {
 public:
  DWORD flags = 0;
  std::vector<UVVert> tv;
  std::vector<TVFace> tf;

  bool IsUsed() const { return (flags & MESHMAP_USED) != 0; }
  int getNumVerts() const { return static_cast<int>(tv.size()); }
  int getNumFaces() const { return static_cast<int>(tf.size()); }
  // Without keep the channel's vertices (faces) are reset to zeros.
  void setNumVerts(int n, bool keep = false);
  // oldCt is the host's count hint for kept faces; keep decides here.
  void setNumFaces(int n, bool keep = false, int oldCt = 0);
  void Clear() { flags = 0; tv.clear(); tf.clear(); }
  bool operator==(const MeshMap&) const = default;
};

class Mesh;
class GraphicsWindow;
class Material;
class HitRegion;
class SnapInfo;
class BaseInterface;
class Interface_ID;
struct RECT;
namespace MaxSDK::Graphics {
class IMeshDisplay2;
}
class AdjFaceList;

// Normal ids of one face's corners and which corners are specified.
class MeshNormalFace {
 public:
  int GetNormalID(int corner) const { return id_[corner]; }
  void SetNormalID(int corner, int id) { id_[corner] = id; }
  int* GetNormalIDArray() { return id_; }
  bool GetSpecified(int corner) const { return (spec_ >> corner) & 1; }
  void SetSpecified(int corner, bool value = true) {
    if (value) spec_ |= static_cast<std::uint8_t>(1u << corner); else spec_ &= static_cast<std::uint8_t>(~(1u << corner));
  }
  void SpecifyNormalID(int corner, int id) { id_[corner] = id; SetSpecified(corner); }
  void SpecifyAll(bool value = true) { spec_ = value ? 0x7 : 0; }
  std::uint8_t GetSpecifiedBits() const { return spec_; }
  void SetSpecifiedBits(std::uint8_t bits) { spec_ = bits & 0x7; }
  // No normals, nothing specified.
  void Clear() { id_[0] = id_[1] = id_[2] = -1; spec_ = 0; }
  bool operator==(const MeshNormalFace&) const = default;

 private:
  int id_[3] = {-1, -1, -1};
  std::uint8_t spec_ = 0;
};

// Specified normals of a mesh: one MeshNormalFace per mesh face, a normal
// array, an explicit bit per normal and a parent mesh.
class MeshNormalSpec {
 public:
  int GetNumFaces() const { return static_cast<int>(faces_.size()); }
  // New faces are clear; existing ones are kept.
  void SetNumFaces(int n);
  // Reserves room for n faces; without keep the existing faces are dropped.
  void FAlloc(int n, bool keep = true);
  int GetNumNormals() const { return static_cast<int>(normals_.size()); }
  // New normals are zero and not explicit.
  void SetNumNormals(int n);
  void NAlloc(int n, bool keep = true);

  MeshNormalFace& Face(int i) { return faces_[i]; }
  const MeshNormalFace& Face(int i) const { return faces_[i]; }
  // Null when there are no faces (normals).
  MeshNormalFace* GetFaceArray() { return faces_.empty() ? nullptr : faces_.data(); }
  Point3* GetNormalArray() { return normals_.empty() ? nullptr : normals_.data(); }
  Point3& Normal(int i) { return normals_[i]; }
  const Point3& Normal(int i) const { return normals_[i]; }
  // Normal id of a corner; -1 for a face or corner outside the normal spec.
  int GetNormalIndex(int face, int corner) const;
  // The normal of a corner; the zero vector when the corner has none.
  Point3 GetNormal(int face, int corner) const;
  // Sets the normal of a corner and specifies it; a corner without a valid
  // id gets a new normal.
  void SetNormal(int face, int corner, const Point3& n);

  bool GetNormalExplicit(int i) const { return explicit_[i]; }
  void SetNormalExplicit(int i, bool value) { explicit_.Set(i, value ? 1 : 0); }
  void SetAllExplicit(bool value = true) { if (value) explicit_.SetAll(); else explicit_.ClearAll(); }
  // Marks explicit (value true) or computed the normals of the faces in
  // faceSel (every face when faceSel is null or useSel is false) and
  // specifies their corners.
  void MakeNormalsExplicit(bool useSel = true, const BitArray* faceSel = nullptr, bool value = true);

  DWORD GetFlags() const { return flags_; }
  bool GetFlag(DWORD f) const { return (flags_ & f) != 0; }
  void SetFlag(DWORD f, bool value = true) { if (value) flags_ |= f; else flags_ &= ~f; }
  void ClearFlag(DWORD f) { flags_ &= ~f; }

  void SetParent(Mesh* m) { parent_ = m; }
  Mesh* GetParent() const { return parent_; }

  // Brings the normal spec in step with its parent mesh: one face per mesh face,
  // and every corner with a valid normal id. Specified corners keep their
  // normals; the others get normals computed from the smoothing groups
  // (corners around a vertex whose faces share a group share one normal).
  // Normals that no specified corner uses are recomputed, so repeated calls
  // give the same result. Without a parent only the ids are checked.
  void CheckNormals();
  // Faces and normals dropped, flags cleared; the parent stays.
  void Clear();

 private:
  std::vector<MeshNormalFace> faces_;
  std::vector<Point3> normals_;
  BitArray explicit_;
  DWORD flags_ = 0;
  Mesh* parent_ = nullptr;
};

// Flags of Mesh::Optimize.
inline constexpr DWORD OPTIMIZE_SAVEMATBOUNDRIES = 0x1;
inline constexpr DWORD OPTIMIZE_SAVESMOOTHBOUNDRIES = 0x2;
inline constexpr DWORD OPTIMIZE_AUTOEDGE = 0x4;

class MeshOpProgress;

class Mesh {
 public:
  std::vector<Point3> verts;
  std::vector<Face> faces;
  BitArray vertSel;
  BitArray faceSel;
  // Three bits per face: bit 3 * face + side.
  BitArray edgeSel;
  DWORD selLevel = MESH_OBJECT;
  DWORD dispFlags = 0;

  Mesh();
  Mesh(const Mesh& o);
  Mesh(Mesh&& o) noexcept;
  Mesh& operator=(const Mesh& o);
  Mesh& operator=(Mesh&& o) noexcept;
  ~Mesh();

  void SetDispFlag(DWORD f) { dispFlags |= f; }
  DWORD GetDispFlag(DWORD f) const { return dispFlags & f; }
  void ClearDispFlag(DWORD f) { dispFlags &= ~f; }

  int getNumVerts() const { return static_cast<int>(verts.size()); }
  int getNumFaces() const { return static_cast<int>(faces.size()); }
  // Without keep the arrays are reset (zero vertices, default faces). With
  // synchSel the selections follow the new size (kept bits when keep).
  // Used map channels and the specified normals get one map face per face.
  bool setNumVerts(int n, bool keep = false, bool synchSel = true);
  bool setNumFaces(int n, bool keep = false, bool synchSel = true);
  Point3& getVert(int i) { return verts[i]; }
  const Point3& getVert(int i) const { return verts[i]; }
  Point3* getVertPtr(int i) { return &verts[i]; }
  void setVert(int i, const Point3& p) { verts[i] = p; }
  void setVert(int i, float x, float y, float z) { verts[i] = Point3(x, y, z); }
  MtlID getFaceMtlIndex(int f) const { return faces[f].getMatID(); }
  void setFaceMtlIndex(int f, MtlID id) { faces[f].setMatID(id); }

  BitArray& VertSel() { return vertSel; }
  BitArray& FaceSel() { return faceSel; }
  BitArray& EdgeSel() { return edgeSel; }
  const BitArray& VertSel() const { return vertSel; }
  const BitArray& FaceSel() const { return faceSel; }
  const BitArray& EdgeSel() const { return edgeSel; }

  // The axis-aligned box of the vertices (through tm when given); empty for
  // a mesh without vertices.
  Box3 getBoundingBox(const Matrix3* tm = nullptr) const;
  // The box is computed on request, so there is nothing to cache.
  void buildBoundingBox() {}

  // Unit face normals and one averaged (area-weighted) normal per vertex.
  void buildNormals();
  // Face normal from the current vertices, unit length when normalize.
  Point3 FaceNormal(int f, bool normalize = false) const;
  // After buildNormals.
  const Point3& getFaceNormal(int f) const { return faceNormals_[f]; }
  const Point3& getNormal(int v) const { return vertNormals_[v]; }
  bool normalsBuilt() const { return normalsBuilt_; }
  void InvalidateGeomCache() { normalsBuilt_ = false; }
  void InvalidateTopologyCache() { normalsBuilt_ = false; }
  // The host builds its display strips and edge list here; the stand-in
  // keeps neither, so this builds what it does keep: the face and vertex
  // normals.
  void BuildStripsAndEdges() { buildNormals(); }

  // Map channels.
  int getNumMaps() const { return static_cast<int>(maps_.size()); }
  // Resizes to channels 0..n-1. Without keep every channel is removed,
  // the hidden ones too; with keep the channels below n stay.
  void setNumMaps(int n, bool keep = false);
  bool mapSupport(int mp) const;
  // Turning a channel on makes room for it and, when it was off, fills it
  // with one map vertex per mesh vertex (white for vertex colours, the
  // positions otherwise) and the mesh's faces. Turning it off empties it.
  void setMapSupport(int mp, bool support = true);
  // Channel mp; throws std::out_of_range for a channel outside -2..getNumMaps()-1.
  MeshMap& Map(int mp);
  const MeshMap& Map(int mp) const;
  int getNumMapVerts(int mp) const { return mapSupport(mp) ? Map(mp).getNumVerts() : 0; }
  int getNumMapFaces(int mp) const { return mapSupport(mp) ? Map(mp).getNumFaces() : 0; }
  void setNumMapVerts(int mp, int n, bool keep = false);
  void setNumMapFaces(int mp, int n, bool keep = false, int oldCt = 0);
  UVVert* mapVerts(int mp);
  TVFace* mapFaces(int mp);
  // Channel 1 and channel 0 by their older names.
  int getNumTVerts() const { return getNumMapVerts(1); }
  void setNumTVerts(int n, bool keep = false) { setNumMapVerts(1, n, keep); }
  void setNumTVFaces(int n, bool keep = false, int oldCt = 0) { setNumMapFaces(1, n, keep, oldCt); }
  int getNumVertCol() const { return getNumMapVerts(0); }
  void setNumVertCol(int n, bool keep = false) { setNumMapVerts(0, n, keep); }
  void setNumVCFaces(int n, bool keep = false, int oldCt = 0) { setNumMapFaces(0, n, keep, oldCt); }

  // Gives channel mp (made when missing) one map vertex per vertex and the
  // mesh's faces as its map faces. Planar: each vertex p, taken through tm,
  // maps the square [-1, 1]^2 onto [0, 1]^2: u = (p.x + 1) / 2 * utile,
  // v = (p.y + 1) / 2 * vtile, w = 0; a flip mirrors its coordinate within
  // the tile (u becomes utile - u). Other types and cap are not the stand-in's:
  // the channel is left as it is.
  void ApplyUVWMap(int type, float utile, float vtile, float wtile, int uflip, int vflip, int wflip, int cap,
                   const Matrix3& tm, int mp = 1);

  // Per-vertex float channels (soft selection, weights, ...).
  static constexpr int kMaxVData = 100;
  bool vDataSupport(int ch) const;
  void setVDataSupport(int ch, bool support = true);
  float* vertexFloat(int ch);
  const float* vertexFloat(int ch) const;
  void freeVData(int ch);
  void freeAllVData();

  // Specified normals.
  MeshNormalSpec* GetSpecifiedNormals() { return normalSpec_.get(); }
  const MeshNormalSpec* GetSpecifiedNormals() const { return normalSpec_.get(); }
  // Gives the mesh an (empty) normal spec when it has none.
  void SpecifyNormals();
  void ClearSpecifiedNormals() { normalSpec_.reset(); }

  // Editing. Removals keep the order of what stays and carry the
  // selections, map faces, specified-normal faces and vertex data along.
  // Deletes the faces set in faces; with isoVerts, it is sized to the
  // vertices and marks those that only deleted faces used (they stay).
  void DeleteFaceSet(const BitArray& faces, BitArray* isoVerts = nullptr);
  // Deletes the vertices set in verts and every face using one of them.
  void DeleteVertSet(const BitArray& verts);
  // Deletes the vertices no face uses.
  void DeleteIsoVerts();
  // Deletes, in every used channel, the map vertices no map face uses.
  void DeleteIsoMapVerts();
  // Sets in set (sized to the faces when it is not) the faces of f's
  // element: the faces reachable from f across shared edges. Pass the
  // mesh's face adjacency when there is one, to save building it per call.
  void ElementFromFace(int f, BitArray& set, const AdjFaceList* adjacency = nullptr) const;
  // Appends copies of the faces set in fset (ascending) with copies of the
  // vertices they use (ascending, after the existing vertices; vertex data
  // copied) and, in every used map channel, of their map vertices. The
  // copies keep the faces' flags, materials and smoothing; they are not
  // selected.
  void CloneFaces(const BitArray& fset);
  // Reverses face f's winding (corners 1 and 2 swap), with its edge
  // visibility and selection, map faces and normal ids in step. The
  // normal vectors themselves are left as they are.
  void FlipNormal(int f);

  // Merges coplanar faces: faces joined by edges whose normals agree within
  // normThresh (radians) and, with OPTIMIZE_SAVEMATBOUNDRIES, whose material
  // ids are equal, form patches of at most 512 faces (the selected faces
  // only at the face level); a patch bounded by one simple loop is
  // triangulated again from its border vertices, with its inner edges
  // hidden, and its inner vertices go. Border vertices all stay (no edge
  // collapse: edgeThresh, bias and maxEdge are not used), so neighbouring
  // patches still meet vertex to vertex. A patch with a hole or a pinch
  // stays as it is. Which faces merge, and how they are triangulated, is
  // this stand-in's. Specified normals are dropped when anything merged.
  void Optimize(float normThresh, float edgeThresh, float bias, float maxEdge, DWORD flags,
                MeshOpProgress* prog = nullptr);

  // Empties the mesh: geometry, selections, channels, normals.
  void FreeAll();

  // Viewport: draws the mesh into gw under its current transform (recorded,
  // see graphics_window.h); select hit-tests it against hr and says whether
  // it was hit; snap offers every vertex under tm. rp, compFlags and
  // abortOnHit change nothing the stand-in draws.
  void render(GraphicsWindow* gw, Material* ma, RECT* rp, int compFlags, int numMat = 1);
  int select(GraphicsWindow* gw, Material* ma, HitRegion* hr, int abortOnHit = 0, int numMat = 1);
  void snap(GraphicsWindow* gw, SnapInfo* snap, IPoint2* p, const Matrix3& tm);
  // The mesh display interface (IMESH_DISPLAY2_INTERFACE_ID), else null.
  BaseInterface* GetInterface(Interface_ID id);

 private:
  void CopyFrom(const Mesh& o);
  // Keeps the faces whose keep entry is true, in order.
  void CompactFaces(const std::vector<char>& keep);
  // Keeps the vertices whose keep entry is true and renumbers the faces.
  void CompactVerts(const std::vector<char>& keep);
  void Adopt(Mesh&& o) noexcept;
  static void CheckChannel(int mp);

  std::vector<MeshMap> maps_;
  MeshMap hiddenMaps_[NUM_HIDDENMAPS];
  std::vector<std::optional<std::vector<float>>> vData_;
  std::unique_ptr<MeshNormalSpec> normalSpec_;
  std::vector<Point3> faceNormals_;
  std::vector<Point3> vertNormals_;
  bool normalsBuilt_ = false;
  // Made on first request; bound to this mesh, so never copied or moved.
  std::unique_ptr<MaxSDK::Graphics::IMeshDisplay2> display_;
};
