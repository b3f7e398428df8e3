// The cache reader over the writer's files: what it builds at open, how it
// resolves samples, and how it refuses damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>

#include "cache_fixtures.h"
#include "file/cache_reader.h"
#include "file/cache_writer.h"
#include "file/deform_section.h"
#include "host/interface.h"
#include "support/host_fixtures.h"

using namespace QuarvexTools;
using namespace cachetest;

namespace {

WStr Golden(const char* name) { return WStr(SourcePath(std::string("data/") + name).c_str()); }

// The meshes the writer recorded for the golden scene (channels filled,
// material ids fitted and offset).
std::vector<Mesh> RecordedMeshes(std::vector<int>& offsets) {
  // Runs the writer on the live scene and copies its meshes before the writer and the scene go
  // away. The range 0 to 100 at step 30 gives samples at 0, 30, 60 and 90, as in the golden file.
  GoldenScene g = MakeGoldenScene();
  qvCacheWriter w(ScratchPath("expected.qvc"), Matrix3(), 0, 100, 30);
  w.addNode(g.box, 0);
  w.addNode(g.plane, 0);
  // EXPECT is used because a fatal ASSERT can only return from a void function.
  EXPECT_TRUE(w.write(g.ranges));
  MtlBaseLib keep;
  keep.Add(w.getMaterial());
  std::vector<Mesh> out;
  for (int i = 0; i < 2; ++i) {
    out.push_back(*w.node(i).mesh);
    offsets.push_back(w.node(i).matIdOffset);
  }
  host::ResetScene();
  return out;
}

// Compares exactly, without tolerance, since the file should hold the same floats. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void ExpectSameMesh(const Mesh& got, const Mesh& want, int matOffset, const char* what) {
  // The counts must agree before the loops below index both meshes.
  ASSERT_EQ(got.getNumVerts(), want.getNumVerts()) << what;
  ASSERT_EQ(got.getNumFaces(), want.getNumFaces()) << what;
  EXPECT_EQ(got.verts, want.verts) << what;
  for (int f = 0; f < want.getNumFaces(); ++f) {
    const Face &a = got.faces[static_cast<std::size_t>(f)], &b = want.faces[static_cast<std::size_t>(f)];
    EXPECT_EQ(std::vector<DWORD>(a.v, a.v + 3), std::vector<DWORD>(b.v, b.v + 3)) << what << " face " << f;
    EXPECT_EQ(a.smGroup, b.smGroup) << what;
    EXPECT_EQ(a.flags & EDGE_ALL, b.flags & EDGE_ALL) << what;
    // The file stores material ids already shifted by the node's offset, while the recorded mesh
    // has its own, so the offset is added to the expected side.
    EXPECT_EQ(a.getMatID(), b.getMatID() + matOffset) << what;
    EXPECT_EQ(got.faceSel[f], want.faceSel[f]) << what;
  }
  // Running to the larger channel count catches a channel that only one of the meshes has.
  for (int ch = 0; ch < std::max(got.getNumMaps(), want.getNumMaps()); ++ch) {
    ASSERT_EQ(got.mapSupport(ch), want.mapSupport(ch)) << what << " channel " << ch;
    if (!want.mapSupport(ch)) continue;
    EXPECT_EQ(got.Map(ch).tv, want.Map(ch).tv) << what << " channel " << ch;
    EXPECT_EQ(got.Map(ch).tf, want.Map(ch).tf) << what << " channel " << ch;
  }
  const MeshNormalSpec* wn = want.GetSpecifiedNormals();
  // A normal spec without faces counts as no normals, so the reader is then expected to have no
  // spec at all. The loop below tests this flag first and so never uses a null spec.
  const bool wantNormals = wn && wn->GetNumFaces() > 0;
  ASSERT_EQ(got.GetSpecifiedNormals() != nullptr, wantNormals) << what;
  for (int f = 0; wantNormals && f < want.getNumFaces(); ++f)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.GetSpecifiedNormals()->GetNormal(f, c), wn->GetNormal(f, c)) << what;
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(got, &why)) << what << ": " << why;
}

