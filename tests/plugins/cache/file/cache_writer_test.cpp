// The cache writer against a checked-in file and an independent reading of
// the bytes, its error codes and its refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cache_fixtures.h"
#include "file/cache_format.h"
#include "file/cache_writer.h"
#include "host/interface.h"

using namespace QuarvexTools;
using namespace cachetest;

namespace {

const char* kGolden = "data/two_nodes_v2.qvc";
const char* kGoldenV1 = "data/two_nodes_v1.qvc";

// Builds the fixed scene, writes it over ticks 0 to 100 in steps of 30 and returns the file's
// bytes. The checks inside are EXPECT, not ASSERT, because gtest's fatal assertions need a
// function that returns void; a failed write therefore still reaches the read at the end.
std::vector<std::uint8_t> WriteGolden(const std::string& name, int version, MtlBaseLib* keep = nullptr) {
  GoldenScene g = MakeGoldenScene();
  const std::wstring path = ScratchPath(name);
  qvCacheWriter w(path, Matrix3(), 0, 100, 30, version);
  // The order of these calls is part of the expected bytes: it makes the box node 0 and the plane
  // node 1, and it decides which material comes first in the merge.
  EXPECT_TRUE(w.addNode(g.box, 0));
  EXPECT_TRUE(w.addNode(g.plane, 0));
  EXPECT_TRUE(w.write(g.ranges)) << w.getError();
  // The writer goes out of scope on return, so a caller that wants to look at the material has to
  // receive it here, through a library that outlives this function.
  if (keep && w.getMaterial()) keep->Add(w.getMaterial());
  return ReadFileBytes(Narrow(path));
}

// The checked-in file, rewritten from the run when QV_WRITE_GOLDEN is set.
std::vector<std::uint8_t> Golden(const char* rel, const std::vector<std::uint8_t>& now) {
  // With the variable set, the file is replaced before it is read back, so the byte comparison
  // then compares the run with itself. The field checks after it still test the content.
  if (std::getenv("QV_WRITE_GOLDEN")) WriteFileBytes(SourcePath(rel), now);
  return ReadFileBytes(SourcePath(rel));
}

}  // namespace

