// A thread running loops beside the thread that started it (the damage mesh
// finished beside the clustering stage). The library runs one parallel loop
// at a time, and a loop started while another runs goes serial on its own
// thread: for a large loop many times slower than the other loop takes to
// end. So while a side run lasts, the thread that started it waits for the
// workers before its larger loops (a bounded wait), and the side thread takes
// them whenever they are free and never waits: the starting thread's work is
// the longer one. Outside a side run, on any other thread and inside a loop's
// body, nothing waits, and the loops run as the library's launchers run them.
#pragma once

#include <chrono>

#include "base/parallel.h"

namespace Quarvex {

class SideRun {
 public:
  // The calling thread starts the run; it lasts until this is destroyed, on
  // the same thread.
  SideRun();
  ~SideRun();
  SideRun(const SideRun&) = delete;
  SideRun& operator=(const SideRun&) = delete;
};

// How long a thread waits for the workers at most: past this its loop
// starts anyway, so no wait can block a thread for good.
inline constexpr std::chrono::milliseconds kSideRunPatience{4};

// On the thread that started a side run, outside any loop's body: returns
// once no loop of the library runs, or after patience. Elsewhere returns at
// once.
void awaitWorkers(std::chrono::microseconds patience = kSideRunPatience);

// A loop of fewer items than this many grains costs little serially: it
// takes the workers when they are free and never waits for them.
inline constexpr int kPatientGrains = 16;
inline constexpr int kPatientItems = 4;  // for a loop of one item per task

// The library's launchers, waiting for the workers before a loop of some size.
template <class Body>
void patientFor(int begin, int end, int grain, const Body& body) {
  if (end - begin >= kPatientGrains * grain) awaitWorkers();
  parallelFor(begin, end, grain, body);
}

template <class Body>
void patientForEach(int begin, int end, const Body& body) {
  if (end - begin >= kPatientItems) awaitWorkers();
  parallelForEach(begin, end, body);
}

template <class Body>
void patientReduce(int begin, int end, int grain, Body& body) {
  if (end - begin >= kPatientGrains * grain) awaitWorkers();
  parallelReduce(begin, end, grain, body);
}

// f() once the workers are free: for a call whose first loop is large.
template <class F>
decltype(auto) patiently(F&& f) {
  awaitWorkers();
  return f();
}

}  // namespace Quarvex
