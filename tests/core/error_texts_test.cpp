// The texts of the error codes and what their reports pass. Every report site is
// held against its code's text while compiling (core/error_report.h; the
// planted misfits of tests/support/planted/error_sites.cpp show the refusals).
// The table below holds, for every code the engine reports, the arguments its
// reports pass in order ('s' a name, path or text, 'd' a number): the texts are
// held to it here, so that a text and its sites cannot drift away from it
// together, and every text is formatted by the reporter with such arguments
// without leaving a conversion unfilled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/error_texts.h"
#include "core/error_report.h"
#include "core/run_state.h"
#include "platform/message_box.h"

namespace {

struct Reported {
  uint32_t code;
  const char* kinds;
};

// clang-format off
const Reported kReported[] = {
    {kErrLicenseNotice, ""},
    {kErrOutOfMemory, ""},
    {kErrUnsupportedType, "ss"},      // command, file
    {kErrBmpNotBmp, "s"},             // file
    {kErrBmpDataOffset, "s"},         // file
    {kErrBmpCompressed, "s"},         // file
    {kErrPictureTooLarge, "s"},       // file
    {kErrBmpTopDown, "s"},            // file
    {kErrPngDecode, ""},
    {kErrJpegDecode, ""},
    {kErrGifDecode, ""},
    {kErrPsdRefused, "s"},            // file
    {kErrPathFolderMissing, "s"},     // the missing folder
    {kErrLayerNoPriority, "s"},       // command
    {kErrMenuNoText, "ss"},           // command, path
    {kErrPathBlank, "s"},             // path
    {kErrCanvasOneSide, "s"},         // command
    {kErrMaskSize, "sddsdd"},         // layer, width, height, mask, width, height
    {kErrArgOutOfRange, "ssddd"},     // command, argument, value, minimum, maximum
    {kErrArgBelowMinimum, "ssdd"},    // command, argument, value, minimum
    {kErrArgColourOrNone, "ssd"},     // command, argument, value
    {kErrArgColour, "ssd"},           // command, argument, value
    {kErrElementLimit, "d"},          // 4,000,000
    {kErrBadElementCount, ""},
    {kErrVarMismatch, ""},
    {kErrSystemNotAssignable, ""},
    {kErrLayerNotFound, "ss"},        // command, path
    {kErrMovieNoFile, ""},
    {kErrMovieGraph, "s"},            // file
    {kErrArgAboveThree, "ssdd"},      // command, argument, value, 3
    {kErrArgNegative, "ssd"},         // command, argument, value
    {kErrSoundGroupFile, ""},
    {kErrLayerMissing, "ss"},         // command, path
    {kErrArgAboveCount, "ssdd"},      // command, argument, value, count
    {kErrGroupGivenFile, "s"},        // command
    {kErrEditSwapRect, "ss"},         // command, argument
    {kErrEditRotateRect, "ss"},       // command, argument
    {kErrEditMosaicRect, "ss"},       // command, argument
    {kErrEditShuffleRect, "ss"},      // command, argument
    {kErrEditLayerIsGroup, "ss"},     // command, path
    {kErrEditCopyNoLayer, "ss"},      // command, argument
    {kErrEditSwapNoLayer, "ss"},      // command, argument
    {kErrEditPairNoLayer, "ss"},      // command, argument
    {kErrTaskPath, "ss"},             // command, path
    {kErrQueryNoPoint, "ss"},         // command, argument
    {kErrNoOpenBlock, "sss"},         // command, command, the block's command
    {kErrWindowValue, "sd"},          // command, value
    {kErrWindowNoCaption, "s"},       // command
    {kErrWindowZeroHide, "ssd"},      // command, argument, value
    {kErrTaskNotFound, "ss"},         // command, path
    {kErrSystemTask, "s"},            // command
    {kErrEmptyText, "ss"},            // command, argument
    {kErrNestTooDeep, "ssd"},         // command, command, 64
    {kErrTextFull, ""},
    {kErrPrintTooLong, ""},
    {kErrSaveOpenRead, "s"},          // save file
    {kErrSaveEmptySlot, "d"},         // DNO
    {kErrSaveTypeMismatch, "s"},      // the saved type's name
    {kErrSaveOpenWrite, "sds"},       // save file, error number, its text
    {kErrSaveNameFolder, "s"},        // save name
    {kErrSaveNameLong, "s"},          // save name
    {kErrSaveDnoStaged, "d"},         // DNO
    {kErrFontCreate, "s"},            // face
    {kErrSnapshotScript, "ss"},       // command, script
    {kErrFileRead, "s"},              // file
    {kErrLoadNoMemory, "s"},          // file
    {kErrFileMissing, "s"},           // file
    {kErrArchiveDamaged, "ss"},       // archive, item
    {kErrTooManyFolders, ""},
    {kErrFolderTooDeep, ""},
    {kErrArchiveVersion, "s"},        // archive
    {kErrTooManyArchives, "d"},       // 100
    {kErrTooManyEntries, "d"},        // 200,000
    {kErrDuplicateEntry, "s"},        // path
    {kErrSoundQueueFull, ""},
    {kErrScriptVersion, ""},
    {kErrDisplayModeRefused, ""},
    {kErrExpandNoMemory, "s"},        // file
    {kErrIndexRange, ""},
    {kErrIndexForm, ""},
    {kErrNoVariable, ""},
    {kErrSaveMagic, "s"},             // save file, or "(mem)"
    {kErrSaveVersion, "s"},           // save file, or "(mem)"
    {kErrSaveLayerEntry, "d"},        // DNO
    {kErrSaveDataSize, ""},
    {kErrSaveDimCount, ""},
    {kErrSaveDimSize, ""},
    {kErrSaveVarEntry, "d"},          // DNO
    {kErrSaveCgRecord, "s"},          // save file, or "(mem)"
    {kErrLoopEndUnopened, ""},
    {kErrLabelNotFound, "s"},         // label
    {kErrReinitFailed, ""},
    {kErrNotNumber, ""},
    {kErrNotTextVariable, ""},
    {kErrNotInteger, ""},
    {kErrSubstringStart, ""},
    {kErrSubstringLength, ""},
    {kErrTextNumberMix, ""},
    {kErrBadSnapshot, ""},
    {kErrNoPath, ""},
    {kErrUnknownOperator, ""},
    {kErrExpandBuffer, "s"},          // file
    {kErrNoHandler, ""},
    {kErrVarIdRange, ""},
    {kErrCaptionTooLong, ""},
    {kErrBadConfig, ""},
    {kErrScriptNumber, ""},
    {kErrBadFile, "s"},               // archive or file
};
// clang-format on

std::string Kinds(const char* text) {
  char kinds[32]{};
  const size_t n = ErrTextKinds(text, kinds, sizeof kinds);
  return std::string(kinds, std::min(n, sizeof kinds));
}

class ErrorTexts : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ErrResetState();
    gRun.quit_flag = 0;
    PlatMessageBoxTakeLog();
  }
};

