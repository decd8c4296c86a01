// Written by tools/tvcmdgen from the command schema (script/command_schema.cpp);
// do not edit: change the schema and run the generator again.
//
// The slot of every command, and per command the ids of its named arguments
// (what a handler gives VmArgPos).
#pragma once
#include <cstdint>

enum CommandSlot : uint8_t {
  kSlotNop = 0,  // nop
  kSlotLoadCg = 1,  // cg
  kSlotEditCg = 2,  // cgedit
  kSlotReleaseCg = 3,  // cgrelease
  kSlotQueryLayer = 4,  // cgquery
  kSlotClipboardSet = 5,  // clipset
  kSlotClipboardGet = 6,  // clipget
  kSlotCsvStrings = 7,  // csv
  kSlotCsvCount = 8,  // csvcount
  kSlotNop9 = 9,  // nop9
  kSlotInputDialog = 10,  // dialog
  kSlotElseIf = 11,  // elseif
  kSlotEmote = 12,  // emote
  kSlotHalt = 13,  // halt
  kSlotSetOptionBytes = 14,  // options
  kSlotArgs15 = 15,  // args15
  kSlotFile = 20,  // file
  kSlotFileQuery = 21,  // filequery
  kSlotFlashOpen = 22,  // flash
  kSlotFlashClose = 23,  // flashclose
  kSlotFlashQuery = 24,  // flashquery
  kSlotVarDim = 25,  // dimreal
  kSlotTextStyle = 26,  // font
  kSlotTextQuery = 27,  // fontquery
  kSlotFrameRate = 28,  // framerate
  kSlotJump = 42,  // jump
  kSlotCall = 43,  // call
  kSlotIfBegin = 44,  // if
  kSlotIfBranchEnd = 45,  // ifbranchend
  kSlotIfLeave = 46,  // ifleave
  kSlotIfRepeat = 47,  // ifrepeat
  kSlotIfEnd = 48,  // ifend
  kSlotInputFlags = 49,  // inputflags
  kSlotVarDeclare = 50,  // dimint
  kSlotEmpty51 = 51,  // empty51
  kSlotLabelExists = 52,  // labelexists
  kSlotAssign = 53,  // assign
  kSlotLoadData = 54,  // load
  kSlotLoopBegin = 55,  // loop
  kSlotLoopBreak = 56,  // break
  kSlotLoopContinue = 57,  // continue
  kSlotLoopEnd = 58,  // loopend
  kSlotMath = 60,  // math
  kSlotCalc = 61,  // calc
  kSlotMenuItemSet = 62,  // menu
  kSlotMenuShow = 63,  // menushow
  kSlotMenuDelete = 64,  // menudelete
  kSlotMenuItemGet = 65,  // menuquery
  kSlotMenu66 = 66,  // menu66
  kSlotMenu67 = 67,  // menu67
  kSlotMenu68 = 68,  // menu68
  kSlotCursor = 69,  // cursor
  kSlotMoviePlay = 70,  // movie
  kSlotMovieStop = 71,  // moviestop
  kSlotMovieQuery = 72,  // moviequery
  kSlotTheoraPlay = 73,  // theora
  kSlotTheoraClose = 74,  // theoraclose
  kSlotMovieQueryEx = 75,  // moviequeryex
  kSlotMovie76 = 76,  // movie76
  kSlotNop77 = 77,  // nop77
  kSlotRegistryRead = 78,  // regread
  kSlotReturn = 79,  // return
  kSlotNop80 = 80,  // nop80
  kSlotEndScript = 81,  // endtext
  kSlotNop82 = 82,  // nop82
  kSlotNop83 = 83,  // nop83
  kSlotNop84 = 84,  // nop84
  kSlotSaveData = 86,  // save
  kSlotSaveDataFree = 87,  // savefree
  kSlotSound88 = 88,  // sound88
  kSlotSoundPlay = 89,  // sound
  kSlotSoundDelete = 90,  // sounddelete
  kSlotSoundQuery = 91,  // soundquery
  kSlotVarDeclareExpr = 92,  // dimtext
  kSlotScreen = 93,  // screen
  kSlotScriptList = 94,  // scriptlist
  kSlotTaskCreate = 95,  // task
  kSlotTaskDelete = 96,  // taskdelete
  kSlotTaskQuery = 97,  // taskquery
  kSlotReadTextFile = 98,  // readtext
  kSlotArgs99 = 99,  // args99
  kSlotTrayIcon = 100,  // trayicon
  kSlotTray101 = 101,  // tray101
  kSlotArrayEdit = 102,  // arrayedit
  kSlotStringInfo = 103,  // strinfo
  kSlotWait = 104,  // wait
  kSlotWindowLayout = 105,  // window
  kSlotWindowHide = 106,  // windowhide
  kSlotWindowGetRect = 107,  // windowquery
  kSlotTextAppend = 108,  // text
  kSlotLoadFileToObject = 109,  // bank
  kSlotObjectOp = 110,  // bankfree
  kSlotObjectGetProps = 111,  // bankquery
  kSlotPrint = 112,  // print
  kSlotSystem = 116,  // system
};

