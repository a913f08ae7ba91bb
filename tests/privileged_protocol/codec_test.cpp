// The request and reply lines: exact written forms, round trips of every kind, and tables of
// lines that the readers accept or reject with their exact messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/debug.h"
#include "privileged/protocol/codec.h"
#include "tests/support/case_name.h"

namespace mykestrix::privileged {
namespace {

struct RequestCase {
  PrivilegedRequest request;
  std::string json;  // the request object as written
};

// Built statement by statement: one initializer holding 26 variants makes g++ 12 take minutes and
// gigabytes to compile.
std::vector<RequestCase> make_every_request() {
  std::vector<RequestCase> cases;
  const auto add = [&](PrivilegedRequest request, std::string json) {
    cases.push_back({std::move(request), std::move(json)});
  };
  add(request::Ping{}, R"({"type":"ping"})");
  add(request::Shutdown{}, R"({"type":"shutdown"})");
  add(request::GetSystemStats{}, R"({"type":"get_system_stats"})");
  add(request::GetRawHardwareReport{}, R"({"type":"get_raw_hardware_report"})");
  add(request::SubscribeWmiEvents{}, R"({"type":"subscribe_wmi_events"})");
  add(request::StartWmiEventListener{}, R"({"type":"start_wmi_event_listener"})");
  add(request::StopWmiEventListener{}, R"({"type":"stop_wmi_event_listener"})");
  add(request::StartKeyMonitor{}, R"({"type":"start_key_monitor"})");
  add(request::StopKeyMonitor{}, R"({"type":"stop_key_monitor"})");
  add(request::GetKeyStatus{}, R"({"type":"get_key_status"})");
  add(request::ApplyDns{"cloudflare", "1.1.1.1", "1.0.0.1"},
      R"({"type":"apply_dns","provider_id":"cloudflare","primary":"1.1.1.1","secondary":"1.0.0.1"})");
  add(request::FlushDns{}, R"({"type":"flush_dns"})");
  add(request::InstallDriverPackage{"C:\\Drivers\\pkg.zip", true},
      R"({"type":"install_driver_package","package_path":"C:\\Drivers\\pkg.zip","allow_interactive":true})");
  add(request::InstallDrivers{"C:\\Drivers"}, R"({"type":"install_drivers","directory_path":"C:\\Drivers"})");
  add(request::RestoreDriver{"C:\\x\\a.inf"}, R"({"type":"restore_driver","inf_path":"C:\\x\\a.inf"})");
  add(request::RestoreDriversFromFolder{"D:\\backup"},
      R"({"type":"restore_drivers_from_folder","folder_path":"D:\\backup"})");
  add(request::EnableSystemRestore{}, R"({"type":"enable_system_restore"})");
  add(request::CreateRestorePoint{"Before \"tweaks\"\n"},
      R"({"type":"create_restore_point","description":"Before \"tweaks\"\n"})");
  add(request::RestoreRestorePoint{4294967295U}, R"({"type":"restore_restore_point","sequence_number":4294967295})");
  add(request::DeleteAllRestorePoint{}, R"({"type":"delete_all_restore_point"})");
  add(request::RunSystemUtility{"sfc"}, R"({"type":"run_system_utility","command_id":"sfc"})");
  add(request::ScheduleMemoryDiagnostic{}, R"({"type":"schedule_memory_diagnostic"})");
  add(request::KillProcess{1234}, R"({"type":"kill_process","pid":1234})");
  add(request::ApplyGameBoostTweak{"ultimate_performance"},
      R"({"type":"apply_game_boost_tweak","tweak_id":"ultimate_performance"})");
  add(request::RevertGameBoostTweak{"\xC3\xA9/\x01"},
      "{\"type\":\"revert_game_boost_tweak\",\"tweak_id\":\"\xC3\xA9/\\u0001\"}");
  add(request::RevertAllGameBoostTweaks{}, R"({"type":"revert_all_game_boost_tweaks"})");
  return cases;
}

const std::vector<RequestCase>& every_request() {
  static const std::vector<RequestCase> cases = make_every_request();
  return cases;
}

TEST(Requests, EveryKindIsWrittenInItsFixedFormAndReadsBack) {
  ASSERT_EQ(every_request().size(), kRequestKindCount);
  for (std::size_t i = 0; i < every_request().size(); ++i) {
    const auto& c = every_request()[i];
    EXPECT_EQ(c.request.index(), i);
    const std::string line = serialize_privileged_envelope("tok\"en", c.request);
    EXPECT_EQ(line, "{\"token\":\"tok\\\"en\",\"request\":" + c.json + "}");
    EXPECT_EQ(serialize_privileged_request(c.request), c.json);
    auto envelope = deserialize_privileged_envelope(line);
    ASSERT_TRUE(envelope.has_value()) << line << ": " << envelope.error().to_string();
    EXPECT_EQ(envelope->token, "tok\"en");
    EXPECT_TRUE(envelope->request == c.request) << line;
  }
}

TEST(Requests, TagsAndKindNamesFollowTheDeclarationOrder) {
  EXPECT_EQ(request_tag(request::KillProcess{1}), "kill_process");
  EXPECT_EQ(request_kind_name(request::KillProcess{1}), "KillProcess");
  EXPECT_EQ(request_tag(request::RevertAllGameBoostTweaks{}), "revert_all_game_boost_tweaks");
  EXPECT_EQ(request_kind_name(request::ApplyDns{}), "ApplyDns");
}

TEST(Responses, EveryKindIsWrittenInItsFixedFormAndReadsBack) {
  json::Value status(json::Object{
      {"timestamp", json::Value("t")}, {"num_lock", json::Value(false)}, {"caps_lock", json::Value(true)}});
  json::Value stats(
      json::Object{{"total", json::Value::from_f32(45.3F)},
                   {"missing", json::Value::from_f32(std::numeric_limits<float>::quiet_NaN())},
                   {"list", json::Value(json::Array{json::Value::from_u64(1), json::Value::from_i64(-2)})}});
  const std::pair<PrivilegedResponse, std::string> cases[] = {
      {response::Ok{}, R"({"type":"ok"})"},
      {response::Bool{true}, R"({"type":"bool","value":true})"},
      {response::Bool{false}, R"({"type":"bool","value":false})"},
      {response::Text{"[{\"Name\":\"CPU\"}]"}, R"({"type":"text","value":"[{\"Name\":\"CPU\"}]"})"},
      {response::Json{status}, R"({"type":"json","value":{"caps_lock":true,"num_lock":false,"timestamp":"t"}})"},
      {response::Json{json::Value(json::Array{})}, R"({"type":"json","value":[]})"},
      {response::Json{stats}, R"({"type":"json","value":{"list":[1,-2],"missing":null,"total":45.29999923706055}})"},
      {response::Error{"PRIVILEGED_HELPER_DENIED", "MyKestrix service token mismatch"},
       R"({"type":"error","code":"PRIVILEGED_HELPER_DENIED","message":"MyKestrix service token mismatch"})"},
  };
  for (const auto& [response, line] : cases) {
    EXPECT_EQ(serialize_privileged_response(response), line);
    auto read = deserialize_privileged_response(line);
    ASSERT_TRUE(read.has_value()) << line << ": " << read.error().to_string();
    if (line.find("null") == std::string::npos) {
      EXPECT_TRUE(*read == response) << line;
    }
  }
}

// ---- request lines the server accepts ------------------------------------------------------

struct Accepted {
  std::string line;
  std::string token;
  PrivilegedRequest request;
  friend void PrintTo(const Accepted& c, std::ostream* out) { *out << "line " << c.line; }
};

class AcceptedEnvelopes : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedEnvelopes, ReadAsTheirRequest) {
  const auto& c = GetParam();
  auto envelope = deserialize_privileged_envelope(c.line);
  ASSERT_TRUE(envelope.has_value()) << c.line << ": " << envelope.error().to_string();
  EXPECT_EQ(envelope->token, c.token);
  EXPECT_TRUE(envelope->request == c.request) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedEnvelopes,
    ::testing::Values(
        Accepted{R"({"request":{"type":"ping"},"token":"t"})", "t", request::Ping{}},
        Accepted{R"({"token":"t","request":{"pid":7,"type":"kill_process"}})", "t", request::KillProcess{7}},
        Accepted{R"({"token":"t","extra":[1,{"a":null}],"request":{"type":"ping"}})", "t", request::Ping{}},
        Accepted{R"({"token":"t","request":{"type":"ping","extra":{"deep":[true]}}})", "t", request::Ping{}},
        Accepted{R"(["t",{"type":"ping"}])", "t", request::Ping{}},
        Accepted{R"({"token":"t","request":["kill_process",1234]})", "t", request::KillProcess{1234}},
        Accepted{R"(["t",["apply_dns","p","a","b"]])", "t", request::ApplyDns{"p", "a", "b"}},
        Accepted{R"({"token":"t","request":["ping"]})", "t", request::Ping{}},
        Accepted{R"({"token":"t","request":{"type":"kill_process","pid":4294967295}})", "t",
                 request::KillProcess{4294967295U}},
        Accepted{R"({"token":"t","request":{"type":"kill_\u0070rocess","pid":0}})", "t", request::KillProcess{0}},
        Accepted{R"({"token":"","request":{"type":"ping"}})", "", request::Ping{}},
        Accepted{"{\"token\":\"t\",\"request\":{\"type\":\"ping\"}}  \n\n \r\t", "t", request::Ping{}},
        Accepted{" \n{ \"token\" : \"t\" ,\r\n \"request\" : { \"type\" : \"ping\" } }", "t", request::Ping{}},
        Accepted{
            R"({"token":"t","request":{"type":"install_driver_package","allow_interactive":false,"package_path":"p"}})",
            "t", request::InstallDriverPackage{"p", false}}));

// ---- request lines the server rejects ------------------------------------------------------

struct Rejected {
  std::string line;
  std::string message;  // without the position suffix
  friend void PrintTo(const Rejected& c, std::ostream* out) { *out << "line " << c.line; }
};

class RejectedEnvelopes : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedEnvelopes, FailWithTheExactMessage) {
  const auto& c = GetParam();
  auto envelope = deserialize_privileged_envelope(c.line);
  ASSERT_FALSE(envelope.has_value()) << c.line;
  EXPECT_EQ(envelope.error().message, c.message) << c.line;
}