// A one-node cache of S samples, step ticks apart.
std::wstring Samples(int S, int step, const std::string& name) {
  FreshScene();
  INode* n = AddMeshNode(L"N", MakePlane());
  AnimateOn();
  n->SetNodeTM(step * (S - 1), RotateZMatrix(1.0f) * TransMatrix(Point3(5.0f, 0.0f, 0.0f)));
  AnimateOff();
  const std::wstring path = ScratchPath(name);
  qvCacheWriter w(path, Matrix3(), 0, step * (S - 1), step);
  w.addNode(n, 0);
  qvCacheRecordRanges r;
  r.add(0, step * (S - 1));
  EXPECT_TRUE(w.write(r));
  host::ResetScene();
  return path;
}

}  // namespace

TEST(CacheReader, OpensTheGoldenFilesIntoTheRecordedMeshes) {
  std::vector<int> offsets;
  const std::vector<Mesh> recorded = RecordedMeshes(offsets);
  qvCacheReader r(Golden("two_nodes_v2.qvc"));
  ASSERT_FALSE(r.hasError()) << r.getError();
  EXPECT_EQ(r.getNumNodes(), 2);
  // Samples at 0, 30, 60 and 90 fit in the range; the next would be at 120, past 100.
  EXPECT_EQ(r.getNumSamples(), 4);
  EXPECT_EQ(r.getFrameRate(), 30);
  EXPECT_TRUE(r.hasVisibility());
  EXPECT_TRUE(r.hasSpecifiedNormals());
  EXPECT_EQ(r.getRange(), Interval(0, 100));
  EXPECT_EQ(r.getStep(), 30);
  // The independent parser supplies the block offset, so the sizes are not checked against the
  // reader's own idea of the layout.
  const ParsedCache c = ParseCache(ReadFileBytes(SourcePath("data/two_nodes_v2.qvc")));
  EXPECT_EQ(r.getMeshSize(), c.animBlock - 256);
  EXPECT_EQ(r.getAnimationSize(), r.getFileSize() - c.animBlock);
  std::vector<WStr> names;
  ASSERT_TRUE(r.getElementNames(names));
  EXPECT_EQ(names, (std::vector<WStr>{L"Box", L"Plane"}));
  std::map<int, WStr> found;
  // The pattern takes wildcards and ignores case, and the map's key is the element index.
  ASSERT_TRUE(r.findElementsByName(L"pl*", found));
  EXPECT_EQ(found.size(), 1u);
  EXPECT_EQ(found.begin()->first, 1);
  // The bounds are in the node's own space: the plane stands at y = 5 in the scene, yet its box
  // ends at y = 1.
  EXPECT_EQ(r.info()->elements[1]->box.pmax, Point3(2, 1, 0));
  for (int i = 0; i < 2; ++i)
    ExpectSameMesh(*r.info()->elements[static_cast<std::size_t>(i)]->elementMesh, recorded[static_cast<std::size_t>(i)],
                   offsets[static_cast<std::size_t>(i)], i ? "plane" : "box");
  // The base mesh joins both; the box mesh has 8 vertices and 12 faces each.
  const Mesh& base = *r.baseMesh();
  // The box gives 8 vertices and 12 faces, the plane 4 and 2. Face 12 is thus the plane's first,
  // and its vertex indices are shifted by 8.
  EXPECT_EQ(base.getNumVerts(), 12);
  EXPECT_EQ(base.getNumFaces(), 14);
  EXPECT_EQ(base.faces[12].v[0], 8u);
  // Map indices are shifted by the map vertices before them in the same channel, not by mesh
  // vertices. The box has 8 in channel 2 as well, so corner 1 becomes 9.
  EXPECT_EQ(base.Map(2).tf[12].t[1], 8u + 1u);
  EXPECT_EQ(base.GetSpecifiedNormals()->GetNormal(12, 1), Point3(0.0f, 0.6f, 0.8f));
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(base, &why)) << why;
  EXPECT_EQ(r.boxMesh()->getNumVerts(), 16);
  EXPECT_EQ(r.boxMesh()->getNumFaces(), 24);
  EXPECT_TRUE(qvtest::HostMeshIsClosed(*r.boxMesh(), &why)) << why;
  EXPECT_EQ(r.boxMesh()->faces[12].getMatID(), 1);  // the plane's first recorded id
  // No library beside the file: no material and no error.
  EXPECT_EQ(r.getMaterial(), nullptr);

  // A version 1 file must open with the same vertices but without specified normals, as it has no
  // data for single corners.
  qvCacheReader v1(Golden("two_nodes_v1.qvc"));
  ASSERT_FALSE(v1.hasError());
  EXPECT_EQ(v1.getVersion(), 1);
  EXPECT_FALSE(v1.hasSpecifiedNormals());
  EXPECT_EQ(v1.info()->elements[1]->elementMesh->GetSpecifiedNormals(), nullptr);
  EXPECT_EQ(v1.info()->elements[1]->elementMesh->verts, recorded[1].verts);
}

