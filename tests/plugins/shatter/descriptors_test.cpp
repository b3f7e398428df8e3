// What the plug-in publishes: the block descriptor built from the table, its
// accessor's limits, the class descriptor and the two script interfaces.
#include <gtest/gtest.h>

#include <cfloat>

#include "shatter_fixture.h"
#include "shatter_param_ids.h"
#include "shatter_param_table.h"

namespace {

using P = QVShatterParamID;

// Walks the descriptor and the table in step, so a parameter's index must equal its row number as
// well as agree in content.
TEST(ShatterDescriptors, BlockDescriptorCarriesEveryRow) {
  ParamBlockDesc2& d = ShatterParamBlockDesc();
  EXPECT_EQ(d.ID, 0);
  EXPECT_EQ(std::wstring(d.int_name.data()), L"QuarvexShatter");
  EXPECT_EQ(d.flags, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP);
  EXPECT_EQ(d.cd, GetQuarvexShatterDesc());
  ASSERT_EQ(d.maps.size(), 6u);
  EXPECT_EQ(d.maps[0].rollup_flags, 0);
  EXPECT_EQ(d.maps[3].rollup_flags, APPENDROLL_CLOSED);
  // A wrong count ends the test here, before the loop uses that count as its bound for reading the
  // table's rows.
  ASSERT_EQ(d.Count(), 131);
  const auto rows = ShatterParamRows();
  for (int i = 0; i < d.Count(); ++i) {
    const ParamDef& p = d.GetParamDefByIndex(i);
    const ShatterParamRow& r = rows[static_cast<std::size_t>(i)];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(p.ID, r.id);
    EXPECT_EQ(std::wstring(p.int_name.data()), r.name);
    EXPECT_EQ(p.type, r.type);
    // The host and the table have flag constants of their own, so each flag is compared as set or
    // not set, not bit for bit.
    EXPECT_EQ((p.flags & P_ANIMATABLE) != 0, (r.flags & kAnimatable) != 0);
    EXPECT_EQ((p.flags & P_NO_REF) != 0, (r.flags & kNoRef) != 0);
    EXPECT_EQ(p.has_range, r.hasRange);
    // Defaults are compared for float, int and bool rows only; rows of other types get just the
    // checks outside these branches.
    if (r.type == TYPE_FLOAT) {
      EXPECT_FLOAT_EQ(p.def_f, static_cast<float>(r.defaultValue));
      if (r.hasRange) {
        EXPECT_FLOAT_EQ(p.range_high_f, static_cast<float>(r.rangeHigh));
      }
    } else if (r.type == TYPE_INT || r.type == TYPE_BOOL) {
      EXPECT_EQ(p.def_i, static_cast<int>(r.defaultValue));
      if (r.hasRange) {
        // A high end at or above kIntMax is expected as INT_MAX and does not go through the cast
        // to int.
        EXPECT_EQ(p.range_high_i, r.rangeHigh >= kIntMax ? INT_MAX : static_cast<int>(r.rangeHigh));
      }
    }
    // A row that changes a value into its range needs an accessor. One that refuses values needs a
    // validator instead, and the object list has a validator whatever its clamp is.
    EXPECT_EQ(p.accessor != nullptr, r.clamp != ShatterClamp::None && r.clamp != ShatterClamp::Refuse);
    EXPECT_EQ(p.validator != nullptr, r.id == P::voronoi_object_obj_list || r.clamp == ShatterClamp::Refuse);
  }
  // A lookup by the shared name finds the float first.
  EXPECT_EQ(d.NameToIndex(L"tesselate"), 111);
  EXPECT_EQ(d.GetParamDef(P::num_cubes_x).ctrl_ids, (std::vector<int>{1006, 1009}));
  // The ids are not evenly spaced (118 is followed by 119), so the list is compared whole.
  EXPECT_EQ(d.GetParamDef(P::damage_noise_type_ui).items, (std::vector<int>{112, 114, 116, 118, 119}));
}

// Puts the tests that need a live modifier on the scene fixture, while the descriptor tests run
// without one.
class ShatterBlock : public ShatterScene {};

TEST_F(ShatterBlock, LatticeTypeOutsideItsChoicesIsRefusedAndTheStoredOneStays) {
  QuarvexShatter* mod = NewModifier();
  IParamBlock2* pb = mod->pblock;
  // 1 is the middle of the choices 0 to 2. If a bad value were clamped instead of refused, 99
  // would read back as 2 and -1 as 0, so reading 1 shows that nothing was written.
  ASSERT_TRUE(pb->SetValue(P::fragment_type, 0, 1));
  for (int bad : {99, -1, 3}) {
    EXPECT_FALSE(pb->SetValue(P::fragment_type, 0, bad)) << bad;
    EXPECT_EQ(pb->GetInt(P::fragment_type), 1) << bad;
  }
  // A refusal must not block the parameter: the next valid value is still taken.
  EXPECT_TRUE(pb->SetValue(P::fragment_type, 0, 2));
  EXPECT_EQ(pb->GetInt(P::fragment_type), 2);
  // The modifier was not applied to a node in this test, so the test deletes it itself.
  mod->DeleteThis();
}

TEST_F(ShatterBlock, NewModifierStartsFromTheDefaultsAndReadsAreClamped) {
  QuarvexShatter* mod = NewModifier();
  IParamBlock2* pb = mod->pblock;
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pb->GetInt(P::fragment_go), 0);
  EXPECT_EQ(pb->GetInt(P::damage_go), 0);
  EXPECT_EQ(pb->GetInt(P::clusters_go), 0);
  EXPECT_EQ(pb->GetInt(P::explode_assign_rnd_color), 1);
  EXPECT_EQ(pb->GetInt(P::explode_by_elements), 1);
  EXPECT_EQ(std::wstring(pb->GetStr(P::explode_suffix)), L"_s_");
  EXPECT_EQ(pb->GetInt(P::max_tet_amount), 200000);
  // Each row gives the value set and the value read back. A bias of 1.5 comes down to 1, while
  // 0.995 stays as it is and is not rounded up to the limit. A divergence of -1e30 is unchanged,
  // and an absolute error of 0 reads as FLT_MIN, so it stays above zero.
  struct Clamp {
    ParamID id;
    float stored, read;
  } floats[] = {{P::clusters_bias, 1.5f, 1.0f}, {P::clusters_bias, 0.995f, 0.995f},
                {P::voronoi_rad_rays_twist, 400.0f, 180.0f}, {P::voronoi_rad_divergence, -1e30f, -1e30f},
                {P::abs_err, 0.0f, FLT_MIN}};
  for (const Clamp& c : floats) {
    pb->SetValue(c.id, 0, c.stored);
    EXPECT_FLOAT_EQ(pb->GetFloat(c.id), c.read) << c.id;
  }
  // These rows cover both ends: 10 rises to 1000, 500 drops to 99, and a switch set to 5 reads 1.
  // The object percentage keeps its 500, so it is not held to 100.
  struct IntClamp {
    ParamID id;
    int stored, read;
  } ints[] = {{P::max_tet_amount, 10, 1000}, {P::clusters_seed, 500, 99}, {P::mesh_material_id, 0, 1},
              {P::damage_all_inner, 5, 1}, {P::voronoi_object_percentage, 500, 500}};
  for (const IntClamp& c : ints) {
    pb->SetValue(c.id, 0, c.stored);
    EXPECT_EQ(pb->GetInt(c.id), c.read) << c.id;
  }
  mod->DeleteThis();
}

