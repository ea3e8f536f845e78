// The test program reads the game's data through the machine's own file system, as the game
// does; it stays installed for every test, since ResetMachine leaves it alone.

#include <gtest/gtest.h>

#include "core/file_system.h"
#include "platform/posix/posix_file_system.h"

namespace velmora::testing {
namespace {

class HostFiles : public ::testing::Environment {
 public:
  void SetUp() override { InstallFileSystem(&files_); }
  void TearDown() override { InstallFileSystem(nullptr); }

 private:
  PosixFileSystem files_;
};

const ::testing::Environment* const hostFiles = ::testing::AddGlobalTestEnvironment(new HostFiles);

}  // namespace
}  // namespace velmora::testing
