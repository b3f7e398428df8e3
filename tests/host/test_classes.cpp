/*
 * Implements the small classes that the host tests share, together with the descriptors that
 * describe and create them. The class and block descriptors are static objects built on first use,
 * and the constructors ask for the block descriptor before they create blocks from it. The
 * modifiers receive their block and controller through SetReference, whether these come from
 * construction or cloning. Saving writes numbered chunks, and loading looks for the same numbers.
 * FreshHost registers the classes and resets the host state, so a test calls it before it builds a
 * scene.
 */
#include "test_classes.h"

#include "host/hold.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/position_control.h"

namespace testing_host {

// Runs on across tests, since FreshHost does not reset it; compare it with an earlier reading.
int BoxObject::conversions = 0;

Object* BoxObject::ConvertToType(TimeValue, Class_ID id) {
  if (!CanConvertToType(id)) return nullptr;
  ++conversions;
  auto* tri = CreateNewTriObject();
  Mesh& m = tri->GetMesh();
  m.setNumVerts(8);
  // The bits of i choose the corner: bit 0 is x, bit 1 is y and bit 2 is z. Vertex 5 (binary 101)
  // is therefore (size.x, 0, size.z), and the face table below relies on this numbering.
  for (int i = 0; i < 8; ++i)
    m.setVert(i, Point3((i & 1) ? size_.x : 0.0f, (i & 2) ? size_.y : 0.0f, (i & 4) ? size_.z : 0.0f));
  // Two triangles for each side, wound counter-clockwise as seen from outside when the size is
  // positive. The first, 0-2-3, lies at z = 0 and faces down.
  static const int f[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                               {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  m.setNumFaces(12);
  for (int i = 0; i < 12; ++i) m.faces[i].setVerts(f[i][0], f[i][1], f[i][2]);
  return tri;
}

void BoxObject::GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL) {
  box.Init();
  for (int i = 0; i < 8; ++i) {
    const Point3 p((i & 1) ? size_.x : 0.0f, (i & 2) ? size_.y : 0.0f, (i & 4) ? size_.z : 0.0f);
    // Each corner is transformed before it is added, so a rotated box gets bounds that fit its
    // turned corners. Without a matrix the bounds are in object space.
    box += tm ? p * (*tm) : p;
  }
}

RefTargetHandle BoxObject::Clone(RemapDir& remap) {
  auto* b = new BoxObject(size_);
  BaseClone(this, b, remap);
  return b;
}

IOResult BoxObject::Save(ISave* isave) {
  isave->BeginChunk(0x10);
  isave->WriteValue(size_);
  isave->EndChunk();
  return IO_OK;
}

IOResult BoxObject::Load(ILoad* iload) {
  IOResult res;
  // Chunks with other numbers are opened and closed unread. Only IO_END counts as a normal finish;
  // any other result that stops the loop is an error.
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == 0x10 && iload->ReadValue(size_) != IO_OK) return IO_ERROR;
    iload->CloseChunk();
  }
  return res == IO_END ? IO_OK : IO_ERROR;
}

void BoxObject::SetSize(Point3 s) {
  size_ = s;
  // Sent after the new size is stored, so that a dependent reading it back during the message sees
  // the new value.
  NotifyDependents(FOREVER, PART_GEOM | PART_TOPO, REFMSG_CHANGE);
}

namespace {

// Clamps the offset to 0..100 on every read.
class ClampAccessor : public PBAccessor {
 public:
  void Get(PB2Value& v, ReferenceMaker*, ParamID id, int, TimeValue, Interval&) override {
    // A value of 150 reads as 100 and -3 reads as 0; parameters with other ids pass through
    // unchanged.
    if (id == kOffset) v.i = v.i < 0 ? 0 : (v.i > 100 ? 100 : v.i);
  }
};

// Picked nodes: not null and not twice.
class PickValidator : public PBValidator {
 public:
  BOOL Validate(PB2Value& v, ReferenceMaker* owner, ParamID id, int) override {
    if (!v.r) return FALSE;
    auto* mod = dynamic_cast<OffsetModifier*>(owner);
    // With another kind of owner, or before the block exists, there is no list to compare with, so
    // any node that is not null is accepted.
    if (!mod || !mod->pblock) return TRUE;
    for (int i = 0; i < mod->pblock->Count(id); ++i)
      if (mod->pblock->GetINode(id, 0, i) == v.r) return FALSE;
    return TRUE;
  }
};

ClampAccessor g_clamp;
PickValidator g_pick;
// Starts at 1, so an id of 0 marks data that ModifyObject has not numbered.
int g_next_data_id = 1;

}  // namespace