// Checks the same bytes twice: against the stored file, which catches any change, and through
// ParseCache, which says which field is wrong. The parser is separate from the writer, so a layout
// mistake would have to be made in both to pass.
TEST(CacheWriter, TwoNodesGiveTheCheckedInFileByteForByte) {
  MtlBaseLib lib;
  const std::vector<std::uint8_t> bytes = WriteGolden("golden.qvc", 2, &lib);
  EXPECT_EQ(bytes, Golden(kGolden, bytes));

  const ParsedCache c = ParseCache(bytes);
  ASSERT_TRUE(c.ok) << c.why;
  EXPECT_EQ(c.version, 2);
  EXPECT_EQ(c.reserved, 0);
  EXPECT_EQ(c.start, 0);
  EXPECT_EQ(c.end, 100);
  EXPECT_EQ(c.step, 30);
  EXPECT_EQ(c.fps, 30);
  EXPECT_EQ(c.N, 2);
  // Samples lie at ticks 0, 30, 60 and 90. The next would be 120, past the end, so S is 100 / 30 +
  // 1 = 4 and the end tick itself has no sample.
  EXPECT_EQ(c.S, 4);
  // Each node takes 49 bytes per sample, so two nodes take 98.
  EXPECT_EQ(c.bps, 98);
  EXPECT_EQ(c.nodeBlock, 256);
  // The node block, walked with 56-byte faces, ends where the animation starts.
  EXPECT_EQ(static_cast<std::size_t>(c.animBlock), c.nodeBlockEnd);
  // The animation is the last thing in a version 2 file: 4 samples of 98 bytes, 392 in all, and
  // nothing after them.
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(c.animBlock + 4 * 98));
  // The flag is set because the plane is hidden in the first sample. The two-buffer test, where
  // both nodes cover the whole range, expects 0.
  EXPECT_EQ(c.hasVis, 1);
  EXPECT_EQ(bytes[8], 0);
  // Bytes 46 to 53 hold the two deformation offsets once a section has been appended, so in a
  // plain version 2 file they must be zero like the rest of the header's tail.
  for (int i = 46; i < 256; ++i) ASSERT_EQ(bytes[static_cast<std::size_t>(i)], 0) << "header byte " << i;

  ASSERT_EQ(c.nodes.size(), 2u);
  const ParsedNode& box = c.nodes[0];
  const ParsedNode& plane = c.nodes[1];
  EXPECT_EQ(box.name, "Box");
  EXPECT_EQ(plane.name, "Plane");
  EXPECT_EQ(box.V, 8);
  EXPECT_EQ(box.F, 12);
  EXPECT_EQ(plane.V, 4);
  EXPECT_EQ(plane.F, 2);
  // Three minimum coordinates, then three maximum ones. The plane is 2 by 1 and flat, so its z is
  // 0 at both ends.
  const float boxBox[6] = {0, 0, 0, 1, 1, 1};
  const float planeBox[6] = {0, 0, 0, 2, 1, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(box.box[i], boxBox[i]);
    EXPECT_EQ(plane.box[i], planeBox[i]);
  }
  // Every node lists the union 1, 2, 3; filled channels have a zero map
  // vertex per mesh vertex and the geometric faces as map faces.
  const std::vector<std::pair<int, int>> boxChannels = {{1, 8}, {2, 8}, {3, 8}};
  const std::vector<std::pair<int, int>> planeChannels = {{1, 4}, {2, 4}, {3, 4}};
  EXPECT_EQ(box.channels, boxChannels);
  EXPECT_EQ(plane.channels, planeChannels);
  // Flattens the faces to three vertex indices each, the layout of mapFaces, so that both can be
  // compared as one list. The box gives 12 * 3 = 36 entries.
  auto geometricFaces = [](const ParsedNode& n) {
    std::vector<int> out;
    for (const auto& f : n.faces) out.insert(out.end(), f.v, f.v + 3);
    return out;
  };
  // These are the channels the writer had to fill: the box has no channel 2 of its own, and the
  // plane has neither 1 nor 3.
  for (auto [node, ch] : {std::pair{&box, 2}, std::pair{&plane, 1}, std::pair{&plane, 3}}) {
    for (float v : node->mapVerts.at(ch)) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(node->mapFaces.at(ch), geometricFaces(*node));
  }
  // One value from a channel each node does have, to show that filling the gaps leaves real map
  // vertices alone.
  EXPECT_EQ(plane.mapVerts.at(2)[3], 0.25f);
  EXPECT_EQ(box.mapVerts.at(3)[3], 0.1f);
  EXPECT_EQ(box.normalsByte, 0);
  EXPECT_EQ(plane.normalsByte, 1);

  // Faces: edge bits, selection, smoothing, ids after the material merge
  // (the box's material first, the plane's after it), corner normals.
  EXPECT_EQ(plane.faces[0].edges, 0x3);
  EXPECT_EQ(plane.faces[1].edges, 0x6);
  EXPECT_EQ(plane.faces[0].selected, 0);
  EXPECT_EQ(plane.faces[1].selected, 1);
  EXPECT_EQ(plane.faces[1].smGroup, 2);
  for (const auto& f : box.faces) {
    EXPECT_EQ(f.matId, 0);
    // The box has no normals of its own, yet its version 2 faces still carry the fields, filled
    // with zeros. The face size thus does not depend on the normals byte.
    for (float n : f.normals) EXPECT_EQ(n, 0.0f);
  }
  for (const auto& f : plane.faces) EXPECT_EQ(f.matId, 1);
  EXPECT_FLOAT_EQ(plane.faces[0].normals[4], 0.6f);
  EXPECT_FLOAT_EQ(plane.faces[1].normals[8], -1.0f);

  // Animation: the box moves 3 units per sample, the plane joins at tick 30.
  ASSERT_EQ(c.samples.size(), 4u);
  // Sample s lies at tick 30 * s, so the box stands at 0, 3, 6 and 9. The plane's transform is
  // expected in sample 0 as well, although it is hidden there: visibility does not blank the
  // matrix.
  for (int s = 0; s < 4; ++s) {
    const auto& b = c.samples[static_cast<std::size_t>(s)][0];
    const auto& p = c.samples[static_cast<std::size_t>(s)][1];
    EXPECT_FLOAT_EQ(b.tm[9], 3.0f * static_cast<float>(s));
    EXPECT_FLOAT_EQ(b.tm[0], 1.0f);
    EXPECT_EQ(b.visible, 1);
    EXPECT_FLOAT_EQ(p.tm[10], 5.0f);
    EXPECT_EQ(p.visible, s == 0 ? 0 : 1);
  }

  Mtl* combined = dynamic_cast<Mtl*>(lib[0]);
  ASSERT_NE(combined, nullptr);
  // The material takes its name from the file name without the extension, here golden.qvc.
  EXPECT_EQ(combined->GetName(), MSTR(L"golden"));
  ASSERT_EQ(combined->NumSubMtls(), 2);
  EXPECT_EQ(combined->GetSubMtl(0)->GetName(), MSTR(L"Stone"));
  EXPECT_EQ(combined->GetSubMtl(1)->GetName(), MSTR(L"Glass"));
  host::ResetScene();
}

