// System error texts come from the system, in both the Win32 and the HRESULT form.
#include <gtest/gtest.h>

#include <set>

#include "platform/sys_error.h"

namespace mykestrix::platform {
namespace {

TEST(WindowsSysError, KnownCodesHaveTheirOwnTrimmedTexts) {
  const std::uint32_t codes[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,     ERROR_ACCESS_DENIED,
                                 ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY,  ERROR_INVALID_PARAMETER,
                                 ERROR_BROKEN_PIPE,    ERROR_SEM_TIMEOUT,        ERROR_MOD_NOT_FOUND,
                                 ERROR_PROC_NOT_FOUND, ERROR_ALREADY_EXISTS,     ERROR_PIPE_BUSY,
                                 ERROR_NO_DATA,        ERROR_PIPE_NOT_CONNECTED, ERROR_MORE_DATA,
                                 ERROR_PIPE_CONNECTED, ERROR_CANCELLED,          ERROR_TIMEOUT};
  std::set<std::string> texts;
  for (const auto code : codes) {
    SCOPED_TRACE(code);
    const std::string text = system_message(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n') << "line break left on the system's text";
    EXPECT_NE(text.back(), '\r');
    EXPECT_NE(text.back(), ' ');
    texts.insert(text);
    const SysError error = sys_error(code);
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(error.display(), text + " (os error " + std::to_string(code) + ")");
  }
  EXPECT_EQ(texts.size(), std::size(codes)) << "two codes share a text";
}

TEST(WindowsSysError, HresultOfAWin32CodeHasItsText) {
  EXPECT_EQ(system_message(0x80070002u), system_message(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsSysError, UnknownCodeGetsAGenericTextWithTheNumber) {
  EXPECT_EQ(system_message(0x0FFFFFFFu), "Unknown error 268435455.");
}

}  // namespace
}  // namespace mykestrix::platform
