#pragma once
// Exceptions that the core throws across the library boundary. Plug-ins catch
// them by type and read wideMessage straight from the object, so the members,
// their order and the inheritance below are part of the library's interface.
#include <exception>
#include <string>

#include "QVExport.h"

namespace Quarvex {

// Common base of every failure the engine reports; never thrown itself.
struct QV_EXPORT QuarvexException : std::exception {
  std::string message;       // exactly the text given to the constructor
  std::wstring wideMessage;  // message read as UTF-8; a bad byte becomes U+FFFD

  explicit QuarvexException(std::string message);
  QuarvexException(const QuarvexException&);
  QuarvexException& operator=(const QuarvexException&) = delete;
  ~QuarvexException() override;

  const char* what() const noexcept override;
};

// A parameter value that cannot be had at the requested time.
struct QV_EXPORT InvalidParamException : QuarvexException {
  int paramId;

  InvalidParamException(int paramId, std::string message);
  InvalidParamException(const InvalidParamException&);
  InvalidParamException& operator=(const InvalidParamException&) = delete;
  ~InvalidParamException() override;
};

namespace Shatter {

#define QV_DECLARE_SHATTER_EXCEPTION(Name)                 \
  struct QV_EXPORT Name : QuarvexException {               \
    explicit Name(std::string message);                    \
    Name(const Name&);                                     \
    Name& operator=(const Name&) = delete;                 \
    ~Name() override;                                      \
  }

QV_DECLARE_SHATTER_EXCEPTION(InputMeshBoxException);
QV_DECLARE_SHATTER_EXCEPTION(ElementsRestrictException);
QV_DECLARE_SHATTER_EXCEPTION(CancelFragmentException);
QV_DECLARE_SHATTER_EXCEPTION(CancelClusteringException);

#undef QV_DECLARE_SHATTER_EXCEPTION

// An input the pass cannot fracture. The message stays the short one users
// know; finding says what the input check found (open edges, a face given
// twice, no faces), empty when the check has nothing to add.
struct QV_EXPORT InputMeshException : QuarvexException {
  std::string finding;

  explicit InputMeshException(std::string message, std::string finding = {});
  InputMeshException(const InputMeshException&);
  InputMeshException& operator=(const InputMeshException&) = delete;
  ~InputMeshException() override;
};

}  // namespace Shatter
}  // namespace Quarvex
