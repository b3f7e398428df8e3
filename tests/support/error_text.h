// The message of the error a call throws, for tests that pin the exact texts.
#pragma once

#include <stdexcept>
#include <string>

namespace qvtest {

// what() of the std::out_of_range f throws, or "nothing thrown".
template <class F>
std::string outOfRangeText(F&& f) {
  try {
    f();
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "nothing thrown";
}

}  // namespace qvtest
