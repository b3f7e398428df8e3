// The modifier in scene files and copies. The block and the gizmos are
// references and travel on their own; the engines are never saved, the first
// pass after loading builds them again.
#include <cstdint>

#include "QVShatter3dsMax.h"
#include "shatter_enum_procs.h"

namespace {
constexpr USHORT kVersionChunk = 1000;
constexpr USHORT kModifierFlagsChunk = 0x4000;  // the host modifier's own chunk
}  // namespace

IOResult QuarvexShatter::Save(ISave* isave) {
  Modifier::Save(isave);
  isave->BeginChunk(kVersionChunk);
  const std::int32_t version[2] = {1, 3};
  ULONG written = 0;
  isave->Write(version, sizeof(version), &written);
  isave->EndChunk();
  return IO_OK;
}

IOResult QuarvexShatter::Load(ILoad* iload) {
  loaded = true;
  if (ip) EnumInvalidate(this, ShatterStage::FrVertices);
  // A scene without the version chunk was written before it existed.
  std::int32_t pair[2] = {1, 2};
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    IOResult read = IO_OK;
    if (iload->CurChunkID() == kModifierFlagsChunk) {
      read = Modifier::Load(iload);
    } else if (iload->CurChunkID() == kVersionChunk) {
      std::int32_t got[2] = {0, 0};
      ULONG n = 0;
      read = iload->Read(got, sizeof(got), &n);
      if (read == IO_OK) pair[0] = got[0], pair[1] = got[1];
    }
    iload->CloseChunk();
    if (read != IO_OK) return read;
  }
  if (res != IO_END) return res;
  chunkVersion[0] = pair[0];
  chunkVersion[1] = pair[1];
  return IO_OK;
}

RefTargetHandle QuarvexShatter::Clone(RemapDir& remap) {
  auto* copy = new QuarvexShatter(true);
  DisableRefMsgs();
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  for (int k = 1; k <= kGizmoMap; ++k) copy->ReplaceReference(k, remap.CloneRef(gizmos_[k]));
  EnableRefMsgs();
  BaseClone(this, copy, remap);
  if (copy->pblock) copy->pblock->EnableNotifications(TRUE);
  return copy;
}
