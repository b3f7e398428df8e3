// Parameter maps: the rollouts a class's auto-UI maps open in the command
// panel, controls and parameters kept in step both ways, the user dialog
// procedure hooked in, and the rollouts closed again.
#include <gtest/gtest.h>

#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/parammap.h"
#include "host/plugin.h"
#include "host/triobj.h"
#include "host/viewexp.h"
#include "test_classes.h"

namespace {

enum : ParamID { kWidth = 0, kCount = 1, kOn = 2, kMode = 3, kSide = 4, kName = 5, kTarget = 6, kExtra = 7, kNote = 8 };
// Control ids count up by one from 1101, so kNoteEdit is 1112. The block description and the
// dialog templates both refer to them by name, and a control id has to appear in both places for a
// parameter to find its window.
enum : int {
  kMainDlg = 9100,
  kMoreDlg = 9101,
  kWidthEdit = 1101,
  kWidthSpin,
  kCountEdit,
  kCountSpin,
  kOnButton,
  kModeCombo,
  kSideLeft,
  kSideRight,
  kNameEdit,
  kTargetButton,
  kExtraCheck,
  kNoteEdit
};
// String ids, 9901 to 9905, that the block description passes for titles, list items and a
// tooltip. Their text comes from the table register_ui registers for the same module.
enum : int { kStrTitle = 9901, kStrMore, kStrLow, kStrHigh, kStrTip };

HINSTANCE ui_module() { return host::ProcessModule(); }

// Create is defined further down because it needs the complete UiMod. UiMod::ClassID returns this
// ClassID, so the descriptor and its instances agree on one id.
class UiModDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override;
  const MCHAR* ClassName() override { return L"TestUiMod"; }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x51a10090, 0); }
  const MCHAR* Category() override { return L"Tests"; }
  HINSTANCE HInstance() override { return ui_module(); }
};

// One descriptor for the whole process, built on first use. The block description, each UiMod and
// the tests all have to work on this same object.
UiModDesc* ui_desc() {
  static UiModDesc d;
  return &d;
}

// Built on the first call and kept until the process ends. P_AUTO_CONSTRUCT lets
// MakeAutoParamBlocks create the block. P_MULTIMAP allows two rollouts, so the first argument of
// every Spinner, CheckButton and Ui call below names the map that carries the control.
ParamBlockDesc2* ui_block() {
  static ParamBlockDesc2* d = [] {
    auto* b = new ParamBlockDesc2(0, L"params", 0, ui_desc(), P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0, 0);
    b->AddMap(0, kMainDlg, kStrTitle, 0, 0);
    b->AddMap(1, kMoreDlg, kStrMore, 0, APPENDROLL_CLOSED);
    b->AddParam(kWidth, L"width", TYPE_WORLD, P_ANIMATABLE, 0)
        .Default(2.0f)
        .Range(0.0f, 10.0f)
        .Spinner(0, EDITTYPE_UNIVERSE, kWidthEdit, kWidthSpin, 0.1f);
    // Edits are held within 1 to 20: typing 0 stores 1.
    b->AddParam(kCount, L"count", TYPE_INT, 0, 0).Default(5).Range(1, 20).Spinner(0, EDITTYPE_INT, kCountEdit,
                                                                                   kCountSpin, 1.0f);
    b->AddParam(kOn, L"on", TYPE_BOOL, 0, 0).Default(false).CheckButton(0, kOnButton).Tooltip(kStrTip);
    // The position in the item list is the value stored: kStrLow gives 0 and kStrHigh gives 1.
    // Reordering the items changes what a stored value means.
    b->AddParam(kMode, L"mode", TYPE_INT, 0, 0).Default(0).Ui(0, TYPE_INTLISTBOX, {kModeCombo}).Items(
        {kStrLow, kStrHigh});
    // The order of the buttons gives the value, left 0 and right 1, so the default of 1 starts
    // with the right button checked.
    b->AddParam(kSide, L"side", TYPE_INT, 0, 0).Default(1).Ui(0, TYPE_RADIO, {kSideLeft, kSideRight});
    b->AddParam(kName, L"name", TYPE_STRING, 0, 0).Default(L"first").Ui(0, TYPE_EDITBOX, {kNameEdit});
    b->AddParam(kTarget, L"target", TYPE_INODE, 0, 0).Ui(0, TYPE_PICKNODEBUTTON, {kTargetButton});
    b->AddParam(kExtra, L"extra", TYPE_BOOL, 0, 0).Default(true).Ui(1, TYPE_SINGLECHEKBOX, {kExtraCheck});
    // Declared with the same TYPE_EDITBOX as the name, but its template control is a plain WC_EDIT
    // instead of a custom edit. That window class is what keeps the map from writing typed text to
    // the parameter.
    b->AddParam(kNote, L"note", TYPE_STRING, 0, 0).Default(L"kept").Ui(0, TYPE_EDITBOX, {kNoteEdit});
    return b;
  }();
  return d;
}

