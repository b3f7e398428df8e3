// Scene files: a scene saves and loads back identical, and damaged files are
// refused whole without touching the current scene.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/scene_file.h"
#include "host/triobj.h"
#include "test_classes.h"

using namespace testing_host;

namespace {

// Two boxes, one under the other, one modifier instance on both with a table,
// a string, a node table and a moved gizmo; a plain mesh node.
void build_scene() {
  FreshHost();
  Interface* ip = GetCOREInterface();
  ip->SetTime(480);
  INode* a = ip->CreateObjectNode(new BoxObject(Point3(100, 50, 25)));
  INode* b = ip->CreateObjectNode(new BoxObject(Point3(1, 2, 3)), L"Small \u00e9\u6f22");
  INode* c = ip->CreateObjectNode(CreateNewTriObject());
  a->SetNodeTM(0, TransMatrix(Point3(5, 6, 7)));
  a->AttachChild(b, 1);
  b->SetWireColor(RGB(1, 2, 3));
  ip->SelectNode(b);
  auto* mod = new OffsetModifier;
  mod->saved_tag = 77;
  host::ApplyModifier(a, mod);
  host::ApplyModifier(b, mod);
  mod->pblock->SetValue(kOffset, 0, 12);
  mod->pblock->SetValue(kLabel, 0, L"label \u00fc");
  mod->pblock->SetValue(kImage, 0, L"images/wall \u00e9.png");
  const Point3 pts[2] = {{1, 2, 3}, {4, 5, 6}};
  mod->pblock->Append(kPoints, 2, pts);
  mod->pblock->Append(kTargets, 1, &c);
  mod->pblock->SetCount(kPicked, 1);
  mod->pblock->SetValue(kPicked, 0, c, 0);
  AnimateOn();
  mod->pblock->SetValue(kScale, 160, 4.0f);
  AnimateOff();
  SetXFormPacket move(Point3(0, 0, 9));
  mod->gizmo->SetValue(0, &move, 1, CTRL_RELATIVE);
  a->EvalWorldState(480);  // gives both mod contexts their local data
  b->EvalWorldState(480);
}

// A text account of the scene that two equal scenes share.
std::string describe() {
  std::string out;
  Interface* ip = GetCOREInterface();
  out += host::format_narrow("t=%d range=%d..%d\n", ip->GetTime(), ip->GetAnimRange().Start(), ip->GetAnimRange().End());
  for (INode* n : host::SceneNodesInTreeOrder()) {
    const Matrix3 tm = n->GetNodeTM(0);
    out += host::format_narrow("node %S h=%u parent=%S sel=%d wire=%u tm=%g,%g,%g\n", n->GetName(), n->GetHandle(),
                               n->GetParentNode() ? n->GetParentNode()->GetName() : L"-", n->Selected(),
                               n->GetWireColor(), tm.GetTrans().x, tm.GetTrans().y, tm.GetTrans().z);
    IDerivedObject* d = host::GetDerivedObject(n);
    Object* base = d ? d->GetObjRef() : n->GetObjectRef();
    MSTR cls;
    if (base) base->GetClassName(cls, false);
    out += "  object " + cls.ToUTF8().str() + "\n";
    if (!d) continue;
    for (int i = 0; i < d->NumModifiers(); ++i) {
      auto* m = dynamic_cast<OffsetModifier*>(d->GetModifier(i));
      ModContext* mc = d->GetModContext(i);
      auto* ld = dynamic_cast<OffsetModData*>(mc->localData);
      out += host::format_narrow("  mod tag=%d box=%g,%g,%g data=%d\n", m ? m->saved_tag : -1, mc->box->pmax.x,
                                 mc->box->pmax.y, mc->box->pmax.z, ld ? 1 : 0);
      if (!m) continue;
      IParamBlock2* pb = m->pblock;
      out += host::format_narrow("  offset=%d label=%S points=%d targets=%S picked=%S\n", pb->GetInt(kOffset),
                                 pb->GetStr(kLabel), pb->Count(kPoints),
                                 pb->GetINode(kTargets) ? pb->GetINode(kTargets)->GetName() : L"-",
                                 pb->GetINode(kPicked) ? pb->GetINode(kPicked)->GetName() : L"-");
      Matrix3 g;
      Interval iv = FOREVER;
      m->gizmo->GetValue(0, &g, iv);
      out += host::format_narrow("  gizmo=%g scale@80=%g\n", g.GetTrans().z, pb->GetFloat(kScale, 80));
      PBBitmap* image = pb->GetBitmap(kImage);
      out += host::format_narrow("  image=%S\n", image ? image->bi.Name() : L"-");
    }
  }
  return out;
}

}  // namespace

