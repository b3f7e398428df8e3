// The three class descriptors, the entry points' class table and the
// string table.
#include <string>

#include "host/plugin.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_param_blocks.h"
#include "panel/rigid_strings.h"
#include "rigid_fixture.h"

namespace {

// Turns a null string into readable text, so a missing name shows up as a failed comparison
// instead of building a wstring from a null pointer.
std::wstring Text(const MCHAR* s) { return s ? std::wstring(s) : std::wstring(L"<none>"); }

struct DescRow {
  int index;
  const wchar_t* className;
  const wchar_t* internalName;
  const wchar_t* category;
  SClass_ID superClass;
  Class_ID id;
};

// The index is the number GetRigidClassDesc takes and also the position in the blocks array of the
// first test, so rows and blocks have to stay in the same order.
const DescRow kDescs[] = {
    {0, L"QV_Bullet", L"QV_Bullet_World", L"Quarvex", GEOMOBJECT_CLASS_ID, Class_ID(0x986df9b4, 0x792ce6d7)},
    {1, L"Quarvex Rigid", L"Quarvex_Rigid_Mod", L"MAX ADDITIONAL", OSM_CLASS_ID, Class_ID(0x14ef7d31, 0x0d274686)},
    {2, L"QV_Connect", L"QV_CONNECTIVITY", L"Quarvex", GEOMOBJECT_CLASS_ID, Class_ID(0x2efa139e, 0x612975cf)},
};

class RigidDescriptors : public RigidScene {};

// Takes each class through its descriptor first, then through an object the descriptor creates,
// and expects both to report the same ids and the same parameter block description.
TEST_F(RigidDescriptors, NamesIdentitiesAndBlocks) {
  ParamBlockDesc2* blocks[] = {GetWorldParamBlockDesc(), GetRigidModParamBlockDesc(),
                               GetConnectivityParamBlockDesc()};
  for (const DescRow& row : kDescs) {
    SCOPED_TRACE(row.index);
    auto* cd = dynamic_cast<ClassDesc2*>(GetRigidClassDesc(row.index));
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_EQ(Text(cd->ClassName()), row.className);
    EXPECT_EQ(Text(cd->NonLocalizedClassName()), row.className);
    EXPECT_EQ(Text(cd->InternalName()), row.internalName);
    EXPECT_EQ(Text(cd->Category()), row.category);
    EXPECT_EQ(cd->SuperClassID(), row.superClass);
    EXPECT_EQ(cd->ClassID(), row.id);
    EXPECT_EQ(cd->HInstance(), host::ProcessModule());
    ASSERT_EQ(cd->NumParamBlockDescs(), 1);
    // Compares addresses: the descriptor must hand out the very block description that the getter
    // returns, not an equal copy.
    EXPECT_EQ(cd->GetParamBlockDesc(0), blocks[row.index]);

    // Create gives an untyped pointer, which dynamic_cast cannot start from, so it is taken as an
    // Animatable first.
    auto* obj = dynamic_cast<ReferenceTarget*>(static_cast<Animatable*>(cd->Create(FALSE)));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->ClassID(), row.id);
    EXPECT_EQ(obj->SuperClassID(), row.superClass);
    // Reference 0 is the parameter block and reference 1 a controller. Index 2 is one past the end
    // and must answer null.
    EXPECT_EQ(obj->NumRefs(), 2);
    auto* pb = dynamic_cast<IParamBlock2*>(obj->GetReference(0));
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetDesc(), blocks[row.index]);
    EXPECT_NE(dynamic_cast<Control*>(obj->GetReference(1)), nullptr);
    EXPECT_EQ(obj->GetReference(2), nullptr);
    EXPECT_EQ(obj->GetParamBlock(0), pb);
    // The block is found under id 0, its own id in the contract table; another id finds nothing.
    EXPECT_EQ(obj->GetParamBlockByID(0), pb);
    EXPECT_EQ(obj->GetParamBlockByID(1), nullptr);
    MSTR name;
    obj->GetClassName(name, false);
    EXPECT_EQ(std::wstring(name.data()), row.className);
    obj->DeleteThis();
  }
  // One past the last class and a negative index both give null, so a caller may probe the table
  // without knowing its length.
  EXPECT_EQ(GetRigidClassDesc(3), nullptr);
  EXPECT_EQ(GetRigidClassDesc(-1), nullptr);
}

