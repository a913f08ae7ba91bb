#include <gtest/gtest.h>

#include "net/url.h"

namespace mykestrix::net {
namespace {

TEST(Url, LogFormDropsQueryAndFragment) {
  EXPECT_EQ(loggable_url("https://cdn.example/a/b.zip?sig=secret&x=1#frag"), "https://cdn.example/a/b.zip");
  EXPECT_EQ(loggable_url("https://cdn.example/a#x?y"), "https://cdn.example/a");
}

TEST(Url, OriginsCompareSchemeHostAndPort) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"path and query differ", "https://Api.Example/x?y", "https://api.example/z", true},
      {"other port", "https://api.example:8443/x", "https://api.example/x", false},
      {"other scheme", "http://api.example/x", "https://api.example/x", false},
      {"other host", "https://api.example.evil/x", "https://api.example/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(url_origin(c.a) == url_origin(c.b), c.same);
  }
}

TEST(Url, QueryParameterIsEncodedAndPlacedBeforeTheFragment) {
  EXPECT_EQ(with_query_param("https://h/p", "api_key", "a b&c"), "https://h/p?api_key=a%20b%26c");
  EXPECT_EQ(with_query_param("https://h/p?x=1#f", "k", "v"), "https://h/p?x=1&k=v#f");
  EXPECT_EQ(encode_query_value("PCI\\VEN_8086 é~."), "PCI%5CVEN_8086%20%C3%A9~.");
}

}  // namespace
}  // namespace mykestrix::net
