#pragma once
// Text between the Rigid plug-in and the host: progress on the prompt line,
// wide and UTF-8 strings, numbers for rollout texts.
#include <string>

#include "host/strings.h"

// Pushes text on the prompt line (nothing is popped here); nothing without
// the host's interface.
void PushPrompt(std::string text);
// The wide text up to its first NUL, as UTF-8.
std::string WStrToUtf8(WStr text);
// UTF-8 text as wide text; bad sequences become U+FFFD.
WStr StringToWStr(std::string text);
// Six significant digits, general notation: 0.5, 1.23457e+06.
std::string FloatToString(float value);
