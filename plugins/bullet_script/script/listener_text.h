#pragma once
// What the plug-in writes to the script listener.
#include <string>
#include <vector>

namespace Quarvex {

// The string, a newline, character by character; then a flush.
void printLine(const std::string& line);
// The string with wputs, a newline; then a flush.
void printWideLine(const std::wstring& line);

// The line for a word addrigidbody does not know.
std::wstring unknownWordLine(const std::wstring& word);
// The help text of describeme, one line per entry (build line included).
const std::vector<std::string>& helpLines();
void describeMe();
// The maker's identification token: 32 hex digits and a newline.
void whoIsYourDaddy();

}  // namespace Quarvex
