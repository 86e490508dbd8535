// Opening a hit: the command built from a template or an association, the
// history after a start, and OpenHit's refusals and failure message.
#include "open_hit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>

#include "codepage.h"
#include "registry_key.h"
#include "registry_store.h"
#include "settings_store.h"
#include "string_table.h"
#include "support/desktop_env.h"
#include "support/memory_dialog.h"

namespace talve {
namespace {

using Words = CommandWords;

const std::string kAssociated = "関連づけられたｱﾌﾟﾘｹｰｼｮﾝ";  // UTF-8 is the code page here
const std::string kPathMix = "/d/a b \"q\" $(rm -rf x); `id` -n\xE3\x80\x80\nz.txt";

void SetUserClassValue(const std::string& key, const std::string& value) {
  RegistryKey registry;
  registry.OpenOrCreate(RegistryRoot::CurrentUser, ("Software\\Classes\\" + key).c_str());
  registry.SetValue(nullptr, kRegSz, value.c_str(), static_cast<std::uint32_t>(value.size() + 1));
}

// The desktop's associations and the user's own classes, made before GIO and
// the per-user store are first asked.
class Associations : public testing::Environment {
 public:
  void SetUp() override {
    SetCodePage(CodePageKind::Utf8);
    desktop = new test::DesktopEnv;  // XDG_CONFIG_HOME: also the per-user store's folder
    desktop->AddType("application/x-talve-probe", "*.talveprobe");
    desktop->AddType("application/x-talve-orphan", "*.orphan");
    desktop->AddType("application/x-talve-second", "*.second");
    desktop->AddDefaultApplication("probe.desktop", "/bin/sh --view %f",
                                   "application/x-talve-probe");
    desktop->AddDefaultApplication("second.desktop", "/bin/sh --second %f",
                                   "application/x-talve-second");
    desktop->AddType("text/x-talve-make", "Makefile");
    desktop->AddDefaultApplication("make.desktop", "/bin/sh --make %f", "text/x-talve-make");
    desktop->AddDefaultApplication("editor.desktop", "/bin/sh --edit %f", "text/plain");
    RegistryStore::ResetCurrentUser();
    SetUserClassValue(".hid", "HidFile");
    SetUserClassValue("HidFile\\shell\\open\\command", "C:\\HIDEMARU\\HIDEMARU.EXE %1");
    SetUserClassValue(".qhid", "QuotedHid");
    SetUserClassValue("QuotedHid\\shell\\open\\command",
                      "\"/opt/Hide Maru/HideMaru.exe\" -x \"%1\"");
    SetUserClassValue(".wrap", "Wrapped");
    SetUserClassValue("Wrapped\\shell\\open\\command", "Wrapper.sh --use HIDEMARU.EXE --own %1");
    SetUserClassValue(".quo", "Quoted");
    SetUserClassValue("Quoted\\shell\\open\\command", "viewer \"%1\" --again %1 %L %*");
    SetUserClassValue(".nop", "NoPath");
    SetUserClassValue("NoPath\\shell\\open\\command", "viewer --all");
    SetUserClassValue(".long", "LongCommand");
    SetUserClassValue("LongCommand\\shell\\open\\command",
                      "viewer " + std::string(2000, 'o') + " %1");
    // The user's command for a type the desktop knows wins over the desktop's.
    SetUserClassValue("application/x-talve-second\\shell\\open\\command", "mine %1");
    // A user key without a default value leaves the desktop's value in view.
    RegistryKey empty;
    empty.OpenOrCreate(RegistryRoot::CurrentUser, "Software\\Classes\\.talveprobe");
  }
  void TearDown() override {
    RegistryStore::ResetCurrentUser();
    delete desktop;
  }
  static test::DesktopEnv* desktop;
};
test::DesktopEnv* Associations::desktop = nullptr;
const testing::Environment* const kAssociations =
    testing::AddGlobalTestEnvironment(new Associations);

struct ExpandCase {
  const char* label;
  std::string appTemplate;
  std::string path;
  std::uint32_t lineNumber;
  Words words;
};

class ExpandAppCommandTest : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandAppCommandTest, GivesTheWords) {
  const ExpandCase& c = GetParam();
  EXPECT_EQ(ExpandAppCommand(c.appTemplate, c.path, c.lineNumber), c.words) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandAppCommandTest,
    testing::Values(
        ExpandCase{"jump option",
                   "hidemaru.exe /J%l:0 %f",
                   "/src/main.c",
                   120,
                   {"hidemaru.exe", "/J120:0", "/src/main.c"}},
        ExpandCase{"explorer",
                   "explorer /e,/select,%f",
                   "/src/main.c",
                   120,
                   {"explorer", "/e,/select,/src/main.c"}},
        ExpandCase{"binary hit",
                   "hidemaru.exe /J%l:0 %f",
                   "/src/a.bin",
                   0,
                   {"hidemaru.exe", "/J0:0", "/src/a.bin"}},
        ExpandCase{"root folder", "tool %d", "/readme.txt", 1, {"tool", ""}},
        ExpandCase{"only the first of each",
                   "tool %d %f %l %d %f %l",
                   "/s/a.c",
                   7,
                   {"tool", "/s", "/s/a.c", "7", "%d", "%f", "%l"}},
        ExpandCase{
            "%d brings in %f", "tool %d %f", "/a%fb/main.c", 3, {"tool", "/a/a%fb/main.cb", "%f"}},
        ExpandCase{
            "the path brings in %l", "tool %f %l", "/p/%l.txt", 7, {"tool", "/p/7.txt", "%l"}},
        ExpandCase{
            "percent in a name", "tool %f:%l", "/d/100%sure.txt", 3, {"tool", "/d/100%sure.txt:3"}},
        ExpandCase{
            "spaces, quotes, $( ), U+3000, newline", "tool %f", kPathMix, 2, {"tool", kPathMix}},
        ExpandCase{"quoted placeholder",
                   "\"/opt/My Tool/tool\" \"%f\" -l%l",
                   kPathMix,
                   2,
                   {"/opt/My Tool/tool", kPathMix, "-l2"}},
        ExpandCase{"line above 65535",
                   "tool +%l %f",
                   "/s/big.log",
                   70000,
                   {"tool", "+70000", "/s/big.log"}},
        ExpandCase{
            "placeholders are case-sensitive", "NOTEPAD.EXE %F", "/s/a", 1, {"NOTEPAD.EXE", "%F"}},
        ExpandCase{"no placeholder, leading spaces", "  tool  -x ", "/s/a", 1, {"tool", "-x"}},
        ExpandCase{"blank", "   ", "/s/a", 1, {}},
        ExpandCase{"a long path stays whole",
                   "tool %f",
                   "/" + std::string(3000, 'p') + ".c",
                   1,
                   {"tool", "/" + std::string(3000, 'p') + ".c"}}),
    [](const testing::TestParamInfo<ExpandCase>& info) { return std::to_string(info.index); });

TEST(AppEntryTest, TheFirstWordSelectsTheAssociation) {
  EXPECT_TRUE(IsAssociatedAppEntry(kAssociated));
  EXPECT_TRUE(IsAssociatedAppEntry("   " + kAssociated));
  EXPECT_TRUE(IsAssociatedAppEntry(kAssociated + " and more words"));
  EXPECT_FALSE(IsAssociatedAppEntry(kAssociated + "x"));
  EXPECT_FALSE(IsAssociatedAppEntry("\t" + kAssociated));
  EXPECT_FALSE(IsAssociatedAppEntry(""));
  EXPECT_FALSE(IsAssociatedAppEntry("notepad.exe %f"));
}

struct AssociationCase {
  const char* label;
  std::string path;
  Words words;
};

class AssociatedCommandTest : public testing::TestWithParam<AssociationCase> {};

TEST_P(AssociatedCommandTest, GivesTheWords) {
  const AssociationCase& c = GetParam();
  EXPECT_EQ(AssociatedCommand(c.path, 120), c.words) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssociatedCommandTest,
    testing::Values(
        AssociationCase{"hidemaru",
                        "/src/main.hid",
                        {"c:\\hidemaru\\hidemaru.exe", "/J120:0", "/src/main.hid"}},
        AssociationCase{"hidemaru, quoted path",
                        "/s/a b.qhid",
                        {"/opt/hide maru/hidemaru.exe", "/J120:0", "/s/a b.qhid"}},
        AssociationCase{"hidemaru anywhere drops the rest",
                        "/s/x.wrap",
                        {"wrapper.sh", "--use", "hidemaru.exe", "/J120:0", "/s/x.wrap"}},
        AssociationCase{
            "first %1 only", "/s/a b.quo", {"viewer", "/s/a b.quo", "--again", "%1", "%L", "%*"}},
        AssociationCase{"no %1", "/s/a.nop", {"viewer", "--all"}},
        AssociationCase{"a stored command above 1023 bytes",
                        "/s/a.long",
                        {"viewer", std::string(2000, 'o'), "/s/a.long"}},
        AssociationCase{"the desktop's application",
                        "/s/" + kPathMix + ".talveprobe",
                        {"/bin/sh", "--view", "/s/" + kPathMix + ".talveprobe"}},
        AssociationCase{
            "the user's command for a desktop type", "/s/a.second", {"mine", "/s/a.second"}},
        AssociationCase{"unknown extension", "/s/a.nosuchext", {"/s/a.nosuchext"}},
        AssociationCase{"type without application", "/s/a.orphan", {"/s/a.orphan"}},
        AssociationCase{"dot in a folder only", "/s/x.d/name", {"/s/x.d/name"}},
        AssociationCase{"no dot at all", "/s/name", {"/s/name"}}),
    [](const testing::TestParamInfo<AssociationCase>& info) { return std::to_string(info.index); });

struct EditorCase {
  const char* label;
  std::vector<std::string> programs;  // on PATH, executable
  std::vector<std::string> templates;
};

class EditorTemplatesTest : public testing::TestWithParam<EditorCase> {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    for (const std::string& program : GetParam().programs) {
      tree_.Write("bin/" + program, "#!/bin/sh\n");
      chmod(tree_.Path("bin/" + program).c_str(), 0755);
    }
    setenv("PATH", tree_.Path("bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  test::TempTree tree_;
  std::string oldPath_;
};

TEST_P(EditorTemplatesTest, OffersTheEditorsOnPathMostCommonFirst) {
  EXPECT_EQ(EditorTemplatesOnPath(), GetParam().templates) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorTemplatesTest,
    testing::Values(EditorCase{"none", {"not-an-editor"}, {}},
                    EditorCase{"mousepad alone", {"mousepad"}, {"mousepad --line=%l %f"}},
                    EditorCase{"desktops' editors in their order",
                               {"pluma", "mousepad", "kate", "gedit"},
                               {"gedit +%l %f", "kate -l %l %f", "mousepad --line=%l %f",
                                "pluma +%l %f"}}),
    [](const testing::TestParamInfo<EditorCase>& info) { return std::to_string(info.index); });

// Hits in real files whose names tell nothing of their type.
struct FileTypeCase {
  const char* label;
  std::string name;  // in a fresh folder
  std::string content;
  std::string option;  // of the application started; "" for the path itself
};

class AssociatedFileTypeTest : public testing::TestWithParam<FileTypeCase> {};

TEST_P(AssociatedFileTypeTest, ComesFromTheNameElseTheFirstBytes) {
  const FileTypeCase& c = GetParam();
  test::TempTree tree;
  tree.Write(c.name, c.content);
  const std::string path = tree.Path(c.name);
  const Words expected = c.option.empty() ? Words{path} : Words{"/bin/sh", c.option, path};
  EXPECT_EQ(AssociatedCommand(path, 3), expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssociatedFileTypeTest,
    testing::Values(
        FileTypeCase{"no extension, text", "copyright", "Files: *\nCopyright: 2024\n", "--edit"},
        FileTypeCase{"no extension, UTF-8 text", "README", "\xE8\xAA\xAC\xE6\x98\x8E\n", "--edit"},
        FileTypeCase{"the whole name tells", "Makefile", "all:\n\ttrue\n", "--make"},
        FileTypeCase{"a dot in a folder only", "x.d/notes", "some notes\n", "--edit"},
        FileTypeCase{"unknown extension, text", "notes.nosuchext", "plain words\n", "--edit"},
        FileTypeCase{"the extension tells first", "data.talveprobe", "plain words\n", "--view"},
        FileTypeCase{"no extension, binary", "blob", std::string("\x7F\x00\x01\x02\xFF\x00", 6),
                     ""}),
    [](const testing::TestParamInfo<FileTypeCase>& info) { return std::to_string(info.index); });

// An application box with 11 user entries above the five built-in ones.
class AppHistoryTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kMaxAppUserEntries; ++i) Add("user " + std::to_string(i));
    for (const char* entry : {kAssociated.c_str(), "hidemaru.exe /J%l:0 %f",
                              "explorer /e,/select,%f", "notepad.exe %f", "write.exe %f"}) {
      Add(entry);
    }
    dialog_.listSelection[kIdAppBox] = 3;
    std::strcpy(record_.appCommand, "before");
    state_.foundFiles[0].path = "/src/main.c";
    state_.foundCount.store(1);
    dialog_.results.push_back({"main.c[70000]: x", Hit{.line = 70000}});
    dialog_.listSelection[kIdResults] = 0;
  }
  void Add(const std::string& text) { dialog_.lists[kIdAppBox].push_back({text, 0}); }
  std::vector<std::string> Entries() {
    std::vector<std::string> texts;
    for (const ListEntry& entry : dialog_.lists[kIdAppBox]) texts.push_back(entry.text);
    return texts;
  }
  void Open(bool startSucceeds) {
    OpenHit(state_, dialog_, record_, [&](const Words& words) {
      started_.push_back(words);
      return startSucceeds;
    });
  }

