// Reply checks and the session secrets.
#include <gtest/gtest.h>

#include "privileged/client/reply_checks.h"
#include "privileged/client/token.h"

namespace mykestrix::privileged {
namespace {

TEST(ReplyChecks, EachKindThroughBothChecks) {
  struct Case {
    PrivilegedResponse reply;
    std::string text;  // expect_text_response: value or error text
    std::string flag;  // expect_bool_response: "true"/"false" or error text
  };
  const std::string unexpected = "unexpected MyKestrix service response: ";
  const std::vector<Case> cases{
      {response::Text{"done"}, "done", unexpected + "Text { value: \"done\" }"},
      {response::Ok{}, unexpected + "Ok", "true"},
      {response::Bool{false}, unexpected + "Bool { value: false }", "false"},
      {response::Error{"PRIVILEGED_OPERATION_FAILED", "no"}, "PRIVILEGED_OPERATION_FAILED: no",
       "PRIVILEGED_OPERATION_FAILED: no"},
  };
  for (const auto& c : cases) {
    auto t = expect_text_response(c.reply);
    EXPECT_EQ(t ? *t : t.error().to_string(), c.text);
    auto b = expect_bool_response(c.reply);
    EXPECT_EQ(b ? (*b ? "true" : "false") : b.error().to_string(), c.flag);
  }
  auto json_reply = expect_text_response(response::Json{json::Value(json::Object{})});
  ASSERT_FALSE(json_reply);
  EXPECT_TRUE(json_reply.error().to_string().starts_with(unexpected + "Json")) << json_reply.error().to_string();
  EXPECT_TRUE(std::holds_alternative<UnexpectedReply>(json_reply.error().kind));
}

TEST(Token, FreshRandomUuidEachTime) {
  auto a = random_uuid_v4(), b = random_uuid_v4();
  EXPECT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[14], '4');
}

}  // namespace
}  // namespace mykestrix::privileged
