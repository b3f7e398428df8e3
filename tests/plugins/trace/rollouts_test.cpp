// The trace object's rollouts while it is edited: the procedures on their
// maps, the aspect ratio buttons as one undo step each, Show Current's image
// windows and file browser, Reload / Update.
#include <string>
#include <vector>

#include "host/checker_map.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/parammap.h"
#include "host/requests.h"
#include "host/win.h"
#include "object/trace_classdesc.h"
#include "object/trace_param_ids.h"
#include "build_fixture.h"

namespace {

class TraceRollouts : public TraceBuild {
 protected:
  // Requests and image windows are recorded by the host outside this fixture, so they are emptied
  // before a test and again after it; otherwise the counts in one test would include those of
  // another. The object also gets a node in the scene.
  void SetUp() override {
    TraceBuild::SetUp();
    host::ClearRequests();
    host::ClearBitmapDisplays();
    ob = NewTrace();
    GetCOREInterface()->CreateObjectNode(ob);
  }
  void TearDown() override {
    // Editing ends before the base class tears down, so a test may return, or stop at a failed
    // ASSERT, with its rollouts still open.
    host::SetEditedObject(nullptr);
    host::ClearRequests();
    host::ClearBitmapDisplays();
    TraceBuild::TearDown();
  }

  // A white w x h image, set as the bitmap; gives its path.
  std::wstring SetImage(int w, int h) {
    // h strings of w dots, so SetImage(200, 100) writes 100 rows of 200 pixels. Setting the path
    // does not read the file; a test that needs the image's size calls Evaluate afterwards.
    const std::wstring path = WriteMaskImage(std::vector<std::string>(h, std::string(w, '.')), "white");
    ob->pblock2->SetValue(kBitmap, 0, path.c_str());
    return path;
  }
  // Needs the rollouts open, since the window handles are null while the object is not being
  // edited. True tells that the click was delivered, not that it changed a value: the tests for
  // buttons without a source also expect true.
  bool Press(MapID map, int id) { return host::ClickButton(GetDlgItem(ob->rollouts[map], id)); }
  float Get(ParamID id) { return ob->pblock2->GetFloat(id, 0); }

  qvTrace_obj* ob = nullptr;
};

TEST_F(TraceRollouts, EditingInstallsTheProceduresAndTheAspectTooltips) {
  ParamBlockDesc2* desc = GetQVTraceParamBlockDesc();
  EXPECT_EQ(qvTrace_obj::editInterface, nullptr);
  host::SetEditedObject(ob);
  EXPECT_NE(qvTrace_obj::editInterface, nullptr);
  for (int m = 0; m < kTraceMapCount; ++m) {
    // Five of the maps carry a procedure of their own. The comparison below works both ways, so a
    // procedure on one of the other maps fails as well as a missing one.
    const bool own = m == kMapParameters || m == kMapSource || m == kMapInterior || m == kMapExtension ||
                     m == kMapAdvanced;
    EXPECT_EQ(desc->GetUserDlgProc(static_cast<MapID>(m)) != nullptr, own) << m;
    ASSERT_NE(ob->rollouts[m], nullptr);
  }
  const std::pair<int, const wchar_t*> tips[] = {
      {IDC_WIDTH_ASPECT, L"Set width using Bitmap/Texture aspect ratio"},
      {IDC_LENGTH_ASPECT, L"Set length using Bitmap/Texture aspect ratio"}};
  for (auto [id, text] : tips) {
    ICustButton* b = GetICustButton(GetDlgItem(ob->rollouts[kMapParameters], id));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::wstring(b->GetTooltip().data()), text);
    // The control got from GetICustButton is handed back once its tooltip is read.
    ReleaseICustButton(b);
  }
  host::SetEditedObject(nullptr);
  EXPECT_EQ(qvTrace_obj::editInterface, nullptr);
  for (HWND w : ob->rollouts) EXPECT_EQ(w, nullptr);
  // Opened again, the rollouts get procedures of their own once more.
  host::SetEditedObject(ob);
  EXPECT_NE(desc->GetUserDlgProc(kMapInterior), nullptr);
}