TEST(CacheReader, TheLibraryBesideTheFileGivesTheMaterial) {
  // The file is copied to the scratch folder so that the library can be put beside it. One next to
  // the golden file would break the check for a null material in the test above.
  const std::string copy = Narrow(ScratchPath("with_mat.qvc"));
  std::filesystem::copy_file(SourcePath("data/two_nodes_v2.qvc"), copy, std::filesystem::copy_options::overwrite_existing);
  MtlBaseLib lib;
  StdMat* m = NewDefaultStdMat();
  m->SetName(L"golden");
  lib.Add(m);
  // The library is found by name: same folder and base name, with the extension mat.
  ASSERT_TRUE(SaveMaterialLibrary(ScratchPath("with_mat.mat").c_str(), lib));
  qvCacheReader r{WStr(copy.c_str())};
  ASSERT_FALSE(r.hasError());
  ASSERT_NE(r.getMaterial(), nullptr);
  EXPECT_EQ(r.getMaterial()->GetName(), MSTR(L"golden"));
}

// The ten samples lie at 0, 160, ... 1440, nine steps in all. The rows pin down which two samples
// a time falls between, how they blend, and whether it counts as outside the range.
TEST(CacheReader, SampleResolution) {
  qvCacheReader r(Samples(10, 160, "ten.qvc"));
  ASSERT_FALSE(r.hasError());
  ASSERT_EQ(r.getNumSamples(), 10);
  struct Row {
    int before, after;
    bool reverse;
    float tau;
    int a, b;
    float blend;
    bool shown, beforeStart, afterEnd;
  };
  // Looping repeats every nine steps: 1520 is position 9.5, which becomes 0.5, halfway from sample
  // 0 to 1. Ping-Pong mirrors at the end, so 1680 at 10.5 becomes 18 - 10.5 = 7.5. In reverse the
  // sample stays the same, but times at or before the start count as after the end.
  const Row rows[] = {
      {kOrtHold, kOrtHold, false, -80, 0, 0, 0, true, false, false},
      {kOrtHold, kOrtHold, false, -160, 0, 0, 0, true, true, false},
      {kOrtHold, kOrtHold, false, 800, 5, 0, 0, true, false, false},
      {kOrtHold, kOrtHold, false, 1520, 9, 9, 0, true, false, true},
      {kOrtHold, kOrtLoop, false, 1520, 0, 1, 0.5f, true, false, true},
      {kOrtHold, kOrtLoop, false, 1600, 1, 0, 0, true, false, true},
      {kOrtHold, kOrtPingPong, false, 1680, 7, 8, 0.5f, true, false, true},
      {kOrtHold, kOrtHide, false, 1440, 9, 0, 0, false, false, true},
      {kOrtLoop, kOrtHold, false, -80, 8, 9, 0.5f, true, true, false},
      {kOrtHide, kOrtHold, true, 0, 0, 0, 0, false, false, true},
      {kOrtHide, kOrtHold, false, -160, 0, 0, 0, false, true, false},
      {kOrtHold, kOrtHold, true, -160, 0, 0, 0, true, false, true},
  };
  qvCachePlayback pb;
  // One playback state serves all rows, so computeElementSamples has to rewrite every result on
  // each call and leave nothing over from the row before.
  pb.resetElements(1);
  for (const Row& row : rows) {
    pb.ortBefore = row.before;
    pb.ortAfter = row.after;
    pb.reverse = row.reverse;
    pb.elements[0].time = row.tau;
    r.computeElementSamples(0, pb);
    const qvCacheElementState& st = pb.elements[0];
    const std::string at = "B " + std::to_string(row.before) + " A " + std::to_string(row.after) + " tau " + std::to_string(row.tau);
    EXPECT_EQ(st.sampleA, row.a) << at;
    // Sample B means something only when there is a blend, so it is left unchecked otherwise.
    if (row.blend > 0) {
      EXPECT_EQ(st.sampleB, row.b) << at;
    }
    EXPECT_FLOAT_EQ(st.blend, row.blend) << at;
    EXPECT_EQ(st.shown, row.shown) << at;
    EXPECT_EQ(st.beforeStart, row.beforeStart) << at;
    EXPECT_EQ(st.afterEnd, row.afterEnd) << at;
    EXPECT_EQ(st.useSampleB, row.shown && row.blend > 0) << at;
  }
  // One sample: every type ends at sample 0, Loop and Ping-Pong without a blend.
  qvCacheReader one(Samples(1, 160, "one.qvc"));
  // With one sample the loop length of S - 1 steps is zero, so wrapping a time into it would
  // divide by zero. Every mix of types is tried with times before, on and after the sample.
  ASSERT_EQ(one.getNumSamples(), 1);
  for (int before : {kOrtHide, kOrtHold, kOrtLoop, kOrtPingPong})
    for (int after : {kOrtHide, kOrtHold, kOrtLoop, kOrtPingPong})
      for (float tau : {-1000.0f, -80.0f, 0.0f, 80.0f, 160.0f, 5000.0f}) {
        pb.ortBefore = before;
        pb.ortAfter = after;
        pb.reverse = false;
        pb.elements[0].time = tau;
        one.computeElementSamples(0, pb);
        EXPECT_EQ(pb.elements[0].sampleA, 0);
        EXPECT_EQ(pb.elements[0].sampleB, 0);
        // This test relies on Loop and Ping-Pong being the two highest type numbers.
        if (before >= kOrtLoop || after >= kOrtLoop) {
          EXPECT_FLOAT_EQ(pb.elements[0].blend, 0.0f) << before << " " << after << " " << tau;
        }
      }
}

