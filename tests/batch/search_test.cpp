// talve-batch as a program: its arguments, output streams and exit status.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_runner.h"
#include "support/temp_tree.h"

namespace talve {
namespace {

using test::BatchRun;
using test::RunBatch;

// Runs the batch program as a user would and compares its exit status, standard output and
// standard error with what each command line should give. The fixture checks that the program is
// built and fills one folder with small files, while a second, empty folder serves as the working
// directory, so results cannot depend on where the program starts. Most tests walk a table: they
// put the real folder in place of "@", run, and attach the command line and both streams to any
// failure through Describe. Results are expected on standard output, status and error texts on
// standard error. Tests that need the regular expression library skip that part when it is not
// built.
std::string BinaryDir() {
  const char* dir = std::getenv("TALVE_TEST_BINARY_DIR");
  return dir ? std::string(dir) + "/bin" : std::string();
}

// Arguments are quoted one by one, so an empty argument or one with spaces stays visible in a
// failure message.
std::string Describe(const std::vector<std::string>& args, const BatchRun& run) {
  std::ostringstream text;
  text << "talve-batch";
  for (const std::string& arg : args) text << " '" << arg << "'";
  text << "\nexit " << run.exitCode << "\nstdout:\n" << run.out << "stderr:\n" << run.err;
  return text.str();
}

// GoogleTest makes a new fixture object for each test, so the trees are fresh per test but shared
// by all the cases of its table. A case that changed a file would affect those after it.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a missing program gives one clear
    // message instead of a failure for every case.
    if (access((BinaryDir() + "/talve-batch").c_str(), X_OK) != 0) {
      FAIL() << "talve-batch not built in " << BinaryDir();
    }
    tree_.Write("a.txt", "first needle\nnothing\nNeedle again\n");
    tree_.Write("b.c", "int needle;\n");
    tree_.Write("skip.dll", "needle\n");
    // The length is given because a string built from the bare literal would end at its first NUL
    // and be empty. The three NULs put "bytes" at offset 3, the number the binary search must
    // print.
    tree_.Write("data.bin", std::string("\0\0\0bytes", 8));
    tree_.Write("sub/deep.txt", "deep needle\n");
  }

  test::TempTree tree_;
  test::TempTree elsewhere_;  // where the program is started
};

struct BatchCase {
  std::vector<std::string> args;  // FOLDER is written as "@"
  int exitCode;
  std::string out;                  // exact standard output; "@" stands for the folder
  std::vector<std::string> errHas;  // pieces standard error must hold
};