TEST_F(ShatterBlock, ModifierIdentityAndReferences) {
  QuarvexShatter* mod = NewModifier();
  MSTR name;
  mod->GetClassName(name, false);
  EXPECT_EQ(std::wstring(name.data()), L"Quarvex Shatter");
  EXPECT_EQ(mod->SuperClassID(), OSM_CLASS_ID);
  EXPECT_EQ(mod->ClassID(), Class_ID(0x3012699e, 0x1542316c));
  // Reference 0 is the parameter block, and the loop below expects a gizmo for each number from 1
  // to 6.
  EXPECT_EQ(mod->NumRefs(), 7);
  EXPECT_EQ(mod->GetReference(0), mod->pblock);
  for (int k = 1; k <= 6; ++k) EXPECT_NE(mod->Gizmo(k), nullptr);
  EXPECT_EQ(std::wstring(mod->SubAnimName(3).data()), L"Damage Gizmo");
  // The first sub-animation has no reference number and answers -1, while number 6 maps to
  // reference 6.
  EXPECT_EQ(mod->SubNumToRefNum(0), -1);
  EXPECT_EQ(mod->SubNumToRefNum(6), 6);
  EXPECT_EQ(mod->GetParamBlockByID(0), mod->pblock);
  EXPECT_EQ(mod->GetParamBlockByID(1), nullptr);
  EXPECT_EQ(mod->ChannelsChanged(), 0x23FFu);
  // An empty interval covers no time at all, not even the time 0 asked about here.
  EXPECT_TRUE(mod->LocalValidity(0).Empty());
  mod->DeleteThis();
}