const std::string kAllRequestTags =
    "`ping`, `shutdown`, `get_system_stats`, `get_raw_hardware_report`, `subscribe_wmi_events`, "
    "`start_wmi_event_listener`, `stop_wmi_event_listener`, `start_key_monitor`, `stop_key_monitor`, "
    "`get_key_status`, `apply_dns`, `flush_dns`, `install_driver_package`, `install_drivers`, `restore_driver`, "
    "`restore_drivers_from_folder`, `enable_system_restore`, `create_restore_point`, `restore_restore_point`, "
    "`delete_all_restore_point`, `run_system_utility`, `schedule_memory_diagnostic`, `kill_process`, "
    "`apply_game_boost_tweak`, `revert_game_boost_tweak`, `revert_all_game_boost_tweaks`";

std::string kill(std::string_view pid) {
  return std::string(R"({"token":"t","request":{"type":"kill_process","pid":)") + std::string(pid) + "}}";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedEnvelopes,
    ::testing::Values(
        Rejected{"", "EOF while parsing a value"},
        Rejected{R"(["t"])", "invalid length 1, expected struct PrivilegedEnvelope with 2 elements"},
        Rejected{R"([])", "invalid length 0, expected struct PrivilegedEnvelope with 2 elements"},
        Rejected{R"(["t",{"type":"ping"},1])", "trailing characters"},
        Rejected{R"(["t",{"type":"ping"},])", "trailing comma"},
        Rejected{R"({"token":"t","request":["kill_process"]})",
                 "invalid length 0, expected struct variant PrivilegedRequest::KillProcess with 1 element"},
        Rejected{R"({"token":"t","request":["kill_process",1,2]})", "invalid length 2, expected 1 element in sequence"},
        Rejected{R"({"token":"t","request":["ping",1]})", "invalid length 1, expected 0 elements in sequence"},
        Rejected{R"({"token":"t","request":["install_driver_package","p"]})",
                 "invalid length 1, expected struct variant PrivilegedRequest::InstallDriverPackage with 2 elements"},
        Rejected{R"({"token":"t","request":["apply_dns","a","b"]})",
                 "invalid length 2, expected struct variant PrivilegedRequest::ApplyDns with 3 elements"},
        Rejected{R"({"token":"t","request":["apply_dns","a","b","c","d"]})",
                 "invalid length 4, expected 3 elements in sequence"},
        Rejected{R"({"token":"t","request":[]})", "missing field `type`"},
        Rejected{R"({"token":"t","request":[5]})", "invalid type: integer `5`, expected variant identifier"},
        Rejected{R"({"token":"t","request":["kill_process","1"]})", "invalid type: string \"1\", expected u32"},
        Rejected{kill("\"1234\""), "invalid type: string \"1234\", expected u32"},
        Rejected{kill("-1"), "invalid value: integer `-1`, expected u32"},
        Rejected{kill("4294967296"), "invalid value: integer `4294967296`, expected u32"},
        Rejected{kill("12.0"), "invalid type: floating point `12.0`, expected u32"},
        Rejected{kill("null"), "invalid type: null, expected u32"},
        Rejected{
            R"({"token":"t","request":{"type":"install_driver_package","package_path":"p","allow_interactive":"true"}})",
            "invalid type: string \"true\", expected a boolean"},
        Rejected{R"({"token":"t","request":{"type":"apply_dns","provider_id":"p","primary":"a","secondary":null}})",
                 "invalid type: null, expected a string"},
        Rejected{R"({"token":"t","request":{"type":"apply_dns","provider_id":"p"}})", "missing field `primary`"},
        Rejected{R"({"token":"t","request":{"type":"kill_process","pid":1,"pid":2}})", "duplicate field `pid`"},
        Rejected{R"({"token":"t","request":{"type":"Ping"}})",
                 "unknown variant `Ping`, expected one of " + kAllRequestTags},
        Rejected{R"({"token":"t","request":{"type":"ping","type":"ping"}})", "duplicate field `type`"},
        Rejected{R"({"token":"t","request":{"pid":1}})", "missing field `type`"},
        Rejected{R"({"token":"t","request":{"type":1}})", "invalid type: integer `1`, expected variant identifier"},
        Rejected{R"({"token":"t","request":{"type":null}})", "invalid type: null, expected variant identifier"},
        Rejected{R"({"token":"t","request":"ping"})",
                 "invalid type: string \"ping\", expected internally tagged enum PrivilegedRequest"},
        Rejected{R"({"token":"t","request":null})",
                 "invalid type: null, expected internally tagged enum PrivilegedRequest"},
        Rejected{R"({"request":{"type":"ping"}})", "missing field `token`"},
        Rejected{R"({"token":"t"})", "missing field `request`"},
        Rejected{R"({"token":"t","token":"u","request":{"type":"ping"}})", "duplicate field `token`"},
        Rejected{R"({"token":"t","request":{"type":"ping"},"request":{"type":"ping"}})", "duplicate field `request`"},
        Rejected{R"({"token":5,"request":{"type":"ping"}})", "invalid type: integer `5`, expected a string"},
        Rejected{R"("t")", "invalid type: string \"t\", expected struct PrivilegedEnvelope"},
        Rejected{R"(42)", "invalid type: integer `42`, expected struct PrivilegedEnvelope"},
        Rejected{R"({"token":"t","request":{"type":"ping"}} x)", "trailing characters"},
        Rejected{R"({"token":"t","request":{"type":"ping"}}{})", "trailing characters"},
        Rejected{R"({"token":"t","request":{"type":"ping"})", "EOF while parsing an object"},
        Rejected{R"({"token":"t","request":{"type":"ping"},})", "trailing comma"},
        Rejected{R"({"token":"t","request":{"type":"ping"} "x":1})", "expected `,` or `}`"},
        Rejected{R"({"token":"t","bad":[1,,2],"request":{"type":"ping"}})", "expected value"},
        // The first failure in document order wins: the tag is checked where it stands.
        Rejected{R"({"token":"t","request":{"type":"nope","pid":[}})",
                 "unknown variant `nope`, expected one of " + kAllRequestTags}));

