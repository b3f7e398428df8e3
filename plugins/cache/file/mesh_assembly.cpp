// The playback mesh assembly of the cache reader: per element shown, hidden
// or deleted, its material id and its vertices moved by its transform. The
// whole mesh is rebuilt only when the set of deleted elements changes;
// otherwise vertices are rewritten and only the faces whose hidden flag or
// material id changed are touched.
#include "file/cache_reader.h"

namespace QuarvexTools {

// Neighbouring elements mostly play the same sample: the last lookup is kept.
class qvCacheReader::SampleLookup {
 public:
  explicit SampleLookup(const qvCacheReader& reader) : reader_(reader) {}
  const std::uint8_t* at(int s) {
    // last_ starts at -1 with null records, so index -1 gives null without asking the reader.
    if (s != last_) {
      last_ = s;
      records_ = reader_.sampleRecords(s);
    }
    return records_;
  }
  // The element's transform as elementTransform gives it.
  bool transform(int element, const qvCacheElementState& st, Matrix3& out) {
    const std::uint8_t* a = at(st.sampleA);
    if (!a) return false;
    out = sampleRecordTransform(a, element);
    if (st.useSampleB) {
      // Sample B is fetched past the kept lookup, so the remembered records stay those of sample A
      // for the next element.
      const std::uint8_t* b = reader_.sampleRecords(st.sampleB);
      if (!b) return false;
      out = interpolateTransforms(out, sampleRecordTransform(b, element), st.blend);
    }
    return true;
  }

