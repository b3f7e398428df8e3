#pragma once
// The host's script error types. MAXException is what plug-in code throws
// from a published function; the script engine reports it as a runtime error
// with its message. The MAXScriptException family carries the texts the
// listener prints ("Runtime error: ...", "Type error: ...").
#include <exception>
#include <string>

class Value;

class MAXException : public std::exception {
 public:
  explicit MAXException(const wchar_t* message = L"", int code = 0);
  MAXException(const MAXException&);
  MAXException& operator=(const MAXException&);
  ~MAXException() override;

  std::wstring message;
  int error_code;

  const char* what() const noexcept override;  // the message in UTF-8

 private:
  std::string utf8_;
};

class MAXScriptException : public std::exception {
 public:
  ~MAXScriptException() override;
  // The full text as the listener shows it, without the leading "-- ".
  virtual std::wstring Text() const = 0;
  const char* what() const noexcept override;

 protected:
  void SetText(const std::wstring& text);

 private:
  std::string utf8_;
};

// "Runtime error: " followed by the message and the printed value, if any.
class RuntimeError : public MAXScriptException {
 public:
  explicit RuntimeError(const wchar_t* message, const Value* value = nullptr);
  RuntimeError(const wchar_t* message1, const wchar_t* message2);
  ~RuntimeError() override;
  std::wstring Text() const override { return text_; }
  const std::wstring& Message() const { return message_; }

 private:
  std::wstring message_;
  std::wstring text_;
};

// "Type error: " followed by the reason and, with a value, ", got: " and it.
class TypeError : public MAXScriptException {
 public:
  TypeError(const wchar_t* reason, const Value* value, const wchar_t* target_type = nullptr);
  ~TypeError() override;
  std::wstring Text() const override { return text_; }

 private:
  std::wstring text_;
};

// "Unable to convert: <value> to type: <type>", with the argument it was for.
class ConversionError : public MAXScriptException {
 public:
  ConversionError(const Value* value, const wchar_t* type);
  ~ConversionError() override;
  std::wstring Text() const override;
  // Names the argument (and function) the value was given for; called again
  // from the outside, it adds the outer context.
  void SetContext(const std::wstring& context);

 private:
  std::wstring base_;
  std::wstring context_;
};

// "Argument count error: <function> wanted <n>, got <m>".
class ArgCountError : public MAXScriptException {
 public:
  ArgCountError(const std::wstring& function, int wanted, int got);
  ~ArgCountError() override;
  std::wstring Text() const override { return text_; }

 private:
  std::wstring text_;
};

// "Unknown property: "<name>" in <what>": a function, property or keyword that
// the interface does not have.
class UnknownPropertyError : public MAXScriptException {
 public:
  UnknownPropertyError(const std::wstring& name, const std::wstring& where);
  ~UnknownPropertyError() override;
  std::wstring Text() const override { return text_; }

 private:
  std::wstring text_;
};
