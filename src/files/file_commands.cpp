// The file, file-query, CSV and text-file commands.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "files/files.h"
#include "files/picture_writers.h"
#include "files/text_files.h"
#include "image/layer.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "resource/source_locator.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/text_buffer.h"
#include "script/var_store.h"
#include "script/vm.h"

// Holds the step that CmdFile calls while it waits for a program that it ran. FilesSetWaitStep
// sets it, and it stays null until then.
FilesState gFiles;

namespace {
// A script's file name: lower-cased, "/" as "\".
std::string ScriptName(const char* name) {
  std::string n = name;
  // For example, "Data/A.CSV" becomes "data\a.csv", so scripts may spell a name in either case and
  // with either separator.
  SjisToLower(n);
  SjisReplaceChar(n, '/', '\\');
  return n;
}

// A file from the sources in their order, with "\r\n" appended, in a buffer of
// its own. 0, or -1 after a report.
int ReadSourceText(const std::string& name, std::string* text) {
  SourceItem item;
  // SrcLocate's answer picks the report: 0 means the file is missing, -2 means a bad file, and any
  // other negative value means a read error. Each report names the file.
  const int found = SrcLocate(&item, name.c_str(), 0);
  if (found == 0) return ErrReportScriptF(kErrFileMissing, 1, {name}), -1;
  if (found == -2) return ErrReportScriptF(kErrBadFile, 1, {name}), -1;
  if (found < 0) return ErrReportScriptF(kErrFileRead, 1, {name}), -1;
  // A failed load, or a null buffer with a nonzero size, frees whatever came back and returns -1
  // without a second report.
  if (SrcLoadItem(&item, name.c_str()) != 0 || (!item.data && item.size)) {
    std::free(item.data);
    return -1;  // the reader has reported why
  }
  text->assign(reinterpret_cast<const char*>(item.data), item.size);
  std::free(item.data);
  text->append("\r\n");
  return 0;
}

// The elements of a text array from element 0, as far as its first dimension reaches.
int64_t FirstDimension(uint32_t var) {
  const VariableRecord* v = VarRecord(var);
  // A missing variable gives 0, and one without dimensions gives its whole element count.
  // Otherwise the result is the smaller of dimension 0 and the element count; for example, dims[0]
  // = 10 with 30 elements gives 10.
  if (!v || v->dimension_count < 1) return v ? v->element_count : 0;
  return std::min<int64_t>(v->dimensions[0], v->element_count);
}

}  // namespace

int FileDiskMatch(const std::string& path, int64_t* size) {
  // cut ends at the last "\" that is not the second byte of a two-byte character. For
  // "save\*.dat", cut is 4, the folder is "save" and the pattern is "*.dat".
  size_t cut = path.size();
  for (size_t i = 0; i < path.size(); ++i) {
    if (SjisIsLead(static_cast<uint8_t>(path[i]))) {
      ++i;
      continue;
    }
    if (path[i] == '\\') cut = i;
  }
  const std::string folder = cut == path.size() ? "" : path.substr(0, cut);
  const std::string last = cut == path.size() ? path : path.substr(cut + 1);
  // Without a wildcard the platform answers directly, and the size is given only for a file (kind
  // 1), with a negative size read as 0.
  if (last.find_first_of("*?") == std::string::npos) {
    const int kind = PlatPathKind(path);
    if (size) *size = kind == 1 ? std::max<int64_t>(PlatFileSize(path), 0) : 0;
    return kind;
  }
  int kind = 0;
  for (const PlatFolderEntry& e : PlatListFolderEntries(folder.empty() ? "." : folder)) {
    // The first file that matches wins at once with its own size. A matching folder only records 2
    // and the search goes on, so a later file still answers 1.
    if (e.name == "." || e.name == ".." || !WildcardMatch(last, e.name)) continue;
    if (!e.is_folder) {
      if (size) *size = std::max<int64_t>(PlatFileSize(folder.empty() ? e.name : folder + "\\" + e.name), 0);
      return 1;
    }
    kind = 2;
  }
  // When no file matched, the size is 0 and the result is 2 if some folder matched, else 0.
  if (size) *size = 0;
  return kind;
}

