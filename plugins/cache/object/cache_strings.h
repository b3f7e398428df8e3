#pragma once
// The Cache plug-in's string table and its module handle. Every text of the
// plug-in reaches the user through loadString.
#include "host/strings.h"
#include "host/win.h"

void SetCacheModule(HINSTANCE module);
HINSTANCE CacheModule();

// The text of string id, or null when the module handle is not set yet or
// the table has no such string. Each id has storage of its own that lives
// as long as the process: a text stays valid after the next lookup.
const MCHAR* loadString(int id);
