#pragma once
// An object's Save and Load through one in-memory chunk, for the tests of
// classes that read their own chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/scene_io.h"

namespace testing_host {

template <class T>
std::vector<std::uint8_t> Saved(T& obj) {
  host::MemorySave out;
  out.BeginChunk(0x10);
  EXPECT_EQ(obj.Save(&out), IO_OK);
  out.EndChunk();
  return out.Bytes();
}

template <class T>
IOResult LoadInto(T& obj, const std::vector<std::uint8_t>& bytes) {
  host::MemoryLoad in(bytes);
  if (in.OpenChunk() != IO_OK) return IO_ERROR;
  const IOResult r = obj.Load(&in);
  in.CloseChunk();
  return r;
}

}  // namespace testing_host