TEST_F(BatchTest, SearchesAsTheDialogDoes) {
  const BatchCase cases[] = {
      {{"@", "needle"},
       0,
       "a.txt[1]: first needle\na.txt[3]: Needle again\nb.c[1]: int needle;\n"
       "skip.dll[1]: needle\n",
       {"status0: 検索終了(検索時間:", "ms)\n", "status1: 検出数(4):検出ファイル数(3)\n"}},
      {{"--case", "--mask", "*.TXT", "@", "Needle"},
       0,
       "a.txt[3]: Needle again\n",
       {"status1: 検出数(1):検出ファイル数(1)\n"}},
      {{"--exclude", "DLL BIN", "--one-hit", "@", "needle"},
       0,
       "a.txt[1]: first needle\nb.c[1]: int needle;\n",
       {"status1: 検出数(2):検出ファイル数(2)\n"}},
      {{"--subfolders", "--mask", "*.txt", "@", "deep"},
       0,
       "@/sub/deep.txt[1]: deep needle\n",
       {"status1: 検出数(1):検出ファイル数(1)\n"}},
      {{"--mask", "sub/*.txt", "@", "needle"}, 0, "deep.txt[1]: deep needle\n", {}},
      {{"--binary", "--case", "@", "BYTES"},
       0,
       "data.bin:3バイト目\n",
       {"status1: 検出数(1):検出ファイル数(1)\n"}},
      {{"@", "absent"}, 1, "", {"status1: 検出数(0):検出ファイル数(0)\n"}},
      {{"--", "@", "-needle"}, 1, "", {"status1: 検出数(0):検出ファイル数(0)\n"}},
      {{"@", ""}, 2, "", {"検索文字列を入力してください。\n"}},
      {{"@/nosuch", "needle"}, 2, "", {"ディレクトリの移動に失敗しました。\n"}},
      {{"--mask", "nosuch/*.c", "@", "needle"},
       2,
       "",
       {"正しいディレクトリを指定してください。\n"}},
      {{}, 2, "", {"usage: talve-batch"}},
      {{"@"}, 2, "", {"usage: talve-batch"}},
      {{"--bogus", "@", "needle"}, 2, "", {"unknown option --bogus", "usage: talve-batch"}},
      {{"@", "needle", "--mask"}, 2, "", {"--mask needs a value"}},
      // Files of plain ASCII read alike with the encoding detection and without.
      {{"--encoding", "auto", "--mask", "*.txt", "@", "needle"},
       0,
       "a.txt[1]: first needle\na.txt[3]: Needle again\n",
       {"status1: 検出数(2):検出ファイル数(1)\n"}},
      {{"--encoding", "system", "--mask", "*.txt", "@", "needle"},
       0,
       "a.txt[1]: first needle\na.txt[3]: Needle again\n",
       {"status1: 検出数(2):検出ファイル数(1)\n"}},
  };
  for (const BatchCase& c : cases) {
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      // Only a leading "@" is replaced and the rest is kept, so "@/nosuch" becomes a path below
      // the folder.
      if (arg.rfind("@", 0) == 0) arg = tree_.Root() + arg.substr(1);
    }
    BatchRun run = RunBatch(args, elsewhere_.Root());
    SCOPED_TRACE(Describe(args, run));
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::string expectedOut = c.out;
    // The search goes on behind the inserted path, so an "@" that happened to be part of the
    // folder's own name would not be expanded again.
    for (std::size_t at = expectedOut.find('@'); at != std::string::npos;
         at = expectedOut.find('@', at + tree_.Root().size())) {
      expectedOut.replace(at, 1, tree_.Root());
    }
    // The whole output is compared, so the order of files and lines counts as well as their text.
    EXPECT_EQ(run.out, expectedOut);
    for (const std::string& piece : c.errHas) {
      EXPECT_NE(run.err.find(piece), std::string::npos) << piece;
    }
    // A failed request starts no job, so there is no status to show.
    if (c.exitCode == 2) {
      EXPECT_EQ(run.err.find("\nstatus0: "), std::string::npos);
    }
  }
}

// grep's default colours, part by part: "\33[<sgr>m\33[K" before, "\33[m\33[K" after.
std::string Sgr(const std::string& color, const std::string& text) {
  // "\33[K" clears to the end of the line and follows both the start and the reset, as grep writes
  // it. Each part is reset on its own, so no colour can run on into the next one.
  return "\33[" + color + "m\33[K" + text + "\33[m\33[K";
}

// "name[line]: text" coloured, `match` the marked part of the text.
std::string ColoredHit(const std::string& name, int line, const std::string& before,
                       const std::string& match, const std::string& after) {
  return Sgr("35", name) + Sgr("36", "[") + Sgr("32", std::to_string(line)) + Sgr("36", "]:") +
         " " + before + Sgr("01;31", match) + after + "\n";
}

