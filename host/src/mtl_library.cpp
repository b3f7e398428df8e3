// The material library file (layout in host/mtl.h).
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/mtl.h"

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'M', 'T', 'L', 'L', 'I', 'B'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint8_t kKindStandard = 1;
constexpr std::uint8_t kKindMulti = 2;

// Writes the low byte first whatever the machine's own order: 258 goes out as 2, 1, 0, 0.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t v = 0;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

// Appends one record: kind, name length, UTF-8 name, then three floats for a standard material, or
// a slot count and the slots for a multi-material. Calls itself for each filled slot; m must not
// be null.
void PutMaterial(std::vector<std::uint8_t>& out, Mtl* m, int depth) {
  auto* multi = dynamic_cast<MultiMtl*>(m);
  // ReadMaterial refuses a multi-material at this same depth, so the two tests must stay alike for
  // written files to load. If the limit were 4, one at depth 3 would go out as a standard material
  // without its slots.
  if (multi && depth + 1 >= kMaxMaterialDepth) multi = nullptr;  // too deep to nest: kept by name
  out.push_back(multi ? kKindMulti : kKindStandard);
  const std::string name = m->GetName().ToUTF8().str();
  PutU32(out, static_cast<std::uint32_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  if (!multi) {
    auto* std_mat = dynamic_cast<StdMat*>(m);
    // Anything that isn't a StdMat, a multi-material cut for depth included, is written as mid
    // grey.
    const Point3 c = std_mat ? std_mat->GetDiffuse() : Point3(0.5f, 0.5f, 0.5f);
    PutF32(out, c.x);
    PutF32(out, c.y);
    PutF32(out, c.z);
    return;
  }
  PutU32(out, static_cast<std::uint32_t>(multi->NumSubMtls()));
  for (int i = 0; i < multi->NumSubMtls(); ++i) {
    Mtl* sub = multi->GetSubMtl(i);
    // An empty slot still writes its 0 byte, so the later sub-materials keep their slot numbers.
    out.push_back(sub ? 1 : 0);
    if (sub) PutMaterial(out, sub, depth + 1);
  }
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
  std::size_t Left() const { return left_; }
  // Takes all n bytes or none: when too few are left, neither the output nor the position changes.
  // The copy is skipped for zero bytes, as p_ may then be null.
  bool Bytes(void* out, std::size_t n) {
    if (n > left_) return false;
    if (n) std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }
  bool U8(std::uint8_t& v) { return Bytes(&v, 1); }
  bool U32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    // The top byte is made unsigned before the shift, since 0x80 or more would reach the sign bit
    // of an int.
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
  bool F32(float& f) {
    std::uint32_t v = 0;
    if (!U32(v)) return false;
    std::memcpy(&f, &v, 4);
    return true;
  }

 private:
  const std::uint8_t* p_;
  std::size_t left_;
};

// A material the caller owns until it is referenced; deleted on failure.
struct MtlDeleter {
  void operator()(Mtl* m) const {
    if (m && !m->HasDependents()) m->DeleteThis();
  }
};
using MtlHolder = std::unique_ptr<Mtl, MtlDeleter>;

// Reads one record as PutMaterial writes it, calling itself for sub-materials. A null result means
// failure, and error then says why.
MtlHolder ReadMaterial(Reader& in, int depth, MSTR& error) {
  std::uint8_t kind = 0;
  std::uint32_t name_len = 0;
  if (!in.U8(kind) || !in.U32(name_len)) {
    error = L"the file ends inside a material";
    return nullptr;
  }
  if (kind != kKindStandard && kind != kKindMulti) {
    error = L"a material of an unknown kind";
    return nullptr;
  }
  // Checked before the string is made, so a damaged length can't ask for gigabytes.
  if (name_len > in.Left()) {
    error = L"a material name runs past the end of the file";
    return nullptr;
  }
  std::string name(name_len, '\0');
  in.Bytes(name.data(), name_len);
  if (kind == kKindStandard) {
    Point3 c;
    if (!in.F32(c.x) || !in.F32(c.y) || !in.F32(c.z)) {
      error = L"the file ends inside a material";
      return nullptr;
    }
    StdMat* m = NewDefaultStdMat();
    m->SetName(WStr::FromUTF8(name.c_str()));
    m->SetDiffuse(c);
    return MtlHolder(m);
  }
  // Also bounds the recursion, however deep the file claims to nest.
  if (depth + 1 >= kMaxMaterialDepth) {
    error = L"multi-materials nest too deep";
    return nullptr;
  }
  std::uint32_t slots = 0;
  // Every slot takes at least its presence byte.
  if (!in.U32(slots) || slots > in.Left()) {
    error = L"a multi-material's slot count runs past the end of the file";
    return nullptr;
  }
  MultiMtl* raw = NewDefaultMultiMtl();
  // Owned from here on, so every early return below deletes the half-filled material.
  MtlHolder multi(raw);
  raw->SetName(WStr::FromUTF8(name.c_str()));
  // SetSubMtl ignores an index past the count, so the slots must exist before the loop fills them.
  raw->SetNumSubMtls(static_cast<int>(slots));
  for (std::uint32_t i = 0; i < slots; ++i) {
    std::uint8_t present = 0;
    if (!in.U8(present) || present > 1) {
      // A failed read leaves present at 0, which tells a short file from a bad byte.
      error = present > 1 ? L"a damaged multi-material slot" : L"the file ends inside a material";
      return nullptr;
    }
    if (!present) continue;
    MtlHolder sub = ReadMaterial(in, depth + 1, error);
    if (!sub) return nullptr;
    // The holder lets go here, and the slot's reference takes over.
    raw->SetSubMtl(static_cast<int>(i), sub.release());
  }
  return multi;
}

}  // namespace