TEST(ShatterDescriptors, ClassDescriptorAndInterfaces) {
  ClassDesc2* cd = GetQuarvexShatterDesc();
  EXPECT_TRUE(cd->IsPublic());
  EXPECT_EQ(std::wstring(cd->ClassName()), L"Quarvex Shatter");
  EXPECT_EQ(std::wstring(cd->NonLocalizedClassName()), L"Quarvex Shatter");
  EXPECT_EQ(std::wstring(cd->InternalName()), L"QuarvexShatter");
  EXPECT_EQ(std::wstring(cd->Category()), L"Quarvex");
  EXPECT_EQ(cd->SuperClassID(), OSM_CLASS_ID);
  EXPECT_EQ(cd->ClassID(), Class_ID(0x3012699e, 0x1542316c));
  // Compares addresses: the class must hand out the one shared descriptor, not an equal copy.
  EXPECT_EQ(cd->GetParamBlockDescByID(0), &ShatterParamBlockDesc());

  FPInterfaceDesc& mixin = ShatterMixinDesc();
  EXPECT_EQ(mixin.ID, Interface_ID(0x3012699e, 0x1542316e));
  EXPECT_TRUE(mixin.IsMixin());
  // The lookup gives a pointer that the following lines dereference, so a missing function has to
  // stop the test first.
  ASSERT_NE(mixin.GetFunction(0), nullptr);
  EXPECT_EQ(mixin.GetFunction(0)->internal_name, L"SetPC");
  EXPECT_EQ(mixin.GetFunction(0)->result_type, TYPE_VOID);
  ASSERT_EQ(mixin.GetFunction(0)->params.size(), 2u);
  EXPECT_EQ(mixin.GetFunction(0)->params[0].type, TYPE_POINT3_TAB_BR);
  EXPECT_EQ(mixin.GetFunction(1)->internal_name, L"GetPC");
  EXPECT_EQ(mixin.GetFunction(1)->params[0].type, TYPE_INODE);

  // The external interface has its own id and is not a mixin: it is reached by its global name,
  // without a modifier, and the lookup below must return this same object.
  FPInterfaceDesc& ext = ShatterExternalDesc();
  EXPECT_EQ(ext.ID, Interface_ID(0x3042699e, 0x1562316e));
  EXPECT_FALSE(ext.IsMixin());
  ASSERT_NE(ext.GetFunction(2), nullptr);
  EXPECT_EQ(ext.GetFunction(2)->internal_name, L"explodeToElements");
  EXPECT_EQ(ext.GetFunction(2)->result_type, TYPE_VALUE);
  ASSERT_EQ(ext.GetFunction(2)->params.size(), 3u);
  EXPECT_EQ(ext.GetFunction(2)->params[2].type, TYPE_STRING);
  EXPECT_EQ(host::FindGlobalInterface(L"QVExternal"), &ext);
  // An id that neither interface publishes answers that the function is missing.
  FPValue result;
  // The list stays empty because an unknown id has to be turned away by its number alone.
  FPParams none;
  EXPECT_EQ(ext.Invoke(3, 0, result, &none), FPS_NO_SUCH_FUNCTION);
  auto* mod = static_cast<QuarvexShatter*>(GetQuarvexShatterDesc()->Create(FALSE));
  // Id 2 exists in the external interface but not in the mixin, so this also shows that the two do
  // not answer for each other. The cast selects the modifier's mixin base for the call.
  EXPECT_EQ(static_cast<FPQuarvexShatter*>(mod)->Invoke(2, 0, result, &none), FPS_NO_SUCH_FUNCTION);
  mod->DeleteThis();
  EXPECT_EQ(std::wstring(ShatterSubObjType(1).GetImageFile()), L"SubObjectIcons");
  EXPECT_EQ(ShatterSubObjType(6).GetImageIndex(), 6);
}

}  // namespace