int FileCopy(const std::string& from, const std::string& to) {
  // Read first, then replace through a temporary file: a copy onto itself
  // (also under another case of the name) keeps its bytes.
  std::vector<uint8_t> bytes;
  // A failed read returns -1 before the target is touched.
  if (PlatReadWholeFile(from, &bytes) != 0) return -1;
  return PlatWriteFileAtomic(to, bytes.data(), bytes.size());
}

namespace {
// Whether the last character (not a trail byte 0x5C) is a "\".
bool EndsWithSeparator(const std::string& s) {
  bool last = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // The flag is cleared at each character. A lead byte with a byte after it consumes both, so a
    // trail byte 0x5C never counts as a separator.
    last = false;
    if (SjisIsLead(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) ++i;
    else last = s[i] == '\\';
  }
  return last;
}

bool HasSeparator(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (SjisIsLead(static_cast<uint8_t>(s[i]))) {
      ++i;
      continue;
    }
    // Either separator counts here, so "tools/x.exe" is taken as a path and not looked up in the
    // game folder.
    if (s[i] == '\\' || s[i] == '/') return true;
  }
  return false;
}

// Starts a program: a name without a folder is taken from the game folder,
// never from PATH; the parameters are split without a shell.
int StartProgram(const std::string& path, const char* params) {
  const std::string engine = HasSeparator(path) ? path : gPaths.project_dir + "\\" + path;
  std::vector<std::string> argv{PlatHostPath(engine)};
  // A host path without "/" gets "./" in front, so the spawn takes it as a path in the current
  // folder and never as a name to search for.
  if (argv[0].find('/') == std::string::npos) argv[0] = "./" + argv[0];
  // Each parameter is converted from Shift-JIS to UTF-8 after the split. CmdFile treats a positive
  // result of PlatSpawn as a process id.
  for (const std::string& a : SplitParameters(params)) argv.push_back(PlatSjisToUtf8(a));
  return PlatSpawn(argv);
}

// The image-save part of the file command: 0, or -1 after a report.
int SaveLayerPicture(const CmdArgs& args, const std::string& path_a) {
  namespace a = arg::file;
  std::string path = args.Text(a::kLayer);
  // With a layer number, the number is added as a last path component; for example, "bg" with
  // layernum 3 becomes "bg.3".
  if (args.Has(a::kLayernum)) path += "." + std::to_string(args.Int(a::kLayernum));
  std::string full;
  // A negative form from normalisation means the path could not be read, and it is reported like a
  // missing layer.
  const int8_t form = ObjNormalizePath(&full, path.c_str(), gObjTrees.layer_base_path, 0);
  ObjectNode* node =
      form >= 0 ? ObjFindByPath(gObjTrees.layer_root, full.c_str(), static_cast<uint8_t>(form)) : nullptr;
  if (!node || !node->payload) {
    ErrReportScriptF(kErrLayerNotFound, 1, {CommandName(kSlotFile), path});
    return -1;
  }
  int format = 2;  // PNG when no format is given; the last one given wins
  int last_pos = 0;
  // Only flags whose value is 1 count, and the one at the latest argument position wins. The
  // format is the id's offset from kBmp plus one, which indexes kExt; for example, png=1 at
  // position 3 and jpg=1 at position 5 give 3 (JPEG).
  for (int id : {a::kBmp, a::kPng, a::kJpg, a::kWebp})
    if (int p = args.Pos(id); p && args.IntAt(p) == 1 && p > last_pos) {
      last_pos = p;
      format = id - a::kBmp + 1;
    }
  static const char* const kExt[] = {"", ".bmp", ".png", ".jpg", ".webp"};
  std::string file = path_a;
  const std::string ext = kExt[format];
  // The extension is added unless the name already ends in it, ignoring case. So "a.PNG" stays as
  // it is, "a" becomes "a.png", and "a.jpg" saved as PNG becomes "a.jpg.png".
  if (file.size() < ext.size() || SjisCompareNoCase(std::string_view(file).substr(file.size() - ext.size()), ext) != 0)
    file += ext;
  const bool qp = args.Has(a::kQuality);
  const int64_t q = args.Int(a::kQuality, -1);
  const LayerRecord& layer = *static_cast<LayerRecord*>(node->payload);
  int r = 0;
  switch (format) {
    case 1: r = FileSaveBmp(layer, file); break;
    // Each writer clamps quality to its own range: PNG 0..9 (default 5), JPEG 1..100 (default 90)
    // and WebP 0..101 (default 90).
    case 2: r = FileSavePng(layer, file, qp ? static_cast<int>(std::clamp<int64_t>(q, 0, 9)) : 5); break;
    case 3: r = FileSaveJpeg(layer, file, qp ? static_cast<int>(std::clamp<int64_t>(q, 1, 100)) : 90); break;
    default: r = FileSaveWebp(layer, file, qp ? static_cast<int>(std::clamp<int64_t>(q, 0, 101)) : 90); break;
  }
  return r == 0 ? 0 : -1;
}
}  // namespace

