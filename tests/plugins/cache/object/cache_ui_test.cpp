// The select-by-name callback that gathers record nodes, the list width of
// the element dialogs, and the progress bar in the status line, read from
// the recorded drawing calls.
#include <vector>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/controls.h"
#include "host/dialog.h"
#include "host/gdi.h"
#include "host/hit_by_name.h"
#include "host/interface.h"
#include "host/ui_color.h"
#include "object/cache_ui.h"
#include "object/node_checks.h"
#include "support/host_fixtures.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

class CacheUi : public CacheObjectScene {};

// The dialog callback hands back the untyped pointer it was constructed with, which therefore has
// to be a qvCache_obj.
bool recordableNotListed(INode* node, void* object) {
  return isRecordableNode(static_cast<qvCache_obj*>(object), node, true);
}

TEST_F(CacheUi, SelectByNameGathersOnlyRecordableNodesAndLeavesTheSelection) {
  qvCache_obj* obj = nullptr;
  INode* own = AddCacheNode(&obj, L"");
  INode* box = AddMeshNode(L"Box", qvtest::MakeHostBox(Point3(), Point3(1, 1, 1)));
  INode* other = AddMeshNode(L"Other", qvtest::MakeHostBox(Point3(), Point3(1, 1, 1)));
  // The object's own node is selected beforehand, so that a dialog which changed the selection
  // would show in the last two checks.
  GetCOREInterface()->SelectNode(own);

  qvCacheSelByName pick(&recordableNotListed, obj, L"Select objects to add", L"Add");
  EXPECT_STREQ(pick.dialogTitle(), L"Select objects to add");
  EXPECT_STREQ(pick.buttonText(), L"Add");
  // The answer is queued before the dialog opens. It includes the cache's own node on purpose: the
  // filter has to drop it and keep the other two in the order picked.
  host::ScriptSelectByName({box, own, other}, true);
  ASSERT_TRUE(GetCOREInterface()->DoHitByNameDialog(&pick));
  ASSERT_EQ(pick.nodes.Count(), 2);
  EXPECT_EQ(pick.nodes[0], box);
  EXPECT_EQ(pick.nodes[1], other);
  EXPECT_EQ(GetCOREInterface()->GetSelNodeCount(), 1);
  EXPECT_EQ(GetCOREInterface()->GetSelNode(0), own);

  // Cancelled: nothing gathered.
  qvCacheSelByName cancelled(&recordableNotListed, obj, L"Select objects to add", L"Add");
  // The scripted answer names a node that passes the filter, so an empty result can only come from
  // the cancel.
  host::ScriptSelectByName({box}, false);
  GetCOREInterface()->DoHitByNameDialog(&cancelled);
  EXPECT_EQ(cancelled.nodes.Count(), 0);
}

// Width comes from the longest line, not the sum, and the scroll bar and two spaces are added only
// when some line has text: an empty list or one of empty lines measures 0.
TEST(CacheListWidth, WidestTabbedLinePlusScrollBarAndTwoSpaces) {
  const int tab[] = {24};
  // Expected widths are built from the recorded device's fixed character width, so they do not
  // depend on an installed font.
  const int extra = kGdiScrollBarWidth + 2 * kGdiCharWidth;
  struct Case {
    std::vector<const wchar_t*> lines;
    int width;
  };
  const Case cases[] = {
      {{}, 0},
      {{L"", L""}, 0},
      {{L"Box01"}, 5 * kGdiCharWidth + extra},
      {{L"a", L"Longest", L""}, 7 * kGdiCharWidth + extra},
      // The tab jumps to 24 pixels, the name follows.
      {{L"1\tBox"}, 24 + 3 * kGdiCharWidth + extra},
  };
  for (const Case& c : cases) {
    // A new list for each case keeps lines of an earlier one from widening it.
    HWND list = CreateWindowEx(0, WC_LISTBOX, L"", WS_CHILD | LBS_EXTENDEDSEL, 0, 0, 100, 100, host::MainWindow(),
                               nullptr, nullptr, nullptr);
    for (const wchar_t* line : c.lines) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    EXPECT_EQ(measureListWidth(list, true, 1, tab), c.width) << c.lines.size() << " lines";
    DestroyWindow(list);
  }
}

