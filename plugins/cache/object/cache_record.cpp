// The recorder: the record list into a cache file that the object then
// plays. Collect the entries (through the outside module when there is
// one), give them ranges (split by topology when asked), sample their
// deformations, choose the file, write it into a temporary with the
// deformation section appended, and only then put it and its material
// library in place and hand the new file to every object that plays it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "file/cache_writer.h"
#include "file/deform_section.h"
#include "file/reader_registry.h"
#include "host/assets.h"
#include "host/interface.h"
#include "host/mtl.h"
#include "host/requests.h"
#include "object/cache_file_dialogs.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"
#include "object/outside_module.h"
#include "object/record_files.h"
#include "object/record_topology.h"

namespace QuarvexTools {

namespace {

using MaxSDK::AssetManagement::AssetUser;
using MaxSDK::AssetManagement::IAssetManager;
using MaxSDK::AssetManagement::kAnimationAsset;

// The outside module's nodes go one by one, as one undo entry (which holds
// nothing while the undo system is suspended).
void deleteTemporaryNodes(INodeTab& temporary) {
  Interface* ip = GetCOREInterface();
  theHold.Begin();
  for (int i = 0; i < temporary.Count(); ++i)
    if (temporary[i] && !temporary[i]->IsDeleted()) ip->DeleteNode(temporary[i], TRUE);
  theHold.Accept(L"Delete tmp objects");
  temporary.ZeroCount();
}

}  // namespace

void qvCache_obj::assignRecordedMaterial() {
  qvCacheRegistryEntry* entry = qvCacheRegistry::findEntryOf(playback.get());
  qvCacheReader* r = entry ? entry->reader() : nullptr;
  Mtl* material = r ? r->getMaterial() : nullptr;
  if (!material) return;
  for (int u = 0; u < entry->userCount(); ++u) {
    qvCachePlayback* user = entry->user(u);
    if (!user || !user->owner) continue;
    INodeTab nodes;
    getNodes(user->owner, nodes, false);
    for (int i = 0; i < nodes.Count(); ++i) {
      INode* node = nodes[i];
      if (!node || node->GetMtl() == material || node->IsDeleted() || !node->Selected()) continue;
      if (user == playback.get() || !node->GetMtl()) node->SetMtl(material);
    }
  }
  // Handed out: the library goes, the nodes keep the material.
  r->setMaterialLibrary(nullptr);
}

bool qvCache_obj::record(const wchar_t* scriptFileName, bool quiet) {
  if (!pblock2) return false;
  IParamBlock2* pb = pblock2;
  Interface* ip = GetCOREInterface();
  const int tpf = GetTicksPerFrame();
  const int recStart = pb->GetInt(kRecStart);
  const int recEnd = pb->GetInt(kRecEnd);
  const float recStep = pb->GetFloat(kRecStep);
  const auto a = static_cast<float>(recStart);
  const auto b = static_cast<float>(recEnd);
  HWND recordRollout = rolloutWindows[kMapRecord];
  INodeTab table;
  INodeTab temporary;

  // Nothing written: the module's nodes go (this time undoably), and only
  // an empty recording says so.
  const auto endWithoutFile = [&](bool nothingToCache) {
    deleteTemporaryNodes(temporary);
    if (nothingToCache && !quiet) MessageBox(recordRollout, loadString(62), loadString(60), MB_ICONWARNING);
    return false;
  };

  // Entries.
  for (int i = 0; i < pb->Count(kNodes); ++i) {
    INode* node = pb->GetINode(kNodes, 0, i);
    if (!node || !isRecordableNode(this, node, false)) continue;
    if (!nodeExpansion) nodeExpansion = outsideNodeExpansion();
    if (nodeExpansion)
      nodeExpansion(node, &table, &temporary, recStart * tpf, recEnd * tpf);
    else
      table.AppendNode(node);
  }

  // Ranges.
  qvCacheRecordRanges ranges;
  if (pb->GetInt(kRecWriteTopology) == 1) {
    buildTopologyRanges(table, ranges, a, b, recStep);
  } else {
    for (int i = 0; i < table.Count(); ++i) ranges.add(recordFrameToTicks(a), recordFrameToTicks(b));
  }

  // Deformation: the pass runs to its end whatever Esc says.
  std::vector<INode*> entries;
  for (int i = 0; i < table.Count(); ++i) entries.push_back(table[i]);
  const bool deform = pb->GetInt(kRecWriteDeform) == 1;
  std::vector<std::uint8_t> section;
  if (deform) {
    progressFormat = L"Analyzing scene (%i %%) ...";
    updateStatusText(loadString(55));
    escapeCheck.begin();
    const std::vector<INode*> input = entries;
    sampleDeformation(input, entries, ranges, section, a, b, recStep, &qvCache_obj::progressCallback, this);
    escapeCheck.end();
    progressDone = progressTotal = -1;
  }
  if (entries.empty()) return endWithoutFile(true);

  // File.
  MSTR current;
  cacheFilePath(0, current);
  MSTR file;
  AssetUser asset;
  if (scriptFileName) {
    asset = IAssetManager::GetInstance()->GetAsset(MSTR(scriptFileName), kAnimationAsset);
    // Not an undo step of its own.
    theHold.Suspend();
    pb->SetValue(kFileName, 0, asset.GetFileName().data());
    theHold.Resume();
    if (!asset.GetFullFilePath(file)) return endWithoutFile(false);
  } else if (!current.isNull()) {
    file = current;
    asset = IAssetManager::GetInstance()->GetAsset(MSTR(pb->GetStr(kFileName)), kAnimationAsset);
  } else {
    INode* first = getFirstNode(this);
    WStr name = first ? WStr(first->GetName()) : WStr(L"QVCache_");
    if (!getSaveCacheFileName(asset, recordRollout, name, first != nullptr)) return endWithoutFile(false);
    file = name;
  }

  // Writer. Parameter changes of the writing phase are not undoable.
  theHold.Suspend();
  const TimeValue start = recStart * tpf;
  TimeValue end = recEnd * tpf;
  const int step = std::max(1, static_cast<int>(recStep * static_cast<float>(tpf)));
  end -= (end + step - start) % step;
  Matrix3 objectTM;
  if (INode* first = getFirstNode(this)) objectTM = Inverse(first->GetNodeTM(ip->GetTime()));
  qvCacheRecordFiles files(file);
  auto writer = std::make_unique<qvCacheWriter>(files.cacheTemp(), objectTM, start, end, step, 2);
  // A refused entry (no mesh at its first tick) goes with its range.
  qvCacheRecordRanges accepted;
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (writer->addNode(entries[k], ranges.firstTicks[k])) accepted.add(ranges.firstTicks[k], ranges.lastTicks[k]);
  if (writer->numNodes() == 0) {
    writer.reset();
    theHold.Resume();
    return endWithoutFile(true);
  }

  // Writing, into the temporaries.
  writer->setProgressCallback(&qvCache_obj::progressCallback, this);
  progressFormat = L"Writing Cache (%i %%) ...";
  updateStatusText(loadString(55));
  escapeCheck.begin();
  bool written = writer->write(accepted);
  escapeCheck.end();
  if (written && deform) {
    escapeCheck.begin();
    written = appendDeformationSection(section, files.cacheTemp());
    escapeCheck.end();
    progressDone = progressTotal = -1;
    if (!written) writer->setError(kCacheIOError);
  }
  deleteTemporaryNodes(temporary);
  ip->RemoveTempPrompt();

  std::unique_ptr<MtlBaseLib> library;
  bool librarySaved = false;
  if (written) {
    if (Mtl* material = writer->getMaterial()) {
      library = std::make_unique<MtlBaseLib>();
      library->Add(material);
      if (pb->GetInt(kRecSaveMaterial) == 1) librarySaved = SaveMaterialLibrary(files.materialTemp().data(), *library);
    }
    if (!files.commit(librarySaved)) {
      written = false;
      writer->setError(kCacheIOError);
    }
  }

  if (!written) {
    const int error = writer->getError();
    files.discard();
    if (!quiet && recordRollout && error != kCacheCancelled)
      MessageBox(recordRollout, writer->getErrorMessage(), loadString(61), MB_ICONERROR);
    writer.reset();
    theHold.Resume();
    qvCacheRegistry::detachFile(file);
    updateStatusText(nullptr);
    return false;
  }

  // The new file, to this object and to every one that played the old.
  writer.reset();
  const std::vector<qvCachePlayback*> players = qvCacheRegistry::detachFile(file);
  bool added = false;
  qvCacheReader* r = qvCacheRegistry::acquire(playback.get(), file, added);
  if (r && library && !librarySaved) r->setMaterialLibrary(library.release());
  library.reset();
  assignRecordedMaterial();
  for (qvCachePlayback* player : players) {
    if (!player || !player->owner) continue;
    player->owner->triggersDirty = true;
    player->owner->invalidateAll();
  }
  pb->SetValue(kPlayStart, 0, recStart);
  pb->SetValue(kExplodeStart, 0, recStart);
  pb->SetValue(kExplodeEnd, 0, recEnd);
  pb->SetValue(kFileName, 0, asset.GetFileName().data());
  NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  theHold.Resume();

  if (pb->GetInt(kRecClearNodeList) == 1) {
    const bool began = !theHold.Holding();
    if (began) theHold.Begin();
    pb->ZeroCount(kNodes);
    if (began) theHold.Accept(loadString(52));
  }
  return true;
}

}  // namespace QuarvexTools