TEST(SceneFile, SavesAndLoadsBackIdentical) {
  build_scene();
  const std::string before = describe();
  MSTR err;
  const auto bytes = host::SaveSceneToBytes(&err);
  ASSERT_FALSE(bytes.empty()) << err.ToUTF8().str();
  host::ResetScene();
  ASSERT_TRUE(host::SceneNodes().empty());
  const auto r = host::LoadSceneFromBytes(bytes);
  ASSERT_TRUE(r.ok) << r.error.ToUTF8().str();
  EXPECT_EQ(describe(), before);
  // The loaded scene is one scene again: one modifier instance on two nodes.
  auto nodes = host::SceneNodes();
  ASSERT_EQ(nodes.size(), 3u);
  IDerivedObject* da = host::GetDerivedObject(nodes[0]);
  IDerivedObject* db = host::GetDerivedObject(nodes[1]);
  ASSERT_TRUE(da && db);
  EXPECT_EQ(da->GetModifier(0), db->GetModifier(0));
  auto* mod = static_cast<OffsetModifier*>(da->GetModifier(0));
  EXPECT_EQ(mod->pblock->GetPoint3(kPoints, 0, 1), Point3(4, 5, 6));
  // It evaluates and saves to the same bytes.
  auto* tri = dynamic_cast<TriObject*>(nodes[0]->EvalWorldState(0).obj);
  ASSERT_NE(tri, nullptr);
  EXPECT_FLOAT_EQ(tri->GetMesh().getBoundingBox().pmin.x, 12.0f);
  EXPECT_EQ(host::SaveSceneToBytes(), bytes);
  // New nodes continue the handles.
  INode* fresh = GetCOREInterface()->CreateObjectNode(new BoxObject);
  for (INode* n : nodes) EXPECT_NE(n->GetHandle(), fresh->GetHandle());
}

TEST(SceneFile, FilesAreWrittenWholeAndReadBack) {
  build_scene();
  const std::string before = describe();
  const std::wstring path = L"/tmp/qv_scene_test_\u00e9.qvs";
  const auto w = host::SaveScene(path);
  ASSERT_TRUE(w.ok) << w.error.ToUTF8().str();
  host::ResetScene();
  const auto r = host::LoadScene(path);
  ASSERT_TRUE(r.ok) << r.error.ToUTF8().str();
  EXPECT_EQ(describe(), before);
  std::remove(host::wide_to_utf8(path).c_str());
  const auto missing = host::LoadScene(L"/tmp/does/not/exist.qvs");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.str().find(L"cannot be opened"), std::wstring::npos);
  const auto unwritable = host::SaveScene(L"/tmp/does/not/exist/scene.qvs");
  EXPECT_FALSE(unwritable.ok);
}

TEST(SceneFile, EveryCutOfAFileIsRefusedAndLeavesTheSceneAlone) {
  build_scene();
  const auto bytes = host::SaveSceneToBytes();
  const std::string before = describe();
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const auto r = host::LoadSceneFromBytes(bytes.data(), n);
    ASSERT_FALSE(r.ok) << "a file cut to " << n << " bytes loaded";
    ASSERT_FALSE(r.error.isNull());
    // Past the first chunk header the file is known for a scene, cut short.
    if (n >= 6) {
      ASSERT_NE(r.error.str().find(L"the file is cut short: it holds " + std::to_wstring(n) + L" of its " +
                                   std::to_wstring(bytes.size()) + L" bytes"),
                std::wstring::npos)
          << r.error.str();
    }
  }
  EXPECT_EQ(describe(), before);
}

