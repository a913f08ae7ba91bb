// The compiled-in application configuration and the context built from it.
#include <gtest/gtest.h>

#include "config/app_config.h"

namespace mykestrix::config {
namespace {

std::string base64_decode(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    auto pos = alphabet.find(c);
    if (pos == std::string::npos) return {};
    value = (value << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

TEST(AppConfig, ProductWindowAndBundleAreAsShipped) {
  auto ctx = build_app_context({});
  ASSERT_TRUE(ctx) << ctx.error();
  const auto& c = ctx->config;
  EXPECT_EQ(c.product_name, "MyKestrix");
  EXPECT_EQ(c.version, "1.1.3");
  EXPECT_EQ(c.identifier, "KestrixWorks.MyKestrixV1");
  EXPECT_EQ(ctx->package.name, "MyKestrix");
  EXPECT_EQ(ctx->package.version, "1.1.3");
  EXPECT_EQ(c.frontend_dist, "../dist");
  EXPECT_FALSE(c.content_security_policy) << "the pages are served without a policy";
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "MyKestrix");
  EXPECT_EQ(w.size, (shell::Size{1200, 900}));
  EXPECT_EQ(w.min_size, (shell::Size{1000, 800}));
  EXPECT_FALSE(w.max_size);
  EXPECT_FALSE(w.position) << "centred";
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.focus && w.shadow && w.file_drop);
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(c.external_bin, (std::vector<std::string>{"binaries/mykestrix-service"}));
  EXPECT_EQ(ctx->default_window_icon.width, 32u);
  EXPECT_EQ(ctx->default_window_icon.rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(ctx->grants.capabilities.size(), 2u);
}

TEST(AppConfig, TheUpdaterHasOneHttpsEndpointAndAMinisignStyleKey) {
  auto ctx = build_app_context({});
  ASSERT_TRUE(ctx) << ctx.error();
  const auto& u = ctx->config.updater;
  ASSERT_EQ(u.endpoints.size(), 1u);
  EXPECT_TRUE(u.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(u.endpoints[0].ends_with("/files/v1/latest.json"));
  EXPECT_EQ(u.pubkey.size(), 152u);
  EXPECT_EQ(u.pubkey.find('='), std::string::npos);
  const std::string key_file = base64_decode(u.pubkey);
  const auto nl = key_file.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_TRUE(key_file.starts_with("untrusted comment: minisign public key: "));
  const std::string key_line = key_file.substr(nl + 1);
  EXPECT_EQ(key_line.back(), '\n');
  EXPECT_EQ(base64_decode(key_line.substr(0, key_line.size() - 1)).substr(0, 2), "Ed");
}

TEST(AppConfig, TheConfigurationRoundTripsThroughItsWriter) {
  auto ctx = build_app_context({});
  ASSERT_TRUE(ctx) << ctx.error();
  auto again = app_config_from_json(app_config_to_json(ctx->config));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(app_config_to_json(*again), app_config_to_json(ctx->config));
}

TEST(AppConfig, BadConfigurationsNameWhatIsWrong) {
  struct Case {
    nlohmann::json j;
    const char* error;
  } cases[] = {
      {nlohmann::json::array(), "app.json: not an object"},
      {{{"version", "1"}, {"identifier", "x"}}, "app.json: missing productName"},
      {{{"productName", 5}, {"version", "1"}, {"identifier", "x"}}, "app.json: productName has the wrong type"},
      {{{"productName", "a"}, {"version", "1"}, {"identifier", "x"}}, "app.json: windows must be a list"},
      {{{"productName", "a"},
        {"version", "1"},
        {"identifier", "x"},
        {"windows", {{{"label", "main"}, {"width", "wide"}}}}},
       "app.json: window main: width has the wrong type"},
      {{{"productName", "a"},
        {"version", "1"},
        {"identifier", "x"},
        {"windows", {{{"label", "main"}, {"minWidth", 5}}}}},
       "app.json: window main: missing minHeight"},
  };
  for (const auto& c : cases) {
    auto r = app_config_from_json(c.j);
    ASSERT_FALSE(r) << c.j;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(AppContext, IsBuiltOnItsOwnThread) {
  auto ctx = build_context_on_thread({});
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->config.windows.at(0).label, "main");
}

}  // namespace
}  // namespace mykestrix::config
