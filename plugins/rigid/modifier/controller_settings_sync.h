#pragma once
// How the Rigid modifier's parameters reach its simulation controller: the
// controller's int and float settings maps, keyed by number, with each
// parameter's conversion. Stores go through the maps' set operation, so only
// a real change raises a key's changed flag (which restarts a run).
#include "host/interval.h"
#include "host/paramblock.h"
#include "simulation/settings_map.h"

// Reads every source parameter at t and writes keys 3, 2, 5, 4, then 6 to 52
// except the playback range 49 and 50.
void SyncControllerSettings(IParamBlock2* pblock, TimeValue t, Quarvex::QV_BT_Settings<int>& ints,
                            Quarvex::QV_BT_Settings<float>& floats);

// The playback range, keys 49 and 50 from Animation Start and End at t,
// written quietly: moving the range never restarts a run.
void WritePlaybackRange(IParamBlock2* pblock, TimeValue t, Quarvex::QV_BT_Settings<int>& ints);

// Key 4: the number of bodies the pieces are grouped into for a fraction
// type (0 Fragments: one per piece, 1 Clusters: amount, 2 One Object: 1).
int BodyCountForFraction(int fractionType, int clusterAmount);