OffsetModifierDesc* GetOffsetDesc() {
  static OffsetModifierDesc d;
  return &d;
}

ParamBlockDesc2* GetOffsetBlockDesc() {
  // Built once by the lambda on the first call and kept for the life of the program, so callers
  // must not delete it.
  static ParamBlockDesc2* desc = [] {
    auto* d = new ParamBlockDesc2(0, L"OffsetParams", 0, GetOffsetDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0);
    d->AddMap(0, 100, 1, 0, 0);
    d->AddParam(kOffset, L"offset", TYPE_INT, P_RESET_DEFAULT, 10)
        .Default(2)
        .Range(0, 100)
        .Accessor(&g_clamp)
        .Spinner(0, EDITTYPE_INT, 1001, 1002);
    d->AddParam(kScale, L"scale", TYPE_FLOAT, P_ANIMATABLE | P_RESET_DEFAULT, 11).Default(1.5f).Range(0.0f, 10.0f);
    d->AddParam(kPoints, L"points", TYPE_POINT3_TAB, P_VARIABLE_SIZE, 12).TabSize(0);
    // Without P_RESET_DEFAULT, a label set on one modifier becomes the starting value of the next,
    // until the sticky defaults are forgotten.
    d->AddParam(kLabel, L"label", TYPE_STRING, 0, 13).Default(L"abc");
    d->AddParam(kTargets, L"targets", TYPE_INODE_TAB, P_VARIABLE_SIZE, 14);
    d->AddParam(kPicked, L"picked", TYPE_INODE_TAB, P_VARIABLE_SIZE | P_NO_REF, 15).Validator(&g_pick);
    d->AddParam(kMap, L"map", TYPE_TEXMAP, 0, 16);
    d->AddParam(kImage, L"image", TYPE_BITMAP, 0, 17);
    return d;
  }();
  return desc;
}

OffsetModifier::OffsetModifier() {
  ReplaceReference(1, NewDefaultMatrix3Controller());
  // Called only for its effect: the block descriptor must exist before the class descriptor is
  // asked to make the blocks.
  GetOffsetBlockDesc();
  GetOffsetDesc()->MakeAutoParamBlocks(this);
}

void OffsetModifier::SetReference(int i, RefTargetHandle r) {
  // The casts store null for a reference of the wrong type as well as for one being cleared, which
  // is why pblock is tested before use.
  if (i == 0) pblock = dynamic_cast<IParamBlock2*>(r);
  if (i == 1) gizmo = dynamic_cast<Control*>(r);
}

void OffsetModifier::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  // Counted before the type check, so calls with an object that is not a mesh are included.
  ++modify_count;
  nodes_seen.push_back(node);
  // The data belongs to the context, so each context gets its number on its first evaluation and
  // keeps it on later ones.
  if (!mc.localData) {
    auto* d = new OffsetModData;
    d->id = g_next_data_id++;
    mc.localData = d;
  }
  auto* tri = dynamic_cast<TriObject*>(os->obj);
  if (!tri) return;
  const int offset = pblock ? pblock->GetInt(kOffset, t) : 0;
  for (auto& v : tri->GetMesh().verts) v.x += static_cast<float>(offset);
}

RefResult OffsetModifier::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                           BOOL) {
  messages.emplace_back(hTarget, message);
  return REF_SUCCEED;
}

RefTargetHandle OffsetModifier::Clone(RemapDir& remap) {
  auto* m = new OffsetModifier;
  // The constructor has already made a block and a gizmo; these calls put the cloned ones in their
  // place. The counters and message lists start afresh in the copy.
  m->ReplaceReference(0, remap.CloneRef(pblock));
  m->ReplaceReference(1, remap.CloneRef(gizmo));
  m->saved_tag = saved_tag;
  BaseClone(this, m, remap);
  return m;
}

IOResult OffsetModifier::SaveLocalData(ISave* isave, LocalModData* ld) {
  auto* d = dynamic_cast<OffsetModData*>(ld);
  if (!d) return IO_OK;
  isave->BeginChunk(0x10);
  isave->WriteValue(d->id);
  isave->EndChunk();
  return IO_OK;
}

