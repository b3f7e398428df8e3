#pragma once
// The host's broadcast notifications: plug-ins register a procedure for a
// code and hear of scene-wide events (reset, open, save, undo, redo, deletion
// of the selected nodes).
#include "host/win.h"

struct NotifyInfo {
  int intcode;
  void* callParam;
};
using NOTIFYPROC = void (*)(void* param, NotifyInfo* info);

inline constexpr int NOTIFY_SYSTEM_PRE_RESET = 0x0005;
inline constexpr int NOTIFY_SYSTEM_POST_RESET = 0x0006;
inline constexpr int NOTIFY_FILE_PRE_OPEN = 0x0009;
inline constexpr int NOTIFY_FILE_POST_OPEN = 0x000A;
inline constexpr int NOTIFY_FILE_PRE_SAVE = 0x000D;
inline constexpr int NOTIFY_FILE_POST_SAVE = 0x000E;
inline constexpr int NOTIFY_SEL_NODES_PRE_DELETE = 0x0046;
inline constexpr int NOTIFY_SEL_NODES_POST_DELETE = 0x0047;
inline constexpr int NOTIFY_SCENE_UNDO = 0x0061;
inline constexpr int NOTIFY_SCENE_REDO = 0x0062;

// One registration per (proc, param, code); TRUE when it was made.
int RegisterNotification(NOTIFYPROC proc, void* param, int code);
int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
// Every code of this proc and param.
int UnRegisterNotification(NOTIFYPROC proc, void* param);
void BroadcastNotification(int code, void* callParam = nullptr);
