// Materials the cache writes beside its files: the combination helpers and
// the library file.
#include <gtest/gtest.h>

#include "cache_fixtures.h"
#include "host/mesh.h"
#include "host/mtl.h"
#include "host/interface.h"
#include "host/scene_file.h"

using namespace cachetest;

namespace {

// A library of a standard material and a multi-material with a standard
// material, an empty slot and a nested multi-material.
void FillLibrary(MtlBaseLib& lib) {
  StdMat* rock = NewDefaultStdMat();
  rock->SetName(L"Rock \u00e9");
  rock->SetDiffuse(Point3(0.25f, 0.5f, 0.75f));
  MultiMtl* multi = NewDefaultMultiMtl();
  multi->SetName(L"Parts");
  // The slots are made before any is filled. Slot 1 is left alone and must still be empty after a
  // round trip.
  multi->SetNumSubMtls(3);
  StdMat* glass = NewDefaultStdMat();
  glass->SetName(L"Glass");
  multi->SetSubMtl(0, glass);
  MultiMtl* inner = NewDefaultMultiMtl();
  inner->SetName(L"Inner");
  inner->SetNumSubMtls(1);
  // The same rock is also the library's first entry, so one material is reached by two paths, one
  // of them two levels down.
  inner->SetSubMtl(0, rock);
  multi->SetSubMtl(2, inner);
  lib.Add(rock);
  lib.Add(multi);
}

}  // namespace

// Field checks cover the name, colour and nesting. The byte comparison at the end covers whatever
// they don't read. The colour parts are exact in binary, so plain equality works after the trip
// through the file.
TEST(MaterialLibrary, RoundTripsThroughItsFile) {
  MtlBaseLib lib;
  FillLibrary(lib);
  const std::wstring path = ScratchPath("round.mat");
  ASSERT_TRUE(SaveMaterialLibrary(path.c_str(), lib));
  MtlBaseLib back;
  MSTR error;
  ASSERT_TRUE(LoadMaterialLibrary(path.c_str(), back, &error)) << Narrow(error.str());
  ASSERT_EQ(back.Count(), 2);
  // The cast checks that the material came back as its own class and not merely as some material
  // with the right name.
  auto* rock = dynamic_cast<StdMat*>(back[0]);
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->GetName(), MSTR(L"Rock \u00e9"));
  EXPECT_EQ(rock->GetDiffuse().z, 0.75f);
  auto* multi = dynamic_cast<MultiMtl*>(back[1]);
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->NumSubMtls(), 3);
  EXPECT_EQ(multi->GetSubMtl(0)->GetName(), MSTR(L"Glass"));
  EXPECT_EQ(multi->GetSubMtl(1), nullptr);
  ASSERT_EQ(multi->GetSubMtl(2)->NumSubMtls(), 1);
  EXPECT_EQ(multi->GetSubMtl(2)->GetSubMtl(0)->GetName(), MSTR(L"Rock \u00e9"));
  // Writing what was read gives the same bytes.
  EXPECT_EQ(host::WriteMaterialLibrary(back), host::WriteMaterialLibrary(lib));
}

