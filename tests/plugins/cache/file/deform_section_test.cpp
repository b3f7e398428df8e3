// The deformation pass, the section it appends and the reader of it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <filesystem>

#include "cache_fixtures.h"
#include "file/cache_format.h"
#include "file/cache_writer.h"
#include "file/deform_section.h"
#include "host/interface.h"

using namespace QuarvexTools;
using namespace cachetest;

namespace {

// Bends at every frame, so no sample can be dropped as lying on a line between its neighbours:
// frames 1 and 3 give 0.01 and 0.09, whose middle is 0.05, while frame 2 gives 0.04.
float Squares(float f) { return 0.01f * f * f; }
// Moves until frame 5, rests until frame 20, moves again.
float RestsFrom5To20(float f) { return f <= 5 ? f * f : f <= 20 ? 25.0f : 25.0f + (f - 20) * (f - 20); }

// What one pass produced, with order and ranges in the pass's order rather than the caller's.
// Entry i of both belongs to node i of the file at path, and D is the number of deforming entries
// at the front.
struct Recording {
  std::vector<INode*> order;
  qvCacheRecordRanges ranges;
  std::vector<std::uint8_t> section;
  int D = 0;
  std::wstring path;
};

// The pass over frames a..b in steps of x, the file written in the pass's
// order and the section appended.
Recording Record(const std::vector<INode*>& nodes, qvCacheRecordRanges ranges, int a, int b, int x,
                 const std::string& name) {
  Recording r;
  // The pass reorders the ranges in place, so it works on this copy.
  r.ranges = std::move(ranges);
  // This has to run before the nodes are added, because it decides their order. The section holds
  // data only for the first D entries, so the file must list its nodes the same way.
  r.D = sampleDeformation(nodes, r.order, r.ranges, r.section, static_cast<float>(a), static_cast<float>(b),
                          static_cast<float>(x));
  r.path = ScratchPath(name);
  // The pass counts in frames and the writer in ticks, 160 to a frame: frame 10 becomes tick 1600.
  qvCacheWriter w(r.path, Matrix3(), writerFrameToTicks(a), writerFrameToTicks(b), writerFrameToTicks(x));
  for (std::size_t i = 0; i < r.order.size(); ++i) EXPECT_TRUE(w.addNode(r.order[i], r.ranges.firstTicks[i]));
  EXPECT_TRUE(w.write(r.ranges)) << w.getError();
  // Comes after write, since it adds to a finished file: the section goes behind the animation and
  // the header is changed to version 3.
  EXPECT_TRUE(appendDeformationSection(r.section, r.path));
  return r;
}

qvCacheRecordRanges Whole(int count, int a, int b) {
  qvCacheRecordRanges r;
  for (int i = 0; i < count; ++i) r.add(writerFrameToTicks(a), writerFrameToTicks(b));
  return r;
}

// One frame position per deforming element. Elements are positioned separately, so the reader
// expects a list even when all are the same.
std::vector<float> Positions(int elements, float at) { return std::vector<float>(static_cast<std::size_t>(elements), at); }

}  // namespace

