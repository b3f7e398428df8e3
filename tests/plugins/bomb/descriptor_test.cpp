// The class descriptor, the object's names, the string table and the
// module's entry points.
#include <dlfcn.h>

#include <string>

#include "bomb_classdesc.h"
#include "bomb_fixture.h"
#include "bomb_strings.h"
#include "host/plugin.h"

namespace {

// Building a wstring from a null pointer is undefined, so null becomes a marker text and a missing
// string shows up as a failed comparison.
std::wstring Text(const MCHAR* s) { return s ? std::wstring(s) : std::wstring(L"<none>"); }

class BombDescriptor : public BombScene {};

TEST_F(BombDescriptor, NamesAndIdentity) {
  QVBombObjClassDesc* cd = GetQVBombObjDesc();
  EXPECT_EQ(cd->IsPublic(), 1);
  EXPECT_EQ(Text(cd->ClassName()), L"QV_Bmb");
  EXPECT_EQ(Text(cd->NonLocalizedClassName()), L"QV_Bmb");
  EXPECT_EQ(Text(cd->InternalName()), L"QV_Bmb");
  EXPECT_EQ(Text(cd->Category()), L"Quarvex");
  EXPECT_EQ(cd->SuperClassID(), GEOMOBJECT_CLASS_ID);
  EXPECT_EQ(cd->ClassID(), Class_ID(0x21665a78, 0x56a44a2b));
  EXPECT_EQ(cd->HInstance(), host::ProcessModule());

  // The loading flag must make no difference here: either way the bomb has its parameter block and
  // its names.
  for (BOOL loading : {FALSE, TRUE}) {
    auto* a = static_cast<Animatable*>(cd->Create(loading));
    // The dynamic_cast checks the real type, which NewBomb takes for granted with its static_cast.
    auto* bomb = dynamic_cast<qvBomb_obj*>(a);
    ASSERT_NE(bomb, nullptr);
    EXPECT_NE(bomb->pblock, nullptr);
    MSTR name;
    bomb->GetClassName(name, true);
    EXPECT_EQ(name, MSTR(L"QV_Bmb"));
    bomb->GetClassName(name, false);
    EXPECT_EQ(name, MSTR(L"QV_Bmb"));
    EXPECT_EQ(Text(bomb->GetObjectName(true)), L"QV_Bmb");
    EXPECT_EQ(Text(bomb->GetObjectName(false)), L"QV_Bmb");
    bomb->InitNodeName(name);
    EXPECT_EQ(name, MSTR(L"QV_Bmb"));
    EXPECT_EQ(bomb->SuperClassID(), GEOMOBJECT_CLASS_ID);
    EXPECT_EQ(bomb->ClassID(), cd->ClassID());
    bomb->DeleteThis();
  }
}

TEST_F(BombDescriptor, NewNodesAreNamedFromTheInternalName) {
  INode* a = AddBombNode();
  INode* b = AddBombNode();
  // SetUp reset the scene, so the numbering starts at 001.
  EXPECT_EQ(std::wstring(a->GetName()), L"QV_Bmb001");
  EXPECT_EQ(std::wstring(b->GetName()), L"QV_Bmb002");
}

TEST_F(BombDescriptor, StringsKeepTheirOwnStorage) {
  // All three pointers are fetched before the first is read. If the lookups shared one buffer, the
  // name and the category would both read Parameters by then.
  const MCHAR* name = GetQVBombObjDesc()->ClassName();
  const MCHAR* category = GetQVBombObjDesc()->Category();
  const MCHAR* title = GetString(6);
  EXPECT_EQ(Text(name), L"QV_Bmb");
  EXPECT_EQ(Text(category), L"Quarvex");
  EXPECT_EQ(Text(title), L"Parameters");
  EXPECT_EQ(Text(GetString(22)), L"Range Type");
  EXPECT_EQ(Text(GetString(16)), L"Constant Screen Size");
  // Ids 4 and 23 have no string, and the lookup answers null for them.
  EXPECT_EQ(GetString(4), nullptr);
  EXPECT_EQ(GetString(23), nullptr);
}

TEST_F(BombDescriptor, WithoutTheModuleHandleThereIsNoText) {
  // GetString needs this handle to find its text, so with null the descriptor's names are null as
  // well, while a bomb can still be created, asked for its names and deleted.
  SetBombModule(nullptr);
  EXPECT_EQ(GetString(1), nullptr);
  EXPECT_EQ(GetQVBombObjDesc()->ClassName(), nullptr);
  EXPECT_EQ(GetQVBombObjDesc()->Category(), nullptr);
  qvBomb_obj* bomb = NewBomb();
  MSTR name(L"x");
  bomb->GetClassName(name, true);
  EXPECT_EQ(name, MSTR(L""));
  EXPECT_EQ(Text(bomb->GetObjectName(true)), L"");
  bomb->DeleteThis();
  // The handle is shared by the whole program, so a test that runs without the fixture's SetUp
  // would otherwise find it null.
  SetBombModule(host::ProcessModule());
}

// The module loads in a child process of its own, so that its descriptor
// does not join this program's class directory.
TEST(BombModule, EntryPointsAsTheHostLoadsThem) {
  // The statement runs in the child, so each check reports through an exit code of its own: 10
  // means the load failed, 11 that RTLD_NOLOAD found no module already loaded under that path, 16
  // that a descriptor was missing or differed. Indexes 0, 1 and 5 must all give the same
  // descriptor. _Exit leaves at once, without running static destructors or atexit handlers.
  EXPECT_EXIT(
      {
        // Only the module's own descriptor may answer for the class here.
        host::UnregisterClassDesc(GetQVBombObjDesc());
        const host::LoadResult r = host::LoadPlugin(host::utf8_to_wide(QV_BOMB_MODULE));
        if (!r.ok) std::_Exit(10);
        void* h = dlopen(QV_BOMB_MODULE, RTLD_NOW | RTLD_NOLOAD);
        if (!h) std::_Exit(11);
        auto desc = reinterpret_cast<LibClassDescProc>(dlsym(h, "LibClassDesc"));
        auto count = reinterpret_cast<LibNumberClassesProc>(dlsym(h, "LibNumberClasses"));
        auto version = reinterpret_cast<LibVersionProc>(dlsym(h, "LibVersion"));
        auto text = reinterpret_cast<LibDescriptionProc>(dlsym(h, "LibDescription"));
        if (!desc || !count || !version || !text) std::_Exit(12);
        if (dlsym(h, "LibInitialize") || dlsym(h, "LibShutdown")) std::_Exit(13);
        if (count() != 1 || version() != 0x6D604400u) std::_Exit(14);
        if (!text() || std::wstring(text()) != L"Quarvex") std::_Exit(15);
        ClassDesc* first = desc(0);
        if (!first || desc(5) != first || desc(1) != first) std::_Exit(16);
        if (host::FindClassDesc(GEOMOBJECT_CLASS_ID, Class_ID(0x21665a78, 0x56a44a2b)) != first) std::_Exit(17);
        if (std::wstring(first->Category()) != L"Quarvex") std::_Exit(18);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