// Writes the same scene in the older layout. The fields that version 1 lacks are checked by their
// absence, and the node block must still end exactly where the animation starts.
TEST(CacheWriter, VersionOneHasShortFacesAndNoNormalsByte) {
  MtlBaseLib lib;
  const std::vector<std::uint8_t> bytes = WriteGolden("golden_v1.qvc", 1, &lib);
  EXPECT_EQ(bytes, Golden(kGoldenV1, bytes));
  const ParsedCache c = ParseCache(bytes);
  ASSERT_TRUE(c.ok) << c.why;
  EXPECT_EQ(c.version, 1);
  // The parser reports -1 for a byte that the version does not have, which keeps it apart from a
  // stored 0.
  EXPECT_EQ(c.nodes[1].normalsByte, -1);
  EXPECT_EQ(static_cast<std::size_t>(c.animBlock), c.nodeBlockEnd);
  // The version-2 file's node block is longer by 24 bytes per face and one per node.
  const ParsedCache v2 = ParseCache(ReadFileBytes(SourcePath(kGolden)));
  // 24 * 14 + 2 = 338 bytes. A version 2 face has nine normal floats and a version 1 face three,
  // so 56 bytes shrink to 32. The version 2 file is read from disk here, so when both files are
  // regenerated it must be written first.
  EXPECT_EQ(v2.animBlock - c.animBlock, 24 * (12 + 2) + 2);
  for (const auto& f : c.nodes[1].faces) EXPECT_EQ(f.normals, std::vector<float>(3, 0.0f));
  host::ResetScene();
}

// Starts from a header known to be valid and breaks one field per case in a fresh copy, so that a
// refusal can only come from that field.
TEST(CacheHeader, EachBrokenRuleMakesTheGoldenHeaderInvalid) {
  const std::vector<std::uint8_t> golden = ReadFileBytes(SourcePath(kGolden));
  ASSERT_GE(golden.size(), 256u);
  EXPECT_TRUE(isValidCacheHeader(golden.data()));
  // The byte flag picks the width of the store. Magic and version are single bytes, and a 32-bit
  // store there would also change their neighbours and blur which rule was tested.
  struct Case {
    const char* rule;
    int offset;
    int value;
    bool byte;
  };
  // Most values sit just outside what is allowed: version 4 is one above the highest version in
  // use, the end is one below the start of 0, and 257 is one past the fixed node block offset. An
  // animation block at 256 would leave no room for nodes.
  const Case cases[] = {
      {"magic", 3, 'X', true},           {"version 0", hdr::kVersion, 0, true},
      {"version 4", hdr::kVersion, 4, true}, {"end before start", hdr::kEnd, -1, false},
      {"step 0", hdr::kStep, 0, false},  {"negative step", hdr::kStep, -30, false},
      {"frame rate 0", hdr::kFrameRate, 0, false}, {"negative N", hdr::kNodeCount, -1, false},
      {"negative S", hdr::kSampleCount, -1, false}, {"no bytes per sample", hdr::kBytesPerSample, 0, false},
      {"node block moved", hdr::kNodeBlock, 257, false}, {"animation at 256", hdr::kAnimBlock, 256, false},
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> h(golden.begin(), golden.begin() + 256);
    if (k.byte)
      h[static_cast<std::size_t>(k.offset)] = static_cast<std::uint8_t>(k.value);
    else
      storeI32(h.data() + k.offset, k.value);
    EXPECT_FALSE(isValidCacheHeader(h.data())) << k.rule;
  }
  // No nodes: bytes per sample 0, the file is invalid.
  std::vector<std::uint8_t> empty(golden.begin(), golden.begin() + 256);
  // Zero nodes times 49 bytes is 0, so these two fields agree with each other, and the header is
  // still refused.
  storeI32(empty.data() + hdr::kNodeCount, 0);
  storeI32(empty.data() + hdr::kBytesPerSample, 0);
  EXPECT_FALSE(isValidCacheHeader(empty.data()));
  EXPECT_STREQ(qvCacheBase::errorMessage(kCacheInvalidFile), L"Invalid cache file.");
}

