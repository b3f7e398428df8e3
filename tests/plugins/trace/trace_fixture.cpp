/*
 * Gives each scene test the same host state before it runs and resets that state afterwards, and
 * builds classified pixel grids from text masks. MaskGrid paints the mask into a temporary bitmap,
 * has BuildPixelGrid fill the grid from it, and then lets ClassifyPixels work on that grid. The
 * order is fixed, as each step reads what the one before it wrote.
 */
#include "trace_fixture.h"

#include "host/classdesc.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/plugin.h"
#include "host/units.h"
#include "host/win.h"
#include "object/trace_classdesc.h"
#include "object/trace_dialogs.h"
#include "object/trace_strings.h"
#include "stages/classify.h"

void TraceScene::SetUp() {
  host::ResetScene();
  host::ForgetStickyDefaults();
  host::ResetKeys();
  SetSystemUnitInfo(UNITS_INCHES, 1.0f);
  // The test program is the module that holds the string table.
  SetTraceModule(host::ProcessModule());
  RegisterTraceDialogs(host::ProcessModule());
  host::RegisterClassDesc(GetQVTraceObjDesc());
  view.SetView(Matrix3(), 1.0f);
  host::SetSnapSettings({});
}

void TraceScene::TearDown() {
  host::SetEditedObject(nullptr);
  host::ResetKeys();
  SetSystemUnitInfo(UNITS_INCHES, 1.0f);
  host::ResetScene();
}

qvTrace_obj* TraceScene::NewTrace(bool loading) {
  // The second cast adjusts for where the Animatable base lies in qvTrace_obj. Neither cast checks
  // the type.
  return static_cast<qvTrace_obj*>(static_cast<Animatable*>(GetQVTraceObjDesc()->Create(loading ? TRUE : FALSE)));
}

MaskGrid::MaskGrid(const std::vector<std::string>& rows) {
  H = static_cast<int>(rows.size());
  // The first row sets the width, so there must be a first row and none may be shorter.
  W = static_cast<int>(rows[0].size());
  BitmapInfo bi;
  bi.SetWidth(W);
  bi.SetHeight(H);
  Bitmap* bm = TheManager->Create(&bi);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Any character but '#' counts as white.
      const std::uint16_t v = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? 0 : 65535;
      const BMM_Color_64 c{v, v, v, 65535};
      bm->PutPixels(x, y, 1, &c);
    }
  BuildProgress p;
  EXPECT_TRUE(BuildPixelGrid(grid, bm, false, p));
  TheManager->DelBitmap(bm);
  EXPECT_TRUE(ClassifyPixels(grid, ClassifyOptions{}, p));
}
