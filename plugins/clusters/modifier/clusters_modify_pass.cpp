// The modify pass, its validity and the reactions to changes that throw the
// per-context caches away.
#include <cmath>
#include <memory>

#include "host/control.h"
#include "host/crt.h"
#include "host/node.h"
#include "host/triobj.h"
#include "modifier/QVClusterMod.h"
#include "modifier/clusters_block_read.h"
#include "modifier/clusters_mod_data.h"
#include "modifier/clusters_param_ids.h"

namespace Kzt::Max {

namespace {

using P = ClustersParam;

// One divided by 32767, the largest value drawn, so a draw maps to 0 to 1.
constexpr float kOneOverRandMax = 3.05185094e-05f;
constexpr int kVertexColorChannel = 0;
// The node's vertex-colour source: the plain colour channel.
constexpr int kPlainVertexColors = 0;
// Input parts that stale the elements: topology, geometry, sub-selection type.
constexpr PartID kElementParts = PART_TOPO | PART_GEOM | PART_SUBSEL_TYPE;

// These decide where the points lie or which elements they belong to. Scale, colour, percentage
// and outside mode are missing because each pass reads them afresh. The staleCloud column in
// scanValidity must agree with this list.
bool IsCloudParam(ParamID id) {
  switch (id) {
    case P::pc_radius: case P::pc_numpoints: case P::seed: case P::pc_mode: case P::pc_width:
    case P::pc_length: case P::pc_height: case P::cluster_connectivity: case P::selection_mode:
    case P::pc_custom_points: case P::pc_type: case P::pc_bias:
      return true;
    default: return false;
  }
}

bool IsOrderParam(ParamID id) { return id == P::seed || id == P::pc_type || id == P::pc_bias; }

// The elements' selected flags from the current face selection.
void RefreshSelection(MeshClusterer& clusterer, const Mesh& out) {
  const BitArray& sel = out.FaceSel();
  // One selected face is enough to select the whole element.
  for (MeshElement& e : clusterer.elements) {
    e.selected = false;
    for (DWORD f : e.faces) {
      if (static_cast<int>(f) >= sel.GetSize()) break;
      if (sel[static_cast<int>(f)]) {
        e.selected = true;
        break;
      }
    }
  }
}

// Places the gizmo shape, makes the points for the chosen type and marks the caches current. The
// elements must have been built before, since points per element are made from them.
void FillCloud(QVClusterData& d, IParamBlock2* pb, TimeValue t, const Matrix3& sized, const Matrix3& frame,
               const ClusteringOptions& options, bool rebuild) {
  const CloudSettings s = ReadCloudSettings(pb, t);
  if (s.mode == kGizmoBox) d.cloud.SetBox(sized, frame, s.size);
  else d.cloud.SetSphere(sized, frame, s.radius);
  switch (s.type) {
    case kPointsUniform: d.cloud.GenerateUniform(s.numPoints); break;
    case kPointsPerElement:
      // A rebuild creates new elements, so an order from an earlier pass no longer fits them.
      if (!d.orderValid || rebuild) d.clusterer.OrderElements(d.cloud.seed, options);
      d.cloud.GeneratePerElement(s.numPoints, d.clusterer.elements);
      break;
    case kPointsCustom: {
      Tab<Point3> points;
      const int n = pb->Count(P::pc_custom_points);
      for (int i = 0; i < n; ++i) {
        const Point3 p = pb->GetPoint3(P::pc_custom_points, t, i);
        points.Append(1, &p);
      }
      d.cloud.SetCustom(points);
      break;
    }
    default: break;
  }
  // The tree was built over the points just replaced; AssignClusters is given this flag along with
  // the tree.
  d.treeStale = true;
  d.cloudValid = true;
  // Set for the other types as well, although they order nothing: a switch to points per element
  // counts as an order change and clears it again.
  d.orderValid = true;
}

// Scales each cluster about its box centre and paints it, in ascending id
// order; a corner two clusters share keeps the later (higher) id's colour.
void ScaleAndColour(QVClusterData& d, Mesh& out, IParamBlock2* pb, TimeValue t, bool rendering) {
  const float s = RangedFloat(pb, P::cluster_scale, t);
  const bool doScale = std::fabs(s - 100.0f) > 0.00001f;
  // Outside clusters keep their size unless the check box or the outside mode says otherwise.
  // exportClustersToObjects makes a like choice, so a change here has to be carried over there.
  const bool scaleOutside =
      doScale && (pb->GetInt(P::cluster_scale_outside, t) == 1 || pb->GetInt(P::cluster_outside, t) == kOutsideUsePointCloud);
  const float f = s * 0.01f;
  // While rendering, the channel is left as the input delivers it.
  const bool doColour = !rendering && pb->GetInt(P::cluster_color, t) == 1;
  const int vertCount = out.getNumVerts();
  const int faceCount = out.getNumFaces();
  if (doColour) {
    // Seeded anew on every coloured pass, so the same clusters get the same colours each time the
    // object is evaluated.
    host::crt_srand(static_cast<unsigned int>(RangedInt(pb, P::seed, t)));
    out.setMapSupport(kVertexColorChannel, true);
    out.setNumMapVerts(kVertexColorChannel, vertCount);
    out.setNumMapFaces(kVertexColorChannel, faceCount);
    TVFace* mapFaces = out.mapFaces(kVertexColorChannel);
    // One map vertex per mesh vertex, with the corners repeated from the mesh faces, lets a colour
    // be written straight at a vertex index.
    for (int i = 0; i < faceCount; ++i)
      mapFaces[i].setTVerts(out.faces[i].v[0], out.faces[i].v[1], out.faces[i].v[2]);
  }
  for (const auto& [id, cluster] : d.clusterer.clusters) {
    if (doScale && (scaleOutside || !cluster.elements.front()->outside)) {
      const Point3 centre = BoxCentre(cluster.boxMin, cluster.boxMax);
      for (DWORD v : cluster.verts) {
        if (static_cast<int>(v) >= vertCount) continue;
        Point3& p = out.getVert(static_cast<int>(v));
        // With a factor of 0.5 and a centre at 10, a coordinate of 14 moves to 12.
        p = (p - centre) * f + centre;
      }
    }
    if (doColour) {
      // Three draws per cluster, whatever its size, keep the sequence in step with the cluster
      // order. They are stored in reverse: the third draw becomes red.
      const float r1 = static_cast<float>(host::crt_rand()) * kOneOverRandMax;
      const float r2 = static_cast<float>(host::crt_rand()) * kOneOverRandMax;
      const float r3 = static_cast<float>(host::crt_rand()) * kOneOverRandMax;
      MeshMap& colours = out.Map(kVertexColorChannel);
      for (DWORD face : cluster.faces) {
        if (static_cast<int>(face) >= faceCount) continue;
        for (DWORD v : out.faces[face].v)
          if (static_cast<int>(v) < vertCount) colours.tv[v] = Point3(r3, r2, r1);
      }
    }
  }
}

}  // namespace

void QVClusterMod::Invalidate(InvalidateModContextsProc& proc) { EnumModContexts(&proc); }

// One pass at time t. Each stage feeds the next: gizmo fit, validity scan, mesh copy and elements,
// cloud, clusters, and last the scaling and colouring of the output mesh. The stages whose caches
// still hold are skipped.
void QVClusterMod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  auto* tri = os && os->obj && os->obj->IsSubClassOf(triObjectClassID) ? dynamic_cast<TriObject*>(os->obj) : nullptr;
  if (!tri || !pblock) return;
  Mesh& out = tri->GetMesh();
  // Later modifiers then act on the whole mesh. The face selection itself stays, and
  // RefreshSelection reads it below.
  out.selLevel = MESH_OBJECT;
  // The fit writes the controller and the block, so it must precede the code that reads them. The
  // flag belongs to the modifier, so the first context evaluated does the fit for all.
  if (fitPending) {
    fitGizmo(t, mc, os);
    fitPending = false;
    if (pblock->GetInt(ClustersParam::cluster_color, t) == 1) showVertexColors(true);
  }
  auto* d = ClusterData(&mc);
  if (!d) {
    d = new QVClusterData(this);
    mc.localData = d;
  } else {
    d->mod = this;
  }
  // The previous pass's input validity, before the scan refreshes it: an
  // animated input (no notification comes on a time change) rebuilds here.
  const Interval previousInput = d->inputValid;
  Interval valid = scanValidity(t, os, d);
  // The result holds at least at t itself; an empty interval would mark it as invalid at once.
  if (valid.Empty()) valid.Set(t, t);
  const Mesh* copy = d->MeshCopy();
  // A changed vertex or face count forces a rebuild even when the interval still covers t, because
  // the cached indices would no longer fit the mesh.
  const bool rebuild = !previousInput.InInterval(t) || !copy || copy->getNumVerts() != out.getNumVerts() ||
                       copy->getNumFaces() != out.getNumFaces();
  if (rebuild) d->selRefresh = true;
  // Taken after scanValidity, which may clear the flag.
  const bool cloudWasValid = d->cloudValid;