TEST(Envelopes, ErrorsCarryThePlaceWhereTheReaderStopped) {
  auto envelope =
      deserialize_privileged_envelope("{\"token\":\"t\",\n\"request\":{\"type\":\"kill_process\",\"pid\":-1}}");
  ASSERT_FALSE(envelope.has_value());
  EXPECT_EQ(envelope.error().to_string(), "invalid value: integer `-1`, expected u32 at line 2 column 41");
  auto empty = deserialize_privileged_envelope("");
  EXPECT_EQ(empty.error().to_string(), "EOF while parsing a value at line 1 column 0");
}

std::string nest(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(Envelopes, NestingCountsFromTheEnvelopeExceptInUnknownEnvelopeKeys) {
  // envelope (1) + request object (2) + 125 levels of an unknown request key = 127.
  const auto request_extra = [](std::size_t levels) {
    return R"({"token":"t","request":{"type":"ping","x":)" + nest(levels) + "}}";
  };
  EXPECT_TRUE(deserialize_privileged_envelope(request_extra(125)).has_value());
  auto deeper = deserialize_privileged_envelope(request_extra(126));
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().message, "recursion limit exceeded");

  const std::string envelope_extra = R"({"token":"t","x":)" + nest(50000) + R"(,"request":{"type":"ping"}})";
  EXPECT_TRUE(deserialize_privileged_envelope(envelope_extra).has_value());
  const std::string broken_extra = R"({"token":"t","x":)" + std::string(50000, '[') + R"(,"request":{"type":"ping"}})";
  EXPECT_FALSE(deserialize_privileged_envelope(broken_extra).has_value());
}