// --color, byte for byte: the file magenta, the separators cyan, the line
// number or offset green, the match bold red; never and auto into a file
// leave today's lines as they are.
TEST_F(BatchTest, ColoursResultsAsGrepDoes) {
  // Shift_JIS: これは前の検索結果です。
  tree_.Write("jp/sjis.txt",
              "\x82\xB1\x82\xEA\x82\xCD\x91\x4F\x82\xCC\x8C\x9F\x8D\xF5\x8C\x8B\x89\xCA\x82\xC5"
              "\x82\xB7\x81\x42\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x82\xC5\x82\xB7\n");
  // Shared by the cases that must not colour, which makes them equal byte for byte to the output
  // without the option.
  const std::string plain =
      "a.txt[1]: first needle\na.txt[3]: Needle again\nb.c[1]: int needle;\n"
      "skip.dll[1]: needle\n";
  // The value of --color has to be joined with "=". A bare --color takes nothing from the next
  // argument, so in "--color auto @ needle" the word auto counts as a third operand and the
  // request is refused. The Shift_JIS line is expected in UTF-8, with the colours around the
  // converted match.
  const BatchCase cases[] = {
      {{"--color=always", "@", "needle"},
       0,
       ColoredHit("a.txt", 1, "first ", "needle", "") +
           ColoredHit("a.txt", 3, "", "Needle", " again") +
           ColoredHit("b.c", 1, "int ", "needle", ";") +
           ColoredHit("skip.dll", 1, "", "needle", ""),
       {"status1: 検出数(4):検出ファイル数(3)\n"}},
      {{"--colour=always", "--subfolders", "--mask", "*.txt", "@", "deep"},
       0,
       ColoredHit("@/sub/deep.txt", 1, "", "deep", " needle"),
       {}},
      {{"--color=always", "--mask", "jp/*.txt", "@", "検索"},
       0,
       ColoredHit("sjis.txt", 1, "これは前の", "検索", "結果です。日本語の文章です"),
       {}},
      {{"--color=always", "--binary", "--case", "@", "BYTES"},
       0,
       Sgr("35", "data.bin") + Sgr("36", ":") + Sgr("32", "3") + "バイト目\n",
       {}},
      {{"--color=never", "@", "needle"}, 0, plain, {}},
      {{"--color=auto", "@", "needle"}, 0, plain, {}},  // standard output is a file
      {{"--color", "@", "needle"}, 0, plain, {}},
      {{"--color=sometimes", "@", "needle"}, 2, "", {"--color needs auto, always or never"}},
      {{"--color", "auto", "@", "needle"}, 2, "", {"expected FOLDER and STRING"}},
  };
  for (const BatchCase& c : cases) {
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg.rfind("@", 0) == 0) arg = tree_.Root() + arg.substr(1);
    }
    BatchRun run = RunBatch(args, elsewhere_.Root());
    SCOPED_TRACE(Describe(args, run));
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::string expectedOut = c.out;
    for (std::size_t at = expectedOut.find('@'); at != std::string::npos;
         at = expectedOut.find('@', at + tree_.Root().size())) {
      expectedOut.replace(at, 1, tree_.Root());
    }
    EXPECT_EQ(run.out, expectedOut);
    for (const std::string& piece : c.errHas) {
      EXPECT_NE(run.err.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(run.err.find('\33'), std::string::npos);  // the status lines stay plain
  }
}

// Standard output on a terminal (a pseudo-terminal here): auto colours it,
// unless NO_COLOR is set to a non-empty value.
TEST_F(BatchTest, AutoColoursATerminalUnlessNoColor) {
  // Both NO_COLOR unset and NO_COLOR set to nothing expect this text; only the value 1 turns the
  // colours off.
  const std::string colored = ColoredHit("b.c", 1, "int ", "needle", ";");
  const struct {
    std::vector<std::string> env;
    std::string out;
  } cases[] = {
      {{}, colored},
      {{"NO_COLOR="}, colored},
      {{"NO_COLOR=1"}, "b.c[1]: int needle;\n"},
  };
  for (const auto& c : cases) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The other end can be opened only after grantpt and unlockpt.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
    // at once.
    const std::string slavePath = ptsname(master);
    // Held open so that what the program wrote waits here; raw, so that line
    // feeds come through as written.
    const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    std::vector<std::string> env = {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + tree_.Root(),
                                    "XDG_STATE_HOME=" + tree_.Path("state")};
    env.insert(env.end(), c.env.begin(), c.env.end());
    // The terminal's path is passed as the place for standard output, so the program itself sees a
    // terminal there. Nothing reads the other end until the run is over, so the output must stay
    // small enough for the terminal's buffer; the mask *.c keeps it to one line.
    BatchRun run = test::RunProgram(test::BatchProgram(),
                                    {"--color=auto", "--mask", "*.c", tree_.Root(), "needle"}, env,
                                    elsewhere_.Root(), slavePath);
    std::string out;
    // The terminal is still held open on the other side, so a blocking read would wait forever
    // once the output is used up. Non-blocking, it returns -1 instead and ends the loop.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(got));
    }
    close(slave);
    close(master);
    SCOPED_TRACE(Describe({"--color=auto"}, run));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(out, c.out);
  }
}

