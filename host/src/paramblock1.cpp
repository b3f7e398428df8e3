/*
 * Keeps a flat list of typed values that don't vary with time, and turns such a block into an
 * IParamBlock2 after loading. Save and Load share one layout, a header chunk followed by a
 * parameter chunk, and Load fills a temporary list that replaces the block's own only once all of
 * it has been read. ParamBlock2PLCB::proc then finds the class's layout for the stored version and
 * carries the values over by parameter ID into a fresh block.
 */
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/iparamb.h"

namespace {

// The header holds version and count, two 32-bit values, hence the 8 bytes Load insists on.
constexpr USHORT kHeaderChunk = 0x0100;
constexpr USHORT kParamsChunk = 0x0110;
// Per parameter: type (int32), animatable (uint8), then the value.
constexpr ULONG kParamHead = 5;

// Zero marks a type this format can't hold, and Load rejects it.
ULONG value_bytes(ParamType type) {
  switch (type) {
    case TYPE_FLOAT:
    case TYPE_INT:
    case TYPE_BOOL: return 4;
    case TYPE_POINT3:
    case TYPE_RGBA: return 12;
    default: return 0;
  }
}

bool int_kind(ParamType t) { return t == TYPE_INT || t == TYPE_BOOL; }
bool point_kind(ParamType t) { return t == TYPE_POINT3 || t == TYPE_RGBA; }

// Widens byte by byte, so pass ASCII only, as proc does with its literals and digits.
MSTR wide(const std::string& s) { return MSTR(std::wstring(s.begin(), s.end()).c_str()); }

}  // namespace

IParamBlock::IParamBlock() = default;

IParamBlock::IParamBlock(const ParamBlockDescID* desc, int count, DWORD version) : version_(version) {
  for (int i = 0; desc && i < count; ++i) {
    Param p;
    p.type = desc[i].type;
    p.animatable = desc[i].animatable != FALSE;
    params_.push_back(p);
  }
}

IParamBlock::~IParamBlock() = default;

Class_ID IParamBlock::ClassID() { return ParamBlockClassID; }
SClass_ID IParamBlock::SuperClassID() { return PARAMETER_BLOCK_CLASS_ID; }
void IParamBlock::GetClassName(MSTR& s, bool) const { s = L"ParamBlock"; }

// The -1 for an index out of range matches none of the value types, so the type test in each
// GetValue and SetValue is also its bounds check.
ParamType IParamBlock::GetParameterType(int i) const {
  return i >= 0 && i < NumParams() ? params_[static_cast<std::size_t>(i)].type : -1;
}

BOOL IParamBlock::IsAnimatable(int i) const {
  return i >= 0 && i < NumParams() && params_[static_cast<std::size_t>(i)].animatable ? TRUE : FALSE;
}

// Values are constant, so the time is ignored and the validity interval stays as the caller passed
// it.
BOOL IParamBlock::GetValue(int i, TimeValue, float& v, Interval&) {
  if (GetParameterType(i) != TYPE_FLOAT) return FALSE;
  v = params_[static_cast<std::size_t>(i)].f;
  return TRUE;
}

BOOL IParamBlock::GetValue(int i, TimeValue, int& v, Interval&) {
  if (!int_kind(GetParameterType(i))) return FALSE;
  v = params_[static_cast<std::size_t>(i)].i;
  return TRUE;
}

BOOL IParamBlock::GetValue(int i, TimeValue, Point3& v, Interval&) {
  if (!point_kind(GetParameterType(i))) return FALSE;
  v = params_[static_cast<std::size_t>(i)].p;
  return TRUE;
}

