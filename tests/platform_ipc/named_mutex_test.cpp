// Named mutexes held by this process and by a child process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "child.h"
#include "platform/linux/named_mutex_linux.h"

namespace mykestrix::platform {
namespace {

using testing::Child;
using testing::peer_program;
using testing::TempDir;

constexpr const char* sidecar = "Global\\MyKestrixServiceSidecar";

TEST(NamedMutexTest, HeldByAChildUntilItExits) {
  TempDir profile;
  Child holder({peer_program(), "mutex-hold", profile.path(), sidecar});
  ASSERT_EQ(holder.read_line(), "held\n");
  auto second = create_named_mutex_in(profile.path(), sidecar);
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_TRUE(second->already_existed());

  holder.close_stdin();  // the child lets go by exiting
  EXPECT_EQ(holder.wait(), 0);
  auto third = create_named_mutex_in(profile.path(), sidecar);
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->already_existed());

  // Now this process holds it: a child sees it taken.
  Child late({peer_program(), "mutex-hold", profile.path(), sidecar});
  EXPECT_EQ(late.read_line(), "existed\n");
}

TEST(NamedMutexTest, ReleasedWhenTheHolderIsKilled) {
  TempDir profile;
  Child holder({peer_program(), "mutex-hold", profile.path(), sidecar});
  ASSERT_EQ(holder.read_line(), "held\n");
  holder.kill();
  auto after = create_named_mutex_in(profile.path(), sidecar);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->already_existed());
}

TEST(NamedMutexTest, SameProcessSeesItsOwnMutexAndProfilesAreSeparate) {
  TempDir profile;
  TempDir other_profile;
  auto first = create_named_mutex_in(profile.path(), sidecar);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->already_existed());
  EXPECT_TRUE(create_named_mutex_in(profile.path(), sidecar)->already_existed());
  EXPECT_FALSE(create_named_mutex_in(profile.path(), "Global\\Another")->already_existed());
  EXPECT_FALSE(create_named_mutex_in(other_profile.path(), sidecar)->already_existed());
  EXPECT_TRUE(std::filesystem::exists(profile.path() + "/mutexes/Global%5CMyKestrixServiceSidecar.lock"));

  NamedMutex moved = std::move(*first);
  EXPECT_TRUE(create_named_mutex_in(profile.path(), sidecar)->already_existed());
  { NamedMutex released = std::move(moved); }
  EXPECT_FALSE(create_named_mutex_in(profile.path(), sidecar)->already_existed());
}

TEST(NamedMutexTest, NamesBecomeSafeFileNames) {
  EXPECT_EQ(mutex_file_name("Global\\MyKestrixServiceSidecar"), "Global%5CMyKestrixServiceSidecar.lock");
  EXPECT_EQ(mutex_file_name("../x/y"), "%2E.%2Fx%2Fy.lock");
  EXPECT_EQ(mutex_file_name("a b_c-1.2"), "a%20b_c-1.2.lock");
  EXPECT_NE(mutex_file_name("a/b"), mutex_file_name("a_b"));
  EXPECT_EQ(create_named_mutex_in(TempDir().path(), "").error().code, ERROR_INVALID_PARAMETER);
}

TEST(NamedMutexTest, DefaultsToTheMachineProfileInUse) {
  TempDir profile;
  ::setenv("MYKESTRIX_MACHINE", profile.path().c_str(), 1);
  auto mutex = create_named_mutex(sidecar);
  ::unsetenv("MYKESTRIX_MACHINE");
  ASSERT_TRUE(mutex) << mutex.error().display();
  EXPECT_FALSE(mutex->already_existed());
  EXPECT_TRUE(std::filesystem::exists(profile.path() + "/mutexes/" + mutex_file_name(sidecar)));
}

}  // namespace
}  // namespace mykestrix::platform
