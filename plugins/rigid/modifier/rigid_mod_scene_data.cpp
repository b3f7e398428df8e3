// The Rigid modifier's Save and Load: its own flags, then the simulation's
// chunks; and the old form's settings applied on the first modify pass.
#include "modifier/qv_rigid_mod.h"
#include "panel/rigid_param_ids.h"
#include "scene/rigid_mod_chunks.h"
#include "simulation/legacy_loaders.h"

namespace {
// The host modifier's own chunk of flags.
constexpr USHORT kModifierFlagsChunk = 0x4000;
}  // namespace

IOResult QV_RIGID_MOD::Save(ISave* isave) {
  const IOResult result = Modifier::Save(isave);
  if (result != IO_OK) return result;
  return SaveRigidModChunks(isave, *controller);
}

IOResult QV_RIGID_MOD::Load(ILoad* iload) {
  RigidModChunks chunks;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkType() == DATA_CHUNK && iload->CurChunkID() == kModifierFlagsChunk) {
      if (Modifier::Load(iload) != IO_OK) return IO_ERROR;
    } else {
      ReadRigidModChunk(iload, chunks);
    }
    iload->CloseChunk();
  }
  if (res != IO_END) return IO_ERROR;
  // Damaged or refused chunks leave the modifier without results.
  LoadRigidModChunks(*controller, std::move(chunks));
  return IO_OK;
}

void QV_RIGID_MOD::ApplyLegacySettings() {
  Quarvex::QV_BT_LegacyBlock& legacy = controller->legacy;
  if (!legacy.pending || !pblock) return;
  legacy.pending = false;
  Quarvex::QV_BT_LegacySettings settings;
  // Without a settings block the three parameters keep what they hold.
  if (!DecodeLegacySettings(settings, legacy.settings)) return;
  pblock->SetValue(kRigidRigidType, 0, settings.rigidType);
  pblock->SetValue(kRigidMeshType, 0, settings.meshType);
  switch (settings.fractionType) {
    case 0: pblock->SetValue(kRigidFractionType, 0, 0); break;
    case 1: pblock->SetValue(kRigidFractionType, 0, 2); break;
    case 2: pblock->SetValue(kRigidFractionType, 0, 1); break;
    default: break;
  }
}