// Scale, rotation and position are blended separately. Averaging the matrix rows would give a
// first row of (0.5, 1.5, 0), with length 1.58, instead of the scale of 2 at 45 degrees expected
// here.
TEST(CacheReader, TransformsBlendByTheirParts) {
  const Matrix3 a = TransMatrix(Point3(0, 0, 0));
  const Matrix3 b = ScaleMatrix(Point3(3, 3, 3)) * RotateZMatrix(std::numbers::pi_v<float> / 2) * TransMatrix(Point3(10, 0, 0));
  auto near = [](const Matrix3& x, const Matrix3& y) {
    for (int r = 0; r < 4; ++r)
      if (Length(x.GetRow(r) - y.GetRow(r)) > 1e-4f) return false;
    return true;
  };
  EXPECT_TRUE(near(qvCacheReader::interpolateTransforms(a, b, 0.0f), a));
  EXPECT_TRUE(near(qvCacheReader::interpolateTransforms(a, b, 1.0f), b));
  const Matrix3 mid = qvCacheReader::interpolateTransforms(a, b, 0.5f);
  const Matrix3 want = ScaleMatrix(Point3(2, 2, 2)) * RotateZMatrix(std::numbers::pi_v<float> / 4) * TransMatrix(Point3(5, 0, 0));
  EXPECT_TRUE(near(mid, want));
}

