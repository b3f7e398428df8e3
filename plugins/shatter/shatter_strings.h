#pragma once
#include "host/win.h"
// The plug-in's string table: captions, labels, tooltips and messages by id.

// The text of id, or null when the table has no such string.
const wchar_t* ShatterString(int id);
// Puts the table into the host's string table of module (rollout titles).
void RegisterShatterStrings(HINSTANCE module);
