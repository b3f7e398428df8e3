// The mod data that holds one engine of the core library for a demolition.
#include <gtest/gtest.h>

#include <memory>

#include "modifier/rigid_mod_data.h"
#include "support/host_fixtures.h"

namespace {

namespace IQ = Quarvex::IQVShatter;

// Checks that cloning mod data yields a second engine at its own address, and that data without an
// engine clones to data without one.
TEST(RigidModData, CloneCopiesTheEngineAndNoneStaysNone) {
  Mesh cube = qvtest::MakeHostUnitCube();
  ModData data(IQ::New(cube, 0, true));
  ASSERT_NE(data.engine, nullptr);
  // The caller owns what Clone returns, so it goes straight into a unique_ptr.
  std::unique_ptr<LocalModData> copy(data.Clone());
  auto* clone = dynamic_cast<ModData*>(copy.get());
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone->engine, nullptr);
  EXPECT_NE(clone->engine.get(), data.engine.get());

  // The handle is given its deleter even though it holds nothing.
  ModData empty(IQ::Handle(nullptr, &IQ::Delete));
  std::unique_ptr<LocalModData> emptyCopy(empty.Clone());
  auto* emptyClone = dynamic_cast<ModData*>(emptyCopy.get());
  ASSERT_NE(emptyClone, nullptr);
  EXPECT_EQ(emptyClone->engine, nullptr);
}

}  // namespace