namespace host {

std::vector<std::uint8_t> WriteMaterialLibrary(MtlBaseLib& lib) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 8);
  PutU32(out, kVersion);
  // Entries that aren't Mtl are left out, so the list is gathered first to get the count that goes
  // ahead of the records.
  std::vector<Mtl*> mtls;
  for (int i = 0; i < lib.Count(); ++i)
    if (auto* m = dynamic_cast<Mtl*>(lib[i])) mtls.push_back(m);
  PutU32(out, static_cast<std::uint32_t>(mtls.size()));
  for (Mtl* m : mtls) PutMaterial(out, m, 0);
  return out;
}

// Empties lib first and fills it only after the whole input has been read, so a failure leaves it
// empty rather than partly loaded.
bool ReadMaterialLibrary(const std::uint8_t* data, std::size_t size, MtlBaseLib& lib, MSTR* error) {
  lib.DeleteAll();
  MSTR why;
  // A null argument means the reason is already in why, put there by ReadMaterial.
  auto fail = [&](const wchar_t* what) {
    if (error) *error = MSTR(L"Damaged material library: ") + (what ? MSTR(what) : why);
    return false;
  };
  Reader in(data, data ? size : 0);
  char magic[8];
  std::uint32_t version = 0, count = 0;
  if (!in.Bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return fail(L"not a material library");
  if (!in.U32(version) || version != kVersion) return fail(L"an unknown version");
  // Each material takes at least its kind byte and name length.
  if (!in.U32(count) || count > in.Left() / 5) return fail(L"the material count runs past the end of the file");
  // The holders delete the materials read so far if a later one fails.
  std::vector<MtlHolder> read;
  for (std::uint32_t i = 0; i < count; ++i) {
    MtlHolder m = ReadMaterial(in, 0, why);
    if (!m) return fail(nullptr);
    read.push_back(std::move(m));
  }
  if (in.Left() != 0) return fail(L"bytes after the last material");
  for (MtlHolder& m : read) lib.Add(m.release());
  return true;
}

}  // namespace host

bool SaveMaterialLibrary(const MCHAR* path, MtlBaseLib& lib) {
  if (!path) return false;
  const std::vector<std::uint8_t> bytes = host::WriteMaterialLibrary(lib);
  std::FILE* f = std::fopen(WStr(path).ToUTF8().data(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the test so that it runs even after a short write; it can fail
  // itself, as buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

bool LoadMaterialLibrary(const MCHAR* path, MtlBaseLib& lib, MSTR* error) {
  // Done before the open, so a missing file leaves the library empty too.
  lib.DeleteAll();
  std::FILE* f = path ? std::fopen(WStr(path).ToUTF8().data(), "rb") : nullptr;
  if (!f) {
    if (error) *error = L"Material library not found.";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked before the close.
  const bool read_ok = !std::ferror(f);
  std::fclose(f);
  if (!read_ok) {
    if (error) *error = L"Material library could not be read.";
    return false;
  }
  return host::ReadMaterialLibrary(bytes.data(), bytes.size(), lib, error);
}
