/*
 * Builds the message texts of the script exceptions and keeps a UTF-8 copy of each for what(). The
 * script error constructors compose wide text first and pass it to SetText(), so what() just
 * returns a stored buffer and never converts or allocates. A later change of the text has to go
 * through SetText() again, as SetContext() does.
 */
#include "host/mxs_error.h"

#include "host/mxs_value.h"
#include "host/strings.h"

using host::wide_to_utf8;

// The conversion reads message, so message must be declared ahead of utf8_ in the class: members
// are initialised in declaration order.
MAXException::MAXException(const wchar_t* msg, int code)
    : message(msg ? msg : L""), error_code(code), utf8_(wide_to_utf8(message)) {}
MAXException::MAXException(const MAXException&) = default;
MAXException& MAXException::operator=(const MAXException&) = default;
MAXException::~MAXException() = default;
const char* MAXException::what() const noexcept { return utf8_.c_str(); }

MAXScriptException::~MAXScriptException() = default;
const char* MAXScriptException::what() const noexcept { return utf8_.c_str(); }
void MAXScriptException::SetText(const std::wstring& text) { utf8_ = wide_to_utf8(text); }

RuntimeError::RuntimeError(const wchar_t* message, const Value* value) : message_(message ? message : L"") {
  // Nothing is put between message and printed value, so a caller that wants a space or colon must
  // end the message with it.
  if (value) message_ += value->Print();
  // The prefix goes into text_ only; message_ stays as the caller worded it.
  text_ = L"Runtime error: " + message_;
  SetText(text_);
}
RuntimeError::RuntimeError(const wchar_t* message1, const wchar_t* message2)
    : message_(std::wstring(message1 ? message1 : L"") + (message2 ? message2 : L"")) {
  text_ = L"Runtime error: " + message_;
  SetText(text_);
}
RuntimeError::~RuntimeError() = default;

TypeError::TypeError(const wchar_t* reason, const Value* value, const wchar_t* target_type) {
  text_ = L"Type error: ";
  text_ += reason ? reason : L"";
  if (target_type) text_ += std::wstring(L", expected ") + target_type;
  if (value) text_ += L", got: " + value->Print();
  SetText(text_);
}
TypeError::~TypeError() = default;

ConversionError::ConversionError(const Value* value, const wchar_t* type) {
  base_ = L"Unable to convert: " + (value ? value->Print() : std::wstring(L"undefined")) + L" to type: " + type;
  SetText(base_);
}
ConversionError::~ConversionError() = default;
std::wstring ConversionError::Text() const { return context_.empty() ? base_ : base_ + L" (" + context_ + L")"; }
void ConversionError::SetContext(const std::wstring& context) {
  // Inner contexts come first: "item 2 of argument 'points' of ...".
  context_ = context_.empty() ? context : context_ + L" of " + context;
  // Without this, what() would keep the text from before the context was added.
  SetText(Text());
}

ArgCountError::ArgCountError(const std::wstring& function, int wanted, int got) {
  text_ = L"Argument count error: " + function + L" wanted " + std::to_wstring(wanted) + L", got " +
          std::to_wstring(got);
  SetText(text_);
}
ArgCountError::~ArgCountError() = default;

UnknownPropertyError::UnknownPropertyError(const std::wstring& name, const std::wstring& where) {
  text_ = L"Unknown property: \"" + name + L"\" in " + where;
  SetText(text_);
}
UnknownPropertyError::~UnknownPropertyError() = default;
