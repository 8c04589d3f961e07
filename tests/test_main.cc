// The test programs' main: GoogleTest's, with every process a test starts
// ending with the test.
#include <gtest/gtest.h>

#include "testing/child_guard.h"

int main(int argc, char** argv) {
  tornelle::GuardChildren(argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
