#pragma once
// States of the host that a headless run sets itself: whether it serves as
// a network render server, and whether the viewports are in their fast
// interactive state. Both are off in a fresh host; Interface::IsNetServer and
// Interface::IsFastViewportActive read them.
namespace host {

void SetNetServer(bool on);
void SetFastViewportState(bool on);

}  // namespace host
