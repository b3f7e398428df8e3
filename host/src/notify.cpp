/*
 * Keeps a list of procedures, each with its parameter and code, and calls those registered for a
 * code when it is broadcast.
 */
#include "host/notify.h"

#include <algorithm>
#include <vector>

namespace {
struct Registration {
  NOTIFYPROC proc;
  void* param;
  int code;
  bool operator==(const Registration&) const = default;
};
std::vector<Registration>& registry() {
  // Never deleted, so calls made while static objects are destroyed at exit still find a list.
  static auto* r = new std::vector<Registration>;
  return *r;
}
}  // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
  if (!proc) return FALSE;
  auto& r = registry();
  const Registration x{proc, param, code};
  // The same triple is refused twice, so one broadcast calls it once.
  if (std::find(r.begin(), r.end(), x) != r.end()) return FALSE;
  r.push_back(x);
  return TRUE;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
  return std::erase(registry(), Registration{proc, param, code}) ? TRUE : FALSE;
}

// Drops the pair under every code it was registered for.
int UnRegisterNotification(NOTIFYPROC proc, void* param) {
  return std::erase_if(registry(), [&](const Registration& x) { return x.proc == proc && x.param == param; }) ? TRUE
                                                                                                          : FALSE;
}

void BroadcastNotification(int code, void* callParam) {
  // A procedure may unregister itself (or others) while it runs.
  const std::vector<Registration> now = registry();
  for (const Registration& x : now) {
    if (x.code != code) continue;
    const auto& r = registry();
    // Skips one that an earlier procedure removed; one added meanwhile waits for the next
    // broadcast.
    if (std::find(r.begin(), r.end(), x) == r.end()) continue;
    NotifyInfo info{code, callParam};
    x.proc(x.param, &info);
  }
}
