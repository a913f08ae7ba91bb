// Framing of request bytes (one read, lossy, trimmed) and reply lines (strict UTF-8, trimmed).
#include <gtest/gtest.h>

#include <string>

#include "privileged/protocol/codec.h"
#include "privileged/protocol/framing.h"

namespace mykestrix::privileged {
namespace {

const std::string kPing = R"({"token":"t","request":{"type":"ping"}})";

TEST(RequestBytes, TrailingUnicodeWhiteSpaceIsDroppedBeforeReading) {
  for (const std::string tail : {"\n", "\r\n", "  \n\n", "\xC2\xA0", "\xE3\x80\x80\n", "\xC2\x85", "\xE2\x80\xA9"}) {
    const std::string text = decode_request_bytes(kPing + tail);
    EXPECT_EQ(text, kPing);
    EXPECT_TRUE(deserialize_privileged_envelope(text).has_value());
  }
  // Without the framing step, a non-ASCII space after the value is trailing data.
  EXPECT_EQ(deserialize_privileged_envelope(kPing + "\xC2\xA0").error().message, "trailing characters");
}

TEST(RequestBytes, InvalidUtf8IsReplacedNotRejected) {
  const std::string line =
      "{\"token\":\"t\xff\",\"request\":{\"type\":\"create_restore_point\",\"description\":\"a\xE2\x82\"}}\n";
  auto envelope = deserialize_privileged_envelope(decode_request_bytes(line));
  ASSERT_TRUE(envelope.has_value()) << envelope.error().to_string();
  EXPECT_EQ(envelope->token, "t\xEF\xBF\xBD");
  EXPECT_TRUE(envelope->request == PrivilegedRequest(request::CreateRestorePoint{"a\xEF\xBF\xBD"}));
}

TEST(RequestBytes, ARequestLongerThanOneReadIsCutAndFailsToRead) {
  const std::string description(kMaxRequestBytes, 'x');
  const std::string line = serialize_privileged_envelope("t", request::CreateRestorePoint{description}) + "\n";
  const std::string text = decode_request_bytes(line);
  EXPECT_EQ(text.size(), kMaxRequestBytes);
  auto envelope = deserialize_privileged_envelope(text);
  ASSERT_FALSE(envelope.has_value());
  EXPECT_EQ(envelope.error().message, "EOF while parsing a string");

  // Exactly at the limit (line feed outside the read) still reads.
  const std::string fits_base = serialize_privileged_envelope("t", request::CreateRestorePoint{""});
  const std::string fits = serialize_privileged_envelope(
      "t", request::CreateRestorePoint{std::string(kMaxRequestBytes - fits_base.size(), 'y')});
  ASSERT_EQ(fits.size(), kMaxRequestBytes);
  EXPECT_TRUE(deserialize_privileged_envelope(decode_request_bytes(fits + "\n")).has_value());
}

TEST(ResponseLines, MustBeValidUtf8) {
  auto bad = decode_response_line("{\"type\":\"text\",\"value\":\"\xff\"}\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");
  EXPECT_FALSE(decode_response_line("{\"type\":\"ok\"}\xC3").has_value());
}

TEST(ResponseLines, CrLfAndUnicodeSpacesAreDropped) {
  for (const std::string tail : {"\n", "\r\n", "", " \xE2\x80\xA8\n"}) {
    auto text = decode_response_line("{\"type\":\"ok\"}" + tail);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "{\"type\":\"ok\"}");
  }
  auto empty = decode_response_line("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(deserialize_privileged_response(*empty).error().message, "EOF while parsing a value");
}

}  // namespace
}  // namespace mykestrix::privileged