void FilesSetWaitStep(FilesWaitStep step) { gFiles.wait_step = step; }

int CmdFile(const CmdArgs& args) {
  namespace a = arg::file;
  if (args.Decode(kSlotFile)) return -1;
  const std::string path_a = ScriptName(args.Text(a::kPath));
  for (int id : {a::kCachecg, a::kCachesound}) {
    const int p = args.Pos(id);
    // Groups are numbered from 1 in scripts and from 0 in the cache; for example, cachecg=2 adds
    // to group 1. The last argument is true when the group already holds kCacheSlots entries.
    if (!p || args.IntAt(p) < 1 || args.IntAt(p) > kCacheGroups) continue;
    const auto group = static_cast<uint32_t>(args.IntAt(p) - 1);
    const uint32_t count = gMemCache.count[group];
    SrcCacheAdd(group, count, path_a.c_str(), id == a::kCachecg ? kMediaImage : kMediaSound, count >= kCacheSlots);
  }
  // A failed picture save ends the command before any folder, copy, delete or start step runs.
  if (args.Has(a::kLayer) && SaveLayerPicture(args, path_a) != 0) return -1;
  std::string folder;
  if (args.Has(a::kFolder)) {
    folder = ScriptName(args.Text(a::kFolder));
    if (!EndsWithSeparator(folder)) folder += '\\';
  }
  if (args.Has(a::kMkdir) && !folder.empty()) PlatMakeDirs(folder);
  if (args.Has(a::kCopy) && args.Has(a::kDest)) {
    // The copy's result is not checked, and the command still returns 0.
    FileCopy(path_a, ScriptName(args.Text(a::kDest)));
  }
  if (args.Has(a::kDelete)) {
    if (args.Has(a::kPath)) PlatDeleteFile(path_a);
    if (!folder.empty()) PlatRemoveDir(folder);
  }
  const bool start = args.Has(a::kStart);
  // When both are given, start wins: start returns at once, and only run waits for the program to
  // end.
  const bool run = !start && args.Has(a::kRun);
  if (start || run) {
    const int pid = StartProgram(path_a, args.Text(a::kParams));
    // Waiting keeps the window served; a quit ends the wait.
    while (run && pid > 0 && !PlatChildEnded(pid) && !gRun.quit_flag) {
      if (gFiles.wait_step) gFiles.wait_step();
      PlatSleepMs(10);
    }
  }
  return 0;
}

int CmdFileQuery(const CmdArgs& args) {
  namespace a = arg::file_query;
  if (args.Decode(kSlotFileQuery)) return -1;
  uint32_t var = 0;
  int64_t element = 0;
  // Without a result target the command does nothing and returns 0.
  if (!args.Target(a::kResult, &var, &element)) return 0;
  int kind = -1, name_pos = 0;
  // Of the four name arguments, the one at the latest position decides both the kind of search and
  // the name that is searched.
  for (int id : {a::kDisk, a::kCgfile, a::kSoundfile, a::kAnyfile})
    if (int p = args.Pos(id); p > name_pos) {
      name_pos = p;
      kind = id;
    }
  if (kind < 0) return 0;
  const std::string name = ScriptName(args.TextAt(name_pos));
  const VariableRecord* v = VarRecord(var);
  const bool text_target = v && v->type == 3;
  auto store_number = [&](int64_t value) {
    // A text variable (type 3) cannot take a numeric answer; it gets a mismatch report and -1.
    if (text_target) return ErrReportScript(kErrVarMismatch, 1), -1;
    VarSetNumberElement(var, element, value);
    return 0;
  };
  // Only the first of exists, size and program that is present gets answered, in that order.
  if (args.Has(a::kExists)) {
    int64_t found = 0;
    if (kind == a::kDisk) {
      // On disk, a folder that matches also counts as existing. The other kinds search the sources
      // with the media type's default extensions.
      found = FileDiskMatch(name, nullptr) != 0;
    } else {
      SourceItem item;
      std::string located;
      const int media = kind == a::kCgfile ? kMediaImage : kind == a::kSoundfile ? kMediaSound : kMediaAny;
      found = SrcLocateDefaultExt(&item, &located, name.c_str(), media) == 0;
      std::free(item.data);
    }
    return store_number(found);
  }
  if (args.Has(a::kSize)) {
    int64_t size = 0;
    // The size is that of the first matching file, or 0 when none matched or only folders did.
    FileDiskMatch(name, &size);
    return store_number(size);
  }
  if (args.Has(a::kProgram)) {
    // No program is associated with files here: the answer is empty.
    if (text_target) VarSetStringElement(var, element, "");
    else VarSetNumberElement(var, element, 0);
  }
  return 0;
}

