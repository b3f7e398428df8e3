/*
 * Merges prompt changes, listener text and the program's own writes into one ordered stream on
 * stdout. ShowHostOutput compares the host's prompt history and listener text with two counters
 * and prints what is new; Write calls it first, and the installed stream calls it after each
 * listener write. All bytes pass through raw_write, which tracks whether the last one ended a
 * line. Code here that printed without it would break that tracking.
 */
#include "output.h"

#include <cstdarg>
#include <cstdio>

#include "host/interface.h"
#include "host/listener.h"
#include "host/strings.h"

namespace qvhost {
namespace {

// Starts true, so an EndLine before any output prints nothing.
bool g_at_line_start = true;
std::size_t g_prompts_shown = 0;
// Counts wide characters of the listener's text, not UTF-8 bytes written.
std::size_t g_listener_shown = 0;

void raw_write(std::string_view utf8) {
  // Also guards back() below, which is undefined on an empty view.
  if (utf8.empty()) return;
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
  g_at_line_start = utf8.back() == '\n';
}

// With "ab" pending, a prompt "Pick" comes out as ab, a line break, then prompt: Pick.
void raw_line(const std::string& prefix, const std::wstring& text) {
  if (!g_at_line_start) raw_write("\n");
  raw_write(prefix + host::wide_to_utf8(text) + "\n");
}

// The listener's stream as the program installs it: every write is shown at
// once, after the prompt changes that came before it.
class ShownStream : public CharStream {
 public:
  // The base class must store the character first, because ShowHostOutput reads it back from the
  // stream's text.
  void putch(MCHAR c) override {
    CharStream::putch(c);
    ShowHostOutput();
  }
  void puts(const MCHAR* s) override {
    CharStream::puts(s);
    ShowHostOutput();
  }
  int printf(const MCHAR* fmt, ...) override {
    va_list args;
    va_start(args, fmt);
    const std::wstring text = host::vformat_wide(fmt, args);
    va_end(args);
    puts(text.c_str());
    return static_cast<int>(text.size());
  }
};

}  // namespace

void InstallListener() {
  // Static, because the_listener keeps pointers to both after this function returns.
  static ShownStream stream;
  static Listener listener{&stream};
  // A listener that already exists is kept and just gets the new stream.
  if (!the_listener) the_listener = &listener;
  the_listener->edit_stream = &stream;
  g_listener_shown = 0;
}

void ShowHostOutput() {
  const auto& prompts = host::PromptHistory();
  if (prompts.size() < g_prompts_shown) g_prompts_shown = 0;  // the history was cleared
  // Other kinds of event print nothing but are still counted as shown.
  for (; g_prompts_shown < prompts.size(); ++g_prompts_shown) {
    const host::PromptEvent& e = prompts[g_prompts_shown];
    if (e.kind == host::PromptEvent::kPush || e.kind == host::PromptEvent::kReplace)
      raw_line("prompt: ", e.text);
    else if (e.kind == host::PromptEvent::kTemp)
      raw_line("temporary prompt: ", e.text);
  }
  if (the_listener && the_listener->edit_stream) {
    const std::wstring& text = the_listener->edit_stream->Text();
    if (text.size() < g_listener_shown) g_listener_shown = 0;  // the listener was cleared
    // With 10 characters shown and 14 present, the last 4 are written.
    if (text.size() > g_listener_shown) {
      raw_write(host::wide_to_utf8(std::wstring_view(text).substr(g_listener_shown)));
      g_listener_shown = text.size();
    }
  }
}

void Write(std::string_view utf8) {
  ShowHostOutput();
  raw_write(utf8);
}

void WriteWide(std::wstring_view text) { Write(host::wide_to_utf8(text)); }

void EndLine() {
  ShowHostOutput();
  if (!g_at_line_start) raw_write("\n");
}

}  // namespace qvhost
