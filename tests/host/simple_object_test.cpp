// Procedural objects: the mesh is built on demand, rebuilt after a change of
// the block, and given away as a copy by conversion.
#include <gtest/gtest.h>

#include "host/classdesc.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/render_view.h"
#include "host/simpobj.h"
#include "host/triobj.h"

namespace {

// The class, its descriptor and its parameter block refer to each other, so the accessors are
// declared before any of them is defined.
class TriangleDesc;
TriangleDesc& Desc();
ParamBlockDesc2& Block();

// A triangle whose size is parameter 0 of block 3.
class Triangle : public SimpleObject2 {
 public:
  Triangle();
  Class_ID ClassID() override { return Class_ID(0x51c0f1e2, 0x0a7e0001); }
  void BuildMesh(TimeValue t) override {
    ++builds;
    // Validity starts at forever and GetValue narrows it to the span in which the parameter holds.
    // A constant size therefore leaves it at forever, and an animated one shortens it.
    ivalid = FOREVER;
    float size = 0.0f;
    pblock2->GetValue(0, t, size, ivalid);
    mesh.setNumVerts(3);
    mesh.setNumFaces(1);
    mesh.setVert(1, size, 0, 0);
    mesh.setVert(2, 0, size, 0);
    mesh.faces[0].setVerts(0, 1, 2);
  }
  // Counts the builds, so the test can tell a cached mesh from a rebuilt one.
  int builds = 0;
};

class TriangleDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  // A void pointer forgets its class, so the object is converted to Animatable first, and whoever
  // receives it must cast back to that same base.
  void* Create(BOOL) override { return static_cast<Animatable*>(new Triangle); }
  const MCHAR* ClassName() override { return L"Test Triangle"; }
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  // Has to stay equal to what Triangle::ClassID returns, so that object and descriptor name one
  // class.
  Class_ID ClassID() override { return Class_ID(0x51c0f1e2, 0x0a7e0001); }
  const MCHAR* Category() override { return L"Tests"; }
};

TriangleDesc& Desc() {
  static TriangleDesc d;
  return d;
}

ParamBlockDesc2& Block() {
  static ParamBlockDesc2 pb(3, L"params", 0, &Desc(), P_AUTO_CONSTRUCT);
  // The initializer of a static runs once, so the parameter is added a single time however often
  // Block is called.
  static const bool built = [] {
    pb.AddParam(0, L"size", TYPE_FLOAT, P_ANIMATABLE, 0).Default(2.0f);
    return true;
  }();
  (void)built;
  return pb;
}

Triangle::Triangle() {
  // Called for its effect: the block description must exist before the next line asks the
  // descriptor to construct the blocks.
  Block();
  Desc().MakeAutoParamBlocks(this);
}

TEST(SimpleObject, BuildsOnDemandAndAgainAfterABlockChange) {
  auto* tri = new Triangle;
  ASSERT_NE(tri->pblock2, nullptr);
  EXPECT_EQ(tri->GetParamBlockByID(3), tri->pblock2);
  // The block is found by its id, 3, and not by its position, although it is reference 0.
  EXPECT_EQ(tri->GetParamBlockByID(0), nullptr);
  EXPECT_EQ(tri->GetReference(0), tri->pblock2);
  EXPECT_EQ(tri->builds, 0);
  Box3 box;
  tri->GetLocalBoundBox(0, nullptr, nullptr, box);
  EXPECT_EQ(box.pmax, Point3(2, 2, 0));
  // Reading the validity at time 0 reuses the mesh just built for the box, so the count stays at
  // 1.
  EXPECT_TRUE(tri->ObjectValidity(0).InInterval(100));
  EXPECT_EQ(tri->builds, 1);
  // The change only makes the mesh stale. It is rebuilt when the next box is asked for, which
  // brings the count to 2.
  tri->pblock2->SetValue(0, 0, 5.0f);
  tri->GetDeformBBox(0, box);
  EXPECT_EQ(box.pmax, Point3(5, 5, 0));
  EXPECT_EQ(tri->builds, 2);

  ASSERT_TRUE(tri->CanConvertToType(triObjectClassID));
  EXPECT_FALSE(tri->CanConvertToType(Class_ID(0x1234, 0)));
  auto* mesh = dynamic_cast<TriObject*>(tri->ConvertToType(0, triObjectClassID));
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(static_cast<Object*>(mesh), static_cast<Object*>(tri));
  EXPECT_EQ(mesh->GetMesh().getNumFaces(), 1);
  EXPECT_EQ(mesh->GetMesh().verts[1], Point3(5, 0, 0));
  // Writing to the converted mesh and finding the original unchanged proves that the two share no
  // vertices.
  mesh->GetMesh().verts[1] = Point3(9, 9, 9);
  EXPECT_EQ(tri->mesh.verts[1], Point3(5, 0, 0));
  mesh->DeleteThis();

  // The renderer gets the object's own mesh; a plain mesh object gives a copy.
  struct Camera : View {
    Point2 ViewToScreen(Point3 p) override { return Point2(p.x, p.y); }
  } camera;
  // Starts as TRUE so that the FALSE below must have been written by the call. The second call in
  // turn has to change it back.
  BOOL needDelete = TRUE;
  EXPECT_EQ(tri->GetRenderMesh(0, nullptr, camera, needDelete), &tri->mesh);
  EXPECT_FALSE(needDelete);
  TriObject* plain = CreateNewTriObject();
  plain->GetMesh() = tri->mesh;
  Mesh* copy = plain->GetRenderMesh(0, nullptr, camera, needDelete);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(needDelete);
  EXPECT_NE(copy, &plain->GetMesh());
  EXPECT_EQ(copy->getNumFaces(), 1);
  // needDelete was TRUE, so the caller owns this mesh and frees it; the triangle's own mesh must
  // not be deleted this way.
  delete copy;
  plain->DeleteThis();
  tri->DeleteThis();
}

}  // namespace