TEST_F(RigidDescriptors, SubAnimNames) {
  QV_RIGID_MOD* mod = NewRigidMod();
  // Two references but one sub-animation: the controller at reference 1 is not offered as a sub.
  EXPECT_EQ(mod->NumSubs(), 1);
  EXPECT_EQ(mod->SubAnim(0), mod->pblock);
  EXPECT_EQ(std::wstring(mod->SubAnimName(0).data()), L"Quarvex Rigid Node Params");
  mod->DeleteThis();
  auto* conn = new QV_CONNECTIVITY_OBJ;
  EXPECT_EQ(std::wstring(conn->SubAnimName(0).data()), L"Quarvex Rigid Connectivity Params");
  conn->DeleteThis();
  auto* world = new QV_BULLET_OBJ;
  EXPECT_EQ(std::wstring(world->SubAnimName(0, false).data()), L"World");
  EXPECT_EQ(std::wstring(world->SubAnimName(0, true).data()), L"World");
  world->DeleteThis();
}

// Both pointers are fetched before either is read. If the strings shared one buffer, the second
// call would overwrite the first and name would read "Quarvex".
TEST_F(RigidDescriptors, StringsKeepTheirOwnStorage) {
  ClassDesc* world = GetRigidClassDesc(0);
  const MCHAR* name = world->ClassName();
  const MCHAR* category = world->Category();
  EXPECT_EQ(Text(name), L"QV_Bullet");
  EXPECT_EQ(Text(category), L"Quarvex");
  EXPECT_EQ(Text(GetRigidString(1)), L"Quarvex Bullet Physic World");
  EXPECT_EQ(Text(GetRigidString(48)), L"Continuity");
  EXPECT_EQ(Text(GetRigidString(7)), L"Quarvex Rigid");
  // Ids without a text give null and not an empty string.
  EXPECT_EQ(GetRigidString(6), nullptr);
  EXPECT_EQ(GetRigidString(-1), nullptr);
}

// The string table is read through the module handle, so without it the other two classes lose
// their texts. The modifier's class name does not depend on the handle.
TEST_F(RigidDescriptors, WithoutTheModuleHandleThereIsNoTextButTheModifierKeepsItsName) {
  SetRigidModule(nullptr);
  EXPECT_EQ(GetRigidString(1), nullptr);
  EXPECT_EQ(GetRigidClassDesc(0)->ClassName(), nullptr);
  EXPECT_EQ(GetRigidClassDesc(2)->Category(), nullptr);
  EXPECT_EQ(Text(GetRigidClassDesc(1)->ClassName()), L"Quarvex Rigid");
  // The handle is shared by the whole process, so it is put back for the tests that follow.
  SetRigidModule(host::ProcessModule());
}

TEST_F(RigidDescriptors, ConnectivityObjectsJoinAndLeaveTheLiveSet) {
  // The count is taken relative to what is already there, since the set is global and may hold
  // objects of other owners.
  const std::size_t before = connectivityObjects.size();
  auto* a = new QV_CONNECTIVITY_OBJ;
  auto* b = new QV_CONNECTIVITY_OBJ;
  EXPECT_EQ(connectivityObjects.size(), before + 2);
  EXPECT_TRUE(connectivityObjects.count(a));
  // Deleting one object must take out that object and leave the other, which the two lookups check
  // by address.
  a->DeleteThis();
  EXPECT_FALSE(connectivityObjects.count(a));
  EXPECT_TRUE(connectivityObjects.count(b));
  b->DeleteThis();
  EXPECT_EQ(connectivityObjects.size(), before);
}

}  // namespace

namespace {

class RigidDefaults : public RigidScene {};

// A value set on one object can carry over into the next one created. DeltaTime does so and the
// second world starts at 0.25; Gravity was set to 9 but starts at its default of 1 again.
TEST_F(RigidDefaults, OnlyDeltaTimeRemembersTheLastValue) {
  auto* first = new QV_BULLET_OBJ;
  first->pblock->SetValue(1, 0, 0.25f);  // DeltaTime, the one parameter without reset
  first->pblock->SetValue(3, 0, 9.0f);   // Gravity
  auto* second = new QV_BULLET_OBJ;
  EXPECT_EQ(second->pblock->GetFloat(1), 0.25f);
  EXPECT_EQ(second->pblock->GetFloat(3), 1.0f);
  first->DeleteThis();
  second->DeleteThis();
  QV_RIGID_MOD* a = NewRigidMod();
  a->pblock->SetValue(14, 0, 7.0f);
  // Created after the density of the first was set to 7, while that one still exists, and must
  // still start at 4.
  QV_RIGID_MOD* b = NewRigidMod();
  EXPECT_EQ(b->pblock->GetFloat(14), 4.0f);
  EXPECT_STREQ(b->pblock->GetStr(38), L"<NONE>");
  EXPECT_EQ(b->pblock->GetInt(68), 1);
  a->DeleteThis();
  b->DeleteThis();
}

}  // namespace