TEST_F(TraceRollouts, TheAspectButtonsSetWidthOrLengthFromTheSourceAsOneUndoStep) {
  SetImage(200, 100);
  // Width starts at 7, far from the expected result, so a button that did nothing would show. The
  // image is 200 by 100, ratio 2, and a length of 50 gives a width of 50 * 2 = 100.
  ob->pblock2->SetValue(kWidth, 0, 7.0f);
  ob->pblock2->SetValue(kLength, 0, 50.0f);
  // This reads the bitmap, and with it the size the buttons take their ratio from.
  Evaluate(ob);
  host::SetEditedObject(ob);

  ASSERT_TRUE(Press(kMapParameters, IDC_WIDTH_ASPECT));
  EXPECT_FLOAT_EQ(Get(kWidth), 100.0f);
  EXPECT_FLOAT_EQ(Get(kLength), 50.0f);
  // Exactly one step: the press records one, and the direct SetValue calls above leave none.
  ASSERT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Parameter Change");
  ASSERT_TRUE(host::Undo());
  EXPECT_FLOAT_EQ(Get(kWidth), 7.0f);

  // The other direction divides by the ratio: 100 / 2 = 50, with the width left alone.
  ob->pblock2->SetValue(kWidth, 0, 100.0f);
  ob->pblock2->SetValue(kLength, 0, 3.0f);
  ASSERT_TRUE(Press(kMapParameters, IDC_LENGTH_ASPECT));
  EXPECT_FLOAT_EQ(Get(kLength), 50.0f);
  EXPECT_FLOAT_EQ(Get(kWidth), 100.0f);

  // In TextureMap mode the ratio is the render size's, map or no map.
  ob->pblock2->SetValue(kMode, 0, 1);
  // The ratio is now 64 / 256 = 0.25, so a length of 80 gives a width of 20, and a width of 16
  // gives a length of 16 / 0.25 = 64.
  ob->pblock2->SetValue(kTexmapWidth, 0, 64);
  ob->pblock2->SetValue(kTexmapHeight, 0, 256);
  ob->pblock2->SetValue(kLength, 0, 80.0f);
  ASSERT_TRUE(Press(kMapParameters, IDC_WIDTH_ASPECT));
  EXPECT_FLOAT_EQ(Get(kWidth), 20.0f);
  ob->pblock2->SetValue(kWidth, 0, 16.0f);
  ASSERT_TRUE(Press(kMapParameters, IDC_LENGTH_ASPECT));
  EXPECT_FLOAT_EQ(Get(kLength), 64.0f);
}

TEST_F(TraceRollouts, TheAspectButtonsDoNothingWithoutAReadBitmap) {
  ob->pblock2->SetValue(kWidth, 0, 7.0f);
  ob->pblock2->SetValue(kLength, 0, 5.0f);
  host::SetEditedObject(ob);
  // No bitmap; then a bitmap that was never read (no source info yet).
  ASSERT_TRUE(Press(kMapParameters, IDC_WIDTH_ASPECT));
  // There is no Evaluate after this, so the path is set while the image's size is still unknown.
  SetImage(200, 100);
  ASSERT_TRUE(Press(kMapParameters, IDC_WIDTH_ASPECT));
  ASSERT_TRUE(Press(kMapParameters, IDC_LENGTH_ASPECT));
  EXPECT_FLOAT_EQ(Get(kWidth), 7.0f);
  EXPECT_FLOAT_EQ(Get(kLength), 5.0f);
  // A press that changes nothing must not leave an empty step on the undo list.
  EXPECT_EQ(theHold.UndoCount(), 0);
}

TEST_F(TraceRollouts, ShowCurrentShowsTheBitmapOrWithShiftOpensTheFileBrowser) {
  const std::wstring path = SetImage(200, 100);
  host::SetEditedObject(ob);
  // Not read yet: no window.
  ASSERT_TRUE(Press(kMapSource, IDC_SHOW_CURRENT));
  EXPECT_TRUE(host::BitmapDisplays().empty());
  Evaluate(ob);
  ASSERT_TRUE(Press(kMapSource, IDC_SHOW_CURRENT));
  ASSERT_EQ(host::BitmapDisplays().size(), 1u);
  const host::BitmapDisplay& shown = host::BitmapDisplays()[0];
  EXPECT_EQ(shown.title, L"Quarvex Trace - Bitmap");
  EXPECT_EQ(shown.width, 200);
  EXPECT_EQ(shown.height, 100);
  EXPECT_EQ(shown.position, BMM_CN);
  EXPECT_FALSE(shown.autonomous);
  EXPECT_TRUE(shown.saveButton);
  EXPECT_TRUE(host::Requests().empty());

  // The key stays down in the host until it is released, so it is let go right after the press;
  // otherwise later presses would count as shifted too.
  host::SetKeyDown(VK_SHIFT, true);
  ASSERT_TRUE(Press(kMapSource, IDC_SHOW_CURRENT));
  host::SetKeyDown(VK_SHIFT, false);
  // Still the one window from before: the shifted press opens the file browser in place of a
  // window, not in addition to it.
  EXPECT_EQ(host::BitmapDisplays().size(), 1u);
  ASSERT_EQ(host::Requests().size(), 1u);
  const host::Request& r = host::Requests()[0];
  EXPECT_EQ(r.kind, host::Request::kShell);
  EXPECT_EQ(r.owner, GetDesktopWindow());
  EXPECT_EQ(r.caption, L"open");
  EXPECT_EQ(r.text, L"explorer.exe");
  // The path is put in quotes so that one with spaces stays a single argument; the /select switch
  // makes Explorer open the folder with that file marked.
  EXPECT_EQ(r.extra, L"/select,\"" + path + L"\"");
  EXPECT_EQ(r.type, static_cast<UINT>(SW_SHOWDEFAULT));
  EXPECT_EQ(theHold.UndoCount(), 0);
}

