#pragma once
// The program's one output stream: prompt line, temporary prompts, listener
// text and the script's own output, in the order they happen, as UTF-8 on
// standard output. Each write is flushed so that nothing overtakes it.
#include <string>
#include <string_view>

namespace qvhost {

void Write(std::string_view utf8);
void WriteWide(std::wstring_view text);
// Ends the current line when the last write did not.
void EndLine();

}  // namespace qvhost