TEST(MaterialLibrary, EveryDamagedFileIsRefusedAndLeavesTheLibraryEmpty) {
  MtlBaseLib lib;
  FillLibrary(lib);
  const std::vector<std::uint8_t> bytes = host::WriteMaterialLibrary(lib);
  MtlBaseLib target;
  // Tries every shorter length, from an empty buffer to one byte short, so each field of the
  // format gets cut somewhere.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // Each failed read empties the library, so a material is added again every round. Otherwise a
    // count of 0 would prove nothing after the first.
    target.Add(NewDefaultStdMat());
    MSTR error;
    EXPECT_FALSE(host::ReadMaterialLibrary(bytes.data(), n, target, &error)) << n;
    EXPECT_EQ(target.Count(), 0) << n;
    EXPECT_FALSE(error.isNull()) << n;
  }
  // A byte too many, a slot count far past the file, an unknown kind.
  std::vector<std::uint8_t> longer = bytes;
  // The reader must use up the buffer exactly; one byte left over is enough for a refusal.
  longer.push_back(0);
  EXPECT_FALSE(host::ReadMaterialLibrary(longer.data(), longer.size(), target));
  std::vector<std::uint8_t> kind = bytes;
  kind[16] = 9;
  EXPECT_FALSE(host::ReadMaterialLibrary(kind.data(), kind.size(), target));
  std::vector<std::uint8_t> count = bytes;
  // Sets the low and high bytes of the four-byte count at offset 12. The result is at least
  // 0x7f0000ff and still positive as a signed number, so a check for negative counts alone would
  // not stop it.
  count[12] = 0xff;
  count[15] = 0x7f;
  EXPECT_FALSE(host::ReadMaterialLibrary(count.data(), count.size(), target));
  // The untouched bytes load into the same library, so the refusals above came from the changes
  // and left nothing behind that blocks a later read. The two materials loaded here then show that
  // a missing file empties the library as well.
  EXPECT_TRUE(host::ReadMaterialLibrary(bytes.data(), bytes.size(), target));
  EXPECT_EQ(target.Count(), 2);
  MSTR error;
  EXPECT_FALSE(LoadMaterialLibrary(ScratchPath("missing.mat").c_str(), target, &error));
  EXPECT_EQ(target.Count(), 0);
}

TEST(MaterialHelpers, FitAndCombine) {
  Mesh m = MakePlane();
  m.faces[0].setMatID(7);
  m.faces[1].setMatID(2);
  MultiMtl* three = NewDefaultMultiMtl();
  three->SetNumSubMtls(3);
  FitMeshIDsToMaterial(m, three);
  // Ids wrap around the number of slots: 7 % 3 = 1, while 2 already fits. A plain material counts
  // as a single slot, so every id becomes 0 further down.
  EXPECT_EQ(m.faces[0].getMatID(), 1);
  EXPECT_EQ(m.faces[1].getMatID(), 2);
  StdMat* one = NewDefaultStdMat();
  FitMeshIDsToMaterial(m, one);
  EXPECT_EQ(m.faces[0].getMatID(), 0);
  EXPECT_EQ(m.faces[1].getMatID(), 0);

  // Starts at a value the call can't give for these materials, so the 3 must have been written by
  // it. The second material's slots begin after the first's three, which puts it in slot 3 of 4.
  int offset = -1;
  Mtl* c = CombineMaterials(three, one, offset);
  EXPECT_EQ(offset, 3);
  EXPECT_EQ(c->NumSubMtls(), 4);
  EXPECT_EQ(c->GetSubMtl(3), one);
  MtlBaseLib lib;
  lib.Add(c);
  lib.Add(three);
}

TEST(MaterialHelpers, MaterialsSurviveASavedScene) {
  FreshScene();
  MultiMtl* multi = NewDefaultMultiMtl();
  multi->SetName(L"Parts");
  multi->SetNumSubMtls(2);
  StdMat* glass = NewDefaultStdMat();
  glass->SetName(L"Glass");
  multi->SetSubMtl(1, glass);
  INode* node = AddMeshNode(L"Holder", MakePlane());
  node->SetMtl(multi);
  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
  ASSERT_TRUE(host::LoadSceneFromBytes(bytes).ok);
  // The node is looked up again by name because the pointers from before the load belong to the
  // old scene.
  INode* loaded = GetCOREInterface()->GetINodeByName(L"Holder");
  ASSERT_NE(loaded, nullptr);
  Mtl* m = loaded->GetMtl();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ClassID(), MULTI_CLASS_ID);
  EXPECT_EQ(m->GetName(), MSTR(L"Parts"));
  ASSERT_EQ(m->NumSubMtls(), 2);
  // The empty slot keeps its place. If empty slots were skipped on saving, Glass would turn up in
  // slot 0.
  EXPECT_EQ(m->GetSubMtl(0), nullptr);
  ASSERT_NE(m->GetSubMtl(1), nullptr);
  EXPECT_EQ(m->GetSubMtl(1)->GetName(), MSTR(L"Glass"));
  host::ResetScene();
}
