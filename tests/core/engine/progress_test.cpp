/*
 * Checks how a running process polls for Esc and shows its prompts, using the host's simulated
 * keys, foreground window and prompt history. The fixture resets keys and focus before and after
 * each test because that state is shared, and clears the prompt history beforehand so that indexes
 * into it start at zero. Each test then drives the host and reads back what the engine saw or
 * sent.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/progress.h"
#include "host/interface.h"
#include "host/win.h"

using namespace Quarvex::Shatter;

class EscapeAndPrompts : public ::testing::Test {
protected:
  void SetUp() override {
    host::ResetKeys();
    host::ClearPromptHistory();
    SetForegroundWindow(host::MainWindow());
  }
  void TearDown() override {
    host::ResetKeys();
    SetForegroundWindow(host::MainWindow());
  }
};

TEST_F(EscapeAndPrompts, EscCountsOnlyOverTheHost) {
  EscapeCheck& esc = escapeCheck();
  esc.reset();
  EXPECT_FALSE(esc.pressed());

  // A process id other than our own makes this window foreign, so Esc held while it is in front
  // must not count.
  HWND other = host::CreateForeignWindow(GetCurrentProcessId() + 1);
  SetForegroundWindow(other);
  host::SetKeyDown(VK_ESCAPE, true);
  EXPECT_FALSE(esc.pressed());  // another application is in front
  SetForegroundWindow(host::MainWindow());
  EXPECT_TRUE(esc.pressed());
  host::SetKeyDown(VK_ESCAPE, false);

  // A press before the reset is forgotten; one after it counts even when released.
  host::TapKey(VK_ESCAPE);
  esc.reset();
  EXPECT_FALSE(esc.pressed());
  host::TapKey(VK_ESCAPE);
  EXPECT_TRUE(esc.pressed());
  EXPECT_FALSE(esc.pressed());  // the query cleared it
}

TEST_F(EscapeAndPrompts, PromptsReachTheHostAndAreAlwaysPopped) {
  const std::size_t depth = host::PromptStack().size();
  {
    ScopedPrompt p(L"Fragment process...[Hold Esc to cancel the process]");
    replacePrompt(L"Fragment process...50% [Hold Esc to cancel the process]");
    EXPECT_EQ(host::PromptStack().back(), L"Fragment process...50% [Hold Esc to cancel the process]");
  }
  EXPECT_EQ(host::PromptStack().size(), depth);
  try {
    ScopedPrompt p(L"Clustering process...");
    throw std::runtime_error("abort");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(host::PromptStack().size(), depth);
  displayTempPrompt(L"The Fragment process aborted", 5000);
  EXPECT_EQ(host::CurrentPrompt(), L"The Fragment process aborted");
  const auto& h = host::PromptHistory();
  // Six events: push, replace and pop from the first scope, push and pop from the scope left by
  // the exception, then the temporary prompt.
  ASSERT_GE(h.size(), 6u);
  EXPECT_EQ(h[0].kind, host::PromptEvent::kPush);
  EXPECT_EQ(h[1].kind, host::PromptEvent::kReplace);
  EXPECT_EQ(h[2].kind, host::PromptEvent::kPop);
  EXPECT_EQ(h.back().kind, host::PromptEvent::kTemp);
}