TEST_F(ErrorTexts, EveryCodeIsInTheTableOnce) {
  std::set<uint32_t> seen;
  for (const Reported& r : kReported) EXPECT_TRUE(seen.insert(r.code).second) << r.code;
  std::set<uint32_t> named(err_codes_detail::kAll.begin(), err_codes_detail::kAll.end());
  EXPECT_EQ(seen, named);
}

// The text of every code takes exactly the arguments its reports pass: as many
// conversions as arguments, each of the argument's kind.
TEST_F(ErrorTexts, EveryTextTakesWhatItsReportsPass) {
  for (const Reported& r : kReported) {
    const ErrProjectTextFound t = ErrFindProjectText(r.code);
    ASSERT_TRUE(t.found) << r.code << " has no text";
    EXPECT_EQ(Kinds(t.text), r.kinds) << r.code;
    EXPECT_TRUE(ErrTextTakes(r.code, r.kinds, std::strlen(r.kinds))) << r.code;
  }
  // Texts of codes that no report names take only what the reporter fills.
  for (const ErrTextDef& t : kErrWrittenTexts)
    EXPECT_EQ(Kinds(t.text).find_first_not_of("sd"), std::string::npos) << t.code;
}

// Formatted by the reporter from the table as a game carries it, with values of
// the kinds the reports pass, no message keeps a conversion and every value
// shows.
TEST_F(ErrorTexts, NoMessageKeepsAConversion) {
  std::vector<ErrTextEntry> table;
  for (const ErrTextDef& t : kErrWrittenTexts) table.push_back({t.code, t.text});
  for (const ErrTextDef& t : kErrBuiltInTexts) table.push_back({t.code, t.text});
  ErrSetTextTable(table.data(), static_cast<int>(table.size()));
  for (const Reported& r : kReported) {
    if (r.code == kErrLicenseNotice) continue;  // the notices, checked with the reporter
    const std::string values[] = {"v0", "v1", "v2", "v3", "v4", "v5"};
    std::vector<ErrArg> args;
    std::vector<std::string> shown;
    for (size_t k = 0; r.kinds[k]; ++k) {
      if (r.kinds[k] == 's') {
        args.emplace_back(values[k].c_str());
        shown.push_back(values[k]);
      } else {
        args.emplace_back(static_cast<long long>(7000 + k));
        shown.push_back(std::to_string(7000 + k));
      }
    }
    switch (args.size()) {
      case 0: ErrReportUnchecked(r.code, 0, false, {}); break;
      case 1: ErrReportUnchecked(r.code, 0, false, {args[0]}); break;
      case 2: ErrReportUnchecked(r.code, 0, false, {args[0], args[1]}); break;
      case 3: ErrReportUnchecked(r.code, 0, false, {args[0], args[1], args[2]}); break;
      case 4: ErrReportUnchecked(r.code, 0, false, {args[0], args[1], args[2], args[3]}); break;
      case 5: ErrReportUnchecked(r.code, 0, false, {args[0], args[1], args[2], args[3], args[4]}); break;
      default: ErrReportUnchecked(r.code, 0, false, {args[0], args[1], args[2], args[3], args[4], args[5]}); break;
    }
    const std::string& message = ErrLastMessage();
    EXPECT_EQ(message.find('%'), std::string::npos) << r.code << ": " << message;
    for (const std::string& v : shown) EXPECT_NE(message.find(v), std::string::npos) << r.code << " lost " << v;
  }
}

