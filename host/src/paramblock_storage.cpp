// Saving and loading a parameter block: a chunk naming its descriptor, then one
// chunk per parameter with its entries and their keys.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/classdesc.h"
#include "paramblock_entries.h"

using namespace host::pb;

namespace {

// These ids are part of the file format, so changing one makes saved blocks unreadable. Load
// passes over chunks with other ids.
constexpr USHORT kDescChunk = 0x0001;
constexpr USHORT kParamChunk = 0x0002;

}  // namespace

void IParamBlock2::PostLoad::proc(ILoad*) {
  // Pointers that are not references were patched blindly: keep only those
  // that are what the parameter holds.
  for (int pi = 0; pi < pb->NumParams(); ++pi) {
    const ParamDef& d = pb->desc_->GetParamDefByIndex(pi);
    // Only P_NO_REF pointers are filled through an untyped address, in Load's RecordBackpatch
    // call, so only they need their type checked here.
    if (kind_of(d.type) != kRef || !(d.flags & P_NO_REF)) continue;
    for (auto& e : pb->values_[static_cast<std::size_t>(pi)])
      if (!ref_fits(d.type, e.r)) e.r = nullptr;
  }
}

IOResult IParamBlock2::Save(ISave* isave) {
  if (!desc_) return IO_ERROR;
  ULONG nb = 0;
  // The descriptor goes first because Load needs it to find a parameter's type and storage.
  isave->BeginChunk(kDescChunk);
  const std::uint32_t sc = desc_->cd ? desc_->cd->SuperClassID() : 0;
  const Class_ID cid = desc_->cd ? desc_->cd->ClassID() : Class_ID(0, 0);
  const std::uint32_t head[3] = {sc, cid.PartA(), cid.PartB()};
  isave->Write(head, sizeof(head), &nb);
  isave->WriteValue(static_cast<std::int16_t>(desc_->ID));
  isave->WriteValue(static_cast<std::int32_t>(desc_->version));
  isave->EndChunk();
  for (int pi = 0; pi < NumParams(); ++pi) {
    const ParamDef& d = desc_->GetParamDefByIndex(pi);
    const auto& v = values_[static_cast<std::size_t>(pi)];
    isave->BeginChunk(kParamChunk);
    // Each parameter chunk starts with id, type and entry count, in the order and widths that Load
    // reads back. The entries follow without separators.
    isave->WriteValue(static_cast<std::int16_t>(d.ID));
    isave->WriteValue(static_cast<std::int32_t>(d.type));
    isave->WriteValue(static_cast<std::int32_t>(v.size()));
    for (const Entry& e : v) {
      switch (kind_of(d.type)) {
        case kInt: isave->WriteValue(static_cast<std::int32_t>(e.i)); break;
        case kFloat: isave->WriteValue(e.f); break;
        case kP3: {
          const float f[3] = {e.p.x, e.p.y, e.p.z};
          isave->Write(f, sizeof(f), &nb);
          break;
        }
        case kP4: {
          const float f[4] = {e.p4.x, e.p4.y, e.p4.z, e.p4.w};
          isave->Write(f, sizeof(f), &nb);
          break;
        }
        case kM3: {
          float f[12];
          // Stores the matrix row by row, so row 2, column 1 lands at f[7].
          for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) f[r * 3 + c] = e.m.GetRow(r)[c];
          isave->Write(f, sizeof(f), &nb);
          break;
        }
        case kStr: {
          // Text is written as UTF-16 code units, low byte first, whatever the platform's wchar_t.
          // The length counts units, not bytes: "ab" writes 2 and then the four bytes 61 00 62 00.
          const std::u16string u = host::wide_to_utf16(e.s.str());
          isave->WriteValue(static_cast<std::uint32_t>(u.size()));
          std::vector<std::uint8_t> b;
          for (char16_t ch : u) {
            b.push_back(static_cast<std::uint8_t>(ch & 0xff));
            b.push_back(static_cast<std::uint8_t>(ch >> 8));
          }
          if (!b.empty()) isave->Write(b.data(), static_cast<ULONG>(b.size()), &nb);
          break;
        }
        case kRef:
          if (d.flags & P_NO_REF) {
            // A null pointer or a node that is no longer live is written as -1, which Load leaves
            // as null.
            const bool live = !dynamic_cast<INode*>(e.r) || host::IsLiveNode(static_cast<INode*>(e.r));
            isave->WriteValue(static_cast<std::int32_t>(e.r && live ? isave->GetRefID(e.r) : -1));
          }
          break;
        default: break;
      }
      // A key count follows each entry of a keyable kind, even when it is 0, because Load expects
      // it there.
      if (keyable(kind_of(d.type))) {
        isave->WriteValue(static_cast<std::uint32_t>(e.keys.size()));
        for (const auto& [kt, kv] : e.keys) {
          const std::int32_t ti = kt;
          const std::int32_t ki = kv.i;
          // All value forms of a key are written whatever the kind, so a key takes a fixed 24
          // bytes: 4 for the time, 4 for the int and 16 for the four floats.
          const float kf[4] = {kv.f, kv.p.x, kv.p.y, kv.p.z};
          isave->WriteValue(ti);
          isave->WriteValue(ki);
          isave->Write(kf, sizeof(kf), &nb);
        }
      }
    }
    isave->EndChunk();
  }
  return IO_OK;
}

