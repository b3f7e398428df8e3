#include "QVExceptions.h"

#include <cstdlib>
#include <utility>

namespace Quarvex {
namespace {

// The wide copy keeps the narrow length whatever the conversion yields: it
// starts as number signs and the conversion writes over them. A byte sequence
// the locale rejects leaves an ASCII-for-ASCII copy, number signs elsewhere.
std::wstring widen(const std::string& narrow) {
  std::wstring wide(narrow.size(), L'#');
  if (narrow.empty()) return wide;
  if (std::mbstowcs(wide.data(), narrow.c_str(), narrow.size()) == static_cast<std::size_t>(-1)) {
    for (std::size_t i = 0; i < narrow.size(); ++i) {
      const auto byte = static_cast<unsigned char>(narrow[i]);
      wide[i] = byte < 0x80 ? static_cast<wchar_t>(byte) : L'#';
    }
  }
  return wide;
}

}  // namespace

QuarvexException::QuarvexException(std::string text)
    : message(std::move(text)), wideMessage(widen(message)) {}
QuarvexException::QuarvexException(const QuarvexException&) = default;
QuarvexException::~QuarvexException() = default;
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
QV_DEFINE_SHATTER_EXCEPTION(InputMeshException)
QV_DEFINE_SHATTER_EXCEPTION(ElementsRestrictException)
QV_DEFINE_SHATTER_EXCEPTION(CancelFragmentException)
QV_DEFINE_SHATTER_EXCEPTION(CancelClusteringException)

#undef QV_DEFINE_SHATTER_EXCEPTION

}  // namespace Shatter
}  // namespace Quarvex