TEST(CacheReader, FramesReadModesAndReadsPastTheEnd) {
  SetFrameRate(30);
  // Frames count both ends and depend on time, not on samples: 100 steps of 160 ticks are 100
  // frames, plus one. At 80 ticks the same 101 samples cover 50 frames, plus one.
  EXPECT_EQ(qvCacheReader(Samples(101, 160, "f160.qvc")).getNumFrames(), 101);
  EXPECT_EQ(qvCacheReader(Samples(101, 80, "f80.qvc")).getNumFrames(), 51);

  const std::wstring path = Samples(10, 160, "modes.qvc");
  std::vector<std::vector<Matrix3>> byMode(3);
  // Mode 0 keeps the file open between reads, mode 1 closes it after each, and mode 2 loads
  // everything first. All three must return the same transforms.
  for (int mode = 0; mode < 3; ++mode) {
    qvCacheReader r(path);
    r.keepFileOpen = mode != 1;
    if (mode == 2) {
      ASSERT_TRUE(r.preloadAllSamples());
      EXPECT_TRUE(r.allSamplesLoaded());
    }
    for (int s = 0; s < 10; ++s) {
      std::vector<Matrix3> t;
      ASSERT_TRUE(r.getSampleTransforms(t, s)) << mode;
      byMode[static_cast<std::size_t>(mode)].push_back(t[0]);
    }
    if (mode == 1) {
      EXPECT_FALSE(r.isOpen());
    }
    int total = 0, loaded = 0;
    r.getMemoryUsage(total, loaded);
    // One node takes 49 bytes per sample. By now each mode has read every sample, and samples stay
    // in memory after being read, so the two figures agree.
    EXPECT_EQ(total, 10 * 49);
    EXPECT_EQ(loaded, 10 * 49);
  }
  for (int s = 0; s < 10; ++s) {
    EXPECT_EQ(byMode[0][static_cast<std::size_t>(s)], byMode[1][static_cast<std::size_t>(s)]);
    EXPECT_EQ(byMode[0][static_cast<std::size_t>(s)], byMode[2][static_cast<std::size_t>(s)]);
  }
  // If the first and last samples were equal, the comparisons above would pass even for a reader
  // that always returned the same one.
  EXPECT_FALSE(byMode[0][0] == byMode[0][9]);

  qvCacheReader r(path);
  // Index 10 is the first past the end. A failed read unloads the whole reader, so later calls
  // report no file until open() loads the same path again.
  EXPECT_FALSE(r.readSample(10, false));
  EXPECT_EQ(r.getError(), kCacheReadPastEOF);
  EXPECT_STREQ(r.getErrorMessage(), L"Read past EOF.");
  EXPECT_FALSE(r.isLoaded());
  EXPECT_EQ(r.getNumNodes(), 0);
  std::vector<Matrix3> t;
  EXPECT_FALSE(r.getSampleTransforms(t, 0));
  EXPECT_EQ(r.getError(), kCacheNoFile);
  r.open();
  EXPECT_FALSE(r.hasError());

  // Cut short after opening: the next read fails and resets the reader.
  const std::string copy = Narrow(ScratchPath("shrinks.qvc"));
  std::filesystem::copy_file(Narrow(path), copy, std::filesystem::copy_options::overwrite_existing);
  qvCacheReader shrinking{WStr(copy.c_str())};
  shrinking.keepFileOpen = false;
  shrinking.open();
  ASSERT_FALSE(shrinking.hasError());
  // This removes just the last sample of the one node. The header still promises ten, so the
  // shortage can only be found by the read itself.
  std::filesystem::resize_file(copy, std::filesystem::file_size(copy) - 49);
  EXPECT_FALSE(shrinking.readSample(9, false));
  EXPECT_EQ(shrinking.getError(), kCacheReadPastEOF);
  EXPECT_FALSE(shrinking.isLoaded());
  // An element without map channels.
  {
    FreshScene();
    Mesh bare = MakePlane();
    // Without channels or normals the per-channel parts of the file are empty, and both writer and
    // reader have to cope with that.
    bare.setNumMaps(0);
    bare.ClearSpecifiedNormals();
    INode* n = AddMeshNode(L"Bare", bare);
    const std::wstring barePath = ScratchPath("bare.qvc");
    qvCacheWriter w(barePath, Matrix3(), 0, 0, 160);
    ASSERT_TRUE(w.addNode(n, 0));
    qvCacheRecordRanges ranges;
    ranges.add(0, 0);
    ASSERT_TRUE(w.write(ranges));
    host::ResetScene();
    qvCacheReader bareReader(barePath);
    EXPECT_FALSE(bareReader.hasError()) << bareReader.getError();
    EXPECT_EQ(bareReader.baseMesh()->getNumFaces(), 2);
  }
  // A missing file leaves a reader that can still be asked questions: the size is 0 and the range
  // is empty.
  qvCacheReader missing(ScratchPath("missing.qvc"));
  EXPECT_EQ(missing.getError(), kCacheFileNotFound);
  EXPECT_EQ(missing.getFileSize(), 0);
  EXPECT_TRUE(missing.getRange().Empty());
}