// ---- reply lines ---------------------------------------------------------------------------

class RejectedResponses : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedResponses, FailWithTheExactMessage) {
  const auto& c = GetParam();
  auto response = deserialize_privileged_response(c.line);
  ASSERT_FALSE(response.has_value()) << c.line;
  EXPECT_EQ(response.error().message, c.message) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedResponses,
    ::testing::Values(
        Rejected{"", "EOF while parsing a value"},
        Rejected{R"({"type":"OK"})", "unknown variant `OK`, expected one of `ok`, `bool`, `text`, `json`, `error`"},
        Rejected{R"({"type":"bool"})", "missing field `value`"},
        Rejected{R"({"type":"bool","value":1})", "invalid type: integer `1`, expected a boolean"},
        Rejected{R"({"type":"text","value":null})", "invalid type: null, expected a string"},
        Rejected{R"({"type":"json"})", "missing field `value`"},
        Rejected{R"({"type":"error","code":"X"})", "missing field `message`"},
        Rejected{R"({"type":"error","message":"m","code":"X","code":"Y"})", "duplicate field `code`"},
        Rejected{R"(["bool"])", "invalid length 0, expected struct variant PrivilegedResponse::Bool with 1 element"},
        Rejected{R"(["text"])", "invalid length 0, expected struct variant PrivilegedResponse::Text with 1 element"},
        Rejected{R"(["json"])", "invalid length 0, expected struct variant PrivilegedResponse::Json with 1 element"},
        Rejected{R"(["error","c"])",
                 "invalid length 1, expected struct variant PrivilegedResponse::Error with 2 elements"},
        Rejected{R"(["ok",1])", "invalid length 1, expected 0 elements in sequence"},
        Rejected{R"([])", "missing field `type`"}, Rejected{R"({})", "missing field `type`"},
        Rejected{R"(true)", "invalid type: boolean `true`, expected internally tagged enum PrivilegedResponse"},
        Rejected{R"({"type":"ok"}x)", "trailing characters"}, Rejected{"not json", "expected ident"}));