// Expects one descriptor chunk before the parameter chunks. Sizes and counts from the file are
// compared with the bytes that remain before memory is reserved for them.
IOResult IParamBlock2::Load(ILoad* iload) {
  IOResult res;
  ULONG nb = 0;
  std::vector<bool> seen;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kDescChunk) {
      std::uint32_t head[3];
      std::int16_t bid = 0;
      std::int32_t ver = 0;
      if (iload->Read(head, sizeof(head), &nb) != IO_OK || iload->ReadValue(bid) != IO_OK ||
          iload->ReadValue(ver) != IO_OK)
        return IO_ERROR;
      auto* cd = dynamic_cast<ClassDesc2*>(host::FindClassDesc(head[0], Class_ID(head[1], head[2])));
      ParamBlockDesc2* desc = cd ? cd->GetParamBlockDescByID(bid) : nullptr;
      if (!desc) {
        iload->ReportError(L"a parameter block names a class or block the host does not know");
        return IO_ERROR;
      }
      // Refuses a second descriptor chunk, and a block that already has a descriptor, because the
      // storage below is laid out for just one.
      if (desc_) return IO_ERROR;
      desc_ = desc;
      seen.assign(static_cast<std::size_t>(desc_->Count()), false);
      values_.assign(static_cast<std::size_t>(desc_->Count()), {});
      // Every parameter gets its defaults first, so one with no chunk in the file still has valid
      // entries; a table gets tab_size of them.
      for (int pi = 0; pi < desc_->Count(); ++pi) {
        const ParamDef& d = desc_->GetParamDefByIndex(pi);
        values_[static_cast<std::size_t>(pi)].assign(d.IsTab() ? static_cast<std::size_t>(d.tab_size) : 1,
                                                     DefaultEntry(d));
      }
    } else if (iload->CurChunkID() == kParamChunk) {
      if (!desc_) return IO_ERROR;
      std::int16_t id = 0;
      std::int32_t type = 0, count = 0;
      if (iload->ReadValue(id) != IO_OK || iload->ReadValue(type) != IO_OK || iload->ReadValue(count) != IO_OK)
        return IO_ERROR;
      const int pi = IDtoIndex(id);
      // A parameter the descriptor does not have is skipped; CloseChunk below moves past its data.
      if (pi >= 0) {
        // A parameter saved twice would move storage that backpatches point into.
        if (seen[static_cast<std::size_t>(pi)]) return IO_ERROR;
        seen[static_cast<std::size_t>(pi)] = true;
        const ParamDef& d = desc_->GetParamDefByIndex(pi);
        const Kind k = kind_of(d.type);
        // The type must match exactly, since it decides how the bytes are read. A parameter that
        // is not a table must have exactly one entry.
        if (type != d.type || count < 0 || (!d.IsTab() && count != 1)) return IO_ERROR;
        // Indexed by Kind, so it must change in step with that enum. The 4 for strings covers only
        // the length field.
        static constexpr ULONG sizes[] = {0, 4, 4, 12, 16, 48, 4, 0};
        // The fewest bytes one entry can take. A float needs 4 plus 4 for its key count, so 100 of
        // them need at least 800 bytes left in the chunk.
        const ULONG unit = (k == kRef ? ((d.flags & P_NO_REF) ? 4 : 0) : sizes[k]) + (keyable(k) ? 4 : 0);
        // Multiplies in 64 bits so that a large count cannot wrap around and pass the test.
        if (unit && static_cast<std::uint64_t>(unit) * static_cast<std::uint32_t>(count) > iload->BytesLeftInChunk())
          return IO_ERROR;
        // Referenced entries take no bytes here; their slots live in the block's
        // reference list, four bytes each, so the file bounds their number.
        if (k == kRef && !(d.flags & P_NO_REF) && static_cast<std::uint64_t>(count) * 4 > iload->FileLength())
          return IO_ERROR;
        auto& v = values_[static_cast<std::size_t>(pi)];
        v.assign(static_cast<std::size_t>(count), DefaultEntry(d));
        for (Entry& e : v) {
          IOResult r = IO_OK;
          switch (k) {
            case kInt: {
              std::int32_t x = 0;
              r = iload->ReadValue(x);
              e.i = x;
              break;
            }
            case kFloat: r = iload->ReadValue(e.f); break;
            case kP3: {
              float f[3];
              r = iload->Read(f, sizeof(f), &nb);
              e.p = Point3(f[0], f[1], f[2]);
              break;
            }
            case kP4: {
              float f[4];
              r = iload->Read(f, sizeof(f), &nb);
              e.p4 = Point4(f[0], f[1], f[2], f[3]);
              break;
            }
            case kM3: {
              float f[12];
              r = iload->Read(f, sizeof(f), &nb);
              for (int row = 0; row < 4; ++row) e.m.SetRow(row, Point3(f[row * 3], f[row * 3 + 1], f[row * 3 + 2]));
              break;
            }
            case kStr: {
              std::uint32_t n = 0;
              r = iload->ReadValue(n);
              // n counts two-byte units, hence the doubling, again in 64 bits.
              if (r != IO_OK || static_cast<std::uint64_t>(n) * 2 > iload->BytesLeftInChunk()) return IO_ERROR;
              std::vector<std::uint8_t> b(static_cast<std::size_t>(n) * 2);
              if (n) r = iload->Read(b.data(), static_cast<ULONG>(b.size()), &nb);
              std::u16string u;
              for (std::size_t j = 0; j + 1 < b.size(); j += 2) u += static_cast<char16_t>(b[j] | (b[j + 1] << 8));
              e.s = MSTR(host::utf16_to_wide(u));
              break;
            }
            case kRef:
              e.r = nullptr;
              if (d.flags & P_NO_REF) {
                std::int32_t rid = -1;
                r = iload->ReadValue(rid);
                // Only the address of e.r is handed over here; the pointer stays null until the
                // reference is patched.
                if (r == IO_OK && rid >= 0) iload->RecordBackpatch(rid, reinterpret_cast<void**>(&e.r));
              }
              break;
            default: break;
          }
          if (r != IO_OK) return IO_ERROR;
          if (keyable(k)) {
            std::uint32_t nk = 0;
            // 24 bytes per key, as Save writes them: time, int and four floats.
            if (iload->ReadValue(nk) != IO_OK || static_cast<std::uint64_t>(nk) * 24 > iload->BytesLeftInChunk())
              return IO_ERROR;
            for (std::uint32_t q = 0; q < nk; ++q) {
              std::int32_t ti = 0, ki = 0;
              float kf[4];
              if (iload->ReadValue(ti) != IO_OK || iload->ReadValue(ki) != IO_OK ||
                  iload->Read(kf, sizeof(kf), &nb) != IO_OK)
                return IO_ERROR;
              Key kv;
              kv.i = ki;
              kv.f = kf[0];
              kv.p = Point3(kf[1], kf[2], kf[3]);
              // Keys are stored by time, so a later key with the same time replaces the earlier
              // one.
              e.keys[ti] = kv;
            }
          }
        }
      }
    }
    iload->CloseChunk();
  }
  // Only IO_END is a proper end of the chunks; any other result, or a block without a descriptor
  // chunk, fails the load.
  if (res != IO_END || !desc_) return IO_ERROR;
  // The block owns the callback because the loader gets a plain pointer and uses it after Load has
  // returned.
  if (!post_load_) post_load_ = std::make_unique<PostLoad>(this);
  iload->RegisterPostLoadCallback(post_load_.get());
  return IO_OK;
}