  // An empty mesh skips the clustering but still gets its validity below.
  if (out.getNumVerts() > 0 && out.getNumFaces() > 0) {
    const Matrix3 sized = gizmoTM(t, &mc, nullptr, true);
    const Matrix3 frame = gizmoTM(t, &mc, nullptr, false);
    options = ReadClusteringOptions(pblock, t);
    // BuildElements here and OrderElements in FillCloud take the seed from the cloud, so it is set
    // before either runs.
    d->cloud.seed = ReadCloudSettings(pblock, t).seed;
    if (rebuild) {
      // Copied before ScaleAndColour changes the output, so elements, clusters and export work
      // from the unscaled shape.
      d->SetMeshCopy(std::make_unique<Mesh>(out));
      d->clusterer.BuildElements(d->cloud.seed, options);
    } else {
      // Re-read on every pass, also after a sub-selection-type change.
      RefreshSelection(d->clusterer, out);
    }
    // Points per element follow the elements, so a rebuild renews them even when the cloud was
    // valid. The other types depend only on the gizmo and the block.
    if (!cloudWasValid || (rebuild && ReadCloudSettings(pblock, t).type == kPointsPerElement))
      FillCloud(*d, pblock, t, sized, frame, options, rebuild);
    // Runs on each pass, since a new percentage or outside mode does not clear the cloud.
    d->clusterer.AssignClusters(d->cloud, *d->cloudTree, d->treeStale, options);
    ScaleAndColour(*d, out, pblock, t, TestAFlag(A_RENDER));
  }
  (void)node;
  // The interval goes to the channels, so the pass is asked for again once the time leaves it.
  for (int chan : {GEOM_CHAN_NUM, SELECT_CHAN_NUM, SUBSEL_TYPE_CHAN_NUM, VERT_COLOR_CHAN_NUM})
    tri->UpdateValidity(chan, valid);
}

