// Priority classes and affinity masks set on a real child and read back through a handle of
// the test's own; bad masks and ids answer the errors Windows gives.
#include <gtest/gtest.h>
#include "platform/windows/win32.h"

#include "platform/process_priority.h"
#include "tests/platform_windows/child.h"
#include "tests/platform_windows/shell_peer.h"

namespace mykestrix::platform {
namespace {

class WindowsProcessPriority : public ::testing::Test {
 protected:
  void SetUp() override {
    child_ = std::make_unique<test::RunningChild>(test::quoted(test::shell_peer()) + L" wait " + ready_.name());
    ASSERT_TRUE(ready_.wait()) << "the child did not start within 30 s";
    reader_ = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child_->pid());
    ASSERT_TRUE(reader_) << "error " << ::GetLastError();
  }
  void TearDown() override {
    if (reader_) ::CloseHandle(reader_);
  }

  test::ReadyEvent ready_;
  std::unique_ptr<test::RunningChild> child_;
  HANDLE reader_ = nullptr;
};

TEST_F(WindowsProcessPriority, ClassSetOnAChildReadsBack) {
  auto process = open_process_for_set_information(child_->pid());
  ASSERT_TRUE(process) << process.error().display();
  EXPECT_EQ(process->pid(), child_->pid());
  for (const PriorityClass priority : {PriorityClass::Idle, PriorityClass::BelowNormal, PriorityClass::AboveNormal,
                                       PriorityClass::High, PriorityClass::Normal}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(priority));
    auto set = set_priority_class(*process, priority);
    ASSERT_TRUE(set) << set.error().display();
    EXPECT_EQ(::GetPriorityClass(reader_), static_cast<DWORD>(priority));
  }
  // Real time needs a privilege; without it Windows gives high instead, without a failure.
  auto set = set_priority_class(*process, PriorityClass::Realtime);
  ASSERT_TRUE(set) << set.error().display();
  const DWORD got = ::GetPriorityClass(reader_);
  EXPECT_TRUE(got == REALTIME_PRIORITY_CLASS || got == HIGH_PRIORITY_CLASS) << got;
}

TEST_F(WindowsProcessPriority, AffinitySetOnAChildReadsBack) {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(reader_, &process_mask, &system_mask));
  const std::uint64_t all = system_mask;
  const std::uint64_t highest = std::uint64_t{1} << (63 - std::countl_zero(all));
  auto process = open_process_for_set_information(child_->pid());
  ASSERT_TRUE(process) << process.error().display();
  for (const std::uint64_t mask : {std::uint64_t{1}, highest, highest | 1, all}) {
    SCOPED_TRACE(mask);
    auto set = set_process_affinity_mask(*process, mask);
    ASSERT_TRUE(set) << set.error().display();
    ASSERT_TRUE(::GetProcessAffinityMask(reader_, &process_mask, &system_mask));
    EXPECT_EQ(process_mask, mask);
  }
  for (const std::uint64_t mask : {std::uint64_t{0}, all == ~std::uint64_t{0} ? 0 : ~all}) {
    SCOPED_TRACE(mask);
    auto set = set_process_affinity_mask(*process, mask);
    ASSERT_FALSE(set) << "a mask of no processor, or of processors the machine lacks";
    EXPECT_EQ(set.error().code, ERROR_INVALID_PARAMETER) << set.error().display();
  }
  ASSERT_TRUE(::GetProcessAffinityMask(reader_, &process_mask, &system_mask));
  EXPECT_EQ(process_mask, all) << "a refused mask changes nothing";
}

// An ended child's id is no use here: wine keeps an ended process open to OpenProcess after
// its last handle is closed, where Windows lets it go.
TEST(WindowsProcessPriorityOpen, NoSuchProcessAnswersInvalidParameter) {
  for (const std::uint32_t pid : {0u, 0x7FFFFFF0u, 0xFFFFFFFCu}) {
    SCOPED_TRACE(pid);
    auto process = open_process_for_set_information(pid);
    ASSERT_FALSE(process);
    EXPECT_EQ(process.error().code, ERROR_INVALID_PARAMETER) << process.error().display();
  }
}

}  // namespace
}  // namespace mykestrix::platform
