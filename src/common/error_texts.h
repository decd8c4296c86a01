// The texts of the engine's error codes. The built-in texts are carried by the
// engine and win over a game's error-text file for their codes; the written texts
// are those the script writer puts into a game's error-text file (tve.tbn).
//
// A text's conversions say what its reports pass, in order: %s a text, %d a
// number. Every report site is held against its code's text while compiling
// (core/error_report.h), so that no message shows a conversion unfilled.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/error_codes.h"
#include "common/sjis_text.h"

struct ErrTextDef {
  uint32_t code;
  const char* text;  // Shift-JIS, printf-style
};

// The fourteen texts the engine carries itself besides the library notice.
inline constexpr ErrTextDef kErrBuiltInTexts[] = {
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

// The texts of the other codes, as the script writer writes them.
inline constexpr ErrTextDef kErrWrittenTexts[] = {
    {kErrUnsupportedType, "[%s]\n対応していないファイル形式です。\n\n[%s]"_sj},
    {kErrBmpNotBmp, "[%s]\nBMP ファイルではありません。"_sj},
    {kErrBmpDataOffset, "[%s]\nBMP ファイルのデータ位置が不正です。"_sj},
    {kErrBmpCompressed, "[%s]\n圧縮された BMP ファイルには対応していません。"_sj},
    {kErrPictureTooLarge, "[%s]\n画像サイズが大きすぎます。"_sj},
    {kErrBmpTopDown, "[%s]\nトップダウン形式の BMP ファイルには対応していません。"_sj},
    {kErrPngDecode, "PNG ファイルを展開出来ませんでした。"_sj},
    {kErrJpegDecode, "JPEG ファイルを展開出来ませんでした。"_sj},
    {kErrGifDecode, "GIF ファイルを展開出来ませんでした。"_sj},
    {kErrPsdRefused, "[%s]\nPSD ファイルには対応していません。"_sj},
    {kErrPathFolderMissing, "オブジェクト[%s]が存在しません。"_sj},
    {kErrLayerNoPriority, "[%s]\n新しいオブジェクトには優先順位を指定してください。"_sj},
    {kErrPathBlank, "オブジェクト名[%s]に空白は使えません。"_sj},
    {kErrCanvasOneSide, "[%s]\n幅と高さは両方指定してください。"_sj},
    {kErrMenuNoText, "[%s]\nメニュー項目[%s]の文字列が指定されていません。"_sj},
    {kErrMaskSize, "マスクの画像サイズが一致しません。\n\n[%s] %d x %d\n[%s] %d x %d"_sj},
    {kErrArgOutOfRange, "[%s] の引数 [%s] の値 %d が範囲外です。\n\n%d ～ %d の値を指定してください。"_sj},
    {kErrArgBelowMinimum, "[%s] の引数 [%s] の値 %d が範囲外です。\n\n%d 以上の値を指定してください。"_sj},
    {kErrArgColourOrNone, "[%s] の引数 [%s] の値 %d が範囲外です。\n\n-1 ～ 0xFFFFFF の値を指定してください。"_sj},
    {kErrArgColour, "[%s] の引数 [%s] の値 %d が範囲外です。\n\n0 ～ 0xFFFFFF の値を指定してください。"_sj},
    {kErrElementLimit, "配列の要素数が多すぎます。\n\n要素数は %d 以下にしてください。"_sj},
    {kErrBadElementCount, "配列の要素数が不正です。"_sj},
    {kErrVarMismatch, "変数の型が一致しません。"_sj},
    {kErrSystemNotAssignable, "このシステム変数には代入出来ません。"_sj},
    {kErrArgAboveThree, "[%s] の引数 [%s] の値 %d が範囲外です。\n\n%d 以下の値を指定してください。"_sj},
    {kErrArgNegative, "[%s] の引数 [%s] の値 %d が範囲外です。\n\n0 以上の値を指定してください。"_sj},
    {kErrLayerMissing, "[%s]\nレイヤ[%s]が存在しません。"_sj},
    {kErrArgAboveCount, "[%s] の引数 [%s] の値 %d が範囲外です。\n\nフォントの数は %d です。"_sj},
    {kErrLayerNotFound, "[%s]\nオブジェクト[%s]が存在しません。"_sj},
    {kErrGroupGivenFile, "[%s]\nグループレイヤには画像を読み込めません。"_sj},
    {kErrEditSwapRect, "[%s] の引数 [%s] と矩形の指定は同時に使えません。"_sj},
    {kErrEditRotateRect, "[%s] の引数 [%s] と矩形の指定は同時に使えません。"_sj},
    {kErrEditMosaicRect, "[%s] の引数 [%s] と矩形の指定は同時に使えません。"_sj},
    {kErrEditShuffleRect, "[%s] の引数 [%s] と矩形の指定は同時に使えません。"_sj},
    {kErrEditLayerIsGroup, "[%s]\nグループレイヤ[%s]は指定出来ません。"_sj},
    {kErrSoundGroupFile, "グループにはサウンドファイルを読み込めません。"_sj},
    {kErrTaskPath, "[%s]\nタスク名[%s]が不正です。"_sj},
    {kErrQueryNoPoint, "[%s]\n引数 [%s] には座標の指定が必要です。"_sj},
    {kErrEditCopyNoLayer, "[%s] の引数 [%s] には２枚目のレイヤが必要です。"_sj},
    {kErrEditSwapNoLayer, "[%s] の引数 [%s] には２枚目のレイヤが必要です。"_sj},
    {kErrEditPairNoLayer, "[%s] の引数 [%s] には２枚目のレイヤが必要です。"_sj},
    {kErrNoOpenBlock, "[%s]\n[%s] に対応する [%s] がありません。"_sj},
    {kErrWindowValue, "[%s]\nウィンドウの指定値 %d が不正です。"_sj},
    {kErrWindowNoCaption, "[%s]\nウィンドウを開くにはキャプションを指定してください。"_sj},
    {kErrWindowZeroHide, "[%s] の引数 [%s] の値 %d は指定出来ません。"_sj},
    {kErrTaskNotFound, "[%s]\nタスク[%s]が存在しません。"_sj},
    {kErrSystemTask, "[%s]\nシステムタスクは削除出来ません。"_sj},
    {kErrEmptyText, "[%s] の引数 [%s] に空の文字列は使えません。"_sj},
    {kErrMovieNoFile, "動画ファイル名が指定されていません。"_sj},
    {kErrMovieGraph, "動画[%s]を再生出来ませんでした。"_sj},
    {kErrNestTooDeep, "[%s]\n[%s] の入れ子が深すぎます。\n\n%d 段までにしてください。"_sj},
    {kErrTextFull, "テキストバッファが一杯です。"_sj},
    {kErrPrintTooLong, "表示する文字列が長すぎます。"_sj},
    {kErrFontCreate, "フォント[%s]を作成出来ませんでした。"_sj},
    {kErrSaveOpenRead, "セーブファイル[%s]を開けませんでした。"_sj},
    {kErrSaveEmptySlot, "DNO %d にはデータがありません。"_sj},
    {kErrSaveTypeMismatch, "セーブデータの型[%s]が変数の型と一致しません。"_sj},
    {kErrSnapshotScript, "[%s]\nスクリプト[%s]が見つかりません。"_sj},
    {kErrSaveOpenWrite, "セーブファイル[%s]に書き込めませんでした。\n\n(%d) %s"_sj},
    {kErrSaveNameFolder, "セーブファイル名[%s]にフォルダは指定出来ません。"_sj},
    {kErrSaveNameLong, "セーブファイル名[%s]が長すぎます。"_sj},
    {kErrSaveDnoStaged, "DNO %d は既に登録されています。"_sj},
    {kErrScriptVersion, "スクリプト情報ファイルのバージョンが一致しません。"_sj},
    {kErrDisplayModeRefused, "フルスクリーンに切り替えられませんでした。"_sj},
    {kErrIndexRange, "配列の添字が範囲外です。"_sj},
    {kErrIndexForm, "配列の添字の数が一致しません。"_sj},
    {kErrNoVariable, "存在しない変数が参照されました。"_sj},
    {kErrSaveMagic, "セーブファイル[%s]の形式が不正です。"_sj},
    {kErrSaveVersion, "セーブファイル[%s]のバージョンが一致しません。"_sj},
    {kErrSaveLayerEntry, "DNO %d のデータは変数には読み込めません。"_sj},
    {kErrSaveDataSize, "セーブデータが大きすぎます。"_sj},
    {kErrSaveDimCount, "セーブデータの次元数が変数と一致しません。"_sj},
    {kErrSaveDimSize, "セーブデータの配列サイズが変数と一致しません。"_sj},
    {kErrSaveVarEntry, "DNO %d のデータはレイヤには読み込めません。"_sj},
    {kErrSaveCgRecord, "セーブファイル[%s]のレイヤのデータが不正です。"_sj},
    {kErrLoopEndUnopened, "LOOP の終わりに対応する LOOP がありません。"_sj},
    {kErrLabelNotFound, "ラベル[%s]が存在しません。"_sj},
    {kErrReinitFailed, "変数の再初期化に失敗しました。"_sj},
    {kErrNotNumber, "数値に変換出来ない文字列です。"_sj},
    {kErrNotTextVariable, "文字列変数ではありません。"_sj},
    {kErrNotInteger, "整数変数ではありません。"_sj},
    {110010, "サウンドデバイスの協調レベルを設定出来ませんでした。"_sj},
    {kErrSoundQueueFull, "サウンド要求が多すぎます。"_sj},
    {kErrSubstringStart, "文字列の開始位置が範囲外です。"_sj},
    {kErrSubstringLength, "文字列の長さが範囲外です。"_sj},
    {kErrTextNumberMix, "文字列と数値は混在出来ません。"_sj},
    {kErrBadSnapshot, "[内部エラー]\n\nデータ形式が不正です。"_sj},
    {kErrNoPath, "[内部エラー]\n\nオブジェクト名がありません。"_sj},
    {kErrUnknownOperator, "[内部エラー]\n\n不明な演算子です。"_sj},
    {kErrNoHandler, "[内部エラー]\n\n未定義の命令です。"_sj},
    {kErrVarIdRange, "[内部エラー]\n\n変数番号が範囲外です。"_sj},
    {kErrCaptionTooLong, "ウィンドウのキャプションが長すぎます。"_sj},
    {kErrBadConfig, "ゲーム設定の値が不正です。"_sj},
    {kErrScriptNumber, "スクリプト番号が範囲外です。"_sj},
};

// The code's text as the project has it: the built-in text, else the written
// one. The library notice (built while running) takes no arguments.
struct ErrProjectTextFound {
  bool found;
  const char* text;
};
constexpr ErrProjectTextFound ErrFindProjectText(uint32_t code) {
  if (code == kErrLicenseNotice) return {true, ""};
  for (const ErrTextDef& t : kErrBuiltInTexts)
    if (t.code == code) return {true, t.text};
  for (const ErrTextDef& t : kErrWrittenTexts)
    if (t.code == code) return {true, t.text};
  return {false, ""};
}

constexpr bool ErrIsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Writes the kinds of a text's conversions, in order, one letter each, into out
// (room for limit letters) and returns their count (which may exceed limit):
// 's' a text, 'd' a number, '?' a conversion the reporter would not fill (%f,
// %n, %p, %*d, a '%' at the end). "%%" is no conversion. The scan reads
// conversions as the reporter does and steps over double-byte characters.
constexpr size_t ErrTextKinds(const char* text, char* out, size_t limit) {
  size_t n = 0;
  auto put = [&](char kind) {
    if (n < limit) out[n] = kind;
    ++n;
  };
  for (size_t i = 0; text[i];) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (ErrIsSjisLead(c) && text[i + 1]) {
      i += 2;
      continue;
    }
    if (c != '%') {
      ++i;
      continue;
    }
    if (text[i + 1] == '%') {
      i += 2;
      continue;
    }
    size_t j = i + 1;
    while (text[j] == '-' || text[j] == '+' || text[j] == ' ' || text[j] == '#' || text[j] == '0') ++j;
    while (text[j] >= '0' && text[j] <= '9') ++j;
    if (text[j] == '.') {
      ++j;
      while (text[j] >= '0' && text[j] <= '9') ++j;
    }
    while (text[j] == 'h' || text[j] == 'l' || text[j] == 'L' || text[j] == 'q' || text[j] == 'j' || text[j] == 'z' ||
           text[j] == 't')
      ++j;
    const char conv = text[j];
    if (conv == 's') {
      put('s');
    } else if (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o' || conv == 'c') {
      put('d');
    } else {
      put('?');
    }
    i = conv ? j + 1 : j;
  }
  return n;
}

// True when reports of code that pass these argument kinds ('s' a text, 'd' a
// number, anything else a kind no text takes) fill its project text exactly:
// as many arguments as conversions, each of the conversion's kind. A code
// without a project text fits nothing: its reports would show the default text.
constexpr bool ErrTextTakes(uint32_t code, const char* kinds, size_t count) {
  const ErrProjectTextFound project = ErrFindProjectText(code);
  if (!project.found) return false;
  const char* text = project.text;
  constexpr size_t kMax = 16;
  char found[kMax]{};
  const size_t n = ErrTextKinds(text, found, kMax);
  if (n != count || n > kMax) return false;
  for (size_t k = 0; k < n; ++k)
    if (found[k] == '?' || found[k] != kinds[k]) return false;
  return true;
}
