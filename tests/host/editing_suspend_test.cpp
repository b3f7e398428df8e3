// Interface7's editing suspension: calls recorded in order with their panel
// set and forced flag, nesting counted, a stray resume harmless.
#include <gtest/gtest.h>

#include "host/interface.h"

namespace {

TEST(EditingSuspension, CallsNestAndAreRecordedInOrder) {
  host::ClearEditingCalls();
  Interface7* ip = GetCOREInterface7();
  ip->SuspendMotionEditing();
  ip->SuspendEditing();
  ip->SuspendEditing((1 << TASK_MODE_CREATE) | (1 << TASK_MODE_MODIFY), TRUE);
  EXPECT_EQ(host::EditingSuspendDepth(), 2);
  EXPECT_EQ(host::MotionEditingSuspendDepth(), 1);
  ip->ResumeEditing((1 << TASK_MODE_CREATE) | (1 << TASK_MODE_MODIFY), TRUE);
  ip->ResumeEditing();
  ip->ResumeMotionEditing();
  EXPECT_EQ(host::EditingSuspendDepth(), 0);
  EXPECT_EQ(host::MotionEditingSuspendDepth(), 0);

  using K = host::EditingCall;
  const auto& calls = host::EditingCalls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].kind, K::kSuspendMotion);
  EXPECT_EQ(calls[1].kind, K::kSuspendEditing);
  EXPECT_EQ(calls[1].panels, static_cast<DWORD>(1 << TASK_MODE_MODIFY));
  EXPECT_FALSE(calls[1].forced);
  EXPECT_EQ(calls[2].panels, static_cast<DWORD>(0x6));
  EXPECT_TRUE(calls[2].forced);
  EXPECT_EQ(calls[3].kind, K::kResumeEditing);
  EXPECT_EQ(calls[5].kind, K::kResumeMotion);

  // A resume without its suspend leaves editing on, and the next suspend
  // still counts.
  ip->ResumeEditing();
  ip->ResumeMotionEditing();
  EXPECT_EQ(host::EditingSuspendDepth(), 0);
  ip->SuspendEditing();
  EXPECT_EQ(host::EditingSuspendDepth(), 1);
  host::ClearEditingCalls();
  EXPECT_TRUE(host::EditingCalls().empty());
  EXPECT_EQ(host::EditingSuspendDepth(), 0);
}

}  // namespace