// The boxes of the dialog hold no more than their buffers: 255 bytes for the
// search and replacement strings, 767 for the file mask and the extensions.
TEST_F(BatchTest, TextsLongerThanTheirBoxesAreRefused) {
  // 86 characters of three bytes each exceed the limit of 255 although the count of characters is
  // far below it, which shows that the limit is on UTF-8 bytes.
  std::string kanji86;  // 258 bytes of UTF-8
  for (int i = 0; i < 86; ++i) kanji86 += "検";
  // The limits are tried at their last accepted length and one byte beyond, 255 and 256 or 767 and
  // 768. Accepted texts match nothing and so exit with 1, which tells them from a refusal with 2.
  // The overlong replacement is paired with "needle", which does occur, so a run that went ahead
  // would change a.txt.
  const BatchCase cases[] = {
      {{"@", std::string(255, 'z')}, 1, "", {"status1: 検出数(0):検出ファイル数(0)\n"}},
      {{"@", std::string(256, 'z')}, 2, "", {"STRING is longer than 255 bytes"}},
      {{"@", kanji86}, 2, "", {"STRING is longer than 255 bytes"}},
      {{"--replace", std::string(255, 'r'), "@", "absent"}, 1, "", {}},
      {{"--replace", std::string(256, 'r'), "@", "needle"},
       2,
       "",
       {"--replace TEXT is longer than 255 bytes"}},
      {{"--mask", std::string(767, 'm'), "@", "needle"}, 1, "", {}},
      {{"--mask", std::string(768, 'm'), "@", "needle"},
       2,
       "",
       {"--mask TEXT is longer than 767 bytes"}},
      {{"--exclude", std::string(768, 'e'), "@", "needle"},
       2,
       "",
       {"--exclude TEXT is longer than 767 bytes"}},
  };
  for (const BatchCase& c : cases) {
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg == "@") arg = tree_.Root();
    }
    BatchRun run = RunBatch(args, elsewhere_.Root());
    SCOPED_TRACE(Describe(args, run));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    for (const std::string& piece : c.errHas) {
      EXPECT_NE(run.err.find(piece), std::string::npos) << piece;
    }
    // A refused text searches nothing and changes nothing.
    if (c.exitCode == 2) {
      EXPECT_EQ(run.err.find("\nstatus0: "), std::string::npos);
    }
  }
  // One check after the loop is enough, since the cases share the tree and any replace among them
  // would still show here.
  EXPECT_EQ(test::ReadAll(tree_.Path("a.txt")), "first needle\nnothing\nNeedle again\n");
}

TEST_F(BatchTest, HelpPrintsTheUsage) {
  BatchRun run = RunBatch({"--help"}, elsewhere_.Root());
  SCOPED_TRACE(Describe({"--help"}, run));
  EXPECT_EQ(run.exitCode, 0);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(run.out.rfind("usage: talve-batch", 0), 0u);
  // A selection, not the full list: --color and --regex-replace, for example, are not looked for.
  for (const char* flag :
       {"--mask", "--case", "--subfolders", "--regex", "--fuzzy", "--binary", "--one-hit",
        "--exclude", "--replace", "--backup", "--version", "--encoding auto|system"}) {
    EXPECT_NE(run.out.find(flag), std::string::npos) << flag;
  }
  // Help that was asked for belongs on standard output, unlike the usage line that follows an
  // error.
  EXPECT_TRUE(run.err.empty());
}

