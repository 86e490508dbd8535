// SHA-256 against the standard's test vectors, fed whole, byte by byte and
// from a file.
#include "sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_tree.h"

namespace talve::test {
namespace {

struct Vector {
  std::string input;
  const char* digest;
};

// Padding adds one byte and an eight-byte length, so 55 bytes still fit a 64-byte block (55 + 1 +
// 8) while 56 need a second one; 119 fills two blocks exactly in the same way.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // Lengths at the padding's edges (digests from another implementation).
    {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
    {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
    {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
};

TEST(Sha256Test, StandardVectors) {
  for (const Vector& v : kVectors) {
    // The input is cut to 20 bytes here because one vector is a million long; the size tells the
    // runs of x apart.
    SCOPED_TRACE(v.input.substr(0, 20) + " (" + std::to_string(v.input.size()) + " bytes)");
    EXPECT_EQ(HexDigest(Sha256Of(v.input)), v.digest);
  }
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 200u}) {
    std::string input;
    // Since 7 is odd, the bytes of an input this short are all different, so swapped or repeated
    // pieces change what is hashed.
    for (std::size_t n = 0; n < length; ++n) input += static_cast<char>(n * 7 + 1);
    Sha256Digest whole = Sha256Of(input);
    // The cuts at 0 and at length make one Update empty, which must not affect the digest.
    for (std::size_t cut = 0; cut <= length; ++cut) {
      Sha256 hash;
      hash.Update(input.data(), cut);
      hash.Update(input.data() + cut, length - cut);
      ASSERT_EQ(hash.Finish(), whole) << length << " bytes cut at " << cut;
    }
  }
}

TEST(Sha256Test, FileFromItsStartWhateverItsOffset) {
  TempTree tree;
  std::string text(300000, 'a');
  std::string path = tree.Write("f", text);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Hashing from here would cover 298766 bytes instead of 300000 and give another digest; the
  // offset must also still be 1234 afterwards.
  ASSERT_EQ(lseek(fd, 1234, SEEK_SET), 1234);
  Sha256Digest digest{};
  ASSERT_TRUE(Sha256OfFile(fd, digest));
  EXPECT_EQ(digest, Sha256Of(text));
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 1234);
  close(fd);
}

}  // namespace
}  // namespace talve::test