TEST(SceneFile, DamagedBytesLoadOrAreRefusedWhole) {
  build_scene();
  const auto bytes = host::SaveSceneToBytes();
  std::mt19937 rng(12345);
  int refused = 0, loaded = 0;
  for (int round = 0; round < 600; ++round) {
    auto damaged = bytes;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    const std::string before = describe();
    const auto r = host::LoadSceneFromBytes(damaged);
    if (!r.ok) {
      ++refused;
      EXPECT_FALSE(r.error.isNull());
      ASSERT_EQ(describe(), before);  // never half a scene
    } else {
      ++loaded;
      // Whatever loaded is a working scene.
      for (INode* n : host::SceneNodes()) n->EvalWorldState(0);
      host::SaveSceneToBytes();
      build_scene();
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

TEST(SceneFile, RefusesFilesOfUnknownClassesWithTheirIds) {
  build_scene();
  auto bytes = host::SaveSceneToBytes();
  // The test box's class id, as stored: replace it by one nobody registered.
  const std::uint32_t a = kBoxObjectClassID.PartA();
  bool patched = false;
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], &a, 4) == 0) {
      bytes[i] ^= 0xff;
      patched = true;
      break;
    }
  ASSERT_TRUE(patched);
  const auto r = host::LoadSceneFromBytes(bytes);
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.error.str().find(L"class the host does not know"), std::wstring::npos) << r.error.ToUTF8().str();
}

namespace {

// A chunk as stored: 16-bit id, 32-bit length with the container bit, then
// data or sub-chunks.
struct RawChunk {
  std::uint16_t id = 0;
  bool container = false;
  std::vector<std::uint8_t> data;
  std::vector<RawChunk> children;
};

std::vector<RawChunk> parse_chunks(const std::uint8_t* p, std::size_t n) {
  std::vector<RawChunk> out;
  std::size_t pos = 0;
  while (pos + 6 <= n) {
    RawChunk c;
    std::uint32_t len = 0;
    std::memcpy(&c.id, p + pos, 2);
    std::memcpy(&len, p + pos + 2, 4);
    c.container = (len & 0x80000000u) != 0;
    len &= 0x7fffffffu;
    if (len < 6 || pos + len > n) break;
    if (c.container) c.children = parse_chunks(p + pos + 6, len - 6);
    else c.data.assign(p + pos + 6, p + pos + len);
    out.push_back(std::move(c));
    pos += len;
  }
  return out;
}

void write_chunk(const RawChunk& c, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + 6);
  if (c.container) {
    for (const RawChunk& k : c.children) write_chunk(k, out);
  } else {
    out.insert(out.end(), c.data.begin(), c.data.end());
  }
  std::uint32_t len = static_cast<std::uint32_t>(out.size() - start);
  if (c.container) len |= 0x80000000u;
  std::memcpy(&out[start], &c.id, 2);
  std::memcpy(&out[start + 2], &len, 4);
}

}  // namespace

// Every object in a file carries its class, its references and its data; a
// file where any of them is missing, the chunk lengths all in order, is
// refused. (An object without its data loaded as a half-made object: a
// parameter block without a description, which then could not be saved.)
TEST(SceneFile, RefusesObjectsMissingAPart) {
  build_scene();
  const auto bytes = host::SaveSceneToBytes();
  const std::string before = describe();
  const std::vector<RawChunk> file = parse_chunks(bytes.data(), bytes.size());
  ASSERT_EQ(file.size(), 1u);
  std::vector<std::uint8_t> same;
  write_chunk(file[0], same);
  ASSERT_EQ(same, bytes);  // the walk reads the layout as it is
  ASSERT_EQ(file[0].children.size(), 2u);  // header, objects
  const RawChunk& objects = file[0].children[1];
  ASSERT_GT(objects.children.size(), 3u);
  int tried = 0;
  for (std::size_t o = 0; o < objects.children.size(); ++o) {
    for (std::size_t part = 0; part < objects.children[o].children.size(); ++part) {
      RawChunk cut = file[0];
      auto& parts = cut.children[1].children[o].children;
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(part));
      std::vector<std::uint8_t> damaged;
      write_chunk(cut, damaged);
      const auto r = host::LoadSceneFromBytes(damaged);
      ASSERT_FALSE(r.ok) << "object " << o << " loaded without its part " << part;
      EXPECT_FALSE(r.error.isNull());
      ++tried;
    }
  }
  EXPECT_GE(tried, 3 * static_cast<int>(objects.children.size()));
  EXPECT_EQ(describe(), before);
}

// A damaged block that declares millions of referenced entries, which the file
// is far too small to hold, is refused before anything is allocated for them.
TEST(SceneFile, RefusesReferenceTablesLargerThanTheFile) {
  build_scene();
  const std::string before = describe();
  std::ifstream in("tests/host/data/huge_reference_table.qvs", std::ios::binary);
  ASSERT_TRUE(in) << "run from the source tree";
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto r = host::LoadSceneFromBytes(bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isNull());
  EXPECT_EQ(describe(), before);
}
