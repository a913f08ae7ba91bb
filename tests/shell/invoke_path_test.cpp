// The invoke path through the headless host: texts of the shell, answer-once, sync and
// async commands, state injection, events to every window, grants on plugin calls.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/shell/wire.h"
#include "tests/shell/shell_fixture.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;
using headless::Answer;

struct Counter {
  std::atomic<int> value{0};
};

// The program's own commands for these tests, registered by name.
CommandTable test_commands(std::shared_ptr<std::atomic<bool>> sync_on_main, std::shared_ptr<std::promise<void>> gate) {
  CommandTable t;
  (void)t.add("set_tray_tooltip", CommandTable::Mode::Sync, [sync_on_main](Invoke& call) {
    sync_on_main->store(call.app.on_main_thread());
    auto tooltip = call.arg<std::string>("tooltip");
    if (!tooltip) return (void)call.reject(tooltip.error());
    call.resolve(nullptr);
  });
  (void)t.add("echo_count", CommandTable::Mode::Async, [](Invoke& call) {
    auto n = call.arg<std::uint32_t>("count");
    if (!n) return (void)call.reject(n.error());
    auto label = call.arg<std::optional<std::string>>("label");
    if (!label) return (void)call.reject(label.error());
    call.resolve({{"count", *n}, {"label", label->value_or("none")}, {"main", call.app.on_main_thread()}});
  });
  (void)t.add("answer_twice", CommandTable::Mode::Sync, [](Invoke& call) {
    EXPECT_TRUE(call.resolve("first"));
    EXPECT_FALSE(call.reject("second"));
    EXPECT_FALSE(call.resolve("third"));
  });
  (void)t.add("never_answers", CommandTable::Mode::Async, [](Invoke&) {});
  (void)t.add("throws", CommandTable::Mode::Sync, [](Invoke&) { throw std::runtime_error("broken body"); });
  (void)t.add("fails_with_object", CommandTable::Mode::Sync, [](Invoke& call) {
    call.reject({{"code", "X"}, {"message", "m"}});
  });
  // Two async calls that can only finish when they run at the same time.
  (void)t.add("wait_for_partner", CommandTable::Mode::Async, [gate](Invoke& call) {
    auto ok = gate->get_future().wait_for(10s) == std::future_status::ready;
    call.resolve(ok);
  });
  (void)t.add("release_partner", CommandTable::Mode::Async, [gate](Invoke& call) {
    gate->set_value();
    call.resolve(true);
  });
  (void)t.add("count_state", CommandTable::Mode::Sync, [](Invoke& call) {
    auto state = call.state<Counter>("manager", "Counter");
    if (!state) return (void)call.reject(state.error());
    call.resolve(++(*state)->value);
  });
  (void)t.add("broadcast", CommandTable::Mode::Async, [](Invoke& call) {
    call.app.emit("osd-toggled", true);
    call.resolve(nullptr);
  });
  return t;
}

class InvokePath : public ::testing::Test {
 protected:
  void SetUp() override {
    sync_on_main_ = std::make_shared<std::atomic<bool>>(false);
    gate_ = std::make_shared<std::promise<void>>();
    table_ = std::make_shared<CommandTable>(test_commands(sync_on_main_, gate_));
    SessionOptions options;
    options.context =
        test_context({window_config("main"), window_config("osd")},
                     {Capability{"main-only", "", {"main"}, {Permission{"window:allow-is_visible", {}, {}}}}});
    auto table = table_;
    options.configure = [table](Builder& b) {
      b.invoke_handler([table](Invoke& call) { return table->dispatch(call); });
    };
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }

  Answer call(const std::string& cmd, nlohmann::json args = nlohmann::json::object(), std::string label = "main") {
    auto a = session_->invoke(label, cmd, args, 10s);
    EXPECT_TRUE(a.has_value()) << cmd << " was not answered";
    return a.value_or(Answer{false, "no answer"});
  }

  mykestrix::test::TestMachine machine_;
  std::shared_ptr<std::atomic<bool>> sync_on_main_;
  std::shared_ptr<std::promise<void>> gate_;
  std::shared_ptr<CommandTable> table_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(InvokePath, NamesThatAreNotRegisteredAreRejectedWithTheNameAsSent) {
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"get_system_stats ", "Command get_system_stats  not found"},
      {"Set_tray_tooltip", "Command Set_tray_tooltip not found"},
      {"set_tray", "Command set_tray not found"},
      {"", "Command  not found"},
  };
  for (const auto& c : cases) {
    auto a = call(c.name);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.value, c.expected) << c.name;
  }
}

