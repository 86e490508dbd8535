#include "dialog_template.h"

#include <iterator>

#include "control_ids.h"
#include "open_hit.h"

namespace talve {
namespace {

constexpr std::uint32_t kCombo = kFlagTabStop | kFlagAutoHScroll;
constexpr std::uint32_t kCheck = kFlagTabStop;
constexpr std::uint32_t kButton = kFlagTabStop;

// Dialog 102, in template order, which is also the tab order.
constexpr ControlTemplate kMainControls[] = {
    {kIdSearchString, ControlKind::EditableCombo, "", 54, 0, 150, 262, kCombo},
    {kIdFileMask, ControlKind::EditableCombo, "", 54, 14, 150, 250, kCombo | kFlagVScroll},
    {kIdPathBox, ControlKind::DropDownList, "", 54, 28, 150, 234, kCombo},
    {kIdDriveBox, ControlKind::DropDownList, "", 16, 42, 36, 220, kFlagTabStop | kFlagSorted},
    {kIdFolderList, ControlKind::ListBox, "", 54, 42, 150, 88,
     kFlagTabStop | kFlagSorted | kFlagBorder | kFlagVScroll | kFlagNotify | kFlagWantKeys},
    {kIdReplaceString, ControlKind::EditableCombo, "", 256, 0, 150, 260, kCombo},
    {kIdCaseSensitive, ControlKind::CheckBox, "大文字/小文字を区別(&C)", 210, 14, 98, 8, kCheck},
    {kIdSubfolders, ControlKind::CheckBox, "ｻﾌﾞﾃﾞｨﾚｸﾄﾘも検索(&D)", 210, 24, 86, 8, kCheck},
    {kIdRegex, ControlKind::CheckBox, "正規表現(&R)", 320, 16, 56, 8, kCheck},
    {kIdFuzzy, ControlKind::CheckBox, "あいまい検索(&F)", 320, 25, 70, 8, kCheck},
    {kIdExclude, ControlKind::CheckBox, "次の拡張子は除外(&E)", 210, 64, 88, 8, kCheck},
    {kIdExclusionText, ControlKind::Edit, "", 219, 74, 135, 12,
     kFlagTabStop | kFlagBorder | kFlagAutoHScroll},
    {kIdMessageAtEnd, ControlKind::CheckBox, "終了時にﾒｯｾｰｼﾞを表示(&M)", 210, 34, 102, 8, kCheck},
    {kIdOneHit, ControlKind::CheckBox, "1個見つけたら次のﾌｧｲﾙを検索(&O)", 210, 44, 132, 8, kCheck},
    {kIdBackup, ControlKind::CheckBox, "置換時にﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙを作成(&U)", 210, 54, 126, 8, kCheck},
    {kIdAppBox, ControlKind::EditableCombo, "", 219, 96, 136, 142, kCombo | kFlagVScroll},
    {kIdSearch, ControlKind::DefaultPushButton, "検索(&S)", 358, 58, 48, 22, kButton},
    {kIdReplace, ControlKind::PushButton, "置換(&R)", 358, 82, 48, 14, kButton},
    {kIdStop, ControlKind::PushButton, "中止", 358, 98, 48, 12, kButton},
    {kIdExit, ControlKind::PushButton, "終了", 358, 116, 48, 14, kButton},
    {kIdResults, ControlKind::ListBox, "", 2, 132, 404, 130,
     kFlagTabStop | kFlagBorder | kFlagVScroll | kFlagHScroll | kFlagExpandTabs | kFlagNotify |
         kFlagWantKeys},
    {-1, ControlKind::Label, "検索文字列:", 2, 2, 45, 8, kFlagNone},
    {-1, ControlKind::Label, "検索ファイル:", 2, 14, 52, 8, kFlagNone},
    {-1, ControlKind::Label, "検索結果", 4, 122, 35, 8, kFlagNone},
    {-1, ControlKind::Label, "検索パス:", 2, 26, 45, 8, kFlagNone},
    {-1, ControlKind::Label, "ｱﾌﾟﾘｹｰｼｮﾝの設定:", 210, 88, 68, 8, kFlagNone},
    {-1, ControlKind::Label, "置換文字列:", 210, 2, 45, 8, kFlagNone},
    {kIdRegexLabel, ControlKind::Label, "", 373, 16, 35, 8, kFlagNone},
    {kIdBinary, ControlKind::CheckBox, "ﾊﾞｲﾅﾘ検索(&B)", 320, 35, 65, 8, kCheck},
};

// Version box 130. The icons are 134 (the program's) and 138.
constexpr ControlTemplate kAboutControls[] = {
    {134, ControlKind::Icon, "", 4, 14, 16, 16, kFlagNone},
    {-1, ControlKind::Label, "TALVE PRO-Win32 Version ", 6, 4, 94, 10, kFlagNone},
    {kIdVersionLabel, ControlKind::Label, "1.00", 99, 4, 22, 8, kFlagNone},
    {138, ControlKind::Icon, "", 238, 10, 16, 16, kFlagNone},
    {kIdOk, ControlKind::DefaultPushButton, "OK", 220, 27, 50, 14, kButton},
};

// Line viewer 143: one edit box, not read-only, filling the dialog.
constexpr ControlTemplate kLineViewControls[] = {
    {kIdLineEdit, ControlKind::Edit, "", 0, 0, 406, 12,
     kFlagTabStop | kFlagBorder | kFlagAutoHScroll},
};

constexpr DialogTemplate kMainDialog = {"TALVE PRO-Win32", 408, 286,
                                        "ＭＳ ゴシック",   12,  kMainControls};
constexpr DialogTemplate kAboutDialog = {"ﾊﾞｰｼﾞｮﾝ情報",   276, 46,
                                         "ＭＳ ゴシック", 12,  kAboutControls};
constexpr DialogTemplate kLineViewDialog = {"LINEVIEW",      406, 12,
                                            "ＭＳ ゴシック", 12,  kLineViewControls};

constexpr MenuItemTemplate kMainMenu[] = {
    {"ﾌｧｲﾙ(&F)", "検索結果を保存(&S)...", kCmdSaveResults},
    {nullptr, "置換を元に戻す(&U)", kCmdUndoReplace},
    {nullptr, "文字コードを自動判別(&A)", kCmdAutoEncoding, true},
    {nullptr, "前後の行を表示(&C)", kCmdContextLines, true},
    {nullptr, "圧縮ファイルの中も検索(&Z)", kCmdSearchArchives, true},
    {nullptr, "正規表現で置換(&R)", kCmdRegexReplace, true},
    {nullptr, "終了(&X)", kCmdExit},
    {"情報(&I)", "ﾊﾞｰｼﾞｮﾝ情報\t(Ctrl+A)", kCmdAbout},
};

constexpr const char* kFileMasks[] = {
    "*.*",
    "*.cpp",
    "*.h",
    "*.cpp *.h",
    "*.pc",
    "*.cpp *.pc",
    "*.cpp *.pc *.h",
    "*.bas *.frm",
    "*.bas *.frm *.cls *.ctl",
    "*.txt *.doc",
    "*.txt *.doc *.log *.htm *.html  read.me",
    "*.mak *.vbp",
    "*.res *.rc",
    "*.cpp *.c *.h",
    "*.bat *.cmd",
    "*.htm *.html",
    "*.def",
    "*.ini",
    "*.bak",
    "*.wri",
    "*.xls",
};

constexpr const char* kAppEntries[] = {
    "関連づけられたｱﾌﾟﾘｹｰｼｮﾝ", "hidemaru.exe /J%l:0 %f", "explorer /e,/select,%f",
    "notepad.exe %f",          "write.exe %f",
};

}  // namespace

const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }
const DialogTemplate& LineViewDialogTemplate() { return kLineViewDialog; }
std::span<const MenuItemTemplate> MainMenuTemplate() { return kMainMenu; }
std::span<const char* const> FileMaskPresets() { return kFileMasks; }
static_assert(std::size(kAppEntries) == kBuiltInAppEntries);
std::span<const char* const> BuiltInAppEntries() { return kAppEntries; }

}  // namespace talve
