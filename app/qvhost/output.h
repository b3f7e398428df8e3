#pragma once
// The program's one output stream: prompt line, temporary prompts, listener
// text and the script's own output, in the order they happen, as UTF-8 on
// standard output. Everything of the host runs on the main thread, so what
// the host recorded since the last write is shown before the next one.
// Prompt lines read "prompt: <text>", temporary ones "temporary prompt:
// <text>"; listener text appears as it was written.
#include <string>
#include <string_view>

namespace qvhost {

void Write(std::string_view utf8);
// Puts the program's stream in the listener, so its text is shown as it is written.
void InstallListener();
// Shows what the prompt line and the listener got since the last call.
void ShowHostOutput();
void WriteWide(std::wstring_view text);
// Ends the current line when the last write did not.
void EndLine();

}  // namespace qvhost
