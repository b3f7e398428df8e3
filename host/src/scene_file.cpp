/*
 * Saves the whole scene as a tree of chunks and rebuilds it from such bytes. An object's position
 * in the saved list is its number in the file, used for references and saved pointers alike.
 * Loading works in passes: it creates the objects and lets them read their data, then connects
 * references, patches pointers, links the node tree, runs post-load callbacks and installs the
 * result. Until that last step the new objects belong to a LoadSet, so a failed load discards them
 * and leaves the current scene in place.
 */
#include "host/scene_file.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "host/classdesc.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/notify.h"
#include "host/scene_io.h"
#include "scene_internal.h"

namespace host {
namespace {

constexpr USHORT kSceneChunk = 0x5153;
constexpr USHORT kHeaderChunk = 0x0001;
constexpr USHORT kObjectsChunk = 0x0002;
constexpr USHORT kObjectChunk = 0x0010;
constexpr USHORT kClassChunk = 0x0011;
constexpr USHORT kRefsChunk = 0x0012;
constexpr USHORT kDataChunk = 0x0013;
constexpr std::uint32_t kMagic = 0x43535651;  // "QVSC"
constexpr std::uint32_t kVersion = 1;

bool IsBlock(SClass_ID s) { return s == PARAMETER_BLOCK_CLASS_ID || s == PARAMETER_BLOCK2_CLASS_ID; }
bool SameKindOfTarget(SClass_ID a, SClass_ID b) { return a == b || (IsBlock(a) && IsBlock(b)); }

struct Header {
  std::uint32_t magic, version;
  std::int32_t frame_rate, time, range_start, range_end;
  std::uint32_t next_handle, count;
};

// Every object of the scene: the nodes in tree order (the root first), then
// what they reference, depth first.
std::vector<ReferenceTarget*> collect() {
  std::vector<ReferenceTarget*> out;
  std::unordered_set<ReferenceTarget*> seen;
  for (INode* n : SceneNodesInTreeOrder()) {
    out.push_back(n);
    seen.insert(n);
  }
  // The vector is also the work queue: it grows while k walks it, so the loop rereads the size.
  // With nodes root and A, where A references X and Y and X references Z, the order becomes root,
  // A, X, Y, Z.
  for (std::size_t k = 0; k < out.size(); ++k) {
    ReferenceTarget* o = out[k];
    for (int i = 0; i < o->NumRefs(); ++i) {
      ReferenceTarget* t = o->GetReference(i);
      // The seen set keeps a shared target from being stored twice and ends reference loops. A
      // referenced node outside the tree is left out, and its slot is saved as -1.
      if (!t || seen.count(t) || dynamic_cast<INode*>(t)) continue;
      seen.insert(t);
      out.push_back(t);
    }
  }
  return out;
}

MSTR class_text(SClass_ID sc, Class_ID cid) {
  return MSTR(format_wide(L"(super class 0x%x, class 0x%x, 0x%x)", sc, cid.PartA(), cid.PartB()));
}

// The objects a load made, until the scene takes them.
class LoadSet {
 public:
  ~LoadSet() {
    if (!kept_) Discard();
  }
  // An object's position in the vector is the number by which the file's references name it, so
  // objects are added in file order.
  void Add(ReferenceTarget* o) {
    o->KeepAlive();
    objects.push_back(o);
  }
  void Discard() {
    // All references are dropped before the first deletion, because the objects may point at each
    // other in any order and a deletion must not reach one already gone.
    for (ReferenceTarget* o : objects) o->DeleteAllRefsFromMe();
    for (ReferenceTarget* o : objects) o->DeleteThis();
    objects.clear();
  }
  // Hands the objects over: unreferenced leftovers go, the rest live on by
  // their references.
  void Keep() {
    kept_ = true;
    std::vector<ReferenceTarget*> orphans;
    for (ReferenceTarget* o : objects)
      if (!dynamic_cast<INode*>(o) && !o->HasDependents()) orphans.push_back(o);
    // Remembers the deleted addresses by value, so the last loop can skip them without touching
    // freed objects.
    std::unordered_set<ReferenceTarget*> gone(orphans.begin(), orphans.end());
    for (ReferenceTarget* o : orphans) o->DeleteAllRefsFromMe();
    for (ReferenceTarget* o : orphans) o->DeleteThis();
    for (ReferenceTarget* o : objects)
      if (!gone.count(o)) o->ReleaseKeepAlive();
  }
  std::vector<ReferenceTarget*> objects;