// The two sample counts differ by one: animation includes the end frame, 0 to 30, while
// deformation stops before it, 0 to 29.
TEST(DeformPass, ThirtyFramesGiveThirtyDeformationSamplesAndThirtyOneAnimationSamples) {
  FreshScene();
  INode* wave = AddWaveNode(L"Wave", MakePlane(), Squares);
  const Recording r = Record({wave}, Whole(1, 0, 30), 0, 30, 1, "thirty.qvc");
  EXPECT_EQ(r.D, 1);
  qvCacheDeformReader reader;
  ASSERT_TRUE(reader.readHeader(r.path));
  EXPECT_EQ(reader.K(), 30);
  EXPECT_EQ(reader.K2(), 30);  // squares are never straight
  EXPECT_EQ(reader.P(), 4);
  EXPECT_EQ(reader.D(), 1);
  EXPECT_EQ(ParseCache(ReadFileBytes(Narrow(r.path))).S, 31);
  // At the end frame the element shows frame 29.
  const std::vector<float> end = reader.readVertices(r.path, Positions(1, 30.0f), qvCacheDeformReader::kStream);
  ASSERT_EQ(end.size(), 12u);
  // Three floats per vertex, so index 2 is the z of vertex 0, the moving one, and index 3 the x of
  // vertex 1. Frame 29 gives 0.01 * 841 = 8.41.
  EXPECT_FLOAT_EQ(end[2], Squares(29));
  const std::vector<float> at7 = reader.readVertices(r.path, Positions(1, 7.0f), qvCacheDeformReader::kStream);
  EXPECT_FLOAT_EQ(at7[2], Squares(7));
  EXPECT_FLOAT_EQ(at7[3], 2.0f);  // vertex 1 never moves
  host::ResetScene();
}

// Samples 6 to 19 equal what interpolation between 5 and 20 gives, so they are left out, and 16 of
// 30 remain. Both ends of the rest must stay, or the motion before and after it would bleed into
// it.
TEST(DeformPass, ARestKeepsItsEndsAndInterpolatesBetweenThem) {
  FreshScene();
  INode* wave = AddWaveNode(L"Wave", MakePlane(), RestsFrom5To20);
  const Recording r = Record({wave}, Whole(1, 0, 30), 0, 30, 1, "rest.qvc");
  qvCacheDeformReader reader;
  ASSERT_TRUE(reader.readHeader(r.path));
  std::vector<int> kept;
  for (int s = 0; s < 30; ++s)
    if (s <= 5 || s >= 20) kept.push_back(s);
  EXPECT_EQ(reader.sampleNumbers(), kept);
  // p and q are indices into the kept list, not sample numbers, hence the lookups below. Frame 12
  // falls between samples 5 and 20, so the weight of the later one is (12 - 5) / (20 - 5) = 7/15.
  const qvCacheBrackets b = findSampleBrackets(reader.K(), reader.sampleNumbers(), 31, 12.0f);
  EXPECT_EQ(reader.sampleNumbers()[static_cast<std::size_t>(b.p)], 5);
  EXPECT_EQ(reader.sampleNumbers()[static_cast<std::size_t>(b.q)], 20);
  EXPECT_FLOAT_EQ(b.w, 7.0f / 15.0f);
  const std::vector<float> at12 = reader.readVertices(r.path, Positions(1, 12.0f), qvCacheDeformReader::kStream);
  ASSERT_EQ(at12.size(), 12u);
  EXPECT_FLOAT_EQ(at12[2], 25.0f);
  host::ResetScene();
}

