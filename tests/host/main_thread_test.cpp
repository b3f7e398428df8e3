// The main-thread check: UI calls from another thread fail it; key state
// and foreground queries stay free-threaded.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/interface.h"
#include "host/main_thread.h"
#include "test_classes.h"

namespace {

class ThreadCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_host::FreshHost();
    was_on = host::ThreadCheckEnabled();
    host::EnableThreadCheck(true);
    old = host::SetThreadCheckHandler([this](const char* call) { failures.emplace_back(call); });
  }
  void TearDown() override {
    host::SetThreadCheckHandler(old);
    host::EnableThreadCheck(was_on);
  }
  template <class F>
  void OnWorker(F f) {
    std::thread w(f);
    w.join();
  }
  std::vector<std::string> failures;
  host::ThreadCheckHandler old;
  bool was_on = false;
};

}  // namespace

TEST_F(ThreadCheckTest, APromptPushedFromAWorkerFailsTheCheck) {
  OnWorker([] { GetCOREInterface()->PushPrompt(L"from a worker"); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "PushPrompt");
  GetCOREInterface()->PopPrompt();
  EXPECT_EQ(failures.size(), 1u);  // the main thread passes
}

TEST_F(ThreadCheckTest, WindowAndTimerCallsFailKeyQueriesDoNot) {
  HWND w = host::CreateWindowStandIn(nullptr, 1, L"w");
  UINT_PTR timer = 0;
  OnWorker([w, &timer] {
    SendMessage(w, WM_USER, 0, 0);
    timer = SetTimer(nullptr, 0, 1, nullptr);
    (void)GetAsyncKeyState(VK_ESCAPE);
    (void)GetKeyState(VK_SHIFT);
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
  });
  EXPECT_EQ(failures, (std::vector<std::string>{"SendMessage", "SetTimer"}));
  KillTimer(nullptr, timer);
  DestroyWindow(w);
  // Switched off, nothing is checked.
  failures.clear();
  host::EnableThreadCheck(false);
  OnWorker([] { GetCOREInterface()->ReplacePrompt(L"x"); });
  EXPECT_TRUE(failures.empty());
}

TEST_F(ThreadCheckTest, SceneCallsFromAWorkerFailTheCheckNamingTheCall) {
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, L"n");
  OnWorker([node] {
    (void)GetCOREInterface()->GetTime();
    (void)node->GetNodeTM(0);
    (void)node->EvalWorldState(0);
  });
  // The node's transform asks its parent and its controller too.
  EXPECT_EQ(std::set<std::string>(failures.begin(), failures.end()),
            (std::set<std::string>{"GetTime", "INode::GetNodeTM", "Control::GetValue", "INode::EvalWorldState"}));
  failures.clear();
  (void)node->GetNodeTM(0);
  EXPECT_TRUE(failures.empty());
}
