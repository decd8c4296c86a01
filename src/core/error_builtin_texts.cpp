// The texts the engine carries itself. They sit apart from the reporter so that
// the script writer can put the same texts into a game's error-text table
// without linking the engine.
#include <iterator>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"

const ErrBuiltInText kErrBuiltInTexts[] = {
    {kErrOutOfMemory, "メモリ不足です。"_sj},
    {kErrFileRead, "[%s]ファイルを\n読み込めませんでした。"_sj},
    {kErrLoadNoMemory, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"_sj},
    {kErrFileMissing, "[%s]ファイルが\n存在しません。"_sj},
    {kErrArchiveDamaged, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"_sj},
    {kErrTooManyFolders, "フォルダの数が多すぎます。"_sj},
    {kErrFolderTooDeep, "フォルダの階層が深すぎます。"_sj},
    {kErrArchiveVersion, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"_sj},
    {kErrTooManyArchives, "パックファイルを同時に扱えるのは %d 個までです。"_sj},
    {kErrTooManyEntries, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"_sj},
    {kErrDuplicateEntry, "パックファイル内のファイル\n[%s]が\n重複しています。"_sj},
    {kErrExpandNoMemory, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"_sj},
    {kErrExpandBuffer, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"_sj},
    {kErrBadFile, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"_sj},
};
const size_t kErrBuiltInTextCount = std::size(kErrBuiltInTexts);