// --version prints the version box's "major.minor" and ignores what follows it.
TEST_F(BatchTest, VersionPrintsMajorMinor) {
  const std::string expected = "talve-batch " + std::to_string(TALVE_VERSION_MAJOR) + "." +
                               std::to_string(TALVE_VERSION_MINOR) + "\n";
  // The first list names its type so that the loop can deduce the element type, which it cannot do
  // from bare inner braces. An unknown option after --version is never reached; placed before it,
  // the same option is an error, as BadUsagePointsToHelp checks.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"--version", "--bogus"}}) {
    BatchRun run = RunBatch(args, elsewhere_.Root());
    SCOPED_TRACE(Describe(args, run));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.err.empty());
  }
}

// Bad usage says what is wrong and where the options are, in two lines.
TEST_F(BatchTest, BadUsagePointsToHelp) {
  const std::string hint = "usage: talve-batch [OPTION]... FOLDER STRING; see talve-batch --help\n";
  // "dir" is not a real folder: these mistakes are reported before the folder matters. The values
  // of --encoding are matched with their case, so AUTO is refused, and leaving the value out gives
  // the same message as a wrong one.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "expected FOLDER and STRING"},
      {{"--bogus", "--version"}, "unknown option --bogus"},
      {{"dir", "needle", "--exclude"}, "--exclude needs a value"},
      {{"--backup", "dir", "needle"}, "--backup needs --replace"},
      {{"--encoding", "utf-8", "dir", "needle"}, "--encoding needs auto or system"},
      {{"--encoding", "AUTO", "dir", "needle"}, "--encoding needs auto or system"},
      {{"dir", "needle", "--encoding"}, "--encoding needs auto or system"},
  };
  for (const auto& c : cases) {
    BatchRun run = RunBatch(c.args, elsewhere_.Root());
    SCOPED_TRACE(Describe(c.args, run));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Compared whole rather than searched, so an extra line on standard error fails the test too.
    EXPECT_EQ(run.err, "talve-batch: " + c.error + "\n" + hint);
  }
}

TEST_F(BatchTest, ResultsThatCannotBeWrittenAreAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::vector<std::string> args = {tree_.Root(), "needle"};
  // Writing to /dev/full fails with "no space left on device". The search itself succeeds and has
  // hits to print, so the exit status 2 can come only from the lost output.
  BatchRun run = RunBatch(args, elsewhere_.Root(), "/dev/full");
  SCOPED_TRACE(Describe(args, run));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("cannot write the results"), std::string::npos);
}

TEST_F(BatchTest, RegularExpressions) {
  if (access((BinaryDir() + "/libjre32.so").c_str(), R_OK) != 0) {
    GTEST_SKIP() << "libjre32.so is not built";
  }
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string errHas;
  };
  // The same pattern "needle(" is an error as a regular expression, exit 2, but a valid search
  // without hits once --binary is given, exit 1.
  const Case cases[] = {
      // Regular expression implies case-sensitive.
      {{"--regex", "--mask", "*.txt", "@", "^N.*again$"},
       0,
       "a.txt[3]: Needle again\n",
       "status1: 検出数(1):検出ファイル数(1)\n"},
      {{"--regex", "@", "needle("}, 2, "", "正規表現に誤りがあります。\n"},
      // Binary clears the regular expression: "(" is then an ordinary byte.
      {{"--binary", "--regex", "@", "needle("}, 1, "", "status1: 検出数(0):検出ファイル数(0)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg == "@") arg = tree_.Root();
    }
    BatchRun run = RunBatch(args, elsewhere_.Root());
    SCOPED_TRACE(Describe(args, run));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.errHas), std::string::npos);
  }
}

