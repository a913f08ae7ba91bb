#include "frontend/embed/asset_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "frontend/embed/embedded_assets.h"
#include "platform/shell/assets.h"

namespace mykestrix::frontend {
namespace {

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table compiled into the program holds exactly the front end's build, each file
// decoding to its built bytes, with the type the page needs.
TEST(EmbeddedAssets, ServeEveryBuiltFileAsBuilt) {
  const std::filesystem::path dist = MYKESTRIX_FRONTEND_DIST;
  const shell::AssetTable table = embedded_assets();
  std::set<std::string> built;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file()) built.insert("/" + entry.path().lexically_relative(dist).generic_string());
  }
  std::set<std::string> embedded;
  for (const auto& asset : table.assets) embedded.emplace(asset.path);
  EXPECT_EQ(embedded, built);
  EXPECT_TRUE(embedded.contains("/index.html"));
  EXPECT_TRUE(embedded.contains("/osd.html"));

  for (const auto& path : built) {
    auto served = shell::serve_asset(table, path);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->bytes, read_bytes(dist / path.substr(1))) << path;
    if (path.ends_with(".js")) {
      EXPECT_EQ(served->mime, "text/javascript") << path;
    }
    if (path.ends_with(".html")) {
      EXPECT_EQ(served->mime, "text/html") << path;
    }
    EXPECT_TRUE(served->content_security_policy.empty()) << "pages are served without a policy";
  }
  // Stored compressed: the table is no copy of the files.
  for (const auto& asset : table.assets) {
    if (asset.path == "/index.html") {
      const auto raw = read_bytes(dist / "index.html");
      EXPECT_NE(std::vector<std::uint8_t>(asset.brotli.begin(), asset.brotli.end()), raw);
    }
  }
}

TEST(InlineScriptHashes, HashOnlyScriptsWrittenIntoThePage) {
  struct Case {
    const char* html;
    std::vector<std::string> hashes;
  };
  const std::string alert = "sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=";
  const std::string log = "sha256-TMFma7PHrBUjZEUKY/MwBLuX3/HrQe2+A1FmjMS7ppA=";
  const std::string empty = "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
  const Case cases[] = {
      {"<html><script>alert(1)</script></html>", {alert}},
      {R"(<script type="module" crossorigin src="/assets/index.js"></script>)", {}},
      {R"(<SCRIPT type="module">alert(1)</SCRIPT><script SRC = "x.js"></script>)", {alert}},
      {R"(<script data-src="y">alert(1)</script><script>console.log("hi")</script>)", {alert, log}},
      {"<script></script>", {empty}},
      {"<p>no scripts</p>", {}},
      {"<script>alert(1)", {}},  // never closed: not a script the page runs whole
  };
  for (const auto& c : cases) EXPECT_EQ(inline_script_hashes(c.html), c.hashes) << c.html;
}

class AssetSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("mykestrix-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "assets" / "fonts");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& path, const std::string& text) { std::ofstream(dir_ / path, std::ios::binary) << text; }
  std::filesystem::path dir_;
};

TEST_F(AssetSourceTest, RefusesAFolderWithoutTheMainPage) {
  write("osd.html", "<p>osd</p>");
  auto source = asset_table_source(dir_);
  ASSERT_FALSE(source);
  EXPECT_NE(source.error().find("holds no index.html"), std::string::npos) << source.error();
}

TEST_F(AssetSourceTest, ListsEveryFileByPathInOrderWithItsTypeAndTheInlineScriptHashes) {
  write("index.html", "<script>alert(1)</script>");
  write("osd.html", "<script>console.log(\"hi\")</script>");
  write("assets/z.js", "export {}");
  write("assets/fonts/a b.woff2", "font");
  auto source = asset_table_source(dir_);
  ASSERT_TRUE(source) << source.error();
  const auto at = [&](const std::string& needle) { return source->find(needle); };
  ASSERT_NE(at(R"({"/assets/fonts/a b.woff2", asset_0, "font/woff2"})"), std::string::npos) << *source;
  ASSERT_NE(at(R"({"/assets/z.js", asset_1, "text/javascript"})"), std::string::npos) << *source;
  ASSERT_NE(at(R"({"/index.html", asset_2, "text/html"})"), std::string::npos) << *source;
  ASSERT_NE(at(R"({"/osd.html", asset_3, "text/html"})"), std::string::npos) << *source;
  // The pages' script hashes come in the pages' path order.
  const auto alert = at("\"sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=\"");
  const auto log = at("\"sha256-TMFma7PHrBUjZEUKY/MwBLuX3/HrQe2+A1FmjMS7ppA=\"");
  ASSERT_NE(alert, std::string::npos);
  ASSERT_NE(log, std::string::npos);
  EXPECT_LT(alert, log);
  EXPECT_NE(at("std::array<shell::EmbeddedAsset, 4>"), std::string::npos);
}

TEST_F(AssetSourceTest, AQuoteInAFileNameIsEscapedInTheTable_WindowsNamesHoldNoQuote) {
  write("index.html", "<p></p>");
  write("a \"b\".woff2", "font");
  if (!std::filesystem::exists(dir_ / "a \"b\".woff2"))
    GTEST_SKIP() << "this system's file names cannot hold a quote";
  auto source = asset_table_source(dir_);
  ASSERT_TRUE(source) << source.error();
  EXPECT_NE(source->find(R"({"/a \"b\".woff2", asset_0, "font/woff2"})"), std::string::npos) << *source;
}

}  // namespace
}  // namespace mykestrix::frontend