TEST_F(ErrorTexts, ConversionsAreReadAsTheReporterReadsThem) {
  struct Case {
    const char* text;
    const char* kinds;
  } cases[] = {
      {"", ""},
      {"100%% %s", "s"},  // "%%" is no conversion
      {"%5d|%-4s|%.2s|%03x|%+i|%c", "dssddd"},
      {"%lld %hhx", "dd"},
      {"%f", "?"},  // the reports pass no real numbers
      {"%n %p %*d", "???"},
      {"%", "?"},
      {"\x81%d", ""},  // a lead byte takes the "%" with it
      {"\x81", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Kinds(c.text), c.kinds) << c.text;
  // A text with a conversion the reporter leaves standing fits no report.
  EXPECT_FALSE(ErrTextTakes(kErrWindowValue, "sdd", 3));
  EXPECT_FALSE(ErrTextTakes(kErrWindowValue, "ssd", 3));
  EXPECT_FALSE(ErrTextTakes(kErrWindowValue, "sd", 1));
  EXPECT_TRUE(ErrTextTakes(kErrWindowValue, "sd", 2));
  EXPECT_FALSE(ErrTextTakes(kErrLayerNotFound, "s", 1));
  EXPECT_FALSE(ErrTextTakes(kErrFileMissing, "d", 1));
  EXPECT_FALSE(ErrTextTakes(123456, "", 0));  // no text: every report would show the default
  static_assert(ErrTextTakes(kErrLayerNotFound, "ss", 2));
  static_assert(!ErrTextTakes(kErrWindowValue, "ssd", 3));
}

// Only the reporter itself and its tests report without the check.
TEST_F(ErrorTexts, EngineSourcesReportOnlyThroughTheCheckedForms) {
  const std::filesystem::path src = std::filesystem::path(TV_SOURCE_DIR) / "src";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    const std::string rel = std::filesystem::relative(entry.path(), src).generic_string();
    if (rel == "core/error_report.h" || rel == "core/error_report.cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("ErrReportUnchecked"), std::string::npos) << rel;
  }
  EXPECT_GT(files, 100);
}

}  // namespace
