// The fragment block of the older form: a fragment placed or keyed by a
// transform that is no number is refused with the data untouched.
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/byte_form.h"
#include "simulation/legacy_loaders.h"

namespace {

using namespace Quarvex;

constexpr std::size_t kFixedBytes = 112;
constexpr std::size_t kTransformAt = 48;
constexpr std::size_t kKeyUnusedBytes = 24;

void AppendTransform(std::vector<char>& block, float x) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) AppendFloat32(block, c == r ? 1.0f : (c == 3 && r == 0 ? x : 0.0f));
}

// One face list of face 0 and one fragment over it with two keys; where
// says which float to spoil: -1 none, 0 the fragment's transform, 1 its
// second key.
std::vector<char> FragmentBlock(int where, float value) {
  std::vector<char> block;
  AppendInt32(block, 1);
  AppendInt32(block, 1);
  AppendInt32(block, 0);
  AppendInt32(block, 1);
  const std::size_t fragment = block.size();
  block.resize(block.size() + kFixedBytes, 0);
  std::vector<char> transform;
  AppendTransform(transform, 2.0f);
  std::memcpy(block.data() + fragment + kTransformAt, transform.data(), transform.size());
  AppendInt32(block, 1);
  AppendInt32(block, 0);
  AppendInt32(block, 2);
  std::vector<std::size_t> keys;
  for (int k = 0; k < 2; ++k) {
    block.resize(block.size() + kKeyUnusedBytes, 0);
    keys.push_back(block.size());
    AppendTransform(block, static_cast<float>(k));
  }
  const std::size_t at = where == 0 ? fragment + kTransformAt + 4 * 13 : where == 1 ? keys[1] + 4 * 5 : 0;
  if (where >= 0) std::memcpy(block.data() + at, &value, 4);
  return block;
}

TEST(LegacyFragments, ATransformThatIsNoNumberIsRefused) {
  QV_BT_LegacyData data;
  ASSERT_EQ(ReadLegacyFragmentLists(&data, FragmentBlock(-1, 0.0f), 1), LegacyReadResult::Ok);
  ASSERT_EQ(data.fragments.size(), 1u);
  ASSERT_EQ(data.fragments[0].keys.size(), 2u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (int where : {0, 1})
    for (float bad : {nan, inf, -inf}) {
      QV_BT_LegacyData untouched;
      EXPECT_EQ(ReadLegacyFragmentLists(&untouched, FragmentBlock(where, bad), 1), LegacyReadResult::NotFinite)
          << where;
      EXPECT_TRUE(untouched.fragments.empty());
      EXPECT_TRUE(untouched.faceLists.empty());
    }
  EXPECT_STRNE(DescribeLegacyRead(LegacyReadResult::NotFinite), DescribeLegacyRead(LegacyReadResult::BadFrame));
}

}  // namespace
