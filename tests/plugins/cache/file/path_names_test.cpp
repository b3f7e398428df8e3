// The host's file-name split and wildcard match, as the cache uses them.
#include <gtest/gtest.h>

#include "host/strings.h"

// Both tests walk a table of literal cases through a free function, and print the input with a
// failure so that the row can be found. The split works on the last separator and then on the last
// dot after it: the dot in /tmp/a.b/wall belongs to the folder, so that name has no extension.
TEST(HostNames, SplitFilenameGivesFolderNameAndExtension) {
  const struct {
    const wchar_t *in, *path, *name, *ext;
  } table[] = {
      {L"C:\\cache\\wall.qvc", L"C:\\cache\\", L"wall", L".qvc"},
      {L"/tmp/a.b/wall.qvc", L"/tmp/a.b/", L"wall", L".qvc"},
      {L"/tmp/a.b/wall", L"/tmp/a.b/", L"wall", L""},
      {L"/tmp/.qvc", L"/tmp/", L"", L".qvc"},
      {L"wall.tar.qvc", L"", L"wall.tar", L".qvc"},
      {L"", L"", L"", L""},
  };
  for (const auto& row : table) {
    MSTR path, name, ext;
    SplitFilename(row.in, &path, &name, &ext);
    EXPECT_EQ(path, MSTR(row.path)) << row.in;
    EXPECT_EQ(name, MSTR(row.name)) << row.in;
    EXPECT_EQ(ext, MSTR(row.ext)) << row.in;
  }
  // No result is compared here; the line passes if the call returns with all three outputs null.
  SplitFilename(L"x/y.z", nullptr, nullptr, nullptr);
}

TEST(HostNames, MatchPatternTakesWildcardsWithOrWithoutCase) {
  const struct {
    const wchar_t *text, *pattern;
    bool ignoreCase, match;
  } table[] = {
      {L"Rock001", L"rock*", true, true},   {L"Rock001", L"rock*", false, false}, {L"Rock001", L"R?ck0?1", true, true},
      {L"Rock001", L"*01", true, true},     {L"Rock001", L"*02", true, false},    {L"Rock", L"Rock?", true, false},
      {L"", L"*", true, true},              {L"", L"", true, true},               {L"a", L"", true, false},
      {L"abcabc", L"*b*c", true, true},     {L"abcab", L"*b*c", true, false},     {L"x*y", L"x*y", true, true},
  };
  // For abcabc against *b*c the second star has to run past the first c, since the pattern must
  // reach the end of the text.
  for (const auto& row : table)
    EXPECT_EQ(MatchPattern(row.text, row.pattern, row.ignoreCase), row.match) << row.text << " ~ " << row.pattern;
}
