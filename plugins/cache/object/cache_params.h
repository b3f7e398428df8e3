#pragma once
// The cache object's parameter block "params": its ids (saved with scenes and
// read by scripts, so they never change), its rollouts and their dialog
// templates and controls.
#include "host/paramblock.h"

namespace QuarvexTools {

inline constexpr BlockID kCacheParams = 0;

enum qvCacheParamID : ParamID {
  kIconSize = 0,
  kScaleUnits = 1,
  kNodes = 2,
  kFileName = 3,
  kPlayStart = 4,
  kPlaySpeed = 5,
  kPlayFPS = 6,
  kPlaySpeedSteps = 7,
  kScaleUnitsFrom = 8,
  kScaleUnitsTo = 9,  // its internal name reads scaleUnitsFrom too
  kPlayReverse = 10,
  kPlayUseGraph = 11,
  kPlayFrame = 12,
  kPlayInORT = 13,
  kPlayOutORT = 14,
  kVpWireframe = 15,
  kVpBoxMode = 16,
  kVpInterpolate = 17,
  kVpHideObjects = 18,
  kVpShowMarkers = 19,
  kVpDisplayIcon = 20,
  kVpDisplayCache = 21,
  kRendBoxMode = 22,
  kRendInterpolate = 23,
  kRendApplyMatID = 24,
  kRendMatID = 25,
  kRendDontDelete = 26,
  kRecStart = 27,
  kRecEnd = 28,
  kRecStep = 29,
  kRecSaveMaterial = 30,
  kLoadTypeLocal = 31,
  kLoadTypeSlave = 32,
  kElementFrames = 33,
  kTriggerMode = 34,  // declared bool, holds 0 to 2
  kTriggerOmni = 35,
  kTriggerInteractive = 36,
  kExplodeStart = 37,
  kExplodeEnd = 38,
  kExplodeStep = 39,
  kExplodeReduce = 40,
  kExplodeReduceStep = 41,
  kExplodeReduceThresh = 42,
  kExplodeSelectedOnly = 43,
  kTriggerSteps = 44,
  kExplodeTo = 45,  // declared bool, holds 0 to 3
  kExplodeToNode = 46,
  kRecClearNodeList = 47,
  kRecWriteDeform = 48,
  kRecWriteTransform = 49,
  kRecWriteTopology = 50,
  kVpDeleteObjects = 51,
};

// Values of triggerMode.
inline constexpr int kTriggerNone = 0;
inline constexpr int kTriggerGizmo = 1;
inline constexpr int kTriggerOmniLight = 2;

// Rollouts: map ids and dialog templates.
enum qvCacheMapID : MapID {
  kMapCacheFile = 0,
  kMapFileInfo = 1,
  kMapRecord = 2,
  kMapPlayback = 3,
  kMapViewportRender = 4,
  kMapPerElement = 5,
  kMapExplode = 6,
  kMapAbout = 7,
};
inline constexpr int IDD_CACHE_FILE = 101;
inline constexpr int IDD_VIEWPORT_RENDER = 102;
inline constexpr int IDD_RECORD = 103;
inline constexpr int IDD_PLAYBACK = 104;
inline constexpr int IDD_PER_ELEMENT = 106;
inline constexpr int IDD_FILE_INFO = 109;
inline constexpr int IDD_EXPLODE = 110;
inline constexpr int IDD_ABOUT = 111;

// The block's descriptor, made with the class descriptor.
ParamBlockDesc2* GetQVCacheParamBlockDesc();
// Makes it (the class descriptor's first use calls this).
void MakeCacheParamBlock();

}  // namespace QuarvexTools
