/*
 * Checks the exception types the engine throws, through both the common base and std::exception.
 * Each one stores its message as narrow and as wide text, and a table of kinds with their messages
 * drives the checks that hold for them all. The remaining tests cover what the table leaves out:
 * the parameter id, copies, std::exception_ptr, and the widening of empty, malformed and UTF-8
 * text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "QVExceptions.h"
#include "engine/engine_messages.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace M = Quarvex::Shatter::Messages;

namespace {

// The throw sits inside a callable so that each row raises its exact type, which a stored base
// object would slice away.
struct ThrowCase {
  const char* kind;
  std::string message;
  std::function<void()> raise;
};

// CancelFragmentException appears twice because it is raised with two different messages.
std::vector<ThrowCase> everyKindWithItsMessages() {
  return {
      {"InvalidParamException", M::kNoValidValue, [] { throw InvalidParamException(10006, M::kNoValidValue); }},
      {"InputMeshBoxException", M::kNoSelectedItems, [] { throw InputMeshBoxException(M::kNoSelectedItems); }},
      {"InputMeshException", M::kInputMeshInvalid, [] { throw InputMeshException(M::kInputMeshInvalid); }},
      {"ElementsRestrictException", M::kIncreaseLimit, [] { throw ElementsRestrictException(M::kIncreaseLimit); }},
      {"CancelFragmentException", M::kFragmentAborted, [] { throw CancelFragmentException(M::kFragmentAborted); }},
      {"CancelFragmentException", M::kNoMeshInverse, [] { throw CancelFragmentException(M::kNoMeshInverse); }},
      {"CancelClusteringException", M::kClusteringAborted,
       [] { throw CancelClusteringException(M::kClusteringAborted); }},
  };
}

}  // namespace

TEST(EngineExceptions, EveryKindCarriesItsMessageNarrowAndWide) {
  for (const ThrowCase& c : everyKindWithItsMessages()) {
    SCOPED_TRACE(c.kind);
    try {
      c.raise();
      // FAIL returns from the test function, so the first row that throws nothing also ends the
      // loop.
      FAIL() << "nothing thrown";
    } catch (const QuarvexException& e) {
      EXPECT_STREQ(e.what(), c.message.c_str());
      EXPECT_EQ(e.message, c.message);
      ASSERT_EQ(e.wideMessage.size(), c.message.size());
      EXPECT_EQ(e.wideMessage, std::wstring(c.message.begin(), c.message.end()));
    }
  }
}

// Catching by reference keeps the dynamic type, so what() must reach the override of the engine's
// exceptions; a handler that knows only the standard base still gets the full text.
TEST(EngineExceptions, StdExceptionCatchesEveryKindAndTheBaseToo) {
  auto cases = everyKindWithItsMessages();
  cases.push_back({"QuarvexException", "base", [] { throw QuarvexException("base"); }});
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.kind);
    try {
      c.raise();
      FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message.c_str());
    }
  }
}

TEST(EngineExceptions, InvalidParamCarriesTheRequestedIdThroughACopy) {
  try {
    throw InvalidParamException(20005, M::kNoValidValue);
  } catch (const InvalidParamException& e) {
    const InvalidParamException copy(e);
    EXPECT_EQ(copy.paramId, 20005);
    EXPECT_EQ(copy.message, e.message);
    EXPECT_EQ(copy.wideMessage, e.wideMessage);
    // Different pointers with equal text show that the copied message outlives the exception it
    // was taken from.
    EXPECT_NE(copy.what(), e.what());  // its own storage, not the original's
    EXPECT_STREQ(copy.what(), e.what());
  }
}

TEST(EngineExceptions, ExceptionPtrKeepsTheKindAndItsFields) {
  std::exception_ptr held;
  try {
    throw CancelFragmentException(M::kFragmentAborted);
  } catch (...) {
    held = std::current_exception();
  }
  // The pointer keeps the exception alive after its handler has ended, and it can be rethrown more
  // than once: first to check the exact type, then to read the message through the base.
  EXPECT_THROW(std::rethrow_exception(held), CancelFragmentException);
  try {
    std::rethrow_exception(held);
  } catch (const QuarvexException& e) {
    EXPECT_EQ(e.message, M::kFragmentAborted);
  }
}

TEST(EngineExceptions, EmptyMessageGivesEmptyTexts) {
  const InputMeshException e("");
  EXPECT_TRUE(e.message.empty());
  EXPECT_TRUE(e.wideMessage.empty());
  EXPECT_STREQ(e.what(), "");
}

TEST(EngineExceptions, UnconvertibleBytesKeepTheNarrowLength) {
  // Bytes that are no valid sequence in the C locale: the wide copy still has
  // one character per byte and keeps the ASCII ones.
  const std::string text = "ab\xff\xfe" "c";
  // The text is five bytes long, with the two invalid ones at indexes 2 and 3. Their wide values
  // are left unchecked; only the length and the ASCII characters at 0, 1 and 4 are fixed.
  const QuarvexException e(text);
  EXPECT_EQ(e.message, text);
  ASSERT_EQ(e.wideMessage.size(), text.size());
  EXPECT_EQ(e.wideMessage[0], L'a');
  EXPECT_EQ(e.wideMessage[1], L'b');
  EXPECT_EQ(e.wideMessage[4], L'c');
}

TEST(EngineExceptions, Utf8MessagesWidenToTheirCharacters) {
  // The literal is split before the e because a hex escape takes in every hex digit that follows
  // it. The last character lies beyond 16 bits, and comparing with a wide literal works whether
  // wchar_t holds it in one unit or two.
  const std::string text = "Maillage d'entr\xc3\xa9" "e invalide \xe4\xb8\xad \xf0\x9f\x94\xa8";
  const InputMeshException e(text);
  EXPECT_EQ(e.message, text);
  EXPECT_EQ(e.wideMessage, L"Maillage d'entr\u00e9e invalide \u4e2d \U0001F528");
}
