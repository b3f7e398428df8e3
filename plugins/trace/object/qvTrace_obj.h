#pragma once
// The trace object: turns an image into a flat mesh, one quad per pixel,
// whose pixels are sorted into an interior and an exterior region and built
// in a cached chain of stages. The block (reference 0) is all it saves; every
// stage is rebuilt after loading or cloning.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "host/bitmap.h"
#include "host/paramblock.h"
#include "host/simpobj.h"
#include "stages/border_chains.h"
#include "stages/build_progress.h"
#include "stages/pixel_grid.h"
#include "stages/shell_output.h"

class IObjParam;
class ParamBlock2PLCB;
class ParamVersionDesc;
class Texmap;

// Bits of the dirty mask: the stages a build reruns.
inline constexpr int kDirtySource = 0x400;
inline constexpr int kDirtyClassify = 0x200;
inline constexpr int kDirtyRelax = 0x100;
inline constexpr int kDirtyFracture = 0x080;
inline constexpr int kDirtyOptimize = 0x040;
inline constexpr int kDirtyExtend = 0x020;
inline constexpr int kDirtyShell = 0x010;
inline constexpr int kDirtyThickness = 0x008;
inline constexpr int kDirtyOutput = 0x004;
inline constexpr int kDirtySelection = 0x001;
inline constexpr int kDirtyAll = 0xFFF;

// The cached stage meshes, in the order of the chain.
enum class TraceStageMesh { Relax = 0, Fracture = 1, Optimize = 2, Extension = 3, Shell = 4 };

// What the current parameter values switch on, condensed.
struct FeatureSummaries {
  int keptMask = 0;
  int optimizeMask = 0;
  int extendMask = 0;
  int shellKeptMask = 0;
  int shellMask = 0;
  int offsetMask = 0;
  int selectKeptMask = 0;
  int selectMask = 0;
  bool interiorKept = false;
  bool fractureActive = false;
};

// The summaries as the stages last ran with them.
struct PreviousSummaries {
  bool set = false;
  int extendMask = 0;
  int shellMask = 0;
  int offsetMask = 0;
  int selectMask = 0;
};

// Kinds of AccumulateParamValidity.
enum class ParamKind { Int = 0, Float = 1, Colour = 2, Bitmap = 3, TextureMap = 4 };

class qvTrace_obj : public SimpleObject2, public BitmapNotify {
 public:
  // loading: made to be loaded or cloned, so texmapSize keeps its stored value.
  explicit qvTrace_obj(bool loading = false);
  ~qvTrace_obj() override;

  void DeleteThis() override;
  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;
  IOResult Load(ILoad* iload) override;
  // A change of the block marks the stages it affects and updates the rollouts.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  BOOL HasUVW() override;
  void SetGenUVW(BOOL sw) override;
  void InitNodeName(MSTR& s) override;
  int IntersectRay(TimeValue t, Ray& r, float& at, Point3& norm) override;
  void BuildMesh(TimeValue t) override;
  // Forever unless a parameter the build reads is animated; marks the stages
  // of animated parameters dirty.
  Interval ObjectValidity(TimeValue t) override;
  void InvalidateUI() override;
  // A watched bitmap file changed.
  int Changed(ULONG flags) override;

  // Parameter dependencies.
  void UpdateFeatureSummaries(TimeValue t);
  void InvalidateForParameter(ParamID id, int& dirty, TimeValue t);
  bool AccumulateParamValidity(ParamID id, TimeValue t, ParamKind kind, Interval& valid);
  void UpdateRolloutEnabling(bool setTooltip);

  // Rollout commands.
  // The "<" buttons: width from length by the source's aspect ratio, or
  // length from width (lengthButton), as one undo step.
  void SetSizeByAspect(bool lengthButton);
  // Shows the source image in an image window; with Shift, in Bitmap mode,
  // opens the file browser on the bitmap's file instead.
  void ShowCurrent();
  // A new spline shape node from the interior's borders, as one undo step.
  void CreateShape();
  // The host interface of the parameter editing under way, one for the
  // plug-in; null while no rollouts are open.
  static IObjParam* editInterface;
  // The rendered texture map the last Show Current shows; its window keeps it.
  struct BitmapDeleter {
    void operator()(Bitmap* b) const { if (b) b->DeleteThis(); }
  };
  std::unique_ptr<Bitmap, BitmapDeleter> shownTexmap;

  // Source image and pixel grid.
  bool LoadSourceBitmap(PBBitmap* bitmap, bool watch);
  bool RenderSourceTexmap(Texmap* map, TimeValue t);
  bool BuildPixelGrid(const Bitmap* image, bool noSource);
  void ResetStageData();
  void ResetStageMeshes();
  void BuildPlaceholderPlane(TimeValue t);

  // Build pipeline.
  // Rebuilds every stage at the current time, also with autoUpdate off.
  void ReloadAndUpdate();
  // Marks stages to rebuild at the next evaluation (dirty mask bits).
  void MarkDirty(int bits) { dirtyMask |= bits; }
  // A cached stage mesh; null before its stage first ran.
  const Mesh* StageMesh(TraceStageMesh s) const { return stageMeshes[static_cast<std::size_t>(s)].get(); }
  // The interior's borders in the optimize mesh (relaxed, fractured and
  // optimized, before extension and shells), in unit-square coordinates;
  // each chain closed and listing its first vertex again at its end. Fills
  // chains (emptied first) and gives their number; 0 before a build.
  int InteriorBorderChains(std::vector<BorderChain>& chains) const;

  // The rollout windows of maps 0 to 7, null while closed.
  std::array<HWND, 8> rollouts{};
  int dirtyMask = kDirtyAll;
  FeatureSummaries summaries;
  PreviousSummaries previous;
  bool forceUpdate = false;
  BuildProgress progress;
  PixelGrid grid;
  // Stage meshes: after relax, fracture, remove and optimize, extension, shell.
  std::array<std::unique_ptr<Mesh>, 5> stageMeshes;
  // Frame corner vertices, -1 while unset.
  FrameCorners frameCorners{-1, -1, -1, -1, -1, -1, -1, -1};
  BitArray extensionFrameVerts;
  // The relax stage's chains of the interior's borders in the grid.
  std::vector<BorderChain> borderChains;
  // Filled by the shell stage, read by the offsets and the placement.
  ShellRecords shellRecords;
  // Test hook: how often each stage ran, by the bit of its dirty mask entry.
  std::array<int, 12> stageRuns{};
  // Test hook: called with a stage's dirty bit as the stage starts.
  std::function<void(int)> beforeStage;

 private:
  // Converts an older block once a load has ended; the object's, so a load
  // that fails before the callback runs does not leak it.
  std::unique_ptr<ParamBlock2PLCB> oldBlock_;
};

// Version 0 of the block, parameter by parameter (54 of them).
ParamVersionDesc* OldTraceVersions();
