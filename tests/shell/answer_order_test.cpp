// Records answered to the pages and sent as events keep the member order they were written
// in (the pages' records are declared in a fixed order), all the way to the page's script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/shell/invoke.h"
#include "platform/shell/wire.h"

namespace mykestrix::shell {
namespace {

constexpr const char* RECORD = R"({"cpu":{"name":"x","cores":[]},"gpus":[],"battery":{"voltages":1.5,"current":0}})";

TEST(AnswerOrder, TheResponderHandsOnTheRecordAsWritten) {
  std::string delivered;
  Responder responder("get_system_stats", [&](bool ok, nlohmann::ordered_json value) {
    EXPECT_TRUE(ok);
    delivered = value.dump();
  });
  ASSERT_TRUE(responder.resolve(nlohmann::ordered_json::parse(RECORD)));
  EXPECT_EQ(delivered, RECORD);
}

TEST(AnswerOrder, PageMessagesKeepTheOrder) {
  const auto record = nlohmann::ordered_json::parse(RECORD);
  EXPECT_EQ(answer_message(7, true, record), std::string("[7,true,") + RECORD + "]");
  EXPECT_NE(event_message("wmi-event", 3, record).find(std::string(R"("payload":)") + RECORD), std::string::npos);
}

}  // namespace
}  // namespace mykestrix::shell
