// The engine's six-digit error codes, reported with a stop flag (see the error
// reporter in frame/error_report.h). Every code the engine reports is named here
// once; report sites and tables use these names, never the numbers.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#define TV_ERROR_CODES(X)                                                                    \
  X(kErrLicenseNotice, 100000)       /* the library notices (/info) */                       \
  X(kErrOutOfMemory, 100010)         /* memory, or a limit that stands for it */             \
  X(kErrUnsupportedType, 100030)     /* a file of a type the command cannot take */          \
  X(kErrBmpNotBmp, 100070)           /* a BMP without its signature or header */             \
  X(kErrBmpDataOffset, 100080)       /* a BMP whose pixel rows lie outside the file */       \
  X(kErrBmpCompressed, 100090)       /* a compressed palette BMP */                          \
  X(kErrPictureTooLarge, 100091)     /* a picture wider or higher than 8192 */               \
  X(kErrBmpTopDown, 100092)          /* a top-down BMP */                                    \
  X(kErrPngDecode, 100200)           /* the PNG library could not read a picture */          \
  X(kErrJpegDecode, 100210)          /* JPEG decoding failed */                              \
  X(kErrGifDecode, 100215)           /* GIF decoding failed */                               \
  X(kErrPsdRefused, 100220)          /* PSD pictures are not read */                         \
  X(kErrPathFolderMissing, 100230)   /* a folder of an object path does not exist */         \
  X(kErrLayerNoPriority, 100240)     /* a new layer without a priority */                    \
  X(kErrMenuNoText, 100260)          /* a new menu item without a text */                    \
  X(kErrPathBlank, 100242)           /* a blank in an object path where none is allowed */   \
  X(kErrCanvasOneSide, 100243)       /* only one of a canvas's width and height */           \
  X(kErrMaskSize, 100310)            /* a mask picture of another size than its layer */     \
  X(kErrArgOutOfRange, 101000)       /* an argument outside its range */                     \
  X(kErrArgBelowMinimum, 101010)     /* an argument below its smallest value */              \
  X(kErrArgColourOrNone, 101020)     /* neither a colour nor -1 */                           \
  X(kErrArgColour, 101030)           /* not a colour */                                      \
  X(kErrElementLimit, 101100)        /* an array of more than 4,000,000 elements */          \
  X(kErrBadElementCount, 101110)     /* a dimension count or size that cannot be */          \
  X(kErrVarMismatch, 101140)         /* variable index or type mismatch */                   \
  X(kErrSystemNotAssignable, 101150) /* a system variable that cannot be assigned */         \
  X(kErrLayerNotFound, 101250)       /* a layer path (or one to share) names no layer */     \
  X(kErrMovieNoFile, 101510)         /* a window movie played without a file name */         \
  X(kErrMovieGraph, 101520)          /* a window movie could not be opened or played */      \
  X(kErrArgAboveThree, 101210)       /* a two-bit argument above 3 */                        \
  X(kErrArgNegative, 101220)         /* a two-bit argument below 0 */                        \
  X(kErrSoundGroupFile, 101292)      /* a file given to a sound group */                     \
  X(kErrLayerMissing, 101230)        /* a layer that does not exist */                       \
  X(kErrArgAboveCount, 101240)       /* an index above the count of its list */              \
  X(kErrGroupGivenFile, 101280)      /* a group given a file or a shared layer */            \
  X(kErrEditSwapRect, 101281)        /* a rectangle given with a layer swap */               \
  X(kErrEditRotateRect, 101282)      /* a rectangle given with a rotation */                 \
  X(kErrEditMosaicRect, 101283)      /* a rectangle given with the mosaic */                 \
  X(kErrEditShuffleRect, 101284)     /* a rectangle given with the shuffle */                \
  X(kErrEditLayerIsGroup, 101291)    /* a further layer of an edit names a group */          \
  X(kErrEditCopyNoLayer, 101296)     /* a copy without a second layer */                     \
  X(kErrEditSwapNoLayer, 101297)     /* a swap without a second layer */                     \
  X(kErrEditPairNoLayer, 101298)     /* a two-layer operation without a second layer */      \
  X(kErrTaskPath, 101293)            /* a task path that names a folder */                   \
  X(kErrQueryNoPoint, 101295)        /* a pixel query without both coordinates */            \
  X(kErrNoOpenBlock, 101300)         /* a block command without an open block of its kind */ \
  X(kErrWindowValue, 101310)         /* a window's z-order or close mode out of range */     \
  X(kErrWindowNoCaption, 101320)     /* a window opened without a caption */                 \
  X(kErrWindowZeroHide, 101330)      /* the main window cannot be hidden */                  \
  X(kErrTaskNotFound, 101400)        /* a task that does not exist */                        \
  X(kErrSystemTask, 101420)          /* the system task cannot be deleted */                 \
  X(kErrEmptyText, 101450)           /* an empty text where one is needed */                 \
  X(kErrNestTooDeep, 101600)         /* IF, LOOP or call nesting of 64 */                    \
  X(kErrTextFull, 102000)            /* the text append buffer is full */                    \
  X(kErrPrintTooLong, 102030)        /* a formatted text too long for its buffer */          \
  X(kErrSaveOpenRead, 102100)        /* a save file that cannot be opened */                 \
  X(kErrSaveEmptySlot, 102110)       /* a DNO that holds nothing */                          \
  X(kErrSaveTypeMismatch, 102120)    /* a saved variable of another type */                  \
  X(kErrSaveOpenWrite, 102140)       /* a save file that cannot be written */                \
  X(kErrSaveNameFolder, 102150)      /* a save name holding a folder */                      \
  X(kErrSaveNameLong, 102160)        /* a save name above 32 bytes */                        \
  X(kErrSaveDnoStaged, 102170)       /* a DNO staged twice */                                \
  X(kErrFontCreate, 102040)          /* a font face could not be opened */                   \
  X(kErrSnapshotScript, 102130)      /* a snapshot's script is not in the script list */     \
  X(kErrFileRead, 104010)            /* a file could not be read */                          \
  X(kErrLoadNoMemory, 104030)        /* out of memory while loading */                       \
  X(kErrFileMissing, 104060)         /* a file does not exist */                             \
  X(kErrArchiveDamaged, 104100)      /* damaged archive item */                              \
  X(kErrTooManyFolders, 104110)                                                              \
  X(kErrFolderTooDeep, 104111)                                                               \
  X(kErrArchiveVersion, 104120)                                                              \
  X(kErrTooManyArchives, 104130)                                                             \
  X(kErrTooManyEntries, 104140)                                                              \
  X(kErrDuplicateEntry, 104150)                                                              \
  X(kErrSoundQueueFull, 110200)     /* the sound request ring is full */                     \
  X(kErrScriptVersion, 105000)      /* script information of another version */              \
  X(kErrDisplayModeRefused, 105210) /* the display refused a full-screen mode */             \
  X(kErrExpandNoMemory, 106010)                                                              \
  X(kErrIndexRange, 107010)      /* an element index outside its array */                    \
  X(kErrIndexForm, 107020)       /* an index list that does not fit the array */             \
  X(kErrNoVariable, 108010)      /* a reference to no variable */                            \
  X(kErrSaveMagic, 108030)       /* not a save image, or a damaged one */                    \
  X(kErrSaveVersion, 108040)     /* a save image of another version */                       \
  X(kErrSaveLayerEntry, 108050)  /* a layer image loaded into a variable */                  \
  X(kErrSaveDataSize, 108070)    /* saved data above its limits */                           \
  X(kErrSaveDimCount, 108080)    /* saved dimensions that do not fit */                      \
  X(kErrSaveDimSize, 108090)     /* a saved dimension size that does not fit */              \
  X(kErrSaveVarEntry, 108100)    /* a variable loaded into a layer */                        \
  X(kErrSaveCgRecord, 108110)    /* a saved layer record of another size */                  \
  X(kErrLoopEndUnopened, 108120) /* a loop end without an open loop */                       \
  X(kErrLabelNotFound, 108180)   /* a label that no script defines */                        \
  X(kErrReinitFailed, 108200)    /* global variables could not be re-created */              \
  X(kErrNotNumber, 108210)       /* a text that does not read as a number */                 \
  X(kErrNotTextVariable, 108220) /* a text operation on a variable that holds no texts */    \
  X(kErrNotInteger, 108230)      /* an integer operation on a variable of another type */    \
  X(kErrSubstringStart, 120010)  /* a substring starts outside its text */                   \
  X(kErrSubstringLength, 120020) /* a substring runs past the end of its text */             \
  X(kErrTextNumberMix, 160010)   /* texts and numbers mixed in one expression */             \
  X(kErrBadSnapshot, 900000)                                                                 \
  X(kErrNoPath, 900020)          /* an object was to be created without a path */            \
  X(kErrUnknownOperator, 900030) /* an operator the evaluator does not know */               \
  X(kErrExpandBuffer, 900040)    /* decompression buffer too small */                        \
  X(kErrNoHandler, 900050)       /* command slot without a handler */                        \
  X(kErrVarIdRange, 900070)      /* a variable number beyond the variable table */           \
  X(kErrCaptionTooLong, 901000)  /* game caption above 128 bytes */                          \
  X(kErrBadConfig, 901020)       /* bad configuration value */                               \
  X(kErrScriptNumber, 901030)    /* script number beyond the script list */                  \
  X(kErrBadFile, 901040)         /* a file whose contents do not fit its size */

enum ErrCode : uint32_t {
#define TV_ERROR_CODE_ENUM(name, value) name = value,
  TV_ERROR_CODES(TV_ERROR_CODE_ENUM)
#undef TV_ERROR_CODE_ENUM
};

// Every code once: two names for one number would let a report and its text
// drift apart.
namespace err_codes_detail {
inline constexpr auto kAll = [] {
#define TV_ERROR_CODE_ONE(name, value) +1
#define TV_ERROR_CODE_VALUE(name, value) value,
  std::array<uint32_t, 0 TV_ERROR_CODES(TV_ERROR_CODE_ONE)> values{TV_ERROR_CODES(TV_ERROR_CODE_VALUE)};
#undef TV_ERROR_CODE_VALUE
#undef TV_ERROR_CODE_ONE
  return values;
}();
constexpr bool AllDistinct() {
  auto v = kAll;
  std::sort(v.begin(), v.end());
  return std::adjacent_find(v.begin(), v.end()) == v.end();
}
static_assert(AllDistinct(), "two error code names share one number");
}  // namespace err_codes_detail