// Counts what its rollout tells it.
class UserProc : public ParamMap2UserDlgProc {
 public:
  // Records every message in order and returns FALSE, so none is reported as handled. The map is
  // noted at WM_INITDIALOG, which lets a test check which rollout the procedure was joined to.
  INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND, UINT msg, WPARAM, LPARAM) override {
    msgs.push_back(msg);
    if (msg == WM_INITDIALOG) seen_map = map;
    return FALSE;
  }
  // Counts the call instead of freeing anything: the procedure is a member of UiMod and goes with
  // it, so a delete here would free memory that was not allocated on its own.
  void DeleteThis() override { ++deleted; }
  std::vector<UINT> msgs;
  IParamMap2* seen_map = nullptr;
  int deleted = 0;
};

class UiMod : public Modifier {
 public:
  // The block description must exist before MakeAutoParamBlocks runs, since that call builds
  // blocks from the descriptions belonging to the class. The new block reaches pblock through
  // SetReference; nothing else here assigns it.
  UiMod() {
    ui_block();
    ui_desc()->MakeAutoParamBlocks(this);
  }
  Class_ID ClassID() override { return ui_desc()->ClassID(); }
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return pblock; }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return pblock; }
  IParamBlock2* GetParamBlockByID(short id) override { return id == 0 ? pblock : nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
  RefTargetHandle Clone(RemapDir&) override { return new UiMod; }
  // The descriptor opens the rollouts first, then the procedure is attached to map 0 while its
  // window exists. It still gets WM_INITDIALOG as its first message, although the dialog was
  // created before it joined.
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override {
    ui_desc()->BeginEditParams(ip, this, flags, prev);
    ui_block()->SetUserDlgProc(0, &proc);
  }
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    ui_desc()->EndEditParams(ip, this, flags, next);
  }
  IParamBlock2* pblock = nullptr;
  UserProc proc;

 protected:
  // A null reference clears pblock, and so does a target that is not a parameter block, because
  // the cast then yields null.
  void SetReference(int, RefTargetHandle r) override { pblock = dynamic_cast<IParamBlock2*>(r); }
};

// The cast to Animatable comes before the conversion to void*. A void pointer carries no type, so
// the receiver must cast back to exactly the base that went in.
void* UiModDesc::Create(BOOL) { return static_cast<Animatable*>(new UiMod); }