TEST_F(InvokePath, InputErrorsNameKeyCommandAndReaderMessage) {
  struct Case {
    std::string cmd;
    nlohmann::json args;
    std::string expected;
  } cases[] = {
      {"set_tray_tooltip", nlohmann::json::object(),
       "invalid args `tooltip` for command `set_tray_tooltip`: command set_tray_tooltip missing required key tooltip"},
      {"set_tray_tooltip",
       {{"tooltip", nullptr}},
       "invalid args `tooltip` for command `set_tray_tooltip`: invalid type: null, expected a string"},
      {"set_tray_tooltip",
       {{"tooltip", 5}},
       "invalid args `tooltip` for command `set_tray_tooltip`: invalid type: integer `5`, expected a string"},
      {"echo_count",
       {{"count", -1}},
       "invalid args `count` for command `echo_count`: invalid value: integer `-1`, expected u32"},
      {"echo_count",
       {{"count", 4294967296ull}},
       "invalid args `count` for command `echo_count`: invalid value: integer `4294967296`, expected u32"},
      {"echo_count",
       {{"count", "7"}},
       "invalid args `count` for command `echo_count`: invalid type: string \"7\", expected u32"},
      {"echo_count",
       {{"count", 1}, {"label", true}},
       "invalid args `label` for command `echo_count`: invalid type: boolean `true`, expected a string"},
  };
  for (const auto& c : cases) {
    auto a = call(c.cmd, c.args);
    EXPECT_FALSE(a.ok) << c.args.dump();
    EXPECT_EQ(a.value, c.expected);
  }
}

TEST_F(InvokePath, SyncCommandsRunOnTheMainThreadAndAnswerNull) {
  auto a = call("set_tray_tooltip", {{"tooltip", ""}});
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(a.value.is_null());
  EXPECT_TRUE(sync_on_main_->load());
}

TEST_F(InvokePath, AsyncCommandsRunOffTheMainThreadWithOptionalArguments) {
  auto a = call("echo_count", {{"count", 3}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, (nlohmann::json{{"count", 3}, {"label", "none"}, {"main", false}}));
  auto b = call("echo_count", {{"count", 4}, {"label", nullptr}});
  EXPECT_EQ(b.value["label"], "none");
}

TEST_F(InvokePath, AsyncCallsRunConcurrently) {
  // The first call only finishes once the second has run: with one call at a time the
  // first would time out and answer false.
  auto& host = session_->host();
  host.send("main", write_wire_call({100, "wait_for_partner", nlohmann::json::object()}));
  auto second = call("release_partner");
  EXPECT_TRUE(second.ok);
  ASSERT_TRUE(host.wait_for(
      "main",
      [](const auto& ds) {
        for (auto& d : ds)
          if (d.kind == headless::Delivery::Kind::Answer && d.id == 100) return true;
        return false;
      },
      15s));
  for (auto& d : host.deliveries("main")) {
    if (d.kind == headless::Delivery::Kind::Answer && d.id == 100) {
      EXPECT_EQ(d.value, true);
    }
  }
}

TEST_F(InvokePath, ACallIsAnsweredExactlyOnce) {
  auto a = call("answer_twice");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, "first");
  // Let any stray second answer arrive before counting.
  call("set_tray_tooltip", {{"tooltip", "x"}});
  int answers = 0;
  for (auto& d : session_->host().deliveries("main"))
    if (d.kind == headless::Delivery::Kind::Answer && d.value.is_string() &&
        (d.value == "first" || d.value == "second" || d.value == "third"))
      ++answers;
  EXPECT_EQ(answers, 1);
}

TEST_F(InvokePath, ADroppedCallAnswersAnErrorInsteadOfHanging) {
  auto a = call("never_answers");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "command never_answers ended without an answer");
}

