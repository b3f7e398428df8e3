#include "panel/rigid_text.h"

#include <sstream>
#include <string_view>

#include "host/interface.h"

void PushPrompt(std::string text) {
  if (Interface17* ip = GetCOREInterface17()) ip->PushPrompt(StringToWStr(std::move(text)));
}

std::string WStrToUtf8(WStr text) {
  const std::wstring& wide = text.str();
  return host::wide_to_utf8(std::wstring_view(wide.c_str()));
}

// Node names reach us as UTF-8 from WStrToUtf8, so the way back decodes UTF-8
// rather than widening bytes one by one.
WStr StringToWStr(std::string text) { return WStr(host::utf8_to_wide(text)); }

std::string FloatToString(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