// The single entry has a deforming object but a range of one tick, so it counts as not deforming:
// D is 1, and it goes behind even the still node.
TEST(DeformPass, OrderPutsDeformingEntriesFirstAndOneTickEntriesLast) {
  FreshScene();
  INode* single = AddWaveNode(L"Single", MakePlane(), Squares);
  INode* still = AddMeshNode(L"Still", MakePlane());
  INode* wave = AddWaveNode(L"Wave", MakePlane(), Squares);
  qvCacheRecordRanges ranges;
  ranges.add(800, 800);
  ranges.add(0, 1600);
  ranges.add(160, 1600);
  std::vector<INode*> order;
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(sampleDeformation({single, still, wave}, order, ranges, bytes, 0, 10, 1), 1);
  EXPECT_EQ(order, (std::vector<INode*>{wave, still, single}));
  // The ranges must move along with the nodes. Left in the caller's order, they would give the
  // wave the tick range of another node.
  EXPECT_EQ(ranges.firstTicks, (std::vector<std::int32_t>{160, 0, 800}));
  EXPECT_EQ(ranges.lastTicks, (std::vector<std::int32_t>{1600, 1600, 800}));
  // Frame 0 lies before the wave's range: it is sampled at its first tick.
  ASSERT_GE(bytes.size(), 16u + 4u + 4u * 10u + 48u);
  // The section starts with four 32-bit values, K, K2, P and D, 16 bytes in all. D vertex counts
  // and K2 sample numbers follow, then the positions, so the first block begins at 16 + 4 * D + 4
  // * K2.
  const std::size_t firstBlock = 16 + 4 * 1 + 4 * static_cast<std::size_t>(loadI32(bytes.data() + 4));
  EXPECT_FLOAT_EQ(loadF32(bytes.data() + firstBlock + 8), Squares(1));

  // Nothing deforms: D = 0, P = 0, the two ends kept, no positions.
  std::vector<std::uint8_t> none;
  qvCacheRecordRanges two = Whole(2, 0, 10);
  EXPECT_EQ(sampleDeformation({still, still}, order, two, none, 0, 10, 1), 0);
  // 16 bytes of counts and two sample numbers, 0 and K - 1 = 9. With D = 0 there are no vertex
  // counts.
  ASSERT_EQ(none.size(), 16u + 8u);
  EXPECT_EQ(loadI32(none.data()), 10);
  EXPECT_EQ(loadI32(none.data() + 4), 2);
  EXPECT_EQ(loadI32(none.data() + 8), 0);
  EXPECT_EQ(loadI32(none.data() + 12), 0);
  EXPECT_EQ(loadI32(none.data() + 16), 0);
  EXPECT_EQ(loadI32(none.data() + 20), 9);
  host::ResetScene();
}

TEST(DeformPass, AMissingOrGrownSampleRepeatsThePreviousPositions) {
  FreshScene();
  WaveObject* obj = nullptr;
  INode* wave = AddWaveNode(L"Wave", MakePlane(), Squares, &obj);
  obj->missing = {3};
  obj->grown = {6, 7};
  const Recording r = Record({wave}, Whole(1, 0, 10), 0, 10, 1, "gaps.qvc");
  qvCacheDeformReader reader;
  ASSERT_TRUE(reader.readHeader(r.path));
  EXPECT_EQ(reader.P(), 4);
  // Frame 7 shows 5, not 6, because sample 6 was itself a repeat. Frame 8 shows its own shape
  // again, so a gap does not outlast the bad samples.
  for (auto [frame, shows] : {std::pair{2, 2}, {3, 2}, {4, 4}, {6, 5}, {7, 5}, {8, 8}}) {
    const std::vector<float> v = reader.readVertices(r.path, Positions(1, static_cast<float>(frame)), 0);
    ASSERT_EQ(v.size(), 12u) << frame;
    EXPECT_FLOAT_EQ(v[2], Squares(static_cast<float>(shows))) << frame;
  }
  host::ResetScene();
}