TEST_F(InvokePath, FailuresKeepTheirShapeAndExceptionsBecomeErrors) {
  auto obj = call("fails_with_object");
  EXPECT_FALSE(obj.ok);
  EXPECT_EQ(obj.value, (nlohmann::json{{"code", "X"}, {"message", "m"}}));
  auto thrown = call("throws");
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.value, "command throws failed: broken body");
  // The loop survives both.
  EXPECT_TRUE(call("set_tray_tooltip", {{"tooltip", "still here"}}).ok);
}

TEST_F(InvokePath, ManagedStatesAreInjectedByTypeAndAMissingOneIsAnError) {
  auto missing = call("count_state");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "state Counter is not managed: it cannot be given to `manager` of command `count_state`");
  auto first = std::make_shared<Counter>();
  EXPECT_TRUE(session_->app().manage(first));
  // A second registration keeps the first value.
  EXPECT_FALSE(session_->app().manage(std::make_shared<Counter>()));
  EXPECT_EQ(call("count_state").value, 1);
  EXPECT_EQ(call("count_state").value, 2);
  EXPECT_EQ(first->value.load(), 2);
}

TEST_F(InvokePath, EventsReachEveryWindowAndEmitToReachesOne) {
  ASSERT_TRUE(call("broadcast").ok);
  auto& host = session_->host();
  for (const char* label : {"main", "osd"}) {
    ASSERT_TRUE(host.wait_for(
        label,
        [](const auto& ds) {
          for (auto& d : ds)
            if (d.kind == headless::Delivery::Kind::Event && d.event == "osd-toggled") return true;
          return false;
        },
        5s))
        << label;
  }
  auto main_events = events_of(host, "main");
  auto osd_events = events_of(host, "osd");
  ASSERT_EQ(main_events.size(), 1u);
  ASSERT_EQ(osd_events.size(), 1u);
  EXPECT_EQ(main_events[0].value, true);
  EXPECT_EQ(main_events[0].id, osd_events[0].id);

  ASSERT_TRUE(session_->app().emit_to("osd", "only-osd", {{"n", 1}}));
  ASSERT_TRUE(host.wait_for(
      "osd", [](const auto& ds) { return ds.back().event == "only-osd"; }, 5s));
  host.on_main([] {});  // every queued delivery has run
  EXPECT_EQ(events_of(host, "main").size(), 1u);
  EXPECT_FALSE(session_->app().emit_to("nowhere", "x", nullptr));
}

TEST_F(InvokePath, BackEndListenersHearEventsUntilTheyUnlisten) {
  std::atomic<int> heard{0};
  auto id = session_->app().listen("osd-toggled", [&](const Event& e) {
    if (e.payload == true) ++heard;
  });
  ASSERT_TRUE(call("broadcast").ok);
  EXPECT_EQ(heard.load(), 1);
  session_->app().unlisten(id);
  ASSERT_TRUE(call("broadcast").ok);
  EXPECT_EQ(heard.load(), 1);
}

TEST_F(InvokePath, PluginCallsNeedAGrantForTheCallingWindowButOwnCommandsDoNot) {
  // The grant is for "main" only; no window plugin is registered, so a granted call is
  // "not found" while an ungranted one is refused before that.
  auto granted = call("plugin:window|is_visible", nlohmann::json::object(), "main");
  EXPECT_EQ(granted.value, "Command plugin:window|is_visible not found");
  auto refused = call("plugin:window|is_visible", nlohmann::json::object(), "osd");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "window.is_visible not allowed for window \"osd\"");
  EXPECT_TRUE(call("set_tray_tooltip", {{"tooltip", "t"}}, "osd").ok);
}

TEST_F(InvokePath, MalformedMessagesAreDroppedAndTheLoopGoesOn) {
  auto& host = session_->host();
  for (const char* bad : {"", "not json", "[]", "{\"cmd\":\"x\"}", "{\"id\":-1,\"cmd\":\"x\"}", "{\"id\":1,\"cmd\":5}",
                          "{\"id\":1,\"cmd\":\"x\",\"args\":[1]}"})
    host.send("main", bad);
  EXPECT_TRUE(call("set_tray_tooltip", {{"tooltip", "after"}}).ok);
  int answers = 0;
  for (auto& d : host.deliveries("main"))
    if (d.kind == headless::Delivery::Kind::Answer) ++answers;
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace mykestrix::shell::test