 private:
  const qvCacheReader& reader_;
  int last_ = -1;
  const std::uint8_t* records_ = nullptr;
};

// Decides per element whether it is deleted, hidden or given another material id, and notes in
// info_ what differs from the previous call. The samples are loaded first because the loop reads
// each element's sampleA. buildMesh relies on the change sets and deleted totals left here.
bool qvCacheReader::updateElementStates(qvCachePlayback& playback) {
  error_ = kCacheOk;
  if (!keepFileOpen) unloadSamples();
  if (!info_ || !header_ || fileSize_ < 1) return failRead(kCacheNoFile);
  if (!loadSamplesForElements(playback, -1)) return false;
  const int N = getNumNodes();
  if (playback.hiddenElements.GetSize() != N) {
    for (BitArray* set : {&playback.hiddenElements, &playback.deletedElements, &playback.overriddenElements}) {
      set->SetSize(N);
      set->ClearAll();
    }
    playback.clearAppliedMatIDs();
  }
  // The change sets and totals describe this call alone, while the sets in playback carry over so
  // that the next call can compare against them.
  for (BitArray* set : {&info_->hiddenChanged, &info_->deletedChanged, &info_->materialChanged}) {
    set->SetSize(N);
    set->ClearAll();
  }
  info_->deletedFaces = info_->deletedVerts = 0;
  const bool fileVisibility = hasVisibility();
  SampleLookup samples(*this);
  for (int i = 0; i < N; ++i) {
    qvCacheElementState& st = playback.elements[static_cast<std::size_t>(i)];
    const qvCacheNodeInfo& e = *info_->elements[static_cast<std::size_t>(i)];
    const std::uint8_t* records = fileVisibility ? samples.at(st.sampleA) : nullptr;
    const bool invisible = records && !sampleRecordVisible(records, i);
    // Deletion wins over hiding: an invisible element with both deleteInvisible and hideInvisible
    // on is deleted, and its hidden flag stays false. Without visibility data or sample records an
    // element counts as visible.
    const bool deleted = !st.shown || st.removed || (invisible && playback.deleteInvisible);
    const bool hidden = invisible && !deleted && playback.hideInvisible;
    // -1 keeps the recorded ids. An override wins over the default: with an override of 7 and a
    // default of 3, a hidden element gets 7, and without the override it gets 3 if applyMatID is
    // on.
    int id = -1;
    if (!deleted) {
      if (st.hasOverride)
        id = st.matIDOverride;
      else if (hidden && playback.applyMatID && playback.defaultMatID >= 0)
        id = playback.defaultMatID;
    }
    // Read before setAppliedMatID overwrites the record, otherwise a change of id could not be
    // seen.
    const int previous = st.hasAppliedID ? st.appliedMatID : -1;
    playback.setAppliedMatID(i, id);
    if (deleted) {
      if (!playback.deletedElements[i]) {
        playback.deletedElements.Set(i);
        info_->deletedChanged.Set(i);
      }
      // Box elements count 12 faces and 8 vertices whatever the file recorded. buildMesh steps
      // with the same numbers, so the two must agree.
      info_->deletedFaces += playback.boxMode ? 12 : e.faceCount;
      info_->deletedVerts += playback.boxMode ? 8 : e.vertexCount;
    } else if (playback.deletedElements[i]) {
      playback.deletedElements.Clear(i);
      info_->deletedChanged.Set(i);
    }
    if (playback.hiddenElements[i] != hidden) {
      playback.hiddenElements.Set(i, hidden ? 1 : 0);
      info_->hiddenChanged.Set(i);
    }
    if (playback.overriddenElements[i] != (id >= 0)) {
      playback.overriddenElements.Set(i, id >= 0 ? 1 : 0);
      info_->materialChanged.Set(i);
    }
    // The bit above only tells whether an id applies. A change from 3 to 5 leaves it set and is
    // caught here.
    if (id != previous) info_->materialChanged.Set(i);
  }
  return true;
}

// The caller keeps out between calls: its counts and the change sets decide whether it is copied
// afresh from the source mesh or updated in place. A failed state update or a missing source mesh
// empties it and returns false.
bool qvCacheReader::buildMesh(Mesh& out, std::vector<Matrix3>& markers, qvCachePlayback& playback,
                              qvCacheBuildOptions& options, bool forceFull) {
  if (!updateElementStates(playback) || !baseMesh_ || !boxMesh_) {
    clearMesh(out);
    return false;
  }
  const bool hiddenChanged = info_->hiddenChanged.AnyBitSet();
  const bool materialChanged = info_->materialChanged.AnyBitSet();
  const bool deletedChanged = info_->deletedChanged.AnyBitSet();
  const bool wasHiding = playback.prevHideInvisible;
  playback.prevHideInvisible = playback.hideInvisible;
  const bool box = playback.boxMode;
  const int N = getNumNodes();

  Mesh& src = box ? *boxMesh_ : *baseMesh_;
  if (!box && N > 0) {
    // One fractional sample position per element: sample 4 with blend 0.25 gives 4.25. The
    // vertices read back overwrite those of the base mesh itself.
    options.elementPositions.clear();
    for (const qvCacheElementState& st : playback.elements)
      options.elementPositions.push_back(static_cast<float>(st.sampleA) + st.blend);
    const std::vector<float> deformed = deform_.readVertices(fileName_, options.elementPositions, options.loadTypeLocal);
    if (deform_.error() != kCacheOk) {
      // The section was whole at open: the file has been damaged since.
      clearMesh(out);
      return failRead(deform_.error());
    }
    // The section's elements were checked against the node block at open;
    // positions past the base mesh's vertices are never written.
    const std::size_t n = std::min(deformed.size() / 3, src.verts.size());
    for (std::size_t k = 0; k < n; ++k) src.verts[k] = Point3(deformed[3 * k], deformed[3 * k + 1], deformed[3 * k + 2]);
  }
  // With no face left to show, an empty mesh is a valid result and not an error, as with three
  // boxes all deleted, 36 faces of 36.
  if (info_->deletedFaces == src.getNumFaces()) {
    clearMesh(out);
    return true;
  }
  // Updating in place needs out to hold exactly what deletion leaves: three boxes with one deleted
  // must give 16 vertices and 24 faces. Any other count would make the offsets below point at the
  // wrong elements.
  const bool full = forceFull || deletedChanged || out.getNumVerts() != src.getNumVerts() - info_->deletedVerts ||
                    out.getNumFaces() != src.getNumFaces() - info_->deletedFaces;
  if (full) {
    out = src;
  } else if (!playback.hideInvisible && wasHiding) {
    for (Face& f : out.faces) f.Show();
  }

  const MeshNormalSpec* srcNormals = box ? nullptr : src.GetSpecifiedNormals();
  // Fetched after the copy above so that it belongs to the current out. Normals are handled only
  // when both meshes have them.
  MeshNormalSpec* outNormals = srcNormals ? out.GetSpecifiedNormals() : nullptr;
  if (!outNormals) srcNormals = nullptr;
  BitArray doomed;
  if (full) doomed.SetSize(out.getNumFaces());
  SampleLookup samples(*this);
  // Vertex and face offsets into the source (svo, sfo) and the output (ovo, ofo). In place, a
  // deleted element moves only the source pair: with box 0 deleted, box 1 is read from vertex 8
  // and written at vertex 0. In a full build both pairs move together, since out still holds
  // everything.
  int svo = 0, sfo = 0, ovo = 0, ofo = 0;
  for (int j = 0; j < N; ++j) {
    const qvCacheNodeInfo& e = *info_->elements[static_cast<std::size_t>(j)];
    const qvCacheElementState& st = playback.elements[static_cast<std::size_t>(j)];
    const int V = box ? 8 : e.vertexCount, F = box ? 12 : e.faceCount;
    Matrix3 tm;
    samples.transform(j, st, tm);
    // Scaling all four rows scales the translation too, so a scaleUnits of 2 doubles both the size
    // and the distance from the origin.
    for (int r = 0; r < 4; ++r) tm.SetRow(r, tm.GetRow(r) * options.scaleUnits);
    const bool hidden = playback.hiddenElements[j];
    // Deleted elements never carry the hidden flag, so they get no marker. The list is appended to
    // and not cleared here.
    if (hidden && playback.viewportMode) markers.push_back(tm);
    if (playback.deletedElements[j]) {
      if (full) {
        // The faces are only marked for now, because removing them inside the loop would shift the
        // offsets of the elements that follow.
        for (int k = 0; k < F; ++k) doomed.Set(ofo + k);
        ovo += V;
        ofo += F;
      }
      svo += V;
      sfo += F;
      continue;
    }
    {
      // A copy the loop's stores cannot alias, so it stays in registers.
      const Matrix3 m = tm;
      const Point3* from = src.verts.data() + svo;
      Point3* to = out.verts.data() + ovo;
      // Reading from the source and not from out keeps the transforms of successive updates from
      // piling up.
      for (int k = 0; k < V; ++k) to[k] = m.PointTransform(from[k]);
    }
    // A fresh copy carries the source's flags and ids, so a full build sets them again for every
    // element it keeps.
    const bool hideChange = full || info_->hiddenChanged[j];
    const bool matChange = full || info_->materialChanged[j];
    if (hideChange || matChange || srcNormals) {
      if (srcNormals) {
        const_cast<MeshNormalSpec*>(srcNormals)->SetParent(&src);
        outNormals->SetParent(&out);
      }
      const bool overridden = playback.overriddenElements[j];
      for (int k = 0; k < F; ++k) {
        Face& face = out.faces[static_cast<std::size_t>(ofo + k)];
        if (hideChange) {
          if (hidden)
            face.Hide();
          else
            face.Show();
        }
        if (matChange) {
          // A box has no recorded faces of its own, so all twelve take the id of the element's
          // first face, or 0 if it has none.
          const MtlID recorded = box ? (e.faceMatIDs.empty() ? 0 : e.faceMatIDs.front()) : e.faceMatIDs[static_cast<std::size_t>(k)];
          face.setMatID(overridden ? static_cast<MtlID>(st.appliedMatID) : recorded);
        }
        if (srcNormals)
          for (int c = 0; c < 3; ++c)
            if (srcNormals->Face(sfo + k).GetSpecified(c))
              outNormals->SetNormal(ofo + k, c, tm.VectorTransform(srcNormals->GetNormal(sfo + k, c)));
      }
    }
    svo += V;
    sfo += F;
    ovo += V;
    ofo += F;
  }
  if (full && doomed.AnyBitSet()) {
    BitArray iso;
    // Faces go first: iso receives the vertices left without a face, and those are then deleted.
    out.DeleteFaceSet(doomed, &iso);
    out.DeleteVertSet(iso);
  }
  if (full) {
    out.BuildStripsAndEdges();
    out.buildNormals();
    out.InvalidateTopologyCache();
  } else if (hiddenChanged || materialChanged) {
    out.InvalidateTopologyCache();
  } else if (playback.fullUpdate) {
    // Reached only when vertices alone were rewritten, so the topology stays valid and at most the
    // geometry cache is dropped.
    out.InvalidateGeomCache();
  }
  return true;
}

}  // namespace QuarvexTools
