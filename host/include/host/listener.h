#pragma once
// The MAXScript listener's output stream. Text written to it is kept (and
// shown by the headless host); flush marks how far it has been shown.
#include <string>

#include "host/strings.h"

class CharStream {
 public:
  CharStream();
  virtual ~CharStream();
  virtual void putch(MCHAR c);
  virtual void puts(const MCHAR* s);
  virtual void wputs(const MCHAR* s) { puts(s); }
  virtual int printf(const MCHAR* fmt, ...);
  virtual void flush();

  // Everything written so far, and what was written up to the last flush.
  const std::wstring& Text() const { return text_; }
  std::wstring Flushed() const { return text_.substr(0, flushed_); }
  int FlushCount() const { return flushes_; }
  void Clear();

 private:
  std::wstring text_;
  std::size_t flushed_ = 0;
  int flushes_ = 0;
};

// The names the host gives the listener's stream and its characters.
using WindowStream = CharStream;
namespace MaxSDK::Util {
using Char = MCHAR;
}  // namespace MaxSDK::Util

struct Listener {
  CharStream* edit_stream;
};

// The process's listener.
extern Listener* the_listener;