TEST(CacheBase, ErrorCodesAndTheirMessages) {
  const std::wstring missing = ScratchPath("missing.qvc");
  qvCacheBase base{MSTR(missing)};
  EXPECT_EQ(base.getFileSize(), 0);
  EXPECT_TRUE(base.getRange().Empty());
  EXPECT_EQ(base.getStep(), 0);
  EXPECT_FALSE(base.openFile());
  EXPECT_EQ(base.getError(), kCacheFileNotFound);
  EXPECT_STREQ(base.getErrorMessage(), L"File not found.");
  EXPECT_TRUE(base.hasError());
  // Without an open file, seek reports kCacheNoFile and ignores the code passed in. That code is
  // used only when a seek on an open file fails, as with the negative offset further down.
  EXPECT_FALSE(base.seek(0, SEEK_SET, kCacheIOError));
  EXPECT_EQ(base.getError(), kCacheNoFile);

  // Message and error state are independent: 7 has a text but is no error, since the user asked
  // for it, and 8 is an error without a text.
  const struct {
    int code;
    const wchar_t* text;
    bool hasError;
  } table[] = {{0, L"", false},
               {1, L"File not found.", true},
               {2, L"Unknown file error.", true},
               {3, L"Read past EOF.", true},
               {4, L"Unknown file error.", true},
               {5, L"Unhandled exception.", true},
               {6, L"Invalid cache file.", true},
               {7, L"Operation cancelled.", false},
               {8, L"", true}};
  for (const auto& row : table) {
    base.setError(row.code);
    EXPECT_STREQ(base.getErrorMessage(), row.text) << row.code;
    EXPECT_EQ(base.hasError(), row.hasError) << row.code;
  }

  // An open file stays open, at its position, when opened again.
  qvCacheBase golden{MSTR(WStr(SourcePath(kGolden).c_str()))};
  EXPECT_GT(golden.getFileSize(), 256);
  ASSERT_TRUE(golden.openFile());
  ASSERT_TRUE(golden.seek(100, SEEK_SET, kCacheIOError));
  ASSERT_TRUE(golden.openFile());
  EXPECT_TRUE(golden.seek(0, SEEK_CUR, kCacheIOError));
  EXPECT_FALSE(golden.seek(-1, SEEK_SET, kCacheIOError));
  EXPECT_EQ(golden.getError(), kCacheIOError);
  golden.closeFile();
  EXPECT_FALSE(golden.isOpen());
}

namespace {

struct ProgressLog {
  int fullBuffers = 0;
  // The count starts at 0 and only grows, so -1 is never reached and the write runs to its end.
  int cancelAtBuffer = -1;
};

// Returning false asks the writer to stop. The 2 is the node count of the scene below and has to
// change with it.
bool CountBuffers(void* user, int done, int total) {
  auto* log = static_cast<ProgressLog*>(user);
  // Only the animation block reports (N, N), after each buffer write.
  if (done == 2 && total == 2) {
    // The comparison comes before the increment: with cancelAtBuffer 1 the first report is counted
    // and the second one cancels.
    if (log->fullBuffers == log->cancelAtBuffer) return false;
    ++log->fullBuffers;
  }
  return true;
}

}  // namespace

