/*
 * Builds the engine's exceptions, which all pass their text through one base constructor that
 * keeps it both as given and as a wide string; a derived type adds at most one value of its own, a
 * parameter id or a finding.
 */
#include "QVExceptions.h"

#include <utility>

#include "host/strings.h"

namespace Quarvex {

// The wide text is converted from message because text has been moved from by then. Members are
// initialised in declaration order, so message must stay declared before wideMessage.
QuarvexException::QuarvexException(std::string text)
    : message(std::move(text)), wideMessage(host::utf8_to_wide(message)) {}
QuarvexException::QuarvexException(const QuarvexException&) = default;
QuarvexException::~QuarvexException() = default;
// The pointer belongs to message, so it is good only while this exception object lives.
const char* QuarvexException::what() const noexcept { return message.c_str(); }

InvalidParamException::InvalidParamException(int id, std::string text)
    : QuarvexException(std::move(text)), paramId(id) {}
InvalidParamException::InvalidParamException(const InvalidParamException&) = default;
InvalidParamException::~InvalidParamException() = default;

namespace Shatter {

#define QV_DEFINE_SHATTER_EXCEPTION(Name)                                    \
  Name::Name(std::string text) : QuarvexException(std::move(text)) {}        \
  Name::Name(const Name&) = default;                                         \
  Name::~Name() = default;

QV_DEFINE_SHATTER_EXCEPTION(InputMeshBoxException)
QV_DEFINE_SHATTER_EXCEPTION(ElementsRestrictException)
QV_DEFINE_SHATTER_EXCEPTION(CancelFragmentException)
QV_DEFINE_SHATTER_EXCEPTION(CancelClusteringException)

#undef QV_DEFINE_SHATTER_EXCEPTION

InputMeshException::InputMeshException(std::string text, std::string found)
    : QuarvexException(std::move(text)), finding(std::move(found)) {}
InputMeshException::InputMeshException(const InputMeshException&) = default;
InputMeshException::~InputMeshException() = default;

}  // namespace Shatter
}  // namespace Quarvex