TEST(CacheReader, PreloadReportsEverySampleAndKeepsWhatACancelLeaves) {
  SetFrameRate(30);
  const std::wstring path = Samples(10, 160, "preload.qvc");
  // The expected transforms come from plain single reads through a separate reader, which is gone
  // before the preloads start.
  std::vector<Matrix3> want;
  {
    qvCacheReader r(path);
    for (int s = 0; s < 10; ++s) {
      std::vector<Matrix3> t;
      ASSERT_TRUE(r.getSampleTransforms(t, s));
      want.push_back(t[0]);
    }
  }
  struct Log {
    std::vector<std::pair<int, int>> calls;
    int stopAfter = 1000;
  };
  auto tell = [](void* user, int done, int total) {
    Log& log = *static_cast<Log*>(user);
    log.calls.emplace_back(done, total);
    // The call numbered stopAfter is the one that returns false. With 4, the cancel comes when the
    // fourth sample has already been loaded and reported; 1000 is never reached by ten samples.
    return static_cast<int>(log.calls.size()) < log.stopAfter;
  };
  // Samples read one by one before the preload are counted and kept alike.
  for (const int stopAfter : {1000, 4}) {
    qvCacheReader r(path);
    ASSERT_TRUE(r.readSample(7, false));
    ASSERT_TRUE(r.readSample(2, false));
    Log log;
    log.stopAfter = stopAfter;
    r.setProgressCallback(tell, &log);
    const bool whole = stopAfter > 10;
    EXPECT_EQ(r.preloadAllSamples(), whole);
    ASSERT_EQ(log.calls.size(), whole ? 10u : 4u);
    // Progress is in bytes and rises by 49 a sample up to 490, even across samples 2 and 7, which
    // were in memory beforehand.
    for (std::size_t k = 0; k < log.calls.size(); ++k) EXPECT_EQ(log.calls[k], std::make_pair(49 * static_cast<int>(k + 1), 490));
    EXPECT_EQ(r.getError(), whole ? kCacheOk : kCacheCancelled);
    int total = 0, loaded = 0;
    r.getMemoryUsage(total, loaded);
    // Cancelled at the fourth: samples 0 to 3 and the 7 read before.
    EXPECT_EQ(loaded, 49 * (whole ? 10 : 5));
    r.clearProgressCallback();
    // Unlike a failed read, a cancel leaves the reader usable: the samples still lacking are read
    // from the file on request.
    for (int s = 0; s < 10; ++s) {
      std::vector<Matrix3> t;
      ASSERT_TRUE(r.getSampleTransforms(t, s)) << s;
      EXPECT_EQ(t[0], want[static_cast<std::size_t>(s)]) << s << " after stop " << stopAfter;
    }
  }
}

TEST(CacheReader, TransformsThatAreNotFiniteAreRefused) {
  SetFrameRate(30);
  const std::wstring path = Samples(10, 160, "finite.qvc");
  const std::vector<std::uint8_t> good = ReadFileBytes(Narrow(path));
  // With one node a sample is 49 bytes, so sample 3 begins 147 bytes into the animation block.
  const std::size_t sample3 = static_cast<std::size_t>(loadI32(good.data() + hdr::kAnimBlock)) + 3 * 49;
  const std::string bad = Narrow(ScratchPath("not_finite.qvc"));
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (const float v : values)
    for (const std::size_t word : {std::size_t{0}, std::size_t{7}, std::size_t{11}}) {
      std::vector<std::uint8_t> b = good;
      storeF32(b.data() + sample3 + 4 * word, v);
      WriteFileBytes(bad, b);
      // It opens (samples are read later), reads sample 2, and refuses 3.
      qvCacheReader one{WStr(bad.c_str())};
      ASSERT_TRUE(one.isLoaded());
      EXPECT_TRUE(one.readSample(2, false));
      EXPECT_FALSE(one.readSample(3, false)) << v << " at word " << word;
      EXPECT_EQ(one.getError(), kCacheInvalidFile);
      EXPECT_FALSE(one.isLoaded());
      // Preloading takes another way to the same samples and must refuse the file with the same
      // error.
      qvCacheReader all{WStr(bad.c_str())};
      EXPECT_FALSE(all.preloadAllSamples());
      EXPECT_EQ(all.getError(), kCacheInvalidFile);
      EXPECT_FALSE(all.isLoaded());
    }
}