 private:
  bool kept_ = false;
};

SceneIOResult fail(const MSTR& why) {
  SceneIOResult r;
  r.ok = false;
  r.error = MSTR(L"The scene could not be loaded: ") + why;
  return r;
}

// The scene chunk's header says how long the file is; fewer bytes than that
// is a file cut short (an interrupted copy), not a foreign one.
bool cut_short(const std::uint8_t* data, std::size_t size, std::size_t* wanted) {
  // The length sits in bytes 2 to 5, low byte first; the top bit of byte 5 marks a chunk that
  // holds chunks. A file starting 53 51 40 00 00 80 claims 64 bytes, so 50 bytes at hand are cut
  // short. Other input is left to the checks in load.
  if (!data || size < 6 || (data[0] | (data[1] << 8)) != kSceneChunk || !(data[5] & 0x80)) return false;
  *wanted = static_cast<std::size_t>(data[2]) | (static_cast<std::size_t>(data[3]) << 8) |
            (static_cast<std::size_t>(data[4]) << 16) | (static_cast<std::size_t>(data[5] & 0x7f) << 24);
  return *wanted > size;
}

SceneIOResult load(const std::uint8_t* data, std::size_t size) {
  if (std::size_t wanted = 0; cut_short(data, size, &wanted))
    return fail(MSTR(format_wide(L"the file is cut short: it holds %zu of its %zu bytes", size, wanted)));
  MemoryLoad in(data, size);
  if (in.OpenChunk() != IO_OK || in.CurChunkID() != kSceneChunk || in.CurChunkType() != CONTAINER_CHUNK)
    return fail(L"it is not a scene file");
  if (in.OpenChunk() != IO_OK || in.CurChunkID() != kHeaderChunk) return fail(L"its header is missing");
  Header h{};
  ULONG nb = 0;
  if (in.Read(&h, sizeof(h), &nb) != IO_OK || h.magic != kMagic) return fail(L"its header is damaged");
  if (h.version != kVersion) return fail(MSTR(format_wide(L"it has format version %u", h.version)));
  if (h.frame_rate <= 0 || TIME_TICKSPERSEC % h.frame_rate != 0) return fail(L"its frame rate is invalid");
  in.CloseChunk();
  if (in.OpenChunk() != IO_OK || in.CurChunkID() != kObjectsChunk) return fail(L"its object list is missing");
  // Zero is refused because the first object has to be the root. The count is only compared with
  // what was read, not used to reserve memory.
  if (h.count == 0 || h.count > (1u << 24)) return fail(L"its object count is invalid");

  LoadSet set;
  std::vector<std::vector<std::int32_t>> refs;
  std::vector<INode*> nodes;
  IOResult res;
  while ((res = in.OpenChunk()) == IO_OK) {
    if (in.CurChunkID() != kObjectChunk) return fail(L"its object list holds an unknown chunk");
    ReferenceTarget* obj = nullptr;
    std::vector<std::int32_t> r;
    bool have_refs = false;
    bool have_data = false;  // an object never given its data is not one the saver wrote
    while ((res = in.OpenChunk()) == IO_OK) {
      switch (in.CurChunkID()) {
        case kClassChunk: {
          if (obj) return fail(L"an object names two classes");
          std::uint8_t kind = 0;
          std::uint32_t c[3];
          if (in.ReadValue(kind) != IO_OK || in.Read(c, sizeof(c), &nb) != IO_OK)
            return fail(L"an object's class is damaged");
          if (kind == 0) {
            INode* n = SceneAccess::NewNode();
            obj = n;
            nodes.push_back(n);
          } else {
            Animatable* a = CreateClassInstance(c[0], Class_ID(c[1], c[2]), true);
            obj = dynamic_cast<ReferenceTarget*>(a);
            if (!obj) {
              // An instance that is not a ReferenceTarget does not enter the set, so it is deleted
              // here.
              if (a) a->DeleteThis();
              return fail(MSTR(L"it holds an object of a class the host does not know ") +
                          class_text(c[0], Class_ID(c[1], c[2])));
            }
            if (dynamic_cast<INode*>(obj)) return fail(L"a node is stored as a class object");
          }
          set.Add(obj);
          break;
        }
        case kRefsChunk: {
          std::uint32_t n = 0;
          // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32
          // bits and pass. Checking before the resize also keeps a damaged count from causing a
          // huge allocation.
          if (in.ReadValue(n) != IO_OK || static_cast<std::uint64_t>(n) * 4 > in.BytesLeftInChunk())
            return fail(L"an object's references are damaged");
          r.resize(n);
          if (n && in.Read(r.data(), n * 4, &nb) != IO_OK) return fail(L"an object's references are damaged");
          have_refs = true;
          break;
        }
        case kDataChunk: {
          if (!obj) return fail(L"an object's data comes before its class");
          if (have_data) return fail(L"an object holds its data twice");
          have_data = true;
          // An object that saves nothing leaves a chunk of length 0 without the container mark,
          // since the saver sets that mark when a nested chunk begins. Loose bytes directly in the
          // data chunk are refused.
          if (in.CurChunkType() != CONTAINER_CHUNK && in.CurChunkLength() != 0)
            return fail(L"an object's data is damaged");
          MSTR name;
          obj->GetClassName(name, false);
          // Failed is asked as well, so a read error that the object's Load swallowed still stops
          // the load.
          if (obj->Load(&in) != IO_OK || in.Failed())
            return fail(MSTR(L"an object of class ") + name + L" could not read its data" +
                        (in.Failed() ? MSTR(L" (") + in.Error() + L")" : MSTR()));
          break;
        }
        // An unknown chunk inside an object is skipped: OpenChunk already moved the parent's
        // position past it, so closing it is enough.
        default: break;
      }
      in.CloseChunk();
    }
    // An accepted object has added one entry to set.objects and gets one in refs here, which keeps
    // refs[k] belonging to objects[k].
    if (res != IO_END || !obj || !have_refs || !have_data) return fail(L"an object is incomplete");
    refs.push_back(std::move(r));
    in.CloseChunk();
  }
  if (res != IO_END) return fail(L"the object list is damaged");
  if (set.objects.size() != h.count) return fail(L"the object list is cut short");
  in.CloseChunk();  // objects
  in.CloseChunk();  // scene
  // With both chunks closed the reader is back at the whole buffer, where IO_END means the
  // position is exactly at its end.
  if (in.OpenChunk() != IO_END) return fail(L"there are bytes after the scene");
  if (in.Failed()) return fail(in.Error());

  auto* root = dynamic_cast<INode*>(set.objects[0]);
  if (!root || !root->IsRootNode()) return fail(L"its first object is not the scene root");

  // References, now that every object exists.
  const auto& objs = set.objects;
  for (std::size_t k = 0; k < objs.size(); ++k) {
    ReferenceTarget* maker = objs[k];
    const auto& r = refs[k];
    // Scenes saved before a class gained a reference slot store fewer; the
    // new slots keep what the class made.
    if (maker->NumRefs() < static_cast<int>(r.size()))
      return fail(L"an object's number of references does not match its data");
    // With stored references {4, -1} and three slots, slot 0 gets object 4, slot 1 is given null
    // in place of what the class made, and slot 2 is left alone.
    for (std::size_t i = 0; i < r.size(); ++i) {
      ReferenceTarget* target = nullptr;
      if (r[i] >= 0) {
        if (static_cast<std::size_t>(r[i]) >= objs.size()) return fail(L"a reference names no object");
        target = objs[static_cast<std::size_t>(r[i])];
      } else if (r[i] != -1) {
        return fail(L"a reference names no object");
      }
      const int slot = static_cast<int>(i);
      ReferenceTarget* made = maker->GetReference(slot);
      // A slot that the class filled itself takes only the same kind of
      // target; a block of either generation counts as a block, since an
      // owner converts an older one after the load.
      if (made && target && !SameKindOfTarget(made->SuperClassID(), target->SuperClassID()))
        return fail(L"a reference is of the wrong kind");
      if (maker->ReplaceReference(slot, target, TRUE) != REF_SUCCEED)
        return fail(L"a reference was refused (wrong kind or a loop)");
    }
  }
  // The numbering matches what GetRefID gave out while saving. The addresses are ReferenceTarget
  // pointers turned into void pointers, so they must be cast back to ReferenceTarget first, as the
  // parent lookup below does.
  std::vector<void*> addrs(objs.begin(), objs.end());
  in.SetAddresses(addrs);
  if (!in.RunBackpatches()) return fail(in.Error());

  // The hierarchy: every node but the root has a node of this file as parent.
  std::unordered_set<ReferenceTarget*> node_set(nodes.begin(), nodes.end());
  std::unordered_set<ULONG> handles;
  ULONG max_handle = 0;
  for (INode* n : nodes) {
    if (n == root) continue;
    if (n->IsRootNode()) return fail(L"it holds two scene roots");
    auto* p = static_cast<ReferenceTarget*>(SceneAccess::LoadedParent(n));
    // The stored pointer may name an object that is not a node, so it is looked up in node_set
    // before the cast to INode. A node with a null parent goes under the root.
    INode* parent = p && node_set.count(p) ? static_cast<INode*>(p) : nullptr;
    if (p && !parent) return fail(L"a node's parent is not a node");
    if (!handles.insert(n->GetHandle()).second || n->GetHandle() == 0) return fail(L"two nodes share a handle");
    max_handle = std::max(max_handle, n->GetHandle());
    SceneAccess::Link(parent ? parent : root, n);
  }
  for (INode* n : nodes) {
    // A path upward without repeats visits at most as many nodes as there are. With root, A and B,
    // where A and B are each other's parent, the fourth step exceeds 3 and the load fails instead
    // of looping forever.
    std::size_t steps = 0;
    for (INode* a = n; a; a = a->GetParentNode())
      if (++steps > nodes.size()) return fail(L"its node hierarchy has a cycle");
  }
  // Callbacks run once references, pointers and hierarchy are complete, but before the set is
  // kept, so an error reported by one still discards the load.
  in.RunPostLoad();
  if (in.Failed()) return fail(in.Error());

  std::vector<INode*> scene_nodes;
  for (INode* n : nodes)
    if (n != root) scene_nodes.push_back(n);
  // No failure return may follow Keep, since the set no longer cleans up after it. The next handle
  // lies above those loaded: a stored 5 with a highest handle of 9 gives 10.
  set.Keep();
  detail::InstallScene(root, std::move(scene_nodes), std::max<ULONG>(h.next_handle, max_handle + 1), h.time,
                       Interval(h.range_start, h.range_end), h.frame_rate);
  SceneIOResult ok;
  ok.ok = true;
  return ok;
}

}  // namespace

std::vector<std::uint8_t> SaveSceneToBytes(MSTR* error) {
  const std::vector<ReferenceTarget*> objs = collect();
  MemorySave out;
  out.SetRefIDs(std::vector<void*>(objs.begin(), objs.end()));
  std::unordered_map<ReferenceTarget*, int> index;
  for (std::size_t k = 0; k < objs.size(); ++k) index[objs[k]] = static_cast<int>(k);
  Interface* ip = GetCOREInterface();
  auto& s = detail::scene();
  out.BeginChunk(kSceneChunk);
  out.BeginChunk(kHeaderChunk);
  const Header h{kMagic,
                 kVersion,
                 GetFrameRate(),
                 ip->GetTime(),
                 ip->GetAnimRange().Start(),
                 ip->GetAnimRange().End(),
                 static_cast<std::uint32_t>(s.next_handle),
                 static_cast<std::uint32_t>(objs.size())};
  out.WriteValue(h);
  out.EndChunk();
  out.BeginChunk(kObjectsChunk);
  for (ReferenceTarget* o : objs) {
    out.BeginChunk(kObjectChunk);
    // The class comes first because load creates the object from it before handing over the data.
    // The references chunk is written even for an object without slots, since load rejects an
    // object that lacks one.
    out.BeginChunk(kClassChunk);
    const bool node = dynamic_cast<INode*>(o) != nullptr;
    out.WriteValue(static_cast<std::uint8_t>(node ? 0 : 1));
    const std::uint32_t c[3] = {o->SuperClassID(), o->ClassID().PartA(), o->ClassID().PartB()};
    ULONG nb = 0;
    out.Write(c, sizeof(c), &nb);
    out.EndChunk();
    out.BeginChunk(kRefsChunk);
    std::vector<std::int32_t> r(static_cast<std::size_t>(o->NumRefs()), -1);
    for (int i = 0; i < o->NumRefs(); ++i)
      if (ReferenceTarget* t = o->GetReference(i))
        if (auto it = index.find(t); it != index.end()) r[static_cast<std::size_t>(i)] = it->second;
    out.WriteValue(static_cast<std::uint32_t>(r.size()));
    if (!r.empty()) out.Write(r.data(), static_cast<ULONG>(r.size() * 4), &nb);
    out.EndChunk();
    out.BeginChunk(kDataChunk);
    if (o->Save(&out) != IO_OK) {
      MSTR name;
      o->GetClassName(name, false);
      if (error) *error = MSTR(L"an object of class ") + name + L" could not save its data";
      return {};
    }
    out.EndChunk();
    out.EndChunk();
  }
  out.EndChunk();
  out.EndChunk();
  // EndChunk closes the innermost chunk, so an object that leaves one open shifts the later closes
  // by a level and the scene chunk would keep its placeholder length.
  if (!out.Balanced()) {
    if (error) *error = L"an object left a chunk open";
    return {};
  }
  return out.Bytes();
}

// The bytes go to a temporary file that is then renamed to the path, so a failed object save or
// write leaves an existing file as it was. The post-save notification is sent on success only.
SceneIOResult SaveScene(const std::wstring& path) {
  SceneIOResult r;
  BroadcastNotification(NOTIFY_FILE_PRE_SAVE, const_cast<wchar_t*>(path.c_str()));
  const std::vector<std::uint8_t> bytes = SaveSceneToBytes(&r.error);
  if (bytes.empty()) {
    r.error = MSTR(L"The scene could not be saved: ") + r.error;
    return r;
  }
  const std::string p = wide_to_utf8(path);
  const std::string tmp = p + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::remove(tmp.c_str());
      r.error = MSTR(L"The scene could not be saved: the file could not be written: ") + MSTR(path);
      return r;
    }
  }
  if (std::rename(tmp.c_str(), p.c_str()) != 0) {
    std::remove(tmp.c_str());
    r.error = MSTR(L"The scene could not be saved: the file could not be replaced: ") + MSTR(path);
    return r;
  }
  r.ok = true;
  BroadcastNotification(NOTIFY_FILE_POST_SAVE, const_cast<wchar_t*>(path.c_str()));
  return r;
}

// Undo recording is suspended for the whole load. A standard exception becomes a failed result so
// that Resume is still reached; by then unwinding has destroyed the LoadSet and discarded its
// objects.
SceneIOResult LoadSceneFromBytes(const std::uint8_t* data, std::size_t size) {
  theHold.Suspend();
  SceneIOResult r;
  try {
    r = load(data, size);
  } catch (const std::exception& e) {
    r = fail(MSTR(e.what()));
  }
  theHold.Resume();
  return r;
}

SceneIOResult LoadScene(const std::wstring& path) {
  std::ifstream f(wide_to_utf8(path), std::ios::binary);
  if (!f) return fail(MSTR(L"the file cannot be opened: ") + MSTR(path));
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Sent after the file was opened and read, so a path that cannot be opened causes no
  // notification. A pre-open without a post-open means the load failed.
  BroadcastNotification(NOTIFY_FILE_PRE_OPEN, const_cast<wchar_t*>(path.c_str()));
  SceneIOResult r = LoadSceneFromBytes(bytes);
  if (r.ok) BroadcastNotification(NOTIFY_FILE_POST_OPEN, const_cast<wchar_t*>(path.c_str()));
  return r;
}

}  // namespace host
