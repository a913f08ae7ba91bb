// Signature checks against keys and signatures made by Debian's minisign, and the readers of
// the update manifest, versions and key texts.
#include <gtest/gtest.h>

#include <fstream>

#include "updater/manifest.h"
#include "updater/minisign.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/update_keys.h"

namespace mykestrix::shell::updater {
namespace {

using mykestrix::updater::test::SigningKey;
namespace fs = std::filesystem;

fs::path write(const fs::path& dir, const std::string& name, const std::string& content) {
  std::ofstream(dir / name, std::ios::binary) << content;
  return dir / name;
}

PublicKey key_of(const SigningKey& key) {
  auto parsed = read_public_key(mykestrix::test::read_file(key.public_file()));
  EXPECT_TRUE(parsed) << parsed.error();
  return *parsed;
}

class SignatureCheck : public ::testing::Test {
 protected:
  SigningKey key;
  mykestrix::test::TempDir dir{"mk-minisign"};
};

TEST_F(SignatureCheck, AcceptsWhatMinisignSignedAndRefusesEveryChange) {
  const std::string content(200000, 'x');
  const auto file = write(dir.path(), "package.exe", content);
  auto signature = read_signature(key.sign(file));
  ASSERT_TRUE(signature) << signature.error();
  const PublicKey pub = key_of(key);
  EXPECT_TRUE(verify_file(file, pub, *signature));

  std::string changed = content;
  changed[123456] = 'y';
  EXPECT_FALSE(verify_file(write(dir.path(), "changed.exe", changed), pub, *signature));
  EXPECT_FALSE(verify_file(write(dir.path(), "longer.exe", content + "z"), pub, *signature));

  Signature other_comment = *signature;
  other_comment.trusted_comment += " file:other.exe";
  auto refused = verify_file(file, pub, other_comment);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("trusted comment"), std::string::npos) << refused.error();
}

TEST_F(SignatureCheck, RefusesAnotherKeysSignatureAndNamesBothKeys) {
  SigningKey other;
  const auto file = write(dir.path(), "package.exe", "installer bytes");
  auto signature = read_signature(other.sign(file));
  ASSERT_TRUE(signature);
  const PublicKey pub = key_of(key);
  auto refused = verify_file(file, pub, *signature);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find(key_id_text(pub.key_id)), std::string::npos) << refused.error();

  // The same key id with another key's bytes still fails on the signature itself.
  PublicKey forged = key_of(other);
  forged.key = pub.key;
  EXPECT_FALSE(verify_file(file, forged, *signature));
}

TEST_F(SignatureCheck, StreamedChunksCheckLikeTheWholeFile) {
  const std::string content = "abcdefghij0123456789";
  const auto file = write(dir.path(), "p.exe", content);
  auto signature = read_signature(key.sign(file));
  ASSERT_TRUE(signature);
  Verifier verifier(key_of(key), *signature);
  for (std::size_t i = 0; i < content.size(); i += 3)
    verifier.update(std::span<const char>(content.data() + i, std::min<std::size_t>(3, content.size() - i)));
  EXPECT_TRUE(verifier.finish());
}

TEST_F(SignatureCheck, LegacySignaturesAreRefused) {
  const auto file = write(dir.path(), "p.exe", "old style");
  auto signature = read_signature(key.sign(file, true));
  ASSERT_FALSE(signature);
  EXPECT_NE(signature.error().find("legacy"), std::string::npos) << signature.error();
}

TEST(MinisignTexts, MalformedKeysAndSignaturesAreRefused) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> keys = {
      {"empty", ""},
      {"one line", "untrusted comment: k\n"},
      {"no comment prefix", "comment: k\nRWQY5S32wJ4p7RkxKWRQA1vqBw05+Q/4p9wOtWg1jkG7Q/ThIcSyBvln\n"},
      {"short key", "untrusted comment: k\nRWQY5S32wJ4p7RkxKWRQA1vqBw05\n"},
      {"not base64", "untrusted comment: k\nRWQY5S32wJ4p7Rkx!WRQA1vqBw05+Q/4p9wOtWg1jkG7Q/ThIcSyBvln\n"},
      {"other algorithm", "untrusted comment: k\nAAAY5S32wJ4p7RkxKWRQA1vqBw05+Q/4p9wOtWg1jkG7Q/ThIcSyBvln\n"},
  };
  for (const auto& c : keys) EXPECT_FALSE(read_public_key(c.text)) << c.name;
  EXPECT_TRUE(read_public_key("untrusted comment: k\r\nRWQY5S32wJ4p7RkxKWRQA1vqBw05+Q/4p9wOtWg1jkG7Q/ThIcSyBvln\r\n"))
      << "CRLF line ends";

  const std::vector<Case> signatures = {
      {"empty", ""},
      {"three lines", "untrusted comment: s\nRUQ=\ntrusted comment: t\n"},
      {"short signature line", "untrusted comment: s\nRUQY5S32\ntrusted comment: t\nAAAA\n"},
      {"trusted line missing its prefix", "untrusted comment: s\nRUQY\ncomment: t\nAAAA\n"},
  };
  for (const auto& c : signatures) EXPECT_FALSE(read_signature(c.text)) << c.name;
}