  MemoryDialog dialog_;
  SettingsRecord record_{};
  SearchState state_;
  std::vector<Words> started_;
};

TEST_F(AppHistoryTest, ANewTemplateGoesOnTopAndTheOldestUserEntryGoes) {
  std::vector<std::string> expected = Entries();
  dialog_.texts[kIdAppBox] = "tool %f";
  RememberAppCommand(dialog_, record_);
  expected.erase(expected.begin() + 10);
  expected.insert(expected.begin(), "tool %f");
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(dialog_.listSelection[kIdAppBox], 0);
  EXPECT_STREQ(record_.appCommand, "tool %f");
}

TEST_F(AppHistoryTest, AnExistingUserEntryMovesToTheTopInItsNewSpelling) {
  std::vector<std::string> expected = Entries();
  dialog_.texts[kIdAppBox] = "USER 10";
  RememberAppCommand(dialog_, record_);
  expected.erase(expected.begin() + 10);
  expected.insert(expected.begin(), "USER 10");
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(dialog_.listSelection[kIdAppBox], 0);
  EXPECT_STREQ(record_.appCommand, "USER 10");
}

TEST_F(AppHistoryTest, ABuiltInEntryChangesNeitherListNorSelection) {
  const std::vector<std::string> before = Entries();
  dialog_.texts[kIdAppBox] = "NOTEPAD.EXE %F";
  RememberAppCommand(dialog_, record_);
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(dialog_.listSelection[kIdAppBox], 3);
  EXPECT_STREQ(record_.appCommand, "NOTEPAD.EXE %F");
}

TEST_F(AppHistoryTest, OpenHitStartsTheSelectedLinesFileAndRemembersTheTemplate) {
  dialog_.texts[kIdAppBox] = "hidemaru.exe /J%l:0 %f";
  Open(true);
  EXPECT_EQ(started_, (std::vector<Words>{{"hidemaru.exe", "/J70000:0", "/src/main.c"}}));
  EXPECT_STREQ(record_.appCommand, "hidemaru.exe /J%l:0 %f");
  EXPECT_TRUE(dialog_.messages.empty());

  dialog_.texts[kIdAppBox] = "  " + kAssociated + " ignored";
  Open(true);
  EXPECT_EQ(started_.back(), (Words{"/src/main.c"}));  // .c has no association here
}

TEST_F(AppHistoryTest, AFailedStartWarnsAndLeavesHistoryAndRecordAlone) {
  const std::vector<std::string> before = Entries();
  dialog_.texts[kIdAppBox] = "no-such-tool %f";
  Open(false);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(dialog_.listSelection[kIdAppBox], 3);
  EXPECT_STREQ(record_.appCommand, "before");
  ASSERT_EQ(dialog_.messages.size(), 1u);
  EXPECT_EQ(dialog_.messages[0].text, LoadString(MessageId::kAppStartFailed));
  EXPECT_EQ(dialog_.messages[0].icon, MessageIcon::Warning);
}

TEST_F(AppHistoryTest, NothingHappensDuringAReplaceOrWithoutASelectedLine) {
  dialog_.texts[kIdAppBox] = "tool %f";
  state_.runState.store(RunState::Replacing);
  Open(true);
  state_.runState.store(RunState::Searching);  // a search does not stop it
  dialog_.listSelection[kIdResults] = -1;
  Open(true);
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(dialog_.messages.empty());
  dialog_.listSelection[kIdResults] = 0;
  Open(true);
  EXPECT_EQ(started_.size(), 1u);
}

}  // namespace
}  // namespace talve