int CmdCsvStrings(const CmdArgs& args) {
  namespace a = arg::csv_strings;
  if (args.Decode(kSlotCsvStrings)) return -1;
  std::string text;
  // The file is read before the target is checked, so a missing file is reported even when there
  // is no result argument.
  if (ReadSourceText(ScriptName(args.Text(a::kFile)), &text) != 0) return -1;
  uint32_t var = 0;
  int64_t element = 0;
  if (!args.Target(a::kResult, &var, &element)) return 0;
  const std::vector<std::string> fields = CsvFields(text);
  const VariableRecord* v = VarRecord(var);
  const int64_t room = v ? v->element_count : 0;
  // Fields beyond the variable's element count are dropped, and a missing variable takes none; a
  // failed store ends the command with -1.
  for (size_t i = 0; i < fields.size() && static_cast<int64_t>(i) < room; ++i)
    if (VarSetStringArrayElement(var, static_cast<int64_t>(i), fields[i].data(), fields[i].size()) < 0) return -1;
  return 0;
}

int CmdCsvCount(const CmdArgs& args) {
  namespace a = arg::csv_count;
  if (args.Decode(kSlotCsvCount)) return -1;
  std::string text;
  if (ReadSourceText(ScriptName(args.Text(a::kFile)), &text) != 0) return -1;
  uint32_t var = 0;
  int64_t element = 0;
  if (args.Target(a::kResult, &var, &element)) VarSetNumberElement(var, element, CsvCountFields(text));
  return 0;
}

int CmdReadTextFile(const CmdArgs& args) {
  namespace a = arg::read_text_file;
  if (args.Decode(kSlotReadTextFile)) return -1;
  std::string text;
  if (ReadSourceText(ScriptName(args.Text(a::kFile)), &text) != 0) return -1;
  uint32_t var = 0;
  int64_t element = 0;
  if (args.Target(a::kResult, &var, &element)) {
    // Lines past dimension 0 are dropped, and each stored line gets "\r" added back.
    const int64_t room = FirstDimension(var);
    int64_t n = 0;
    for (std::string& line : TextLines(text)) {
      if (n >= room) break;
      line += '\r';
      if (VarSetStringArrayElement(var, n++, line.data(), line.size()) < 0) return -1;
    }
    // Up to two empty elements follow the last line while room remains. For example, with room 5
    // and 2 lines, elements 2 and 3 become empty and element 4 is left as it was.
    for (int k = 0; k < 2 && n < room; ++k) VarSetStringArrayElement(var, n++, "", 0);
  }
  // A reset value of 1 clears the text buffer after the read, even when no result target was
  // given.
  if (args.Has(a::kReset) && args.Int(a::kReset) == 1) TextResetBuffer();
  return 0;
}

void FilesRegisterFileCommands() {
  // Binds the five command slots of this file to their handlers in one call.
  static const SlotBinding kBindings[] = {
      {kSlotCsvStrings, CmdCsvStrings}, {kSlotCsvCount, CmdCsvCount},         {kSlotFile, CmdFile},
      {kSlotFileQuery, CmdFileQuery},   {kSlotReadTextFile, CmdReadTextFile},
  };
  ScriptBindCommands(kBindings);
}
