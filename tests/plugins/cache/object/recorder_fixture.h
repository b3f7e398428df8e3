#pragma once
// Scenes for the recorder: a cache object that records, animated boxes and
// an object that breaks apart, in a scratch folder of the test's own.
#include <filesystem>
#include <string>
#include <vector>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/triobj.h"
#include "object/cache_object.h"

namespace cachetest {

class RecorderScene : public CacheObjectScene {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A cache object in a node at the origin, recording frames start to end
  // every step frames quietly set up: no node list clearing.
  static QuarvexTools::qvCache_obj* NewRecorder(int start, int end, float step = 1.0f, INode** node = nullptr);
  static void List(QuarvexTools::qvCache_obj* obj, const std::vector<INode*>& nodes);
  static int ListCount(QuarvexTools::qvCache_obj* obj);
  std::wstring In(const std::string& name) const { return (folder / name).wstring(); }
  // The names in the folder, sorted.
  std::vector<std::string> Entries() const;

  std::filesystem::path folder;
};

// count boxes two units wide, box i at x = 4 i, keyed to rise and turn
// over frames 0 to lastFrame.
std::vector<INode*> AddAnimatedBoxes(int count, int lastFrame, const wchar_t* name = L"Box");
ParsedCache ParseFile(const std::wstring& path);

// The render mesh at t as a triangle object (empty without a mesh).
TriObject* TriFromRenderMesh(GeomObject& obj, TimeValue t);

// A geometry object the recorder takes: it converts to a triangle object.
template <class Base>
class Recordable : public Base {
 public:
  using Base::Base;
  int CanConvertToType(Class_ID id) override { return id == triObjectClassID ? 1 : Base::CanConvertToType(id); }
  Object* ConvertToType(TimeValue t, Class_ID id) override {
    return id == triObjectClassID ? TriFromRenderMesh(*this, t) : Base::ConvertToType(t, id);
  }
};

// A geometry object that is one box before frame breakFrame and two apart
// from it on (frames of 160 ticks).
class BreakingObject : public GeomObject {
 public:
  explicit BreakingObject(int breakFrame) : breakFrame_(breakFrame) {}
  Class_ID ClassID() override { return Class_ID(0x51a70002, 0x2b); }
  Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;

 private:
  int breakFrame_;
};

INode* AddBreakingNode(int breakFrame);
// A recordable WaveObject (cache_fixtures.h).
INode* AddRecordableWave(const wchar_t* name, const Mesh& base, float (*lift)(float), WaveObject** object = nullptr);

}  // namespace cachetest
