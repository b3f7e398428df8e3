#pragma once
// The embedded module "qvhost" that scripts import: script value classes,
// the host's errors as Python exceptions and every published interface.
#include <pybind11/pybind11.h>

#include <functional>
#include <stdexcept>
#include <string>

class FPInterface;

namespace qvhost {

// Published interfaces reachable as globals (static and core interfaces), by
// their script names.
pybind11::dict GlobalInterfaces();

// Wraps an object's mixin interfaces: `resolve` gives the interface while the
// object lives and null after it was deleted; `what` names the object in errors.
pybind11::object MixinInterfaceObject(std::function<FPInterface*()> resolve, const std::wstring& what);

// A handle whose object is gone; scripts get DeletedObjectError.
class DeletedHandle : public std::runtime_error {
 public:
  explicit DeletedHandle(const std::wstring& text);
  ~DeletedHandle() override;
};

// Throws DeletedHandle.
[[noreturn]] void ThrowDeleted(const std::wstring& text);

// A script value of the wrong kind for what it was given to (a parameter, a
// time); scripts get ScriptTypeError with the text.
class WrongType : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~WrongType() override;
};

// "<what> wants <wanted>, got <type> <repr>", raised as WrongType.
[[noreturn]] void ThrowWrongType(const std::string& what, const std::string& wanted, pybind11::handle got);

}  // namespace qvhost