// Puts the progress window procedure on a static control that stands in for the status line, so
// that painting can be triggered by a message and read back as recorded drawing calls.
class CacheProgressBar : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    obj = NewCache();
    status = CreateWindowEx(0, WC_STATIC, L"Ready", WS_CHILD | WS_VISIBLE, 10, 5, kWidth, kHeight,
                            host::MainWindow(), nullptr, nullptr, nullptr);
    RECT r;
    GetWindowRect(status, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    // The object is attached as a window property before the procedure is swapped, so it is in
    // place for the first message the new procedure gets.
    SetProp(status, kCacheObjectProp, obj);
    // SetWindowLongPtr returns the previous procedure; the object keeps it, and TearDown needs it
    // to undo the swap.
    obj->savedStatusProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&progressStatusWndProc)));
  }
  void TearDown() override {
    // The old procedure goes back first: destroying the window sends messages, and by then the
    // property is gone and the object is about to follow.
    SetWindowLongPtr(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(obj->savedStatusProc));
    RemoveProp(status, kCacheObjectProp);
    DestroyWindow(status);
    obj->DeleteThis();
    CacheObjectScene::TearDown();
  }
  std::vector<host::GdiCall> Paint(int done, int total) {
    obj->progressDone = done;
    obj->progressTotal = total;
    host::ClearGdiCalls();
    // SendMessage returns only after the paint is handled, so the calls recorded since the clear
    // belong to this paint alone.
    SendMessage(status, WM_PAINT, 0, 0);
    return host::GdiCalls();
  }
  // Keeps the calls in drawing order, which the indices in the bevel checks rely on.
  static std::vector<host::GdiCall> Of(const std::vector<host::GdiCall>& calls, host::GdiCall::Kind kind) {
    std::vector<host::GdiCall> out;
    for (const auto& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  static constexpr int kWidth = 200, kHeight = 16;
  qvCache_obj* obj = nullptr;
  HWND status = nullptr;
  int width = 0, height = 0;
};

TEST_F(CacheProgressBar, BarWidthIsDoneOverTotalOfTheControlWithABevel) {
  ASSERT_EQ(width, kWidth);
  // Counted before painting, to be compared at the end: a brush or pen left behind would raise it.
  const int live = host::LiveGdiObjects();
  const auto calls = Paint(50, 200);
  const auto fills = Of(calls, host::GdiCall::kFillRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect.left, 0);
  EXPECT_EQ(fills[0].rect.top, 0);
  // 50 of 200 is a quarter, so the bar ends at pixel 50 of the 200 wide control.
  EXPECT_EQ(fills[0].rect.right, kWidth / 4);
  EXPECT_EQ(fills[0].rect.bottom, height);
  EXPECT_EQ(fills[0].colour, GetColorManager()->GetColor(4));
  // Shadow at the top and left, black inside it, highlight bottom and right.
  const auto moves = Of(calls, host::GdiCall::kMoveTo);
  const auto lines = Of(calls, host::GdiCall::kLineTo);
  ASSERT_EQ(moves.size(), 3u);
  ASSERT_EQ(lines.size(), 6u);
  const int x = kWidth / 4;
  // With the bar ending at x = 50, the shadow starts at pixel 49 and the black one pixel further
  // in, at 48.
  EXPECT_EQ(moves[0].rect.left, x - 1);
  EXPECT_EQ(moves[0].colour, GetCustSysColor(16));
  EXPECT_EQ(lines[1].rect.top, height - 1);
  EXPECT_EQ(moves[1].rect.left, x - 2);
  EXPECT_EQ(moves[1].colour, RGB(0, 0, 0));
  EXPECT_EQ(lines[3].rect.top, height - 2);
  EXPECT_EQ(moves[2].rect.top, height - 1);
  EXPECT_EQ(lines[4].rect.left, x - 1);
  EXPECT_EQ(lines[5].colour, GetCustSysColor(20));
  // The paint has to be opened and closed once; without that the window would stay marked for
  // repainting.
  EXPECT_EQ(Of(calls, host::GdiCall::kBeginPaint).size(), 1u);
  EXPECT_EQ(Of(calls, host::GdiCall::kEndPaint).size(), 1u);
  // Brush and pens are made per paint and gone after it.
  EXPECT_EQ(host::LiveGdiObjects(), live);
}

TEST_F(CacheProgressBar, NoBarWithoutProgressOrWithoutATotal) {
  struct Case {
    int done, total;
  };
  // No progress (-1), a total of 0 (nothing to divide by) or below.
  for (const Case c : {Case{-1, -1}, Case{0, -1}, Case{-1, 10}, Case{0, 0}, Case{3, 0}}) {
    const auto calls = Paint(c.done, c.total);
    EXPECT_TRUE(Of(calls, host::GdiCall::kFillRect).empty()) << c.done << "/" << c.total;
    EXPECT_TRUE(Of(calls, host::GdiCall::kLineTo).empty()) << c.done << "/" << c.total;
  }
  // The control still holds its own text for when the bar is gone.
  wchar_t text[16] = {};
  GetWindowText(status, text, 16);
  EXPECT_STREQ(text, L"Ready");
  // Done beyond the total fills the control, no further.
  const auto over = Of(Paint(30, 20), host::GdiCall::kFillRect);
  ASSERT_EQ(over.size(), 1u);
  // 30 of 20 would reach pixel 300, so the fill is held at the control's 200.
  EXPECT_EQ(over[0].rect.right, kWidth);
}

}  // namespace
}  // namespace cachetest
