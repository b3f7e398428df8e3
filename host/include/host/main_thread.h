#pragma once
// Everything of the host's user interface runs on its main thread: windows
// and controls, parameter maps and rollouts, viewports, pick and command
// modes, timers and the prompt line; so do the scene calls behind them: the
// Interface, node transforms and evaluation, parameter-block values,
// controller values and the undo system (theHold's Begin, Put, Accept and
// Cancel). The stand-in records the main thread
// (the thread that loads the host library; SetMainThread moves it) and,
// while the check is on, a UI call from any other thread fails it: the
// failure handler gets the call's name (by default it prints it and
// aborts). The check is on in debug builds and off otherwise; tests switch
// it on. Key state and foreground-window queries stay free-threaded, as on
// the platform.
#include <functional>

namespace host {

void SetMainThread();
bool OnMainThread();
void EnableThreadCheck(bool on);
bool ThreadCheckEnabled();
// Replaces the failure handler; null restores the default. Returns the old one.
using ThreadCheckHandler = std::function<void(const char* call)>;
ThreadCheckHandler SetThreadCheckHandler(ThreadCheckHandler handler);

namespace detail {
// Called at the top of every main-thread-only host call.
void CheckUIThread(const char* call);
}  // namespace detail

}  // namespace host

#define QV_HOST_UI_CALL() ::host::detail::CheckUIThread(__func__)
