// Progress prompts and the Esc poll that the long stages share.
//
// A stage pushes its prompt and resets the Esc test when it starts, replaces
// the prompt with progress texts while it works, polls pressed(), pops the
// prompt when it ends and, on an abort, shows the abort message as a
// temporary prompt before it throws.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Quarvex::Shatter {

// Prompt line of the host (main thread only).
void pushPrompt(std::wstring text);
void replacePrompt(std::wstring text);
void popPrompt();
void displayTempPrompt(std::wstring text, int msec);

// Pushes a prompt and pops it again however the scope is left, so a stage
// that throws never leaves its prompt on the host's stack.
class ScopedPrompt {
public:
  explicit ScopedPrompt(std::wstring text) { pushPrompt(std::move(text)); }
  ~ScopedPrompt() {
    if (!popped_) popPrompt();
  }
  ScopedPrompt(const ScopedPrompt&) = delete;
  ScopedPrompt& operator=(const ScopedPrompt&) = delete;
  // Pops now (before an abort message is shown).
  void pop() {
    if (!popped_) popPrompt();
    popped_ = true;
  }

private:
  bool popped_ = false;
};

// Whether the user holds Esc over the host application. One process-wide
// instance (escapeCheck()); pressed() may be called from worker threads.
class EscapeCheck {
public:
  // Forgets earlier presses and stores the current process id.
  void reset();
  // True when Esc is down or was pressed since the last query while a window
  // of this process is in front.
  bool pressed() const;

private:
  std::atomic<std::uint32_t> processId_{0};
};

EscapeCheck& escapeCheck();

}  // namespace Quarvex::Shatter