TEST(MinisignTexts, Base64WithAndWithoutPadding) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"padded", "aGk=", "hi"},
      {"unpadded", "aGk", "hi"},
      {"two padding", "aA==", "h"},
      {"trailing newline", "aGk=\n", "hi"},
      {"lone sextet", "aGkAa", std::nullopt},
      {"data after padding", "aG=k", std::nullopt},
      {"stray character", "aG k", std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64_text(c.text);
    if (c.bytes) {
      ASSERT_TRUE(decoded) << c.name;
      EXPECT_EQ(*decoded, *c.bytes) << c.name;
    } else {
      EXPECT_FALSE(decoded) << c.name;
    }
  }
}

TEST(UpdateVersions, SemanticVersionOrder) {
  struct Case {
    const char* older;
    const char* newer;
  };
  const std::vector<Case> cases = {
      {"1.1.3", "1.1.4"},
      {"1.1.3", "1.2.0"},
      {"1.9.9", "2.0.0"},
      {"1.1.3", "1.1.10"},
      {"1.2.0-beta", "1.2.0"},
      {"1.2.0-1", "1.2.0-beta"},
      {"1.2.0-beta.2", "1.2.0-beta.11"},
      {"1.2.0-beta", "1.2.0-beta.1"},
      {"1.1.3", "v1.1.4"},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.older);
    auto b = parse_version(c.newer);
    ASSERT_TRUE(a && b) << c.older << " / " << c.newer;
    EXPECT_LT(compare_versions(*a, *b), 0) << c.older << " < " << c.newer;
    EXPECT_GT(compare_versions(*b, *a), 0) << c.newer << " > " << c.older;
  }
  EXPECT_EQ(compare_versions(*parse_version("1.1.3+build.7"), *parse_version("1.1.3")), 0) << "build metadata";
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-beta..1", "1.2.3-01", "-1.2.3"})
    EXPECT_FALSE(parse_version(bad)) << '"' << bad << '"';
}

TEST(UpdateManifestReader, RequiredFieldsAndHttpsPackage) {
  const nlohmann::json good = {{"version", "1.2.0"},
                               {"notes", "Fixes"},
                               {"pub_date", "2026-12-20T10:00:00Z"},
                               {"url", "https://u.example/files/v1/MyKestrix_1.2.0_x64-setup.exe"},
                               {"signature", "c2ln"}};
  auto m = manifest_from_json(good);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version.text, "1.2.0");
  EXPECT_EQ(m->notes, "Fixes");
  EXPECT_EQ(m->raw, good);

  struct Case {
    const char* name;
    nlohmann::json patch;
  };
  const std::vector<Case> cases = {
      {"no version", {{"version", nullptr}}},
      {"bad version", {{"version", "one"}}},
      {"no url", {{"url", nullptr}}},
      {"http package", {{"url", "http://u.example/p.exe"}}},
      {"no signature", {{"signature", nullptr}}},
      {"empty signature", {{"signature", ""}}},
  };
  for (const auto& c : cases) {
    nlohmann::json j = good;
    for (auto& [k, v] : c.patch.items()) {
      if (v.is_null())
        j.erase(k);
      else
        j[k] = v;
    }
    EXPECT_FALSE(manifest_from_json(j)) << c.name;
  }
  EXPECT_FALSE(manifest_from_json(nlohmann::json::array())) << "not an object";
}

TEST(UpdateManifestReader, PackageFileNames) {
  EXPECT_EQ(package_file_name("https://u.example/files/v1/MyKestrix_1.2.0_x64-setup.exe?sig=1"),
            "MyKestrix_1.2.0_x64-setup.exe");
  EXPECT_EQ(package_file_name("https://u.example/a/..%2F..%2Fevil.exe"), ".._2F.._2Fevil.exe");
  EXPECT_EQ(package_file_name("https://u.example/"), "update-package.exe");
  EXPECT_EQ(package_file_name("https://u.example/.."), "update-package.exe");
}

}  // namespace
}  // namespace mykestrix::shell::updater