BOOL IParamBlock::SetValue(int i, TimeValue, float v) {
  if (GetParameterType(i) != TYPE_FLOAT) return FALSE;
  params_[static_cast<std::size_t>(i)].f = v;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

BOOL IParamBlock::SetValue(int i, TimeValue, int v) {
  if (!int_kind(GetParameterType(i))) return FALSE;
  // A bool is kept as 0 or 1, so 5 becomes 1; Load refuses a stored bool with another value.
  params_[static_cast<std::size_t>(i)].i = GetParameterType(i) == TYPE_BOOL ? (v != 0) : v;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

BOOL IParamBlock::SetValue(int i, TimeValue, const Point3& v) {
  if (!point_kind(GetParameterType(i))) return FALSE;
  params_[static_cast<std::size_t>(i)].p = v;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

RefTargetHandle IParamBlock::Clone(RemapDir& remap) {
  auto* c = new IParamBlock;
  c->params_ = params_;
  c->version_ = version_;
  BaseClone(this, c, remap);
  return c;
}

// The header must come first, as Load needs the count before the parameters. A float, int or bool
// takes 5 + 4 = 9 bytes, a point or RGBA 5 + 12 = 17.
IOResult IParamBlock::Save(ISave* isave) {
  isave->BeginChunk(kHeaderChunk);
  isave->WriteValue(static_cast<std::uint32_t>(version_));
  isave->WriteValue(static_cast<std::uint32_t>(params_.size()));
  isave->EndChunk();
  isave->BeginChunk(kParamsChunk);
  for (const Param& p : params_) {
    isave->WriteValue(static_cast<std::int32_t>(p.type));
    isave->WriteValue(static_cast<std::uint8_t>(p.animatable ? 1 : 0));
    if (p.type == TYPE_FLOAT) isave->WriteValue(p.f);
    else if (int_kind(p.type)) isave->WriteValue(static_cast<std::int32_t>(p.i));
    else isave->WriteValue(p.p);
  }
  isave->EndChunk();
  return IO_OK;
}

IOResult IParamBlock::Load(ILoad* iload) {
  bool have_header = false, have_params = false;
  std::uint32_t version = 0, count = 0;
  std::vector<Param> loaded;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    switch (iload->CurChunkID()) {
      case kHeaderChunk:
        if (have_header || iload->CurChunkLength() != 8 || iload->ReadValue(version) != IO_OK ||
            iload->ReadValue(count) != IO_OK)
          return IO_ERROR;
        have_header = true;
        break;
      case kParamsChunk: {
        // The layout comes first; each parameter costs at least 9 bytes.
        if (!have_header || have_params ||
            static_cast<std::uint64_t>(count) * (kParamHead + 4) > iload->BytesLeftInChunk())
          return IO_ERROR;
        have_params = true;
        // The check above ties this allocation to data really present: a count of 1000 needs at
        // least 9000 bytes in the chunk. It multiplies in 64 bits so that a huge count can't wrap
        // round.
        loaded.resize(count);
        for (Param& p : loaded) {
          std::int32_t type = 0;
          std::uint8_t anim = 0;
          if (iload->ReadValue(type) != IO_OK || iload->ReadValue(anim) != IO_OK || anim > 1) return IO_ERROR;
          const ULONG size = value_bytes(type);
          if (size == 0 || size > iload->BytesLeftInChunk()) return IO_ERROR;
          p.type = type;
          p.animatable = anim != 0;
          if (type == TYPE_FLOAT) {
            if (iload->ReadValue(p.f) != IO_OK) return IO_ERROR;
          } else if (int_kind(type)) {
            std::int32_t v = 0;
            if (iload->ReadValue(v) != IO_OK || (type == TYPE_BOOL && v != 0 && v != 1)) return IO_ERROR;
            p.i = v;
          } else if (iload->ReadValue(p.p) != IO_OK) {
            return IO_ERROR;
          }
        }
        if (iload->BytesLeftInChunk() != 0) return IO_ERROR;
        break;
      }
      // Chunks with other IDs are passed over by closing them unread.
      default: break;
    }
    iload->CloseChunk();
  }
  // The loop must have ended because the chunks ran out; another result means a failed read.
  if (res != IO_END || !have_header || !have_params) return IO_ERROR;
  version_ = version;
  params_ = std::move(loaded);
  return IO_OK;
}

IParamBlock* CreateParameterBlock(const ParamBlockDescID* desc, int count, DWORD version) {
  return new IParamBlock(desc, count, version);
}

ParamBlock2PLCB::ParamBlock2PLCB(ParamVersionDesc* v, int cnt, ParamBlockDesc2* pd, ReferenceTarget* targ,
                                 int refNum)
    : versions_(v), count_(cnt), pd_(pd), targ_(targ), ref_num_(refNum) {}

// Expects the target's references to be in place. It does nothing if slot ref_num_ holds something
// other than an IParamBlock, such as a block already converted.
void ParamBlock2PLCB::proc(ILoad* iload) {
  if (!targ_ || !pd_) return;
  auto* old = dynamic_cast<IParamBlock*>(targ_->GetReference(ref_num_));
  if (!old) return;
  // If a version is listed twice, the last match is used.
  const ParamVersionDesc* layout = nullptr;
  for (int k = 0; versions_ && k < count_; ++k)
    if (versions_[k].version == old->GetVersion()) layout = &versions_[k];
  MSTR cls;
  targ_->GetClassName(cls, false);
  if (!layout) {
    iload->ReportError(MSTR(L"an old parameter block of ") + cls + wide(" has version " + std::to_string(old->GetVersion()) + ", which its class does not know"));
    return;
  }
  // Count and types must all match, because values are read by position and a shifted layout would
  // put them under the wrong IDs.
  bool fits = layout->count == old->NumParams();
  for (int i = 0; fits && i < layout->count; ++i) fits = layout->desc[i].type == old->GetParameterType(i);
  if (!fits) {
    iload->ReportError(MSTR(L"an old parameter block of ") + cls + wide(" does not match the layout of its version " + std::to_string(old->GetVersion())));
    return;
  }

  IParamBlock2* fresh = CreateParameterBlock2(pd_, targ_);
  // Keeps the SetValue calls below from each sending a message; it is switched back before the
  // block goes into use.
  fresh->EnableNotifications(FALSE);
  Interval valid = FOREVER;
  for (int i = 0; i < layout->count; ++i) {
    const auto id = static_cast<ParamID>(layout->desc[i].id);
    if (fresh->IDtoIndex(id) < 0) continue;
    const ParamType2 to = fp_base_type(fresh->GetParameterType(id));
    // Store takes only a value of the parameter's own kind, so numbers are converted first.
    // Scalars and points are not turned into each other: such a parameter keeps its starting
    // value, as does one whose validator refuses.
    const bool to_int = to == TYPE_INT || to == TYPE_BOOL || to == TYPE_RADIOBTN_INDEX || to == TYPE_INDEX ||
                        to == TYPE_TIMEVALUE;
    const bool to_point = to == TYPE_POINT3 || to == TYPE_RGBA || to == TYPE_HSV;
    const ParamType from = old->GetParameterType(i);
    if (from == TYPE_FLOAT) {
      float v = 0.0f;
      old->GetValue(i, 0, v, valid);
      // The cast cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
      if (to_int) fresh->SetValue(id, 0, static_cast<int>(v));
      else if (!to_point) fresh->SetValue(id, 0, v);
    } else if (int_kind(from)) {
      int v = 0;
      old->GetValue(i, 0, v, valid);
      if (to_int) fresh->SetValue(id, 0, to == TYPE_BOOL ? (v != 0 ? 1 : 0) : v);
      else if (!to_point) fresh->SetValue(id, 0, static_cast<float>(v));
    } else if (to_point) {
      Point3 v;
      old->GetValue(i, 0, v, valid);
      fresh->SetValue(id, 0, v);
    }
  }
  fresh->EnableNotifications(TRUE);
  // This may drop the last reference to old, so don't use old after it.
  targ_->ReplaceReference(ref_num_, fresh);
}