// Intersects the validity of all that the pass depends on: input channels, gizmo and parameters.
// On the way it renews the input and gizmo intervals in d and clears the cloud for whatever is
// animated, so it must run before the cache flags are tested.
Interval QVClusterMod::scanValidity(TimeValue t, ObjectState* os, QVClusterData* d) {
  Interval valid = FOREVER;
  d->inputValid = FOREVER;
  if (os && os->obj)
    for (int chan : {GEOM_CHAN_NUM, SELECT_CHAN_NUM, SUBSEL_TYPE_CHAN_NUM}) d->inputValid &= os->obj->ChannelValidity(t, chan);
  valid &= d->inputValid;
  // The old interval tells whether the gizmo may have moved since the last pass, so it is tested
  // before the next line resets it.
  if (!d->gizmoValid.InInterval(t)) d->cloudValid = false;
  d->gizmoValid = FOREVER;
  if (gizmoControl) {
    Matrix3 tm;
    // Only the narrowed interval is wanted; the matrix is dropped.
    gizmoControl->GetValue(t, &tm, d->gizmoValid, CTRL_RELATIVE);
  }
  valid &= d->gizmoValid;
  struct Read {
    ParamID id;
    int kind;
    bool staleCloud;
  };
  const Read reads[] = {
      {P::pc_radius, kParamFloat, true},         {P::pc_numpoints, kParamInt, true},
      {P::pc_bias, kParamFloat, true},           {P::pc_custom_points, kParamPoint3Tab, true},
      {P::cluster_percentage, kParamFloat, false}, {P::cluster_outside, kParamInt, false},
      {P::selection_mode, kParamInt, true},      {P::seed, kParamInt, true},
      {P::cluster_scale, kParamFloat, false},    {P::cluster_color, kParamBool, false},
      {P::cluster_scale_outside, kParamBool, false}, {P::pc_mode, kParamInt, true},
      {P::pc_type, kParamInt, true},             {P::cluster_connectivity, kParamBool, true},
  };
  for (const Read& r : reads) {
    // paramAnimated stands first because it also narrows valid; the other way round, an animated
    // scale or percentage would be left out of the result. A time change sends no notification, so
    // an animated parameter clears the cloud on each scan.
    if (!paramAnimated(r.id, r.kind, t, valid) || !r.staleCloud) continue;
    InvalidateModContextsProc proc(this);
    proc.clearCloud = true;
    proc.clearOrder = IsOrderParam(r.id) && pblock->GetInt(P::pc_type, t) == kPointsPerElement;
    Invalidate(proc);
  }
  for (ParamID id : {P::pc_width, P::pc_length, P::pc_height})
    if (paramAnimated(id, kParamFloat, t, valid)) invalidateForParam(id, t);
  return valid;
}

