// SHA-256 against the test vectors of FIPS 180-4's examples, whole and fed piece by piece.
#include <gtest/gtest.h>

#include <string>

#include "crypto/sha256.h"

namespace mykestrix::crypto {
namespace {

struct Vector {
  std::string text;
  std::string digest;
};

const Vector vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, StandardVectorsWholeAndInPieces) {
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.text.substr(0, 20) + " (" + std::to_string(v.text.size()) + " bytes)");
    EXPECT_EQ(sha256_hex(v.text), v.digest);
    Sha256 pieces;
    for (std::size_t at = 0; at < v.text.size(); at += 997) pieces.update(std::string_view(v.text).substr(at, 997));
    EXPECT_EQ(pieces.hex_digest(), v.digest);
  }
}

TEST(Sha256, MovedDigestKeepsWhatWasFed) {
  Sha256 first;
  first.update("ab");
  Sha256 moved = std::move(first);
  moved.update(std::as_bytes(std::span("c", 1)));
  EXPECT_EQ(moved.hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace mykestrix::crypto