TEST_F(TraceRollouts, ShowCurrentRendersTheTextureMapAtItsSizeAndNothingWithoutASource) {
  host::SetEditedObject(ob);
  ob->pblock2->SetValue(kMode, 0, 1);
  // TextureMap mode with no map set: the press is accepted and opens nothing.
  ASSERT_TRUE(Press(kMapSource, IDC_SHOW_CURRENT));
  EXPECT_TRUE(host::BitmapDisplays().empty());
  auto* checker = static_cast<host::CheckerMap*>(GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, checkerClassID));
  ob->pblock2->SetValue(kTextureMap, 0, checker);
  ob->pblock2->SetValue(kTexmapWidth, 0, 64);
  ob->pblock2->SetValue(kTexmapHeight, 0, 256);
  // Shift makes no difference in this mode.
  host::SetKeyDown(VK_SHIFT, true);
  ASSERT_TRUE(Press(kMapSource, IDC_SHOW_CURRENT));
  host::SetKeyDown(VK_SHIFT, false);
  ASSERT_TRUE(Press(kMapSource, IDC_SHOW_CURRENT));
  // One window from the shifted press and one from the plain press, both with the render size of
  // 64 by 256 and not the size of a bitmap.
  ASSERT_EQ(host::BitmapDisplays().size(), 2u);
  for (const host::BitmapDisplay& d : host::BitmapDisplays()) {
    EXPECT_EQ(d.title, L"Quarvex Trace - TextureMap");
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 256);
    EXPECT_EQ(d.position, BMM_CN);
    EXPECT_FALSE(d.autonomous);
    EXPECT_TRUE(d.saveButton);
  }
  // The map was rendered into the image: its top-right quarter is white.
  ASSERT_NE(ob->shownTexmap, nullptr);
  EXPECT_EQ(ob->shownTexmap->Width(), 64);
  BMM_Color_64 c{};
  // Reads a single pixel at half the width and half the height. The call returns the number of
  // pixels read, so 1 must come back before the colour means anything; 65535 is a full 16-bit
  // channel.
  ASSERT_EQ(ob->shownTexmap->GetPixels(32, 128, 1, &c), 1);
  EXPECT_EQ(c.r, 65535);
  EXPECT_TRUE(host::Requests().empty());
}

TEST_F(TraceRollouts, ReloadUpdateRebuildsEveryStageAlsoWithoutAutoUpdate) {
  SetImage(4, 3);
  ob->pblock2->SetValue(kWidth, 0, 4.0f);
  ob->pblock2->SetValue(kLength, 0, 3.0f);
  Evaluate(ob);
  // With this off, a changed parameter no longer makes Evaluate run the stages, which the next
  // checks rely on.
  ob->pblock2->SetValue(kAutoUpdate, 0, 0);
  // White is the interior colour now: every pixel is interior.
  ob->pblock2->SetValue(kColor, 0, Point3(1, 1, 1));
  // A copy of the run counters, taken after the change of colour. RanSince is asked twice against
  // this same copy: 0 after the plain Evaluate, then the stages that the button ran.
  const std::array<int, 12> runs = ob->stageRuns;
  Evaluate(ob);
  EXPECT_EQ(RanSince(ob, runs), 0);
  // The mesh still comes from the old colour, so it has no interior faces although the parameter
  // now asks for white.
  EXPECT_EQ(CountMaterial(ob->mesh, 0), 0);
  host::SetEditedObject(ob);
  ASSERT_TRUE(Press(kMapAdvanced, IDC_RELOAD));
  // Every stage's bit but the two that name none.
  EXPECT_EQ(RanSince(ob, runs), 0xFFF & ~0x802);
  EXPECT_EQ(ob->dirtyMask, 0);
  EXPECT_GT(CountMaterial(ob->mesh, 0), 0);
  EXPECT_EQ(theHold.UndoCount(), 0);
}

}  // namespace