// The sample count is chosen so that the data ends exactly on a buffer boundary, where an extra
// empty write or a lost last buffer would show. One buffer holds 26,749 samples of 98 bytes,
// 2,621,402 bytes, and 53,498 samples fill two.
TEST(CacheWriter, AnimationGoesOutInFullBuffersAndACancelLeavesAZeroHeader) {
  FreshScene();
  INode* a = AddMeshNode(L"A", MakePlane());
  INode* b = AddMeshNode(L"B", MakePlane(), Point3(1, 0, 0));
  // 2 nodes x 53,498 samples x 49 bytes: exactly two full buffers.
  qvCacheRecordRanges ranges;
  ranges.add(0, 53497);
  ranges.add(0, 53497);
  {
    const std::wstring path = ScratchPath("two_buffers.qvc");
    qvCacheWriter w(path, Matrix3(), 0, 53497, 1);
    ASSERT_TRUE(w.addNode(a, 0));
    ASSERT_TRUE(w.addNode(b, 0));
    ProgressLog log;
    w.setProgressCallback(CountBuffers, &log);
    ASSERT_TRUE(w.write(ranges));
    EXPECT_EQ(log.fullBuffers, 2);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(Narrow(path));
    const ParsedCache c = ParseCache(bytes);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.S, 53498);
    EXPECT_EQ(bytes.size() - static_cast<std::size_t>(c.animBlock), 2u * qvCacheWriter::kAnimationBufferBytes);
    EXPECT_EQ(c.hasVis, 0);
  }
  {
    const std::wstring path = ScratchPath("cancelled.qvc");
    qvCacheWriter w(path, Matrix3(), 0, 53497, 1);
    ASSERT_TRUE(w.addNode(a, 0));
    ASSERT_TRUE(w.addNode(b, 0));
    ProgressLog log;
    log.cancelAtBuffer = 1;
    w.setProgressCallback(CountBuffers, &log);
    // A cancel makes write return false, but it counts as the user's choice, so hasError stays
    // false. The file is closed and stays on disk.
    EXPECT_FALSE(w.write(ranges));
    EXPECT_EQ(w.getError(), kCacheCancelled);
    EXPECT_FALSE(w.hasError());
    EXPECT_STREQ(w.getErrorMessage(), L"Operation cancelled.");
    EXPECT_FALSE(w.isOpen());
    const std::vector<std::uint8_t> bytes = ReadFileBytes(Narrow(path));
    ASSERT_GE(bytes.size(), 256u);
    // The zero header marks the file as unfinished: its version 0 alone makes isValidCacheHeader
    // refuse it, however much animation follows.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 256), std::vector<std::uint8_t>(256, 0));
  }
  host::ResetScene();
}

TEST(CacheWriter, RefusesWhatTheFormatCannotHold) {
  FreshScene();
  INode* node = AddMeshNode(L"A", MakePlane());
  qvCacheRecordRanges ranges;
  ranges.add(0, 50000000);

  // No nodes: false and the error untouched.
  {
    qvCacheWriter w(ScratchPath("none.qvc"), Matrix3(), 0, 100, 10);
    // Any nonzero code works as a marker here: if write reset or replaced the error, the 3 would
    // be gone.
    w.setError(3);
    EXPECT_FALSE(w.write(ranges));
    EXPECT_EQ(w.getError(), 3);
  }
  // A folder that does not exist.
  {
    qvCacheWriter w(L"/nonexistent-folder/x.qvc", Matrix3(), 0, 100, 10);
    ASSERT_TRUE(w.addNode(node, 0));
    EXPECT_FALSE(w.write(ranges));
    EXPECT_EQ(w.getError(), kCacheFileNotFound);
  }
  // 50,000,001 samples of one node: 2.45 GB of animation, refused before
  // anything is written.
  {
    const std::wstring path = ScratchPath("huge.qvc");
    qvCacheWriter w(path, Matrix3(), 0, 50000000, 1);
    ASSERT_TRUE(w.addNode(node, 0));
    // 50,000,001 * 49 = 2,450,000,049 bytes, above the signed 32-bit limit of 2,147,483,647. The
    // size has to be worked out before the file is created, or an empty file would be left behind.
    EXPECT_FALSE(w.write(ranges));
    EXPECT_EQ(w.getError(), kCacheIOError);
    EXPECT_FALSE(std::filesystem::exists(Narrow(path)));
  }
  // The size arithmetic, at and past the limit.
  const struct {
    std::int64_t nodeBlock, N, S;
    bool fits;
  } sizes[] = {
      {1000, 1, 1, true},
      {0x7fffffff - 256 - 49, 1, 1, true},
      {0x7fffffff - 256 - 48, 1, 1, false},
      {1000, 1000, 43826, true},
      {1000, 1000, 43827, false},
      {1000, 0x7fffffff / 49 + 1, 1, false},
      {1000, 0x7fffffff, 0x7fffffff, false},
      {1000, 4, (std::int64_t{1} << 40), false},
  };
  for (const auto& s : sizes)
    EXPECT_EQ(cacheFileSizes(s.nodeBlock, s.N, s.S).fits, s.fits) << s.nodeBlock << " " << s.N << " " << s.S;
  host::ResetScene();
}

