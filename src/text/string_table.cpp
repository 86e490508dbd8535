#include "string_table.h"

#include <map>
#include <mutex>

#include "codepage.h"

namespace talve {
namespace {

struct StringEntry {
  int id;
  const char* text;
};

constexpr StringEntry kStrings[] = {
    {59143, "検索中です。"},
    {59144, "置換中です。"},
    {59145, "検索結果はありません。"},
    {59147, "アプリケーションの起動に失敗しました。"},
    {59148, "ドライブの変更に失敗しました。"},
    {59149, "ディレクトリの移動に失敗しました。"},
    {59150, "置換を中断しました。"},
    {59151, "検索を終了しました。"},
    {59152, "検出できませんでした。"},
    {59153, "検索を中断しました。"},
    {59154, "該当ファイルが512個を越えたので検索を中断しました。"},
    {59155, "検索結果が無効です。検索を実行してください。"},
    {59156, "置換文字列が設定されていません。続行しますか？"},
    {59157, "内部エラーが発生しました。"},
    {59158, "検索文字列を入力してください。"},
    {59159, "正しいドライブ名を指定してください。"},
    {59160, "正しいディレクトリを指定してください。"},
    {59163, "置換を終了しました。"},
    {59164, "置換を開始します。よろしいですか？"},
    {59165, "関連づけられたｱﾌﾟﾘｹｰｼｮﾝ"},
    {59166, "正規表現に誤りがあります。"},
    {59167, "JRE32.DLLがエラーを返しました。"},
    // Files, then lines, that the regular-expression library gave up on.
    {59168, "照合が複雑すぎるため、%lluファイルの%llu行を判定できませんでした。"},
    // Undoing a replace. Counts are files.
    {59169, "元に戻せる置換はありません。"},
    {59170, "次の置換で書き換えた%d個のファイルを置換前の内容に戻します。よろしいですか？"},
    {59171, "%d個のファイルを置換前の内容に戻しました。"},
    {59172, "次の%d個のファイルは元に戻さずにそのままにしました。"},
    {59173, "置換の取り消しを中断しました。"},
    {59174, "次の%d個のファイルは置換を元に戻せません。"},
    {59175, "ほか%d個"},
    // Why a rewritten file has no old text in the journal.
    {59176, "置換前の内容を記録するディスクの空き容量が足りません。"},
    {59177, "置換前の内容が記録の上限（%lluMB）を超えます。"},
    {59178, "置換前の内容を記録できませんでした。"},
    {59179, "置換前の内容を記録するフォルダーを使えません。"},
    // Why an undo left a file as it is.
    {59180, "置換後に更新されています。"},
    {59181, "ファイルが見つかりません。"},
    {59182, "別のファイルに置き換えられています。"},
    {59183, "記録した置換前の内容を使えません（削除されたか、変更されています）。"},
    // The details of the replace confirmation: lines, then each line before
    // and after.
    {59184, "置換する行: %d行"},
    {59185, "（先頭の%d行を表示）"},
    {59186, "置換前: "},
    {59187, "置換後: "},
    {59188, "（ファイルを読み取れません）"},
    // The run the undo confirmation names: when, where, what by what.
    {59189, "置換日時: %s\nフォルダー: %s\n検索文字列: %s\n置換文字列: %s"},
    // Why the settings file is left alone ("%s": the folder or file).
    {59190, "設定フォルダー %s はほかのユーザーのものです。設定は既定値で始め、保存しません。"},
    {59191,
     "設定フォルダー %s にはほかのユーザーも書き込めます。設定は既定値で始め、保存しません。"},
    {59192,
     "設定フォルダーを作るフォルダー %s "
     "はほかのユーザーのものです。設定は既定値で始め、保存しません。"},
    {59193, "設定ファイル %s はシンボリックリンクです。設定は既定値で始め、保存しません。"},
    {59194, "設定ファイル %s はほかのユーザーのものです。設定は既定値で始め、保存しません。"},
    {59195, "設定ファイル %s にはほかのユーザーも書き込めます。設定は既定値で始め、保存しません。"},
    {59196,
     "設定フォルダー %s "
     "へはほかのユーザーのシンボリックリンクを通ります。設定は既定値で始め、保存しません。"},
    // Members of compressed files and archives a search could not read, and
    // those it ended as they expanded too far.
    {59200, "圧縮ファイルの中の%llu個は、破損または暗号化のため検索できませんでした。"},
    {59201,
     "圧縮ファイルの中の%llu個は、展開後のサイズが大きすぎるため途中で検索を打ち切りました。"},
    // Opening a hit inside an archive.
    {59202, "圧縮ファイルの中のファイルを取り出せませんでした。"},
};

}  // namespace

std::string LoadString(int id) {
  for (const StringEntry& entry : kStrings) {
    if (entry.id == id) return CodePageText(entry.text);
  }
  return {};
}

std::string CodePageText(const char* utf8Literal) {
  if (CurrentCodePage() == CodePageKind::Utf8) return utf8Literal;
  // Conversions are few and repeat; keep them per code page. Keyed by the
  // text, not its address: a text built at run time may reuse an address.
  static std::mutex mutex;
  static std::map<std::pair<CodePageKind, std::string>, std::string> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_pair(CurrentCodePage(), std::string(utf8Literal));
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  return cache.emplace(key, Utf8ToCodePage(utf8Literal)).first->second;
}

std::string CountsText(const char* utf8Format, std::uint64_t first, std::uint64_t second) {
  std::string text = CodePageText(utf8Format);
  std::size_t slot = text.find("%d");
  text.replace(slot, 2, std::to_string(first));
  slot = text.find("%d", slot);
  text.replace(slot, 2, std::to_string(second));
  return text;
}

}  // namespace talve