// Recording starts at frame 10 so that a start tick lost or reset by the append would show: it
// must still be 1600 afterwards.
TEST(DeformSection, AppendedFileIsVersionThreeWithItsOffsetsAndItsStartKept) {
  FreshScene();
  INode* wave = AddWaveNode(L"Wave", MakePlane(), Squares);
  const std::wstring before = ScratchPath("v2_copy.qvc");
  const Recording r = Record({wave}, Whole(1, 10, 20), 10, 20, 1, "appended.qvc");
  const std::vector<std::uint8_t> bytes = ReadFileBytes(Narrow(r.path));
  const ParsedCache c = ParseCache(bytes);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.version, 3);
  EXPECT_EQ(c.start, 1600);
  // E is the end of the animation and so the start of the section. Both header offsets, at 46 and
  // 50, point there.
  const int E = c.animBlock + c.S * c.bps;
  EXPECT_EQ(c.deform46, E);
  EXPECT_EQ(c.deform50, E);
  for (int i = 54; i < 256; ++i) ASSERT_EQ(bytes[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + E, bytes.end()), r.section);

  // No section bytes: the file stays version 2 as written.
  const std::vector<std::uint8_t> v2 = [&] {
    // Undoes the append by hand: cut at E, version byte back to 2, both offsets cleared. This
    // gives a version 2 file to test against without a second recording.
    std::vector<std::uint8_t> b = bytes;
    b.resize(static_cast<std::size_t>(E));
    b[7] = 2;
    std::fill(b.begin() + 46, b.begin() + 54, 0);
    return b;
  }();
  WriteFileBytes(Narrow(before), v2);
  std::vector<INode*> order;
  std::vector<std::uint8_t> empty;
  qvCacheRecordRanges ranges = Whole(1, 20, 20);
  // Widens the range to frames 0 to 20, so the entry is not a one-tick one. The section is then
  // empty for one reason only: the interval from frame 20 to 20 contains no sample.
  ranges.firstTicks[0] = 0;
  sampleDeformation({wave}, order, ranges, empty, 20, 20, 1);
  EXPECT_TRUE(empty.empty());
  // Nothing to append counts as success and leaves the file as it is; a file that does not exist
  // is a failure.
  EXPECT_TRUE(appendDeformationSection(empty, before));
  EXPECT_EQ(ReadFileBytes(Narrow(before)), v2);
  EXPECT_FALSE(appendDeformationSection(r.section, ScratchPath("no_such_file.qvc")));
  host::ResetScene();
}

// The load types differ in what the reader keeps in memory, never in the result, so their
// positions are compared for exact equality. The second element is read at half the position of
// the first, which shows that each one has its own time.
TEST(DeformReader, LoadTypesAgreeAndPositionsOutsideMapToTheFirstSample) {
  FreshScene();
  INode* a = AddWaveNode(L"A", MakePlane(), Squares);
  INode* b = AddWaveNode(L"B", MakeChannelBox(), RestsFrom5To20);
  const Recording r = Record({a, b}, Whole(2, 0, 30), 0, 30, 1, "types.qvc");
  ASSERT_EQ(r.D, 2);
  for (float at : {0.0f, 3.25f, 12.0f, 29.5f, 30.0f}) {
    std::vector<float> got[3];
    for (int type = 0; type < 3; ++type) {
      qvCacheDeformReader reader;
      got[type] = reader.readVertices(r.path, {at, at * 0.5f}, type);
      // A second call gives the same from what the reader keeps.
      EXPECT_EQ(reader.readVertices(r.path, {at, at * 0.5f}, type), got[type]);
      if (type == qvCacheDeformReader::kPreLoad) {
        EXPECT_EQ(reader.storedSamples(), reader.K2());
      }
      if (type == qvCacheDeformReader::kPerSample) {
        EXPECT_EQ(reader.storedSamples(), 0);
      }
    }
    // 4 vertices of the plane and 8 of the box, three floats each, with the elements back to back:
    // 36 floats.
    ASSERT_EQ(got[0].size(), 3u * (4 + 8)) << at;
    EXPECT_EQ(got[0], got[1]) << at;
    EXPECT_EQ(got[0], got[2]) << at;
  }
  qvCacheDeformReader reader;
  const std::vector<float> first = reader.readVertices(r.path, {0.0f, 0.0f}, 0);
  EXPECT_EQ(reader.readVertices(r.path, {-0.5f, -3.0f}, 0), first);
  // Positions past the end go to the first sample too, not to the last. Only the end frame itself,
  // 30, shows the last one.
  EXPECT_EQ(reader.readVertices(r.path, {31.0f, 400.0f}, 0), first);
  EXPECT_TRUE(reader.readVertices(r.path, {1.0f, 1.0f}, 3).empty());
  host::ResetScene();
}

