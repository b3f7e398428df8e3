#pragma once
// Small edits of a traced mesh around its region borders.
#include <cstdint>
#include <span>
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"

// Makes the faces of faceSet an element of their own in the same mesh: the
// vertices they share with other faces are cloned for them; face indices do
// not change. An empty set changes nothing.
void DetachFacesAsElement(Mesh& mesh, const BitArray& faceSet);

// Gives the mesh that DetachFacesAsElement once per group, groups in
// order, gives (the same vertex numbering), in a few passes over the mesh:
// faceGroup[f] is face f's group, 0..groups-1, or -1 for a face in none
// (also past the span's end).
void DetachGroupsAsElements(Mesh& mesh, std::span<const int> faceGroup, int groups);
// The same with the groups of a grid's pixels (at most 255): pixelGroup[p]
// is the group of faces 2p and 2p + 1, or kNoPixelGroup for none (also for
// the faces past the span's pixels).
inline constexpr std::uint8_t kNoPixelGroup = 255;
void DetachPixelGroupsAsElements(Mesh& mesh, std::span<const std::uint8_t> pixelGroup, int groups);

// After an optimisation: every open edge of a face whose material is in
// materials becomes visible, and with autoEdge every inner edge becomes
// invisible in those of its faces whose material is in materials. A
// material id beyond the set's size counts as not in it.
void SetOptimizedEdgeVisibility(Mesh& mesh, bool autoEdge, const BitArray& materials);