TEST(CacheReader, DamagedFilesAreRefusedBeforeAnythingIsRead) {
  const std::vector<std::uint8_t> golden = ReadFileBytes(SourcePath("data/two_nodes_v2.qvc"));
  const std::string path = Narrow(ScratchPath("damaged.qvc"));
  auto openBytes = [&](const std::vector<std::uint8_t>& bytes) {
    // Every call overwrites the same file, so a reader from an earlier call should be finished
    // with before the next one.
    WriteFileBytes(path, bytes);
    auto r = std::make_unique<qvCacheReader>(WStr(path.c_str()));
    return r;
  };
  const ParsedCache c = ParseCache(golden);
  // Every prefix through the node block, then one per animation record.
  for (std::size_t n = 0; n < golden.size(); n += n < c.nodeBlockEnd ? 1 : 49) {
    auto r = openBytes(std::vector<std::uint8_t>(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_TRUE(r->hasError()) << n;
    EXPECT_FALSE(r->isLoaded()) << n;
  }
  struct Patch {
    const char* what;
    std::size_t at;
    std::int32_t value;
  };
  // The box record is a 4-byte name length, 3 letters, 24 bytes of bounds, three 4-byte counts,
  // three channel pairs of 8 bytes and the normals byte. Its vertex count is thus at 287, and the
  // plane's record starts at 324.
  const std::size_t box = 256, boxV = box + 4 + 3 + 24, plane = boxV + 12 + 4 * 3 * 2 + 1;
  // Every patch makes the header or a count disagree with the rest of the file. Huge counts also
  // test the arithmetic: 0x10000000 faces of 56 bytes come to more than 32 bits can hold, so a
  // narrow size sum would wrap.
  const Patch patches[] = {
      {"bytes per sample", hdr::kBytesPerSample, 97},
      {"sample count", hdr::kSampleCount, 5},
      {"animation past the end", hdr::kAnimBlock, c.animBlock + 49},
      {"name length", box, -1},
      {"huge name", box, 0x7ffffff0},
      {"negative V", boxV, -8},
      {"huge F", boxV + 4, 0x10000000},
      {"channel count", boxV + 8, 1000},
      {"channel 100", boxV + 12, 100},
      {"channels out of order", boxV + 20, 1},
      {"map vertex count", boxV + 16, 0x7ffffff0},
      {"plane name", plane, 4000},
      {"face corner", 0, 0},
  };
  for (const Patch& p : patches) {
    std::vector<std::uint8_t> b = golden;
    if (std::string(p.what) == "face corner") {
      // The first corner of the box's first face, past its 8 vertices.
      std::size_t meshes = 256;
      for (const ParsedNode& node : c.nodes) meshes += 4 + node.name.size() + 24 + 12 + 8 * node.channels.size() + 1;
      // The faces follow the 8 vertices of 12 bytes each, and the corners come 8 bytes into a
      // face, after material id, smoothing group, edges and selection. The value 8 is the first
      // index beyond 0 to 7.
      storeI32(b.data() + meshes + 12 * 8 + 8, 8);
    } else {
      storeI32(b.data() + p.at, p.value);
    }
    auto r = openBytes(b);
    EXPECT_EQ(r->getError(), kCacheInvalidFile) << p.what;
    EXPECT_FALSE(r->isLoaded()) << p.what;
  }
  // A byte flipped anywhere in the header, the node records and the box's
  // first faces: refused, or opened into meshes that hold together.
  std::size_t records = 256;
  for (const ParsedNode& node : c.nodes) records += 4 + node.name.size() + 24 + 12 + 8 * node.channels.size() + 1;
  // The parsed header fields end at byte 53, so after byte 60 the loop jumps to the node block at
  // 256. It then goes on through the records, the box's 96 bytes of vertices and two faces of 56
  // bytes.
  for (std::size_t at = 0; at < records + 12 * 8 + 2 * 56; at = at == 60 ? 256 : at + 1) {
    std::vector<std::uint8_t> b = golden;
    // Inverting all eight bits makes sure the byte really changes.
    b[at] ^= 0xff;
    auto r = openBytes(b);
    // Some flips only alter a name or a coordinate, and such a file may open. What counts then is
    // that no index in any of its meshes points outside.
    if (!r->isLoaded()) continue;
    std::string why;
    EXPECT_TRUE(qvtest::HostMeshIsConsistent(*r->baseMesh(), &why)) << at << ": " << why;
    EXPECT_TRUE(qvtest::HostMeshIsConsistent(*r->boxMesh(), &why)) << at << ": " << why;
    for (const auto& e : r->info()->elements) EXPECT_TRUE(qvtest::HostMeshIsConsistent(*e->elementMesh, &why)) << at << ": " << why;
  }
}
