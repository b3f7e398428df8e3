#pragma once
// Materials and texture maps: the stand-in needs their identity, names and
// how materials nest (a multi-material's sub-materials), not their shading.
//
// Material library file (written by SaveMaterialLibrary, read by
// LoadMaterialLibrary / ReadMaterialLibrary), little-endian, packed:
//   magic     8 bytes  "QVMTLLIB"
//   version   u32      1
//   count     u32      materials at the top level
//   count material records:
//     kind    u8       1 standard, 2 multi-material
//     name    u32 byte length, then that many bytes of UTF-8 (no terminator)
//     standard: diffuse colour, 3 f32
//     multi:    slot count u32, then per slot a u8 (1 = a material record
//               follows, 0 = empty slot)
// Multi-materials nest at most kMaxMaterialDepth deep. Every count is
// checked against the bytes left before anything is allocated; a damaged
// file is refused as a whole and leaves the library empty.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/class_id.h"
#include "host/geom.h"
#include "host/ref.h"
#include "host/strings.h"

class Mesh;

class MtlBase : public ReferenceTarget {
 public:
  MtlBase();
  ~MtlBase() override;
  const MSTR& GetName() const { return name_; }
  void SetName(const MSTR& s) { name_ = s; }

 private:
  MSTR name_;
};

class Mtl : public MtlBase {
 public:
  Mtl();
  ~Mtl() override;
  SClass_ID SuperClassID() override;
  // Sub-materials (a multi-material's slots; none for a plain material).
  virtual int NumSubMtls();
  virtual Mtl* GetSubMtl(int i);
  virtual void SetSubMtl(int i, Mtl* m);
};

inline constexpr Class_ID DMTL_CLASS_ID(0x00000002, 0);
inline constexpr Class_ID MULTI_CLASS_ID(0x00000200, 0);

// The host's standard material: a name and a diffuse colour.
class StdMat : public Mtl {
 public:
  StdMat();
  ~StdMat() override;
  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  Point3 GetDiffuse() const { return diffuse_; }
  void SetDiffuse(const Point3& c) { diffuse_ = c; }
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  Point3 diffuse_{0.5f, 0.5f, 0.5f};
};

// The host's multi/sub-object material: numbered slots, each a reference to
// a sub-material or empty. Face material id k uses slot k mod the slot count.
class MultiMtl : public Mtl {
 public:
  MultiMtl();
  ~MultiMtl() override;
  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  int NumSubMtls() override;
  Mtl* GetSubMtl(int i) override;
  void SetSubMtl(int i, Mtl* m) override;
  // Resizes the slots; slots beyond n are released.
  void SetNumSubMtls(int n);

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  BOOL CanReference(int i, RefTargetHandle rtarg) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  std::vector<Mtl*> subs_;
};

StdMat* NewDefaultStdMat();
MultiMtl* NewDefaultMultiMtl();

// Brings a mesh's face material ids within the material's sub-materials:
// id mod the sub-material count, and 0 for a material without
// sub-materials (it has one look for every face). Null leaves the mesh.
void FitMeshIDsToMaterial(Mesh& mesh, Mtl* mtl);

// A new multi-material holding the slots of m1 (m1 itself when it has no
// sub-materials) followed by those of m2 (likewise); mat2Offset receives the
// slot where m2's part begins, which is what the faces of m2's mesh add to
// their ids. Either may be null (an empty slot).
Mtl* CombineMaterials(Mtl* m1, Mtl* m2, int& mat2Offset);

// A library of materials (the host's material library). It holds a reference
// to each entry, so an entry lives while the library (or anything else)
// references it.
class MtlBaseLib : public ReferenceMaker {
 public:
  MtlBaseLib();
  ~MtlBaseLib() override;
  int Count() const { return static_cast<int>(items_.size()); }
  MtlBase* operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  // Appends unless already present; returns its index.
  int Add(MtlBase* m);
  void Remove(MtlBase* m);
  void DeleteAll();

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  BOOL CanReference(int i, RefTargetHandle rtarg) override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  std::vector<MtlBase*> items_;
};

inline constexpr int kMaxMaterialDepth = 16;

namespace host {

// The library file's bytes; materials the format cannot hold (not a
// standard or multi-material) are written as standard materials with
// their name.
std::vector<std::uint8_t> WriteMaterialLibrary(MtlBaseLib& lib);
// Replaces the library's content with the file's materials; on damaged
// bytes the library is left empty, false returned and error says why.
bool ReadMaterialLibrary(const std::uint8_t* data, std::size_t size, MtlBaseLib& lib, MSTR* error = nullptr);

}  // namespace host

// The host's material library files. Save returns false when the file
// cannot be written; load returns false for a missing or damaged file (the
// library is then empty; error says why when given).
bool SaveMaterialLibrary(const MCHAR* path, MtlBaseLib& lib);
bool LoadMaterialLibrary(const MCHAR* path, MtlBaseLib& lib, MSTR* error = nullptr);