IOResult OffsetModifier::LoadLocalData(ILoad* iload, LocalModData** pld) {
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == 0x10) {
      auto* d = new OffsetModData;
      if (iload->ReadValue(d->id) != IO_OK) {
        delete d;
        return IO_ERROR;
      }
      // Whatever the slot held is deleted first, so a second chunk of this kind would not leak the
      // first. The slot must hold null or a valid object on entry.
      delete *pld;
      *pld = d;
    }
    iload->CloseChunk();
  }
  return res == IO_END ? IO_OK : IO_ERROR;
}

IOResult OffsetModifier::Save(ISave* isave) {
  Modifier::Save(isave);
  isave->BeginChunk(0x20);
  isave->WriteValue(saved_tag);
  isave->EndChunk();
  return IO_OK;
}

IOResult OffsetModifier::Load(ILoad* iload) {
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == 0x20) {
      if (iload->ReadValue(saved_tag) != IO_OK) return IO_ERROR;
    } else if (Modifier::Load(iload) != IO_OK) {
      return IO_ERROR;
    }
    iload->CloseChunk();
  }
  return res == IO_END ? IO_OK : IO_ERROR;
}

OldBlockModifierDesc* GetOldBlockModDesc() {
  static OldBlockModifierDesc d;
  return &d;
}

ParamBlockDesc2* GetOldBlockModBlockDesc() {
  static ParamBlockDesc2* desc = [] {
    auto* d = new ParamBlockDesc2(0, L"OldBlockParams", 0, GetOldBlockModDesc(), P_AUTO_CONSTRUCT | P_VERSION, 2, 0);
    d->AddParam(0, L"size", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT, 0).Default(5.0f);
    d->AddParam(1, L"count", TYPE_INT, P_RESET_DEFAULT, 0).Default(3);
    return d;
  }();
  return desc;
}

ParamVersionDesc* OldBlockModVersions() {
  // Both versions share one array: version 0 reads only its first entry, version 1 reads both. The
  // ids 0 and 1 match the parameters of the current block.
  static ParamBlockDescID layout[2] = {{TYPE_FLOAT, nullptr, TRUE, 0}, {TYPE_INT, nullptr, FALSE, 1}};
  static ParamVersionDesc versions[2] = {ParamVersionDesc(layout, 1, 0), ParamVersionDesc(layout, 2, 1)};
  return versions;
}

OldBlockModifier::OldBlockModifier(bool loading) {
  GetOldBlockModBlockDesc();
  // When loading or cloning, the block comes from the file or the source object, so none is made
  // here. The position controller is made either way.
  if (!loading) GetOldBlockModDesc()->MakeAutoParamBlocks(this);
  ReplaceReference(1, NewDefaultPositionController());
}

// References are dropped here because SetReference is still this class's own; in a base destructor
// the virtual call would no longer reach it.
OldBlockModifier::~OldBlockModifier() { DeleteAllRefs(); }

RefTargetHandle OldBlockModifier::Clone(RemapDir& remap) {
  auto* m = new OldBlockModifier(true);
  m->ReplaceReference(0, remap.CloneRef(ref0));
  m->ReplaceReference(1, remap.CloneRef(position));
  BaseClone(this, m, remap);
  return m;
}

IOResult OldBlockModifier::Load(ILoad* iload) {
  const IOResult r = Modifier::Load(iload);
  // Only a raw pointer is registered, so the member has to keep the converter alive until the
  // callbacks have run after loading.
  convert_ = std::make_unique<ParamBlock2PLCB>(OldBlockModVersions(), 2, GetOldBlockModBlockDesc(), this, 0);
  iload->RegisterPostLoadCallback(convert_.get());
  return r;
}

void RegisterTestClasses() {
  static BoxObjectDesc box;
  host::RegisterClassDesc(GetOffsetDesc());
  host::RegisterClassDesc(GetOldBlockModDesc());
  host::RegisterClassDesc(&box);
}

void FreshHost() {
  // Safe to repeat for every test, as each call passes the same static descriptors.
  RegisterTestClasses();
  host::ResetScene();
  host::ForgetStickyDefaults();
  host::ClearPromptHistory();
  host::ResetKeys();
  AnimateOff();
  while (theHold.Holding()) theHold.Cancel();
}

}  // namespace testing_host
