/*
 * Drives RegistryKey against a settings store that belongs to the test: values are set through one
 * key, the environment is restarted, and another key reads them back. The tests pin down return
 * values, buffer contents and name matching, and some also look at the saved file. The last one
 * covers ClassesRoot, where the user's own keys are asked before a replaceable source.
 */
#include "registry_key.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "reg_file_format.h"
#include "registry_store.h"
#include "support/store_env.h"

namespace talve {
namespace {

constexpr const char* kKey = "SoftWare\\KOVA\\TALVE";

// Each test gets a new fixture and with it a new StoreEnv, so no test sees keys stored by another.
class RegistryKeyTest : public ::testing::Test {
 protected:
  // Stores a value under kKey and saves it, as an earlier run would have.
  void Store(const char* name, std::uint32_t type, const std::string& bytes) {
    // A failed ASSERT here leaves only Store, not the test that called it. A null name means the
    // key's default value.
    RegistryKey key;
    ASSERT_NE(key.OpenOrCreate(RegistryRoot::CurrentUser, kKey), nullptr);
    ASSERT_EQ(key.SetValue(name, type, bytes.data(), bytes.size()), 0);
    key.Close();
    env_.Restart();
  }

  test::StoreEnv env_;
};

TEST_F(RegistryKeyTest, TextReadZeroFillsTheBufferAndRefusesASmallOne) {
  Store("Text", kRegSz, std::string("abc\0", 4));
  RegistryKey key;
  ASSERT_NE(key.Open(RegistryRoot::CurrentUser, kKey), nullptr);
  char buffer[10];
  // Filled with 'x' so that the zeros after the four stored bytes can only have come from
  // QueryValue.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(key.QueryValue("Text", kRegSz, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 10), std::string("abc\0\0\0\0\0\0\0", 10));

  char small[3] = {'x', 'y', 'z'};
  EXPECT_EQ(key.QueryValue("Text", kRegSz, small, sizeof small), -1);
  EXPECT_EQ(std::string(small, 3), "xyz");  // nothing read
  EXPECT_EQ(key.QueryValue("Missing", kRegSz, buffer, sizeof buffer), -1);
}

TEST_F(RegistryKeyTest, SizeQueryWithoutBufferAndBinaryKeepsTheRestOfTheBuffer) {
  std::string record(2328, '\x5a');
  Store("Config", kRegBinary, record);
  RegistryKey key;
  ASSERT_NE(key.Open(RegistryRoot::CurrentUser, kKey), nullptr);
  // With no buffer the call returns the stored size, so a caller can ask first and allocate after.
  EXPECT_EQ(key.QueryValue("Config", kRegBinary, nullptr, 0), 2328);
  std::string buffer(3000, '\x11');
  // Asks for text, but the value was stored as binary: the read succeeds and the last 672 of 3000
  // bytes stay as they were. Zero filling thus follows the stored type, not the requested one.
  EXPECT_EQ(key.QueryValue("config", kRegSz, buffer.data(), buffer.size()), 2328);
  EXPECT_EQ(buffer.substr(0, 2328), record);
  EXPECT_EQ(buffer.substr(2328), std::string(672, '\x11'));
}

TEST_F(RegistryKeyTest, QueryStringCases) {
  Store(nullptr, kRegSz, std::string("\"C:\\App\\app.exe\" %SystemRoot% %1\0", 34));
  Store("Raw", kRegBinary, "\x01\x02");
  Store("Eight", kRegSz, "12345678");  // no NUL, fills an 8-byte scratch buffer
  // One byte of the scratch buffer is kept for the NUL. With 5 bytes, "ab関" has room for 4: two
  // letters and two thirds of 関, which is dropped whole. Variables such as %SystemRoot% come back
  // unexpanded.
  struct Case {
    const char* name;
    const char* defaultText;
    std::uint32_t scratch;
    std::string expected;
  } cases[] = {
      {nullptr, nullptr, 1024, "\"C:\\App\\app.exe\" %SystemRoot% %1"},
      {"Missing", nullptr, 1024, ""},
      {"Missing", "fallback", 1024, "fallback"},
      {"Raw", nullptr, 1024, "\x01\x02"},
      {"Eight", nullptr, 8, "1234567"},
      {"Missing", "0123456789", 8, "0123456"},
      {"Missing", "ab関", 5, "ab"},  // never half a character
      {nullptr, nullptr, 10, ""},    // too large for the buffer: failed
  };
  for (const Case& c : cases) {
    RegistryKey key(c.scratch);
    ASSERT_NE(key.Open(RegistryRoot::CurrentUser, kKey), nullptr);
    const char* text = key.QueryString(c.name, c.defaultText);
    EXPECT_EQ(text, c.expected) << (c.name ? c.name : "(default)") << " / " << c.scratch;
    // Looks at the end of the whole scratch buffer, not of the text, so the result has to start at
    // the buffer's first byte even when the read failed.
    EXPECT_EQ(text[c.scratch - 1], '\0');
  }
  RegistryKey noScratch;
  ASSERT_NE(noScratch.Open(RegistryRoot::CurrentUser, kKey), nullptr);
  // Without a scratch buffer there is nowhere to put text, so neither the stored value nor the
  // fallback is returned.
  EXPECT_STREQ(noScratch.QueryString(nullptr, "x"), "");
}

TEST_F(RegistryKeyTest, OpenNeverCreatesAndOpenOrCreateMakesAnEmptyKey) {
  RegistryKey key;
  EXPECT_EQ(key.Open(RegistryRoot::CurrentUser, kKey), nullptr);
  // On a key that isn't open, reads and writes fail with -1, while Close still reports success.
  EXPECT_EQ(key.QueryValue("Config", kRegBinary, nullptr, 0), -1);
  EXPECT_EQ(key.SetValue("Config", kRegBinary, "x", 1), -1);
  EXPECT_EQ(key.Close(), 0);
  EXPECT_NE(access(env_.File().c_str(), F_OK), 0) << "nothing written for a failed open";

  ASSERT_NE(key.OpenOrCreate(RegistryRoot::CurrentUser, kKey), nullptr);
  EXPECT_EQ(key.QueryValue("Config", kRegBinary, nullptr, 0), -1);
  EXPECT_EQ(key.Close(), 0);
  EXPECT_EQ(key.Close(), 0);  // twice is harmless
  EXPECT_EQ(key.Handle(), nullptr);

  env_.Restart();
  // The key was saved although it holds no value, and its parent can be opened as well.
  EXPECT_NE(key.Open(RegistryRoot::CurrentUser, "software\\kova\\talve"), nullptr);
  EXPECT_NE(key.Open(RegistryRoot::CurrentUser, "SoftWare\\KOVA"), nullptr);
  // An empty part in a path, from a doubled or leading backslash, is refused rather than skipped.
  EXPECT_EQ(key.Open(RegistryRoot::CurrentUser, "SoftWare\\\\KOVA"), nullptr);
  EXPECT_EQ(key.Open(RegistryRoot::CurrentUser, "\\SoftWare"), nullptr);
  std::string file = test::ReadAll(env_.File());
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\SoftWare\\KOVA\\TALVE]\n"), std::string::npos) << file;
}

TEST_F(RegistryKeyTest, ValuesSurviveARestartWithTheirTypeAndFirstSpelling) {
  Store("Config", kRegBinary, std::string(2328, '\0'));
  // Replaces all 2328 bytes with three, but the name in the file stays "Config".
  Store("CONFIG", kRegBinary, std::string("\0\x01\xff", 3));
  Store("Odd", 11, "12345678");
  RegistryKey key;
  ASSERT_NE(key.Open(RegistryRoot::CurrentUser, "SOFTWARE\\KOVA\\TALVE"), nullptr);
  char buffer[16];
  EXPECT_EQ(key.QueryValue("config", kRegBinary, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), std::string("\0\x01\xff", 3));
  // Type 11 can be read by asking for binary; the file shows it as hex(b).
  EXPECT_EQ(key.QueryValue("odd", kRegBinary, buffer, sizeof buffer), 8);
  std::string file = test::ReadAll(env_.File());
  EXPECT_NE(file.find("\"Config\"=hex:00,01,ff\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Odd\"=hex(b):31,32,33,34,35,36,37,38\n"), std::string::npos) << file;
}

class FakeClasses : public ClassesRootSource {
 public:
  bool ReadKey(std::string_view path, std::map<std::string, RegValue>* values) override {
    // Folds the path first, as the test also opens the key as ".TXT". For other keys it returns
    // false and leaves the map untouched.
    if (FoldRegName(path) != ".txt") return false;
    (*values)[""] = RegValue{"", kRegSz, std::string("txtfile\0", 8)};
    return true;
  }
};

TEST_F(RegistryKeyTest, ClassesRootAsksTheUserKeysFirstThenTheSource) {
  RegistryKey key(1024);
  EXPECT_EQ(key.Open(RegistryRoot::ClassesRoot, ".txt"), nullptr);  // no source yet
  SetClassesRootSource(std::make_shared<FakeClasses>());
  ASSERT_NE(key.Open(RegistryRoot::ClassesRoot, ".TXT"), nullptr);
  EXPECT_STREQ(key.QueryString(nullptr, nullptr), "txtfile");
  EXPECT_EQ(key.SetValue(nullptr, kRegSz, "x", 2), -1);  // read-only
  // Neither the user's keys nor the source know .doc, so the open fails.
  EXPECT_EQ(key.Open(RegistryRoot::ClassesRoot, ".doc"), nullptr);

  RegistryKey user;
  ASSERT_NE(user.OpenOrCreate(RegistryRoot::CurrentUser, "Software\\Classes\\.txt"), nullptr);
  user.SetValue(nullptr, kRegSz, "mine", 5);
  user.Close();
  // Opened again after the user key was made: its value now hides the one from the source.
  ASSERT_NE(key.Open(RegistryRoot::ClassesRoot, ".txt"), nullptr);
  EXPECT_STREQ(key.QueryString(nullptr, nullptr), "mine");
  // The source is shared by all keys rather than owned by this one, so it is taken out again for
  // the tests that follow.
  SetClassesRootSource(nullptr);
}

}  // namespace
}  // namespace talve