TEST(DeformReader, ADamagedOrShortSectionGivesNoPositions) {
  FreshScene();
  INode* wave = AddWaveNode(L"Wave", MakePlane(), Squares);
  const Recording r = Record({wave}, Whole(1, 0, 6), 0, 6, 1, "short.qvc");
  const std::vector<std::uint8_t> bytes = ReadFileBytes(Narrow(r.path));
  const std::size_t E = static_cast<std::size_t>(loadI32(bytes.data() + hdr::kDeformOffset2));
  const std::string cut = Narrow(ScratchPath("cut.qvc"));
  // Tries each cut from no section bytes at all up to one byte short. The header still points at
  // E, so the reader has to compare the counts with the real file size.
  for (std::size_t n = E; n < bytes.size(); ++n) {
    WriteFileBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    for (int type = 0; type < 3; ++type) {
      qvCacheDeformReader reader;
      EXPECT_TRUE(reader.readVertices(WStr(cut.c_str()), {2.0f}, type).empty()) << n << " type " << type;
    }
  }
  // Counts that do not add up, sample numbers out of order, a section that
  // does not fit the file's elements.
  struct Damage {
    const char* what;
    std::size_t at;
    std::int32_t value;
  };
  // With one element, the count is at E + 16 and the sample numbers start at E + 20. The intact
  // file has K = K2 = 6, P = 4 and D = 1, so each row breaks one relation, such as K = 2 below K2
  // = 6, or a second sample number 0 that does not rise above the first.
  const Damage damages[] = {{"K below K2", E, 2},           {"negative P", E + 8, -4},
                            {"D past N", E + 12, 2},        {"count off P", E + 16, 5},
                            {"first sample not 0", E + 20, 1}, {"numbers out of order", E + 24, 0},
                            {"offset inside the animation", hdr::kDeformOffset2, 300}};
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> b = bytes;
    storeI32(b.data() + d.at, d.value);
    WriteFileBytes(cut, b);
    qvCacheDeformReader reader;
    EXPECT_FALSE(reader.readHeader(WStr(cut.c_str()))) << d.what;
    EXPECT_TRUE(reader.readVertices(WStr(cut.c_str()), {2.0f}, 0).empty()) << d.what;
  }
  // Positions that are not finite, in the first and the last kept block.
  const std::int32_t K2 = loadI32(bytes.data() + E + 4), P = loadI32(bytes.data() + E + 8), D = loadI32(bytes.data() + E + 12);
  // Here E + 16 + 4 * (1 + 6) = E + 44. Six blocks of 4 * 12 bytes follow, 288 in all, so the last
  // float lies 284 bytes in.
  const std::size_t blocks = E + 16 + 4 * static_cast<std::size_t>(D + K2);
  for (const float v : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()})
    for (const std::size_t at : {blocks, blocks + 12 * static_cast<std::size_t>(P) * static_cast<std::size_t>(K2) - 4}) {
      std::vector<std::uint8_t> b = bytes;
      storeF32(b.data() + at, v);
      WriteFileBytes(cut, b);
      for (int type = 0; type < 3; ++type) {
        qvCacheDeformReader reader;
        // The header still reads, because damage among the positions is found only when a block is
        // loaded.
        EXPECT_TRUE(reader.readHeader(WStr(cut.c_str())));
        bool refused = false;
        // Every position, so that each load type reaches the damaged block.
        for (float pos = 0.0f; pos <= 6.0f && !refused; pos += 0.5f) {
          const std::vector<float> got = reader.readVertices(WStr(cut.c_str()), {pos}, type);
          for (float x : got) EXPECT_TRUE(std::isfinite(x)) << type;
          refused = reader.error() == kCacheInvalidFile;
          EXPECT_TRUE(refused == got.empty()) << type << " at " << pos;
        }
        EXPECT_TRUE(refused) << "type " << type << " block at " << at;
      }
    }
  qvCacheDeformReader reader;
  // The caller can state the vertex counts it expects, and the file's 4 does not match 5. The same
  // reader then accepts the file with 4, so a refused header leaves nothing behind that blocks a
  // later read.
  reader.setElementVertexCounts({5});
  EXPECT_FALSE(reader.readHeader(r.path));
  reader.setElementVertexCounts({4});
  EXPECT_TRUE(reader.readHeader(r.path));
  host::ResetScene();
}