// SetUp calls this for each test, but the static initializer runs its body once per process, so
// the strings and templates are registered a single time.
void register_ui() {
  static bool done = [] {
    host::RegisterStringTable(ui_module(), {{kStrTitle, L"Parameters"},
                                            {kStrMore, L"More"},
                                            {kStrLow, L"Low"},
                                            {kStrHigh, L"High"},
                                            {kStrTip, L"Switches it on"}});
    // Rectangles are left, top, right, bottom: the width edit ends at x 60, where its spinner
    // begins. The template title is empty because the rollout takes its title from AddMap. The
    // height of 210 is what the panel later reports for this page.
    host::DialogTemplate main{kMainDlg, L"", 160, 210, {}};
    main.controls = {{kWidthEdit, CUSTEDITWINDOWCLASS, L"", {8, 8, 60, 22}},
                     {kWidthSpin, SPINNERWINDOWCLASS, L"", {60, 8, 70, 22}},
                     {kCountEdit, CUSTEDITWINDOWCLASS, L"", {8, 26, 60, 40}},
                     {kCountSpin, SPINNERWINDOWCLASS, L"", {60, 26, 70, 40}},
                     {kOnButton, CUSTBUTTONWINDOWCLASS, L"On", {8, 44, 70, 58}},
                     {kModeCombo, WC_COMBOBOX, L"", {8, 62, 100, 76}},
                     {kSideLeft, WC_BUTTON, L"Left", {8, 80, 60, 92}, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
                     {kSideRight, WC_BUTTON, L"Right", {64, 80, 120, 92},
                      WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
                     {kNameEdit, CUSTEDITWINDOWCLASS, L"", {8, 96, 120, 110}},
                     {kTargetButton, CUSTBUTTONWINDOWCLASS, L"None", {8, 114, 120, 128}},
                     {kNoteEdit, WC_EDIT, L"", {8, 132, 120, 146}}};
    host::RegisterDialogTemplate(ui_module(), main);
    host::RegisterDialogTemplate(
        ui_module(), {kMoreDlg, L"", 160, 40,
                      {{kExtraCheck, WC_BUTTON, L"Extra", {8, 8, 80, 20}, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX}}});
    return true;
  }();
  (void)done;
}

// Each test starts with a fresh host and a UiMod that is applied to a node and being edited, so
// both rollouts are open before the test body runs.
class ParamMapTest : public ::testing::Test {
 protected:
  // The order matters: templates and strings must be registered before editing starts, and the map
  // exists only while the modifier is edited. GetMap(0) is therefore read after SetEditedObject,
  // and checked before its window is asked for.
  void SetUp() override {
    testing_host::FreshHost();
    register_ui();
    mod = new UiMod;
    node = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
    host::ApplyModifier(node, mod);
    host::SetEditedObject(mod);
    map = mod->pblock->GetMap(0);
    ASSERT_NE(map, nullptr);
    rollout = map->GetHWnd();
  }
  void TearDown() override { host::SetEditedObject(nullptr); }
  HWND item(int id) { return GetDlgItem(rollout, id); }
  // Returns -1 when the control has no spinner. That lies outside both ranges, 0 to 10 and 1 to
  // 20, so a missing spinner cannot pass for a real value. The value is read before the interface
  // is released.
  float spinner_value(int id) {
    ISpinnerControl* s = GetISpinner(item(id));
    const float v = s ? s->GetFVal() : -1.0f;
    ReleaseISpinner(s);
    return v;
  }
  UiMod* mod = nullptr;
  INode* node = nullptr;
  IParamMap2* map = nullptr;
  HWND rollout = nullptr;
};

}  // namespace

TEST_F(ParamMapTest, RolloutsComeFromTheBlocksMapData) {
  IRollupWindow& panel = host::CommandPanel();
  ASSERT_EQ(panel.GetNumPanels(), 2);
  EXPECT_EQ(panel.GetPanelDlg(0), rollout);
  EXPECT_STREQ(panel.GetPanelTitle(0), L"Parameters");
  EXPECT_STREQ(panel.GetPanelTitle(1), L"More");
  EXPECT_EQ(panel.GetPageDlgHeight(0), 210);
  EXPECT_EQ(panel.GetPageDlgHeight(1), 40);
  EXPECT_TRUE(panel.IsPanelOpen(0));
  EXPECT_FALSE(panel.IsPanelOpen(1));  // APPENDROLL_CLOSED
  // Set through the command panel and read back through the map's own rollup interface, which
  // shows that both reach the same page.
  panel.SetPageDlgHeight(0, 180);
  EXPECT_EQ(map->GetIRollup()->GetPageDlgHeight(0), 180);
  EXPECT_EQ(ui_desc()->GetParamMap(ui_block(), 1), mod->pblock->GetMap(1));

  // Controls set up from the parameters' UI data and showing their values.
  wchar_t text[32];
  GetWindowText(item(kWidthEdit), text, 32);
  EXPECT_STREQ(text, L"2.0");
  EXPECT_EQ(SendMessage(item(kModeCombo), CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(IsDlgButtonChecked(rollout, kSideRight), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(mod->pblock->GetMap(1)->GetHWnd(), kExtraCheck), BST_CHECKED);
  GetWindowText(item(kNameEdit), text, 32);
  EXPECT_STREQ(text, L"first");
  ICustButton* on = GetICustButton(item(kOnButton));
  EXPECT_EQ(on->GetType(), CBT_CHECK);
  EXPECT_EQ(on->GetTooltip(), MSTR(L"Switches it on"));
  ReleaseICustButton(on);

  // The user procedure joined the open rollout and started with WM_INITDIALOG.
  ASSERT_FALSE(mod->proc.msgs.empty());
  EXPECT_EQ(mod->proc.msgs[0], WM_INITDIALOG);
  EXPECT_EQ(mod->proc.seen_map, map);

  // Ending the edit closes both rollouts, so the rollout handle is stale from here on. The
  // modifier itself remains, which is why its block and its procedure can still be examined.
  host::SetEditedObject(nullptr);
  EXPECT_EQ(panel.GetNumPanels(), 0);
  EXPECT_FALSE(IsWindow(rollout));
  EXPECT_EQ(mod->pblock->GetMap(0), nullptr);
  EXPECT_EQ(mod->proc.deleted, 1);
}

TEST_F(ParamMapTest, SpinnerAndParameterStayInStepWithinTheRange) {
  // Control to parameter: a drag and a typed value, clamped by the range.
  host::DragSpinner(item(kWidthSpin), 4.5f);
  EXPECT_FLOAT_EQ(mod->pblock->GetFloat(kWidth), 4.5f);
  // 25 lies above the range of 0 to 10, so the parameter takes 10.
  host::DragSpinner(item(kWidthSpin), 25.0f);
  EXPECT_FLOAT_EQ(mod->pblock->GetFloat(kWidth), 10.0f);
  host::TypeText(item(kCountEdit), L"7.4", true);
  EXPECT_EQ(mod->pblock->GetInt(kCount), 7);
  host::TypeText(item(kCountEdit), L"0", true);
  EXPECT_EQ(mod->pblock->GetInt(kCount), 1);

  // Parameter to control, undo included.
  mod->pblock->SetValue(kWidth, 0, 3.25f);
  EXPECT_FLOAT_EQ(spinner_value(kWidthSpin), 3.25f);
  // Only the change to 12 is held. The undo therefore returns to 1, the value the typed 0 left
  // behind, and not to the default of 5; the spinner has to follow without being touched.
  theHold.Begin();
  mod->pblock->SetValue(kCount, 0, 12);
  theHold.Accept(L"Parameter Change");
  EXPECT_FLOAT_EQ(spinner_value(kCountSpin), 12.0f);
  theHold.Undo();
  EXPECT_EQ(mod->pblock->GetInt(kCount), 1);
  EXPECT_FLOAT_EQ(spinner_value(kCountSpin), 1.0f);

  // The user procedure sees the spinner's messages after the map.
  EXPECT_NE(std::find(mod->proc.msgs.begin(), mod->proc.msgs.end(), CC_SPINNER_BUTTONUP), mod->proc.msgs.end());
}

TEST_F(ParamMapTest, ButtonsListsRadiosAndEditsSetTheirParameters) {
  host::ClickButton(item(kOnButton));
  EXPECT_EQ(mod->pblock->GetInt(kOn), 1);
  host::SelectComboItem(item(kModeCombo), 1);
  EXPECT_EQ(mod->pblock->GetInt(kMode), 1);
  host::ClickButton(item(kSideLeft));
  EXPECT_EQ(mod->pblock->GetInt(kSide), 0);
  // Without the third argument the text is typed but not committed, so the parameter keeps its old
  // value until the focus leaves below.
  host::TypeText(item(kNameEdit), L"second");
  EXPECT_STREQ(mod->pblock->GetStr(kName), L"first");  // not until Enter or focus leaves
  host::FocusEdit(item(kNameEdit), false);
  EXPECT_STREQ(mod->pblock->GetStr(kName), L"second");
  // A plain edit field is the user procedure's to read: the map leaves the parameter.
  host::TypeText(item(kNoteEdit), L"typed");
  host::FocusEdit(item(kNoteEdit), false);
  EXPECT_STREQ(mod->pblock->GetStr(kNote), L"kept");
  // This check box sits in the second rollout, so it is looked up in the window of map 1. The
  // default is true, and one click turns it to 0.
  host::ClickButton(GetDlgItem(mod->pblock->GetMap(1)->GetHWnd(), kExtraCheck));
  EXPECT_EQ(mod->pblock->GetInt(kExtra), 0);

  mod->pblock->SetValue(kMode, 0, 0);
  EXPECT_EQ(SendMessage(item(kModeCombo), CB_GETCURSEL, 0, 0), 0);
  mod->pblock->SetValue(kOn, 0, 0);
  ICustButton* on = GetICustButton(item(kOnButton));
  EXPECT_FALSE(on->IsChecked());
  ReleaseICustButton(on);
  // Enabling goes by parameter id, not by control id: one call reaches both the edit field and the
  // spinner of the count.
  map->Enable(kCount, FALSE);
  EXPECT_FALSE(IsWindowEnabled(item(kCountSpin)));
  EXPECT_FALSE(IsWindowEnabled(item(kCountEdit)));
}

// Clicking the button starts a pick mode, and a hit on a node ends it. The parameter then holds
// the node, the button shows its name in place of "None", and its check is released.
TEST_F(ParamMapTest, APickNodeButtonPicksItsNode) {
  Mesh square;
  square.setNumVerts(3);
  square.setVert(0, 0, 0, 0);
  square.setVert(1, 20, 0, 0);
  square.setVert(2, 0, 20, 0);
  square.setNumFaces(1);
  square.faces[0].setVerts(0, 1, 2);
  square.faces[0].setEdgeVisFlags(1, 1, 1);
  TriObject* obj = CreateNewTriObject();
  obj->GetMesh() = square;
  INode* target = GetCOREInterface()->CreateObjectNode(obj, L"Target");
  // Moves the triangle 100 along x, so its base edge runs from x 100 to 120 at y 0. The click
  // position below depends on this offset and on the identity view with scale 1.
  target->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
  GetCOREInterface()->GetActiveViewExp().SetView(Matrix3(), 1.0f);

  host::ClickButton(item(kTargetButton));
  ASSERT_NE(GetCOREInterface()->GetCurPickMode(), nullptr);
  EXPECT_TRUE(host::ClickPickMode(IPoint2(420, 240)));  // on the triangle's base edge
  EXPECT_EQ(mod->pblock->GetINode(kTarget), target);
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), nullptr);
  wchar_t text[16];
  GetWindowText(item(kTargetButton), text, 16);
  EXPECT_STREQ(text, L"Target");
  ICustButton* b = GetICustButton(item(kTargetButton));
  EXPECT_FALSE(b->IsChecked());
  ReleaseICustButton(b);
}
