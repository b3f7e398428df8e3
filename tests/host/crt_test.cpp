/*
 * Checks that a seed gives a fixed random sequence and that the same seed gives the same first
 * draw on another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/crt.h"

TEST(CrtRand, MatchesTheHostRuntimeSequence) {
  host::crt_srand(1);
  // First draws of the host runtime's generator after srand(1).
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(host::crt_rand(), e);
}

TEST(CrtRand, StateIsPerThread) {
  host::crt_srand(7);
  const int first = host::crt_rand();
  int other = -1;
  // Joining before other is read prevents a race on it.
  std::thread([&] {
    host::crt_srand(7);
    other = host::crt_rand();
    host::crt_rand();
  }).join();
  host::crt_srand(7);
  EXPECT_EQ(host::crt_rand(), first);
  EXPECT_EQ(other, first);
}
