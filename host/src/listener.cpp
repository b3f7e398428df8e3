/*
 * Collects listener output as text in memory, tracking flushes, and creates the global listener
 * during static initialization.
 */
#include "host/listener.h"

#include <cstdarg>

CharStream::CharStream() = default;
CharStream::~CharStream() = default;
void CharStream::putch(MCHAR c) { text_ += c; }
void CharStream::puts(const MCHAR* s) {
  if (s) text_ += s;
}
int CharStream::printf(const MCHAR* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::wstring s = host::vformat_wide(fmt, args);
  va_end(args);
  text_ += s;
  return static_cast<int>(s.size());
}
void CharStream::flush() {
  flushed_ = text_.size();
  ++flushes_;
}
void CharStream::Clear() {
  text_.clear();
  flushed_ = 0;
  flushes_ = 0;
}

namespace {
Listener* make_listener() {
  // Neither object is ever deleted, so output from static destructors at exit still has a target.
  static CharStream* stream = new CharStream;
  static Listener* l = new Listener{stream};
  return l;
}
}  // namespace

Listener* the_listener = make_listener();