TEST(CacheWriter, MaterialsMergeIntoOneWithOffsets) {
  struct Case {
    const char* nodes;  // one letter per node: its material
    std::vector<int> offsets;
    int slots;  // sub-materials of the combined material, 0 = the material itself
  };
  // A node without a material gets offset 0 and takes no slot, so in "A-B" the B still gets 1. In
  // "ABA" the returning A takes a third slot instead of sharing the first.
  const Case cases[] = {{"AA", {0, 0}, 0}, {"AB", {0, 1}, 2}, {"ABA", {0, 1, 2}, 3}, {"A-B", {0, 0, 1}, 2}};
  for (const Case& k : cases) {
    FreshScene();
    StdMat* a = NewDefaultStdMat();
    StdMat* b = NewDefaultStdMat();
    a->SetName(L"A");
    b->SetName(L"B");
    // Holds both materials for the whole pass, including B in "AA", which no node uses.
    MtlBaseLib holder;
    holder.Add(a);
    holder.Add(b);
    const std::wstring path = ScratchPath("merge.qvc");
    qvCacheWriter w(path, Matrix3(), 0, 10, 10);
    qvCacheRecordRanges ranges;
    for (const char* c = k.nodes; *c; ++c) {
      INode* n = AddMeshNode(L"N", MakePlane());
      if (*c == 'A') n->SetMtl(a);
      if (*c == 'B') n->SetMtl(b);
      ASSERT_TRUE(w.addNode(n, 0));
      ranges.add(0, 10);
    }
    ASSERT_TRUE(w.write(ranges)) << k.nodes;
    for (int i = 0; i < w.numNodes(); ++i) EXPECT_EQ(w.node(i).matIdOffset, k.offsets[static_cast<std::size_t>(i)]) << k.nodes;
    Mtl* m = w.getMaterial();
    ASSERT_NE(m, nullptr);
    // This holds for "AA" too, where m is A itself: the write renames the scene's own material.
    EXPECT_EQ(m->GetName(), MSTR(L"merge"));
    if (k.slots == 0) {
      EXPECT_EQ(m, a) << k.nodes;
    } else {
      ASSERT_EQ(m->NumSubMtls(), k.slots) << k.nodes;
      EXPECT_EQ(m->GetSubMtl(0), a);
      EXPECT_EQ(m->GetSubMtl(1), b);
      if (k.slots == 3) {
        EXPECT_EQ(m->GetSubMtl(2), a);
      }
      // Unlike a and b, the combined material is in no library yet, so one takes it here. m is not
      // used after this block.
      MtlBaseLib lib;
      lib.Add(m);
    }
    // Recorded ids: each node's own (fitted to one material: 0) plus its offset.
    const ParsedCache c = ParseCache(ReadFileBytes(Narrow(path)));
    ASSERT_TRUE(c.ok);
    for (int i = 0; i < c.N; ++i)
      if (k.nodes[i] != '-') {
        for (const auto& f : c.nodes[static_cast<std::size_t>(i)].faces) EXPECT_EQ(f.matId, k.offsets[static_cast<std::size_t>(i)]);
      }
  }
  // A file name without a name part names the material "QV Cache".
  FreshScene();
  INode* n = AddMeshNode(L"N", MakePlane());
  n->SetMtl(NewDefaultStdMat());
  qvCacheWriter w(ScratchPath(".qvc"), Matrix3(), 0, 10, 10);
  ASSERT_TRUE(w.addNode(n, 0));
  qvCacheRecordRanges ranges;
  ranges.add(0, 10);
  ASSERT_TRUE(w.write(ranges));
  EXPECT_EQ(w.getMaterial()->GetName(), MSTR(L"QV Cache"));
  host::ResetScene();
}

TEST(CacheWriter, NodesWithoutGeometryAreNotAdded) {
  FreshScene();
  qvCacheWriter w(ScratchPath("nogeo.qvc"), Matrix3(), 0, 10, 10);
  EXPECT_FALSE(w.addNode(nullptr, 0));
  EXPECT_FALSE(w.addNode(AddMeshNode(L"Empty", Mesh()), 0));
  EXPECT_EQ(w.numNodes(), 0);
  // Isolated vertices are dropped from the snapshot.
  Mesh m = MakePlane();
  // Grows the plane from 4 to 6 vertices and keeps the old ones. No face uses vertices 4 and 5, so
  // the snapshot must be back at 4.
  m.setNumVerts(6, true);
  std::unique_ptr<Mesh> snap = getNodeMeshAtTime(AddMeshNode(L"Iso", m), 0);
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap->getNumVerts(), 4);
  host::ResetScene();
}
