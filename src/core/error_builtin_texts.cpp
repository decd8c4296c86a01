// The texts the engine carries itself. They sit apart from the reporter so that
// the script writer can put the same texts into a game's error-text table
// without linking the engine.
#include <iterator>

#include "common/error_codes.h"
#include "core/error_report.h"

const ErrBuiltInText kErrBuiltInTexts[] = {
    {kErrOutOfMemory, "メモリ不足です。"},
    {kErrFileRead, "[%s]ファイルを\n読み込めませんでした。"},
    {kErrLoadNoMemory, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {kErrFileMissing, "[%s]ファイルが\n存在しません。"},
    {kErrArchiveDamaged, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {kErrTooManyFolders, "フォルダの数が多すぎます。"},
    {kErrFolderTooDeep, "フォルダの階層が深すぎます。"},
    {kErrArchiveVersion, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {kErrTooManyArchives, "パックファイルを同時に扱えるのは %d 個までです。"},
    {kErrTooManyEntries, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {kErrDuplicateEntry, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {kErrExpandNoMemory, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {kErrExpandBuffer, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {kErrBadFile, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};
const size_t kErrBuiltInTextCount = std::size(kErrBuiltInTexts);