TEST(Responses, ArrayFormsAndUnknownKeysAreAccepted) {
  const std::pair<std::string, PrivilegedResponse> cases[] = {
      {R"(["ok"])", response::Ok{}},
      {R"(["bool",true])", response::Bool{true}},
      {R"(["text","x"])", response::Text{"x"}},
      {R"(["error","c","m"])", response::Error{"c", "m"}},
      {R"({"value":"v","type":"text","extra":1})", response::Text{"v"}},
      {R"({"type":"json","value":{"b":1,"a":[null]}})",
       response::Json{
           json::Value(json::Object{{"a", json::Value(json::Array{json::Value()})}, {"b", json::Value::from_u64(1)}})}},
  };
  for (const auto& [line, expected] : cases) {
    auto read = deserialize_privileged_response(line);
    ASSERT_TRUE(read.has_value()) << line << ": " << read.error().to_string();
    EXPECT_TRUE(*read == expected) << line;
  }
}

TEST(Responses, JsonValuesNestUpTo127LevelsFromTheReply) {
  const auto line = [](std::size_t levels) { return R"({"type":"json","value":)" + nest(levels) + "}"; };
  EXPECT_TRUE(deserialize_privileged_response(line(126)).has_value());
  auto deeper = deserialize_privileged_response(line(127));
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().message, "recursion limit exceeded");
}

