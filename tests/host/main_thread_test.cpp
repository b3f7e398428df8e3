// The main-thread check: UI calls from another thread fail it; key state
// and foreground queries stay free-threaded.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/hold.h"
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

namespace {
class Counted : public RestoreObj {
 public:
  explicit Counted(int& restores) : restores_(restores) {}
  void Restore(int) override { ++restores_; }
  void Redo() override {}

 private:
  int& restores_;
};
}  // namespace

// A worker that records undo would race the main thread's open step; each
// of the hold's recording calls fails the check by name, and the main
// thread's step still works as before.
TEST_F(ThreadCheckTest, UndoCallsFromAWorkerFailTheCheckNamingTheCall) {
  int restores = 0;
  theHold.Begin();
  OnWorker([&] {
    theHold.Begin();
    theHold.Put(new Counted(restores));
    theHold.Accept(L"from a worker");
    theHold.Cancel();
  });
  EXPECT_EQ(failures, (std::vector<std::string>{"Hold::Begin", "Hold::Put", "Hold::Accept", "Hold::Cancel"}));
  failures.clear();
  // The worker's calls still ran (the handler returned): Cancel put back
  // the record and closed the step.
  EXPECT_EQ(restores, 1);
  EXPECT_FALSE(theHold.Holding());
  theHold.Begin();
  theHold.Put(new Counted(restores));
  theHold.Accept(L"on the main thread");
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(theHold.UndoName(), MSTR(L"on the main thread"));
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(restores, 2);
}
