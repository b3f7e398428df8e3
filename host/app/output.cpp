/*
 * Writes text to standard output and remembers whether it ended in a newline, so that EndLine adds
 * one only when needed.
 */
#include "output.h"

#include <cstdio>
#include <mutex>

#include "../src/fp/utf8_text.h"  // until the host's string conversions are shared

namespace qvhost {
namespace {

std::mutex g_mutex;
bool g_at_line_start = true;

}  // namespace

void Write(std::string_view utf8) {
  if (utf8.empty()) return;
  std::lock_guard lock(g_mutex);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
  g_at_line_start = utf8.back() == '\n';
}

void WriteWide(std::wstring_view text) { Write(host::fp_detail::to_utf8(text)); }

void EndLine() {
  bool need;
  {
    // The lock ends with this block because Write takes the same non-recursive mutex.
    std::lock_guard lock(g_mutex);
    need = !g_at_line_start;
  }
  if (need) Write("\n");
}

}  // namespace qvhost