// Narrows valid by the parameter's validity at t and tells whether that is shorter than forever.
// The value itself is thrown away.
bool QVClusterMod::paramAnimated(ParamID id, int kind, TimeValue t, Interval& valid) {
  if (!pblock) return false;
  Interval iv = FOREVER;
  switch (kind) {
    case kParamInt:
    case kParamBool: {
      int v = 0;
      pblock->GetValue(id, t, v, iv);
      break;
    }
    case kParamFloat: {
      float v = 0.0f;
      pblock->GetValue(id, t, v, iv);
      break;
    }
    case kParamNode: {
      INode* n = nullptr;
      pblock->GetValue(id, t, n, iv);
      // A node parameter also changes with the object it refers to, so that object's validity
      // counts too.
      if (n) {
        const ObjectState state = n->EvalWorldState(t);
        if (state.obj) iv &= state.obj->ObjectValidity(t);
      }
      break;
    }
    case kParamPoint3Tab: {
      const int count = pblock->Count(id);
      // All points narrow the same interval, so one animated point is enough. An empty table
      // leaves it at forever.
      for (int i = 0; i < count; ++i) {
        Point3 v;
        pblock->GetValue(id, t, v, iv, i);
      }
      break;
    }
    default: break;
  }
  valid &= iv;
  return !(iv == FOREVER);
}

void QVClusterMod::invalidateForParam(ParamID id, TimeValue t) {
  if (!IsCloudParam(id)) return;
  InvalidateModContextsProc proc(this);
  proc.clearCloud = true;
  // The order matters only to points per element, so with another type in use it is left alone.
  proc.clearOrder = IsOrderParam(id) && pblock && pblock->GetInt(P::pc_type, t) == kPointsPerElement;
  Invalidate(proc);
}

RefResult QVClusterMod::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                         BOOL) {
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  if (hTarget && hTarget == gizmoControl) {
    InvalidateModContextsProc proc(this);
    // The proc's interval stays at NEVER, so the next scan finds the gizmo out of date in each
    // context.
    proc.setGizmoValid = true;
    proc.clearCloud = true;
    Invalidate(proc);
  } else if (hTarget && hTarget == pblock) {
    const ParamID id = pblock->LastNotifyParamID();
    const TimeValue t = GetCOREInterface()->GetTime();
    if (id == P::pc_custom_points && pblock->GetInt(P::pc_type, t) == kPointsCustom) {
      InvalidateModContextsProc proc(this);
      proc.clearCloud = true;
      Invalidate(proc);
    }
    if (id == P::cluster_color) showVertexColors(pblock->GetInt(P::cluster_color, t) == 1);
    if (id == P::cluster_outside || id == P::pc_mode || id == P::pc_type) updateRollout(t, false);
    invalidateForParam(id, t);
  }
  return REF_SUCCEED;
}

void QVClusterMod::NotifyInputChanged(const Interval&, PartID partID, RefMessage, ModContext*) {
  // A changed selection alone needs nothing here, because a pass reads the face selection again
  // even without a rebuild.
  if (!(partID & kElementParts)) return;
  InvalidateModContextsProc proc(this);
  // A new sub-selection type leaves the faces as they were, so the mesh copy stays. Topology or
  // geometry discards it and sets the input's validity to NEVER, which makes the next pass
  // rebuild.
  if ((partID & kElementParts) == PART_SUBSEL_TYPE) {
    proc.clearSelRefresh = true;
  } else {
    proc.deleteMesh = true;
    proc.setInputValid = true;
  }
  Invalidate(proc);
}

namespace {

// Both intervals go to NEVER, so elements and cloud are made again on the next pass. The
// notification has the object evaluated anew, which is needed because the vertex colours depend on
// A_RENDER.
void InvalidateForRender(QVClusterMod* mod) {
  InvalidateModContextsProc proc(mod);
  proc.setGizmoValid = true;
  proc.clearCloud = true;
  proc.clearSelRefresh = true;
  proc.setInputValid = true;
  proc.clearOrder = true;
  mod->EnumModContexts(&proc);
  mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

}  // namespace

int QVClusterMod::RenderBegin(TimeValue, ULONG) {
  // Set before invalidating, so that the evaluation this causes already leaves the colours out.
  SetAFlag(A_RENDER);
  InvalidateForRender(this);
  return 0;
}

int QVClusterMod::RenderEnd(TimeValue) {
  // Cleared first for the same reason: the next evaluation brings the viewport's colours back.
  ClearAFlag(A_RENDER);
  InvalidateForRender(this);
  return 0;
}

// The nodes come from the edit interface, so outside editing this does nothing and the nodes keep
// their display settings.
void QVClusterMod::showVertexColors(bool on) {
  IObjParam* ip = EditInterface();
  if (!ip) return;
  ModContextList list;
  INodeTab nodes;
  ip->GetModContexts(list, nodes);
  for (int i = 0; i < nodes.Count(); ++i) {
    INode* n = nodes[i];
    if (!n) continue;
    n->SetCVertMode(on ? TRUE : FALSE);
    n->SetShadeCVerts(on ? TRUE : FALSE);
    n->SetVertexColorType(kPlainVertexColors);
  }
}

}  // namespace Kzt::Max
