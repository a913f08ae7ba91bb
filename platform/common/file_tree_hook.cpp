// The process-wide test hook of the file tree: read without a lock while none is set, so the
// listings of a product build pay one atomic load.
#include "platform/common/file_tree_hook.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace mykestrix::platform {

namespace {

std::mutex hook_mutex;
std::shared_ptr<const FileTreeFailureHook> failure_hook;
std::atomic<bool> hook_set{false};

}  // namespace

std::optional<SysError> file_tree_detail::injected_failure(FileTreeOperation operation,
                                                           const std::filesystem::path& path) {
  if (!hook_set.load(std::memory_order_acquire)) return std::nullopt;
  std::shared_ptr<const FileTreeFailureHook> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = failure_hook;
  }
  return hook && *hook ? (*hook)(operation, path) : std::nullopt;
}

void set_file_tree_failure_hook(FileTreeFailureHook hook) {
  std::lock_guard lock(hook_mutex);
  if (hook) {
    failure_hook = std::make_shared<const FileTreeFailureHook>(std::move(hook));
    hook_set.store(true, std::memory_order_release);
  } else {
    failure_hook.reset();
    hook_set.store(false, std::memory_order_release);
  }
}

}  // namespace mykestrix::platform