TEST(DebugForms, RepliesAndErrorsAsMessagesEmbedThem) {
  json::Value status(json::Object{
      {"timestamp", json::Value("2024")}, {"num_lock", json::Value(true)}, {"caps_lock", json::Value(false)}});
  const std::pair<PrivilegedResponse, std::string> cases[] = {
      {response::Ok{}, "Ok"},
      {response::Bool{true}, "Bool { value: true }"},
      {response::Text{"say \"hi\"\n"}, "Text { value: \"say \\\"hi\\\"\\n\" }"},
      {response::Json{status},
       "Json { value: Object {\"caps_lock\": Bool(false), \"num_lock\": Bool(true), \"timestamp\": String(\"2024\")} }"},
      {response::Json{json::Value(json::Array{})}, "Json { value: Array [] }"},
      {response::Json{json::Value::from_f64(1.0)}, "Json { value: Number(1.0) }"},
      {response::Error{"PRIVILEGED_OPERATION_FAILED", "it's broken"},
       "Error { code: \"PRIVILEGED_OPERATION_FAILED\", message: \"it's broken\" }"},
  };
  for (const auto& [response, debug] : cases) EXPECT_EQ(debug_response(response), debug);
  EXPECT_EQ(
      debug_error(PrivilegedError{"PRIVILEGED_HELPER_NOT_RUNNING", "MyKestrix service is not running"}),
      "PrivilegedError { code: \"PRIVILEGED_HELPER_NOT_RUNNING\", message: \"MyKestrix service is not running\" }");
  EXPECT_EQ((PrivilegedError{"C", "m"}).to_string(), "C: m");
}

}  // namespace
}  // namespace mykestrix::privileged
