// The per-file messages of the replace job, and the reasons the write-open
// message gives.
#include "replace_messages.h"

#include <cerrno>
#include <cstring>

#include "codepage.h"
#include "string_table.h"

namespace talve {
namespace {

// What an error number means for the user, where the file and its folder do
// not make a difference.
const char* ErrorReason(int error) {
  switch (error) {
    case ENOSPC:
      return "ディスクの空き容量が足りません。";
    case EDQUOT:
      return "ディスクの使用量の上限（クォータ）を超えています。";
    case EFBIG:
      return "ファイルサイズの上限を超えています。";
    case EROFS:
      return "読み取り専用のファイルシステムです。";
    case ETXTBSY:
      return "実行中のプログラムのファイルです。";
    case EAGAIN:
      return "ほかのプログラムがファイルを使用しています。";
    case EIO:
      return "ディスクの読み書きでエラーが発生しました。";
    case ENAMETOOLONG:
      return "パスが長すぎます。";
    case EMFILE:
    case ENFILE:
      return "開いているファイルが多すぎます。";
    case ENOMEM:
      return "メモリが足りません。";
    default:
      return nullptr;
  }
}

std::string SystemReason(int error, bool folder) {
  if (error == EACCES) {
    return folder ? "フォルダーに書き込む権限がありません。"
                  : "ファイルに書き込む権限がありません。";
  }
  if (error == EPERM) {
    return folder ? "フォルダーの変更が禁止されています。"
                  : "ファイルの変更が禁止されています（変更不可または追記のみの属性）。";
  }
  if (const char* reason = ErrorReason(error)) return reason;
  // Anything rarer: the system's own words (untranslated, so that they never
  // arrive in another character set) and the error's name, for a search.
  const char* description = strerrordesc_np(error);
  const char* errorName = strerrorname_np(error);
  return std::string("システムエラー: ") + (description ? description : "") + " (" +
         (errorName ? errorName : std::to_string(error).c_str()) + ")";
}

// The second line of the write-open message, in UTF-8.
std::string WriteOpenReason(const RewriteResult& why) {
  switch (why.cause) {
    case RewriteCause::kFileError:
      return SystemReason(why.error, false);
    case RewriteCause::kFolderError:
    case RewriteCause::kWriteError:
      return SystemReason(why.error, true);
    case RewriteCause::kReadError:
      return "ファイルを読み取れませんでした。";
    case RewriteCause::kHardLinked:
      return "ほかの名前（ハードリンク）でも参照されているファイルです。";
    case RewriteCause::kStickyFolder:
      return "ほかのユーザーのファイルは置き換えられないフォルダーです（スティッキービット）。";
    case RewriteCause::kOpenForWriting:
      return "ほかのプログラムがファイルを書き込み用に開いています。";
    case RewriteCause::kOwnerNotKept:
      return "ファイルの所有者を保てません。";
    case RewriteCause::kGroupNotKept:
      return "ファイルのグループを保てません。";
    case RewriteCause::kModeNotKept:
      return "ファイルのアクセス権を保てません。";
    case RewriteCause::kFlagsNotKept:
      return "ファイルの属性フラグを保てません。";
    case RewriteCause::kAttributesNotKept:
      return "ファイルの拡張属性を保てません。";
    case RewriteCause::kTemporaryFile:
      return "置換の一時ファイルです。";
    case RewriteCause::kForeignLink:
      return "リンク先の所有者ではないほかのユーザーのシンボリックリンクを経由するファイルです。";
    case RewriteCause::kNone:
    case RewriteCause::kChanged:
      break;
  }
  return "";
}

// `text` with its first "%s" at or after `from` replaced by `value`, spliced
// in as bytes; `from` moves past it.
void Splice(std::string& text, std::size_t& from, const std::string& value) {
  from = text.find("%s", from);
  text.replace(from, 2, value);
  from += value.size();
}

}  // namespace

std::string UnencodableReason(bool inReplacement, const UnencodableCharacter& unencodable) {
  std::string text = CodePageText(
      inReplacement ? "置換文字列の「%s」は、このファイルの文字コード（%s）では書けません。"
                    : "検索文字列の「%s」は、このファイルの文字コード（%s）では表せません。");
  std::size_t at = 0;
  Splice(text, at, unencodable.character);
  Splice(text, at, EncodingName(unencodable.encoding));
  return text;
}

std::string SkipMessage(SkipReason reason, const std::string& name, const RewriteResult& why,
                        const UnencodableCharacter& unencodable) {
  std::string format;
  switch (reason) {
    case SkipReason::kNotFound:
      format = "ファイルが見つかりません。\nこのファイルの置換は行いません。\n%s";
      break;
    case SkipReason::kChanged:
      format = "ファイルが更新されている恐れがあります。\nこのファイルの置換は行いません。\n%s";
      break;
    case SkipReason::kRegexUnusable:
      format =
          "このファイルの文字コードでは正規表現を使えません。\n"
          "このファイルの置換は行いません。\n%s";
      break;
    case SkipReason::kWriteOpen: {
      std::string second = WriteOpenReason(why);
      format = "ファイルを書き込みモードでオープンできませんでした。\n";
      if (!second.empty()) format += second + "\n";
      format += "%s";
      break;
    }
    case SkipReason::kPacked:
      format = "圧縮ファイルの中は置換できません。\n%s";
      break;
    case SkipReason::kSearchUnencodable:
    case SkipReason::kReplacementUnencodable:
      // The name last, as in the other messages.
      return UnencodableReason(reason == SkipReason::kReplacementUnencodable, unencodable) +
             CodePageText("\nこのファイルの置換は行いません。\n") + name;
  }
  // The name is spliced in as bytes; it never becomes part of a format.
  std::string text = CodePageText(format.c_str());
  std::size_t slot = text.rfind("%s");
  return text.replace(slot, 2, name);
}

std::string FileErrorReason(int error, bool folder) { return SystemReason(error, folder); }

std::string RewriteFailureReason(const RewriteResult& why) {
  return Utf8ToCodePage(WriteOpenReason(why));
}

}  // namespace talve
