// Cancel state of the fragmenting stage's slicing bodies. One Esc seen by any
// worker stops every body of the running chunk at its next element; the flag
// is atomic, so no cancel is lost between workers.
#pragma once

#include <atomic>
#include <functional>

namespace Quarvex::Shatter {

// Set when any slicing body has seen a cancel; cleared before each chunk.
extern std::atomic<bool> sliceCancelled;

// The poll the slicing bodies call once per element (from worker threads):
// the Esc test of the host, unless a poll is installed in its place (tests).
void setCancelPoll(std::function<bool()> poll);
bool cancelRequested();

}  // namespace Quarvex::Shatter