// 1 for each slot that has a command, by slot.
inline constexpr uint8_t kSlotHasCommand[] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0,
    0,
};

namespace arg {
namespace load_cg {  // cg
enum : int {
  kName = 0,
  kNum = 1,
  kVisible = 2,
  kOpacity = 3,
  kX = 4,
  kY = 5,
  kPriority = 6,
  kTone = 7,
  kTonecolor = 8,
  kWidth = 9,
  kHeight = 10,
  kUploadkind = 24,
  kUpload = 25,
  kOffscreen = 26,
  kDrawnow = 27,
  kFinex = 28,
  kFiney = 29,
  kZoomx = 30,
  kZoomy = 31,
  kRota = 32,
  kRotb = 33,
  kRotc = 34,
  kRva = 35,
  kRvb = 36,
  kTfa = 37,
  kTfb = 38,
  kTfc = 39,
  kTone2 = 40,
  kTonecolor2 = 41,
  kSpare = 42,
  kName2 = 43,
  kRv16 = 44,
  kRflag = 45,
  kFile = 46,
  kShare = 47,
  kMask = 48,
  kMasklevel = 50,
  kMaskname = 51,
  kMasknum = 52,
  kMasksoft = 53,
  kBlend = 54,
  kDispa = 56,
  kDispb = 57,
};
}  // namespace load_cg
namespace edit_cg {  // cgedit
enum : int {
  kA = 0,
  kB = 1,
  kC = 2,
  kD = 3,
  kAnum = 4,
  kBnum = 5,
  kCnum = 6,
  kDnum = 7,
  kValue = 9,
  kValue2 = 10,
  kText = 11,
  kX1 = 12,
  kY1 = 13,
  kX2 = 14,
  kY2 = 15,
  kW = 16,
  kH = 17,
  kFx1 = 18,
  kFy1 = 19,
  kFx2 = 20,
  kFy2 = 21,
  kFw = 22,
  kFh = 23,
  kResample = 24,
  kResample2 = 25,
  kResample3 = 26,
  kResample4 = 27,
  kResample5 = 28,
  kRotate = 29,
  kRotatesmooth = 30,
  kBlit = 31,
  kTonedblit = 32,
  kSepia = 33,
  kOverlay = 34,
  kMix = 35,
  kBlendmask = 36,
  kNone = 37,
  kKeepdiff = 38,
  kKeepsame = 39,
  kTrim = 40,
  kCanvas = 41,
  kBright = 42,
  kThreshold = 43,
  kFlipv = 44,
  kFliph = 45,
  kMosaic = 46,
  kBlur1 = 47,
  kBlur2 = 48,
  kBlur3 = 49,
  kBlur4 = 50,
  kBlur5 = 51,
  kBlur6 = 52,
  kShuffle = 53,
  kWave1 = 54,
  kWave2 = 55,
  kWave3 = 56,
  kNegative = 57,
  kFill = 58,
  kFilla = 59,
  kFillpixel = 60,
  kAlpharamp = 61,
  kSwirl = 62,
  kDrawtext = 63,
  kTextslot = 64,
  kCopyattr = 65,
  kCopyrect = 66,
  kSwap = 67,
  kSwapall = 68,
  kReupload = 69,
  kCapture = 70,
};
}  // namespace edit_cg
namespace release_cg {  // cgrelease
enum : int {
  kName = 0,
  kNum = 1,
};
}  // namespace release_cg
namespace query_layer {  // cgquery
enum : int {
  kName = 0,
  kNum = 1,
  kExists = 2,
  kVisible = 3,
  kOpacity = 4,
  kX = 5,
  kY = 6,
  kPriority = 7,
  kMasklevel = 9,
  kMaskname = 10,
  kMasksoft = 11,
  kBlend = 12,
  kWidth = 13,
  kHeight = 14,
  kZoomx = 15,
  kZoomy = 16,
  kTfa = 17,
  kTfb = 18,
  kTfc = 19,
  kContent = 20,
  kColor = 21,
  kAlpha = 22,
  kPixel = 23,
  kPointcolor = 24,
  kEdge = 25,
  kDispa = 26,
  kDispb = 27,
  kSearch = 28,
  kCount = 29,
  kChildname = 30,
  kChildkind = 31,
  kK = 32,
  kResult = 33,
  kPx = 34,
  kPy = 35,
};
}  // namespace query_layer
namespace clipboard_set {  // clipset
enum : int {
  kGo = 0,
  kText = 1,
};
}  // namespace clipboard_set
namespace clipboard_get {  // clipget
enum : int {
  kGo = 0,
  kResult = 1,
};
}  // namespace clipboard_get
namespace csv_strings {  // csv
enum : int {
  kFile = 0,
  kResult = 1,
};
}  // namespace csv_strings
namespace csv_count {  // csvcount
enum : int {
  kFile = 0,
  kResult = 2,
};
}  // namespace csv_count
namespace input_dialog {  // dialog
enum : int {
  kCaption = 0,
  kText = 1,
  kInput = 9,
  kResult = 10,
  kAnswer = 11,
  kOkcancel = 13,
  kYesno = 14,
  kYesnocancel = 15,
  kInputmode = 16,
  kMaxlength = 17,
  kDefault = 18,
  kIcon = 19,
  kSkip = 20,
  kExtra1 = 21,
  kExtra2 = 22,
};
}  // namespace input_dialog
namespace else_if {  // elseif
enum : int {
  kCond = 0,
  kNext = 1,
};
}  // namespace else_if
namespace emote {  // emote
enum : int {
  kName = 0,
  kNum = 1,
  kP214 = 2,
  kP218 = 3,
  kP216 = 4,
  kMotion = 5,
  kM1 = 6,
  kM2 = 7,
  kM3 = 8,
  kM4 = 9,
  kM5 = 10,
  kStop = 11,
  kLabel = 12,
  kLabelmode = 13,
  kTime = 14,
  kNames = 15,
  kValues = 16,
  kCount = 17,
};
}  // namespace emote
namespace halt {  // halt
enum : int {
  kMode = 0,
};
}  // namespace halt
namespace set_option_bytes {  // options
enum : int {
  kOpt1 = 3,
  kOpt2 = 4,
  kOpt3 = 5,
  kOpt4 = 6,
  kOpt5 = 7,
  kOpt6 = 8,
  kOpt7 = 9,
  kOpt8 = 10,
  kOpt9 = 11,
  kOpt10 = 12,
  kOpt11 = 13,
  kOpt12 = 14,
  kOpt13 = 15,
  kOpt14 = 16,
  kOpt15 = 17,
  kOpt16 = 18,
  kOpt17 = 19,
  kOpt18 = 20,
  kOpt19 = 21,
  kOpt20 = 22,
  kOpt21 = 23,
  kOpt22 = 24,
  kOpt23 = 25,
  kOpt24 = 26,
  kOpt25 = 27,
  kOpt26 = 28,
  kOpt27 = 29,
  kOpt28 = 30,
  kOpt29 = 31,
  kOpt30 = 32,
  kOpt31 = 33,
  kOpt32 = 34,
  kOpt33 = 35,
  kOpt34 = 36,
  kOpt35 = 37,
  kOpt36 = 38,
  kOpt37 = 39,
  kOpt38 = 40,
  kOpt39 = 41,
  kOpt40 = 42,
  kOpt41 = 43,
  kOpt42 = 44,
  kOpt43 = 45,
  kOpt44 = 46,
  kOpt45 = 47,
  kOpt46 = 48,
  kOpt47 = 49,
  kOpt48 = 50,
  kOpt49 = 51,
  kOpt50 = 52,
  kOpt51 = 53,
  kOpt52 = 54,
  kOpt53 = 55,
  kOpt54 = 56,
  kOpt55 = 57,
  kOpt56 = 58,
  kOpt57 = 59,
  kOpt58 = 60,
  kOpt59 = 61,
  kOpt60 = 62,
  kOpt61 = 63,
  kOpt62 = 64,
  kOpt63 = 65,
  kOpt64 = 66,
  kOpt65 = 67,
  kOpt66 = 68,
  kOpt67 = 69,
  kOpt68 = 70,
  kOpt69 = 71,
  kOpt70 = 72,
  kOpt71 = 73,
  kOpt72 = 74,
  kOpt73 = 75,
  kOpt74 = 76,
  kOpt75 = 77,
  kOpt76 = 78,
  kOpt77 = 79,
  kOpt78 = 80,
  kOpt79 = 81,
  kOpt80 = 82,
  kOpt81 = 83,
  kOpt82 = 84,
  kOpt83 = 85,
  kOpt84 = 86,
  kOpt85 = 87,
  kOpt86 = 88,
  kOpt87 = 89,
  kOpt88 = 90,
  kOpt89 = 91,
  kOpt90 = 92,
  kOpt91 = 93,
  kOpt92 = 94,
  kOpt93 = 95,
  kOpt94 = 96,
  kOpt95 = 97,
  kOpt96 = 98,
  kOpt97 = 99,
  kOpt98 = 100,
  kOpt99 = 101,
  kOpt100 = 102,
  kOpt101 = 103,
  kOpt102 = 104,
  kOpt103 = 105,
  kOpt104 = 106,
  kOpt105 = 107,
  kOpt106 = 108,
  kOpt107 = 109,
  kOpt108 = 110,
  kOpt109 = 111,
  kOpt110 = 112,
  kOpt111 = 113,
  kOpt112 = 114,
  kOpt113 = 115,
  kOpt114 = 116,
  kOpt115 = 117,
  kOpt116 = 118,
  kOpt117 = 119,
  kOpt118 = 120,
  kOpt119 = 121,
  kOpt120 = 122,
  kOpt121 = 123,
};
}  // namespace set_option_bytes
namespace args15 {  // args15
enum : int {
  kA0 = 0,
  kA1 = 1,
  kA2 = 2,
  kA3 = 3,
  kA4 = 4,
  kA5 = 5,
  kA6 = 6,
  kA7 = 7,
  kA8 = 8,
  kA9 = 9,
};
}  // namespace args15
namespace file {  // file
enum : int {
  kPath = 0,
  kDest = 1,
  kFolder = 2,
  kMkdir = 3,
  kCopy = 4,
  kDelete = 5,
  kStart = 6,
  kRun = 7,
  kParams = 8,
  kQuality = 9,
  kLayer = 10,
  kLayernum = 11,
  kBmp = 12,
  kPng = 13,
  kJpg = 14,
  kWebp = 15,
  kCachecg = 16,
  kCachesound = 17,
};
}  // namespace file
namespace file_query {  // filequery
enum : int {
  kDisk = 0,
  kCgfile = 1,
  kSoundfile = 2,
  kAnyfile = 3,
  kExists = 4,
  kSize = 5,
  kProgram = 6,
  kResult = 7,
};
}  // namespace file_query
namespace flash_open {  // flash
enum : int {
  kFile = 0,
  kPlay = 1,
  kX = 2,
  kY = 3,
  kW = 4,
  kH = 5,
  kUser = 6,
};
}  // namespace flash_open
namespace flash_query {  // flashquery
enum : int {
  kPlaying = 0,
  kRoot = 1,
  kX = 2,
  kY = 3,
  kW = 4,
  kH = 5,
  kFrame = 6,
  kUser = 7,
  kFrames = 8,
  kResult = 9,
};
}  // namespace flash_query
namespace var_dim {  // dimreal
enum : int {
  kVar = 1,
  kDefault = 2,
};
}  // namespace var_dim
namespace text_style {  // font
enum : int {
  kSlot = 0,
  kFace = 1,
  kFacename = 2,
  kSmooth = 3,
  kColor = 4,
  kColor2 = 5,
  kDirection = 6,
  kOrientation = 7,
  kInkonly = 8,
  kSize = 9,
  kHeight = 10,
  kBold = 11,
};
}  // namespace text_style
namespace text_query {  // fontquery
enum : int {
  kFace = 0,
  kFacename = 1,
  kSmooth = 2,
  kColor = 3,
  kColor2 = 4,
  kDirection = 5,
  kOrientation = 6,
  kInkonly = 7,
  kSize = 8,
  kHeight = 9,
  kBold = 10,
  kCount = 11,
  kZero = 12,
  kWidth = 13,
  kCheight = 14,
  kFacescript = 15,
  kText = 17,
  kResult = 18,
};
}  // namespace text_query
namespace frame_rate {  // framerate
enum : int {
  kFps = 0,
  kSkip = 1,
};
}  // namespace frame_rate
namespace jump {  // jump
enum : int {
  kLabel = 0,
};
}  // namespace jump
namespace call {  // call
enum : int {
  kLabel = 0,
  kInt1 = 1,
  kInt2 = 2,
  kInt3 = 3,
  kInt4 = 4,
  kInt5 = 5,
  kInt6 = 6,
  kInt7 = 7,
  kInt8 = 8,
  kInt9 = 9,
  kInt10 = 10,
  kInt11 = 11,
  kInt12 = 12,
  kInt13 = 13,
  kInt14 = 14,
  kInt15 = 15,
  kInt16 = 16,
  kReal1 = 17,
  kReal2 = 18,
  kReal3 = 19,
  kReal4 = 20,
  kReal5 = 21,
  kReal6 = 22,
  kReal7 = 23,
  kReal8 = 24,
  kReal9 = 25,
  kReal10 = 26,
  kReal11 = 27,
  kReal12 = 28,
  kReal13 = 29,
  kReal14 = 30,
  kReal15 = 31,
  kReal16 = 32,
  kText1 = 33,
  kText2 = 34,
  kText3 = 35,
  kText4 = 36,
  kText5 = 37,
  kText6 = 38,
  kText7 = 39,
  kText8 = 40,
  kText9 = 41,
  kText10 = 42,
  kText11 = 43,
  kText12 = 44,
  kText13 = 45,
  kText14 = 46,
  kText15 = 47,
  kText16 = 48,
};
}  // namespace call
namespace if_begin {  // if
enum : int {
  kCond = 0,
  kNext = 1,
  kEnd = 2,
};
}  // namespace if_begin
namespace if_leave {  // ifleave
enum : int {
  kLevels = 0,
};
}  // namespace if_leave
namespace if_repeat {  // ifrepeat
enum : int {
  kLevels = 0,
};
}  // namespace if_repeat
namespace input_flags {  // inputflags
enum : int {
  kKeys = 0,
  kJoystick = 1,
  kCursor = 2,
};
}  // namespace input_flags
namespace var_declare {  // dimint
enum : int {
  kVar = 1,
  kDefault = 2,
};
}  // namespace var_declare
namespace label_exists {  // labelexists
enum : int {
  kLabel = 0,
  kResult = 1,
  kQuery = 2,
};
}  // namespace label_exists
namespace assign {  // assign
enum : int {
  kTarget = 0,
  kValue = 1,
};
}  // namespace assign
namespace load_data {  // load
enum : int {
  kFile = 0,
  kBlock = 1,
  kDno = 2,
  kVar = 3,
  kLayer = 4,
  kLayernum = 5,
};
}  // namespace load_data
namespace loop_begin {  // loop
enum : int {
  kCount = 0,
  kEnd = 1,
};
}  // namespace loop_begin
namespace loop_break {  // break
enum : int {
  kLevels = 0,
};
}  // namespace loop_break
namespace loop_continue {  // continue
enum : int {
  kLevels = 0,
};
}  // namespace loop_continue
namespace math {  // math
enum : int {
  kResult = 0,
  kA = 1,
  kB = 2,
  kText = 3,
  kSin = 4,
  kAsin = 5,
  kSinh = 6,
  kCos = 7,
  kAcos = 8,
  kCosh = 9,
  kTan = 10,
  kAtan = 11,
  kAtan2 = 12,
  kTanh = 13,
  kValue = 14,
  kConvert = 15,
  kExp = 16,
  kLog = 17,
  kLog10 = 18,
  kPow = 19,
  kRandom = 20,
  kCrc = 21,
  kParse = 22,
};
}  // namespace math
namespace calc {  // calc
enum : int {
  kA = 0,
  kB = 1,
};
}  // namespace calc
namespace menu_item_set {  // menu
enum : int {
  kPath = 0,
  kText = 1,
  kOrder = 2,
  kShown = 3,
  kEnabled = 4,
  kChecked = 5,
  kId = 6,
};
}  // namespace menu_item_set
namespace menu_show {  // menushow
enum : int {
  kPath = 0,
  kShow = 1,
};
}  // namespace menu_show
namespace menu_delete {  // menudelete
enum : int {
  kPath = 0,
};
}  // namespace menu_delete
namespace menu_item_get {  // menuquery
enum : int {
  kResult = 0,
  kPath = 1,
  kText = 2,
  kExists = 3,
  kOrder = 4,
  kShown = 5,
  kEnabled = 6,
  kChecked = 7,
  kId = 8,
};
}  // namespace menu_item_get
namespace menu66 {  // menu66
enum : int {
  kA0 = 0,
  kA1 = 1,
  kA2 = 2,
  kA3 = 3,
  kA4 = 4,
  kA5 = 5,
  kA6 = 6,
  kA7 = 7,
  kA8 = 8,
  kA9 = 9,
};
}  // namespace menu66
namespace menu67 {  // menu67
enum : int {
  kA0 = 0,
  kA1 = 1,
  kA2 = 2,
  kA3 = 3,
  kA4 = 4,
  kA5 = 5,
  kA6 = 6,
  kA7 = 7,
  kA8 = 8,
  kA9 = 9,
};
}  // namespace menu67
namespace menu68 {  // menu68
enum : int {
  kA0 = 0,
  kA1 = 1,
  kA2 = 2,
  kA3 = 3,
  kA4 = 4,
  kA5 = 5,
  kA6 = 6,
  kA7 = 7,
  kA8 = 8,
  kA9 = 9,
};
}  // namespace menu68
namespace cursor {  // cursor
enum : int {
  kMode = 0,
  kDelay = 1,
  kOpt1 = 2,
  kOpt2 = 3,
  kOpt3 = 4,
  kX = 5,
  kY = 6,
  kShape = 7,
  kHotx = 8,
  kHoty = 9,
  kLayer = 10,
};
}  // namespace cursor
namespace movie_play {  // movie
enum : int {
  kFile = 0,
  kPlay = 1,
  kX = 2,
  kY = 3,
  kW = 4,
  kH = 5,
  kVolume = 6,
};
}  // namespace movie_play
namespace movie_query {  // moviequery
enum : int {
  kPlaying = 0,
  kX = 1,
  kY = 2,
  kW = 3,
  kH = 4,
  kVolume = 5,
  kProbe = 6,
  kResult = 7,
};
}  // namespace movie_query
namespace theora_play {  // theora
enum : int {
  kName = 0,
  kNum = 1,
  kFile = 2,
  kW = 4,
  kH = 5,
};
}  // namespace theora_play
namespace movie_query_ex {  // moviequeryex
enum : int {
  kPlaying = 0,
  kPosition = 1,
  kOther = 2,
  kVolume = 3,
  kProbe = 4,
  kResult = 5,
};
}  // namespace movie_query_ex
namespace movie76 {  // movie76
enum : int {
  kA0 = 0,
  kA1 = 1,
  kA2 = 2,
  kA3 = 3,
  kA4 = 4,
  kA5 = 5,
  kA6 = 6,
  kA7 = 7,
  kA8 = 8,
  kA9 = 9,
};
}  // namespace movie76
namespace registry_read {  // regread
enum : int {
  kKey = 0,
  kValue = 1,
  kResult = 2,
};
}  // namespace registry_read
namespace return_ {  // return
enum : int {
  kInt1 = 0,
  kInt2 = 1,
  kInt3 = 2,
  kInt4 = 3,
  kInt5 = 4,
  kInt6 = 5,
  kInt7 = 6,
  kInt8 = 7,
  kInt9 = 8,
  kInt10 = 9,
  kInt11 = 10,
  kInt12 = 11,
  kInt13 = 12,
  kInt14 = 13,
  kInt15 = 14,
  kInt16 = 15,
  kReal1 = 16,
  kReal2 = 17,
  kReal3 = 18,
  kReal4 = 19,
  kReal5 = 20,
  kReal6 = 21,
  kReal7 = 22,
  kReal8 = 23,
  kReal9 = 24,
  kReal10 = 25,
  kReal11 = 26,
  kReal12 = 27,
  kReal13 = 28,
  kReal14 = 29,
  kReal15 = 30,
  kReal16 = 31,
  kText1 = 32,
  kText2 = 33,
  kText3 = 34,
  kText4 = 35,
  kText5 = 36,
  kText6 = 37,
  kText7 = 38,
  kText8 = 39,
  kText9 = 40,
  kText10 = 41,
  kText11 = 42,
  kText12 = 43,
  kText13 = 44,
  kText14 = 45,
  kText15 = 46,
  kText16 = 47,
};
}  // namespace return_
namespace end_script {  // endtext
enum : int {
  kMark = 0,
};
}  // namespace end_script
namespace save_data {  // save
enum : int {
  kFile = 0,
  kBlock = 1,
  kDno = 2,
  kVar = 3,
  kLayer = 4,
  kLayernum = 5,
  kClass1 = 6,
  kClass2 = 7,
  kClass3 = 8,
  kClass4 = 9,
  kClass5 = 10,
  kClass6 = 11,
  kClass7 = 12,
  kClass8 = 13,
  kClass9 = 14,
  kClass10 = 15,
  kClass11 = 16,
  kClass12 = 17,
};
}  // namespace save_data
namespace sound88 {  // sound88
enum : int {
  kA0 = 0,
  kA1 = 1,
  kA2 = 2,
  kA3 = 3,
  kA4 = 4,
  kA5 = 5,
  kA6 = 6,
  kA7 = 7,
  kA8 = 8,
  kA9 = 9,
};
}  // namespace sound88
namespace sound_play {  // sound
enum : int {
  kPath = 0,
  kEnable = 1,
  kFile = 2,
  kPlay = 3,
  kPause = 4,
  kFade = 5,
  kStart = 6,
  kLoopstart = 7,
  kLoopend = 8,
  kLoops = 9,
  kLevel = 10,
  kPan = 11,
  kPitch = 12,
  kSync = 13,
};
}  // namespace sound_play
namespace sound_delete {  // sounddelete
enum : int {
  kPath = 0,
};
}  // namespace sound_delete
namespace sound_query {  // soundquery
enum : int {
  kPath = 0,
  kLoaded = 1,
  kEnable = 2,
  kPlaying = 3,
  kPause = 4,
  kLevel = 5,
  kPan = 6,
  kPitch = 7,
  kFile = 8,
  kType = 9,
  kStart = 10,
  kLoopstart = 11,
  kLoopend = 12,
  kLoops = 13,
  kDone = 14,
  kPosition = 15,
  kLength = 16,
  kChannels = 17,
  kBits = 18,
  kRate = 19,
  kPeek = 20,
  kPeekstereo = 21,
  kDecode = 22,
  kResult = 23,
};
}  // namespace sound_query
namespace var_declare_expr {  // dimtext
enum : int {
  kVar = 1,
  kDefault = 2,
};
}  // namespace var_declare_expr
namespace screen {  // screen
enum : int {
  kSaverblock = 0,
  kKeeprunning = 1,
  kWidth = 2,
  kHeight = 3,
  kTimer0 = 4,
  kTimer1 = 5,
  kTimer2 = 6,
  kTimer3 = 7,
};
}  // namespace screen
namespace script_list {  // scriptlist
enum : int {
  kName = 0,
  kCount = 1,
  kValues = 2,
  kIndex = 4,
};
}  // namespace script_list
namespace task_create {  // task
enum : int {
  kPath = 0,
  kEnablea = 1,
  kEnableb = 2,
  kOrder = 3,
  kInt1 = 4,
  kInt2 = 5,
  kInt3 = 6,
  kInt4 = 7,
  kInt5 = 8,
  kInt6 = 9,
  kInt7 = 10,
  kInt8 = 11,
  kInt9 = 12,
  kInt10 = 13,
  kReal1 = 14,
  kReal2 = 15,
  kReal3 = 16,
  kReal4 = 17,
  kReal5 = 18,
  kReal6 = 19,
  kReal7 = 20,
  kReal8 = 21,
  kReal9 = 22,
  kReal10 = 23,
  kLabel = 34,
  kSnapshot = 35,
  kNow = 37,
};
}  // namespace task_create
namespace task_delete {  // taskdelete
enum : int {
  kPath = 0,
};
}  // namespace task_delete
namespace task_query {  // taskquery
enum : int {
  kPath = 0,
  kResult = 1,
  kExists = 2,
  kEnablea = 3,
  kEnableb = 4,
  kOrder = 5,
  kFile = 6,
  kScript = 7,
  kLine = 8,
  kCallerfile = 9,
  kCallerscript = 10,
  kCallerline = 11,
  kEndword = 12,
  kEndlength = 13,
  kIfdepth = 16,
  kCalldepth = 17,
  kLoopdepth = 18,
  kSnapshot = 19,
};
}  // namespace task_query
namespace read_text_file {  // readtext
enum : int {
  kFile = 0,
  kResult = 1,
  kReset = 2,
};
}  // namespace read_text_file
namespace args99 {  // args99
enum : int {
  kA0 = 0,
  kA1 = 1,
  kA2 = 2,
  kA3 = 3,
  kA4 = 4,
  kA5 = 5,
  kA6 = 6,
  kA7 = 7,
  kA8 = 8,
  kA9 = 9,
};
}  // namespace args99
namespace tray_icon {  // trayicon
enum : int {
  kMode = 0,
  kTip = 1,
  kIcon = 2,
  kMenu = 3,
};
}  // namespace tray_icon
namespace tray101 {  // tray101
enum : int {
  kA0 = 0,
  kA1 = 1,
  kA2 = 2,
  kA3 = 3,
  kA4 = 4,
  kA5 = 5,
  kA6 = 6,
  kA7 = 7,
  kA8 = 8,
  kA9 = 9,
};
}  // namespace tray101
namespace array_edit {  // arrayedit
enum : int {
  kVar = 0,
  kResult = 1,
  kSubstr = 3,
  kFrom = 4,
  kLength = 5,
  kOther = 6,
  kUpper = 7,
  kUpperwide = 8,
  kLower = 9,
  kLowerwide = 10,
  kTofull = 11,
  kTohalf = 12,
  kResize = 13,
  kInsert = 14,
  kDelete = 15,
  kReinit = 16,
  kInt1 = 17,
  kInt2 = 18,
  kInt3 = 19,
  kInt4 = 20,
  kReal1 = 21,
  kReal2 = 22,
  kReal3 = 23,
  kReal4 = 24,
  kText1 = 25,
  kText2 = 26,
  kText3 = 27,
  kText4 = 28,
};
}  // namespace array_edit
namespace string_info {  // strinfo
enum : int {
  kVar = 0,
  kResult = 1,
  kType = 2,
  kCharlen = 3,
  kDims = 4,
  kDim1 = 5,
  kDim2 = 6,
  kDim3 = 7,
  kDim4 = 8,
  kDim5 = 9,
  kDim6 = 10,
  kDim7 = 11,
  kDim8 = 12,
  kChars = 13,
  kSearch = 14,
  kCompare = 15,
  kMeasure = 16,
  kFindint = 17,
  kFindreal = 18,
  kFindtext = 19,
  kFrom = 20,
  kTo = 21,
};
}  // namespace string_info
namespace wait {  // wait
enum : int {
  kFrames = 0,
  kMs = 1,
};
}  // namespace wait
namespace window_layout {  // window
enum : int {
  kWindow = 0,
  kCaption = 1,
  kOpacity = 2,
  kShown = 3,
  kX = 4,
  kY = 5,
  kZorder = 6,
  kWidth = 7,
  kHeight = 8,
  kOuterwidth = 9,
  kOuterheight = 10,
  kForeground = 11,
  kMaxbox = 12,
  kScreenmode = 13,
  kState = 14,
  kMaxtoggle = 15,
  kFullmax = 16,
  kMovable = 17,
  kClosemode = 18,
  kFlash = 19,
  kFlashtime = 20,
  kLayers = 21,
  kMenu = 22,
  kShape = 23,
  kDrag = 24,
  kResizable = 25,
};
}  // namespace window_layout
namespace window_hide {  // windowhide
enum : int {
  kWindow = 0,
};
}  // namespace window_hide
namespace window_get_rect {  // windowquery
enum : int {
  kWindow = 0,
  kResult = 1,
  kExists = 2,
  kOpacity = 3,
  kShown = 4,
  kActive = 5,
  kCaption = 6,
  kLeft = 7,
  kTop = 8,
  kWidth = 10,
  kHeight = 11,
  kRealheight = 12,
  kRealwidth = 13,
  kMonitor = 14,
  kFullscreen = 15,
  kSizemode = 16,
  kMinimised = 17,
};
}  // namespace window_get_rect
namespace text_append {  // text
enum : int {
  kText = 0,
};
}  // namespace text_append
namespace load_file_to_object {  // bank
enum : int {
  kName = 0,
  kNum = 1,
  kFile = 2,
  kIndex = 3,
};
}  // namespace load_file_to_object
namespace object_op {  // bankfree
enum : int {
  kName = 0,
  kNum = 1,
};
}  // namespace object_op
namespace object_get_props {  // bankquery
enum : int {
  kName = 0,
  kNum = 1,
  kResult = 2,
  kCount = 3,
  kHead1 = 4,
  kHead2 = 5,
  kHead3 = 6,
};
}  // namespace object_get_props
namespace print {  // print
enum : int {
  kValue = 1,
};
}  // namespace print
namespace system {  // system
enum : int {
  kFunc = 0,
  kResult = 1,
  kN1 = 2,
  kN2 = 3,
  kN3 = 4,
  kN4 = 5,
  kT1 = 22,
  kT2 = 23,
  kT3 = 24,
};
}  // namespace system
}  // namespace arg
