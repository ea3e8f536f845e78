// What every test of this program runs in. The game's data is read through the machine's own
// file system, as the game does; it stays installed for every test, since ResetMachine leaves
// it alone. The game binaries that tests start see only the folders the tests give them, never
// a copy of the game installed on the machine.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/file_system.h"
#include "platform/posix/posix_file_system.h"

namespace velmora::testing {
namespace {

class TestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("VELMORA_DATA_FALLBACK", "0", 1);
    InstallFileSystem(&files_);
  }
  void TearDown() override { InstallFileSystem(nullptr); }

 private:
  PosixFileSystem files_;
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TestEnvironment);

}  // namespace
}  // namespace velmora::testing