TEST_F(BatchTest, LinesWithNulBytesAreFoundAndShownWhole) {
  test::TempTree tree;
  // The 17 bytes are 3 for "abc", 1 for the NUL, 12 for "after needle" and 1 for the line feed.
  // Without the count the string would end after "abc".
  tree.Write("n.txt", std::string("abc\0after needle\n", 17));
  std::vector<std::vector<std::string>> runs = {{tree.Root(), "needle"}};
  // Only the second run depends on the library, so the plain search is tested even where it is not
  // built.
  if (access((BinaryDir() + "/libjre32.so").c_str(), R_OK) == 0) {
    // The match lies behind the NUL, so a matcher that took it for the end of the line would find
    // nothing.
    runs.push_back({"--regex", tree.Root(), "af.er"});
  }
  for (const std::vector<std::string>& args : runs) {
    BatchRun run = RunBatch(args, elsewhere_.Root());
    SCOPED_TRACE(Describe(args, run));
    EXPECT_EQ(run.exitCode, 0);
    // The NUL is shown as U+2400, the visible symbol for it, so the rest of the line still
    // appears.
    EXPECT_EQ(run.out, "n.txt[1]: abc\u2400after needle\n");
  }
}

TEST_F(BatchTest, RegexLinesLeftUndecidedFailTheSearch) {
  if (access((BinaryDir() + "/libjre32.so").c_str(), R_OK) != 0) {
    GTEST_SKIP() << "libjre32.so is not built";
  }
  // (a*)*b matches both lines; the first costs the library its step budget.
  test::TempTree tree;
  // Nested stars can divide the 30 letters in exponentially many ways, and all of them fail at the
  // "!" before the search could reach the b behind it. The second line matches at once and shows
  // that the search goes on after giving up on a line.
  tree.Write("a.txt", "x" + std::string(30, 'a') + "!b\naab\n");
  std::vector<std::string> args = {"--regex", tree.Root(), "(a*)*b"};
  BatchRun run = RunBatch(args, elsewhere_.Root());
  SCOPED_TRACE(Describe(args, run));
  // An undecided line may hide a hit, so the run counts as failed even though a result was
  // printed.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "a.txt[2]: aab\n");
  const std::string told = "照合が複雑すぎるため、1ファイルの1行を判定できませんでした。";
  // The message is expected twice: here on a line of its own just before status0, and below inside
  // the status text after the search time.
  EXPECT_NE(run.err.find(told + "\nstatus0: 検索終了(検索時間:"), std::string::npos);
  EXPECT_NE(run.err.find("ms) " + told + "\n"), std::string::npos);
  EXPECT_NE(run.err.find("status1: 検出数(1):検出ファイル数(1)\n"), std::string::npos);
}

// Text in a file's own encoding is found whatever the pattern: after a UTF-8
// byte order mark, and in Shift_JIS with what Shift_JIS cannot express.
TEST_F(BatchTest, RegexFindsTextAfterAMarkAndBeyondTheFileCodePage) {
  if (access((BinaryDir() + "/libjre32.so").c_str(), R_OK) != 0) {
    GTEST_SKIP() << "libjre32.so is not built";
  }
  test::TempTree tree;
  // The literal is split because a hex escape takes every hex digit that follows, and the f of
  // "first" is one: joined, "\xBFf" would be read as a single escape.
  tree.Write("b.txt",
             "\xEF\xBB\xBF"
             "first line\n");
  tree.Write("s.txt", "\x8A\xBF\x8E\x9A needle\n");  // 漢字 needle in Shift_JIS
  // Each pattern must hit exactly one of the two files, since the output is compared whole.
  // "^first" matches only if the mark is not counted as part of the line. Shift_JIS has no é, yet
  // "é|needle" must still match through its other branch, and "[^é]needle" through the space
  // before the word.
  const std::pair<const char*, const char*> cases[] = {
      {"^first", "b.txt[1]: first line\n"},         {"\\p{Han}", "s.txt[1]: 漢字 needle\n"},
      {"é|needle", "s.txt[1]: 漢字 needle\n"},      {"[^é]needle", "s.txt[1]: 漢字 needle\n"},
      {"\\p{Greek}|字", "s.txt[1]: 漢字 needle\n"},
  };
  for (const auto& [pattern, out] : cases) {
    std::vector<std::string> args = {"--regex", tree.Root(), pattern};
    BatchRun run = RunBatch(args, elsewhere_.Root());
    SCOPED_TRACE(Describe(args, run));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, out);
  }
}

}  // namespace
}  // namespace talve
