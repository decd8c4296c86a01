// The engine's six-digit error codes, reported with a stop flag (see the error
// reporter in frame/error_report.h). Each subsystem adds the codes it reports.
#pragma once
#include <cstdint>

enum ErrCode : uint32_t {
  kErrLicenseNotice = 100000,     // the library notices (/info)
  kErrOutOfMemory = 100010,       // memory, or a limit that stands for it
  kErrFileRead = 104010,          // a file could not be read
  kErrLoadNoMemory = 104030,      // out of memory while loading
  kErrFileMissing = 104060,       // a file does not exist
  kErrArchiveDamaged = 104100,    // damaged archive item
  kErrTooManyFolders = 104110,
  kErrFolderTooDeep = 104111,
  kErrArchiveVersion = 104120,
  kErrTooManyArchives = 104130,
  kErrTooManyEntries = 104140,
  kErrDuplicateEntry = 104150,
  kErrExpandNoMemory = 106010,
  kErrExpandBuffer = 900040,      // decompression buffer too small
  kErrNoHandler = 900050,         // command slot without a handler
  kErrBadSnapshot = 900000,
  kErrBadConfig = 901020,         // bad configuration value
  kErrBadFile = 901040,           // a file whose contents do not fit its size
  kErrVarMismatch = 101140,       // variable index or type mismatch
  kErrElementLimit = 101100,      // an array of more than 4,000,000 elements
  kErrReinitFailed = 108200,      // global variables could not be re-created
  kErrNotTextVariable = 108220,   // a text operation on a variable that holds no texts
  kErrSubstringStart = 120010,    // a substring starts outside its text
  kErrSubstringLength = 120020,   // a substring runs past the end of its text
  kErrScriptVersion = 105000,     // script information of another version
  kErrLabelNotFound = 108180,     // a label that no script defines
  kErrCaptionTooLong = 901000,    // game caption above 128 bytes
  kErrScriptNumber = 901030,      // script number beyond the script list
  kErrNoPath = 900020,            // an object was to be created without a path
  kErrPathFolderMissing = 100230, // a folder of an object path does not exist
  kErrPathBlank = 100242,         // a blank in an object path where none is allowed
  kErrNoOpenBlock = 101300,       // a block command without an open block of its kind
  kErrTaskPath = 101293,          // a task path that names a folder
  kErrTaskNotFound = 101400,      // a task that does not exist
  kErrSystemTask = 101420,        // the system task cannot be deleted
  kErrNestTooDeep = 101600,       // IF, LOOP or call nesting of 64
  kErrSnapshotScript = 102130,    // a snapshot's script is not in the script list
  kErrLoopEndUnopened = 108120,   // a loop end without an open loop
};
