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
inline constexpr int kName = 0;
inline constexpr int kNum = 1;
inline constexpr int kVisible = 2;
inline constexpr int kOpacity = 3;
inline constexpr int kX = 4;
inline constexpr int kY = 5;
inline constexpr int kPriority = 6;
inline constexpr int kTone = 7;
inline constexpr int kTonecolor = 8;
inline constexpr int kWidth = 9;
inline constexpr int kHeight = 10;
inline constexpr int kUploadkind = 24;
inline constexpr int kUpload = 25;
inline constexpr int kOffscreen = 26;
inline constexpr int kDrawnow = 27;
inline constexpr int kFinex = 28;
inline constexpr int kFiney = 29;
inline constexpr int kZoomx = 30;
inline constexpr int kZoomy = 31;
inline constexpr int kRota = 32;
inline constexpr int kRotb = 33;
inline constexpr int kRotc = 34;
inline constexpr int kRva = 35;
inline constexpr int kRvb = 36;
inline constexpr int kTfa = 37;
inline constexpr int kTfb = 38;
inline constexpr int kTfc = 39;
inline constexpr int kTone2 = 40;
inline constexpr int kTonecolor2 = 41;
inline constexpr int kSpare = 42;
inline constexpr int kName2 = 43;
inline constexpr int kRv16 = 44;
inline constexpr int kRflag = 45;
inline constexpr int kFile = 46;
inline constexpr int kShare = 47;
inline constexpr int kMask = 48;
inline constexpr int kMasklevel = 50;
inline constexpr int kMaskname = 51;
inline constexpr int kMasknum = 52;
inline constexpr int kMasksoft = 53;
inline constexpr int kBlend = 54;
inline constexpr int kDispa = 56;
inline constexpr int kDispb = 57;
}  // namespace load_cg
namespace edit_cg {  // cgedit
inline constexpr int kA = 0;
inline constexpr int kB = 1;
inline constexpr int kC = 2;
inline constexpr int kD = 3;
inline constexpr int kAnum = 4;
inline constexpr int kBnum = 5;
inline constexpr int kCnum = 6;
inline constexpr int kDnum = 7;
inline constexpr int kValue = 9;
inline constexpr int kValue2 = 10;
inline constexpr int kText = 11;
inline constexpr int kX1 = 12;
inline constexpr int kY1 = 13;
inline constexpr int kX2 = 14;
inline constexpr int kY2 = 15;
inline constexpr int kW = 16;
inline constexpr int kH = 17;
inline constexpr int kFx1 = 18;
inline constexpr int kFy1 = 19;
inline constexpr int kFx2 = 20;
inline constexpr int kFy2 = 21;
inline constexpr int kFw = 22;
inline constexpr int kFh = 23;
inline constexpr int kResample = 24;
inline constexpr int kResample2 = 25;
inline constexpr int kResample3 = 26;
inline constexpr int kResample4 = 27;
inline constexpr int kResample5 = 28;
inline constexpr int kRotate = 29;
inline constexpr int kRotatesmooth = 30;
inline constexpr int kBlit = 31;
inline constexpr int kTonedblit = 32;
inline constexpr int kSepia = 33;
inline constexpr int kOverlay = 34;
inline constexpr int kMix = 35;
inline constexpr int kBlendmask = 36;
inline constexpr int kNone = 37;
inline constexpr int kKeepdiff = 38;
inline constexpr int kKeepsame = 39;
inline constexpr int kTrim = 40;
inline constexpr int kCanvas = 41;
inline constexpr int kBright = 42;
inline constexpr int kThreshold = 43;
inline constexpr int kFlipv = 44;
inline constexpr int kFliph = 45;
inline constexpr int kMosaic = 46;
inline constexpr int kBlur1 = 47;
inline constexpr int kBlur2 = 48;
inline constexpr int kBlur3 = 49;
inline constexpr int kBlur4 = 50;
inline constexpr int kBlur5 = 51;
inline constexpr int kBlur6 = 52;
inline constexpr int kShuffle = 53;
inline constexpr int kWave1 = 54;
inline constexpr int kWave2 = 55;
inline constexpr int kWave3 = 56;
inline constexpr int kNegative = 57;
inline constexpr int kFill = 58;
inline constexpr int kFilla = 59;
inline constexpr int kFillpixel = 60;
inline constexpr int kAlpharamp = 61;
inline constexpr int kSwirl = 62;
inline constexpr int kTextslot = 63;
inline constexpr int kDrawtext = 64;
inline constexpr int kCopyattr = 65;
inline constexpr int kCopyrect = 66;
inline constexpr int kSwap = 67;
inline constexpr int kSwapall = 68;
inline constexpr int kReupload = 69;
inline constexpr int kCapture = 70;
}  // namespace edit_cg
namespace release_cg {  // cgrelease
inline constexpr int kName = 0;
inline constexpr int kNum = 1;
}  // namespace release_cg
namespace query_layer {  // cgquery
inline constexpr int kName = 0;
inline constexpr int kNum = 1;
inline constexpr int kExists = 2;
inline constexpr int kVisible = 3;
inline constexpr int kOpacity = 4;
inline constexpr int kX = 5;
inline constexpr int kY = 6;
inline constexpr int kPriority = 7;
inline constexpr int kMasklevel = 9;
inline constexpr int kMaskname = 10;
inline constexpr int kMasksoft = 11;
inline constexpr int kBlend = 12;
inline constexpr int kWidth = 13;
inline constexpr int kHeight = 14;
inline constexpr int kZoomx = 15;
inline constexpr int kZoomy = 16;
inline constexpr int kTfa = 17;
inline constexpr int kTfb = 18;
inline constexpr int kTfc = 19;
inline constexpr int kContent = 20;
inline constexpr int kColor = 21;
inline constexpr int kAlpha = 22;
inline constexpr int kPixel = 23;
inline constexpr int kPointcolor = 24;
inline constexpr int kEdge = 25;
inline constexpr int kDispa = 26;
inline constexpr int kDispb = 27;
inline constexpr int kSearch = 28;
inline constexpr int kCount = 29;
inline constexpr int kChildname = 30;
inline constexpr int kChildkind = 31;
inline constexpr int kK = 32;
inline constexpr int kResult = 33;
inline constexpr int kPx = 34;
inline constexpr int kPy = 35;
}  // namespace query_layer
namespace clipboard_set {  // clipset
inline constexpr int kGo = 0;
inline constexpr int kText = 1;
}  // namespace clipboard_set
namespace clipboard_get {  // clipget
inline constexpr int kGo = 0;
inline constexpr int kResult = 1;
}  // namespace clipboard_get
namespace csv_strings {  // csv
inline constexpr int kFile = 0;
inline constexpr int kResult = 1;
}  // namespace csv_strings
namespace csv_count {  // csvcount
inline constexpr int kFile = 0;
inline constexpr int kResult = 2;
}  // namespace csv_count
namespace input_dialog {  // dialog
inline constexpr int kCaption = 0;
inline constexpr int kText = 1;
inline constexpr int kInput = 9;
inline constexpr int kResult = 10;
inline constexpr int kAnswer = 11;
inline constexpr int kOkcancel = 13;
inline constexpr int kYesno = 14;
inline constexpr int kYesnocancel = 15;
inline constexpr int kInputmode = 16;
inline constexpr int kMaxlength = 17;
inline constexpr int kDefault = 18;
inline constexpr int kIcon = 19;
inline constexpr int kSkip = 20;
inline constexpr int kExtra1 = 21;
inline constexpr int kExtra2 = 22;
}  // namespace input_dialog
namespace else_if {  // elseif
inline constexpr int kCond = 0;
inline constexpr int kNext = 1;
}  // namespace else_if
namespace emote {  // emote
inline constexpr int kName = 0;
inline constexpr int kNum = 1;
inline constexpr int kP214 = 2;
inline constexpr int kP218 = 3;
inline constexpr int kP216 = 4;
inline constexpr int kMotion = 5;
inline constexpr int kM1 = 6;
inline constexpr int kM2 = 7;
inline constexpr int kM3 = 8;
inline constexpr int kM4 = 9;
inline constexpr int kM5 = 10;
inline constexpr int kStop = 11;
inline constexpr int kLabel = 12;
inline constexpr int kLabelmode = 13;
inline constexpr int kTime = 14;
inline constexpr int kNames = 15;
inline constexpr int kValues = 16;
inline constexpr int kCount = 17;
}  // namespace emote
namespace halt {  // halt
inline constexpr int kMode = 0;
}  // namespace halt
namespace set_option_bytes {  // options
inline constexpr int kOpt1 = 3;
inline constexpr int kOpt2 = 4;
inline constexpr int kOpt3 = 5;
inline constexpr int kOpt4 = 6;
inline constexpr int kOpt5 = 7;
inline constexpr int kOpt6 = 8;
inline constexpr int kOpt7 = 9;
inline constexpr int kOpt8 = 10;
inline constexpr int kOpt9 = 11;
inline constexpr int kOpt10 = 12;
inline constexpr int kOpt11 = 13;
inline constexpr int kOpt12 = 14;
inline constexpr int kOpt13 = 15;
inline constexpr int kOpt14 = 16;
inline constexpr int kOpt15 = 17;
inline constexpr int kOpt16 = 18;
inline constexpr int kOpt17 = 19;
inline constexpr int kOpt18 = 20;
inline constexpr int kOpt19 = 21;
inline constexpr int kOpt20 = 22;
inline constexpr int kOpt21 = 23;
inline constexpr int kOpt22 = 24;
inline constexpr int kOpt23 = 25;
inline constexpr int kOpt24 = 26;
inline constexpr int kOpt25 = 27;
inline constexpr int kOpt26 = 28;
inline constexpr int kOpt27 = 29;
inline constexpr int kOpt28 = 30;
inline constexpr int kOpt29 = 31;
inline constexpr int kOpt30 = 32;
inline constexpr int kOpt31 = 33;
inline constexpr int kOpt32 = 34;
inline constexpr int kOpt33 = 35;
inline constexpr int kOpt34 = 36;
inline constexpr int kOpt35 = 37;
inline constexpr int kOpt36 = 38;
inline constexpr int kOpt37 = 39;
inline constexpr int kOpt38 = 40;
inline constexpr int kOpt39 = 41;
inline constexpr int kOpt40 = 42;
inline constexpr int kOpt41 = 43;
inline constexpr int kOpt42 = 44;
inline constexpr int kOpt43 = 45;
inline constexpr int kOpt44 = 46;
inline constexpr int kOpt45 = 47;
inline constexpr int kOpt46 = 48;
inline constexpr int kOpt47 = 49;
inline constexpr int kOpt48 = 50;
inline constexpr int kOpt49 = 51;
inline constexpr int kOpt50 = 52;
inline constexpr int kOpt51 = 53;
inline constexpr int kOpt52 = 54;
inline constexpr int kOpt53 = 55;
inline constexpr int kOpt54 = 56;
inline constexpr int kOpt55 = 57;
inline constexpr int kOpt56 = 58;
inline constexpr int kOpt57 = 59;
inline constexpr int kOpt58 = 60;
inline constexpr int kOpt59 = 61;
inline constexpr int kOpt60 = 62;
inline constexpr int kOpt61 = 63;
inline constexpr int kOpt62 = 64;
inline constexpr int kOpt63 = 65;
inline constexpr int kOpt64 = 66;
inline constexpr int kOpt65 = 67;
inline constexpr int kOpt66 = 68;
inline constexpr int kOpt67 = 69;
inline constexpr int kOpt68 = 70;
inline constexpr int kOpt69 = 71;
inline constexpr int kOpt70 = 72;
inline constexpr int kOpt71 = 73;
inline constexpr int kOpt72 = 74;
inline constexpr int kOpt73 = 75;
inline constexpr int kOpt74 = 76;
inline constexpr int kOpt75 = 77;
inline constexpr int kOpt76 = 78;
inline constexpr int kOpt77 = 79;
inline constexpr int kOpt78 = 80;
inline constexpr int kOpt79 = 81;
inline constexpr int kOpt80 = 82;
inline constexpr int kOpt81 = 83;
inline constexpr int kOpt82 = 84;
inline constexpr int kOpt83 = 85;
inline constexpr int kOpt84 = 86;
inline constexpr int kOpt85 = 87;
inline constexpr int kOpt86 = 88;
inline constexpr int kOpt87 = 89;
inline constexpr int kOpt88 = 90;
inline constexpr int kOpt89 = 91;
inline constexpr int kOpt90 = 92;
inline constexpr int kOpt91 = 93;
inline constexpr int kOpt92 = 94;
inline constexpr int kOpt93 = 95;
inline constexpr int kOpt94 = 96;
inline constexpr int kOpt95 = 97;
inline constexpr int kOpt96 = 98;
inline constexpr int kOpt97 = 99;
inline constexpr int kOpt98 = 100;
inline constexpr int kOpt99 = 101;
inline constexpr int kOpt100 = 102;
inline constexpr int kOpt101 = 103;
inline constexpr int kOpt102 = 104;
inline constexpr int kOpt103 = 105;
inline constexpr int kOpt104 = 106;
inline constexpr int kOpt105 = 107;
inline constexpr int kOpt106 = 108;
inline constexpr int kOpt107 = 109;
inline constexpr int kOpt108 = 110;
inline constexpr int kOpt109 = 111;
inline constexpr int kOpt110 = 112;
inline constexpr int kOpt111 = 113;
inline constexpr int kOpt112 = 114;
inline constexpr int kOpt113 = 115;
inline constexpr int kOpt114 = 116;
inline constexpr int kOpt115 = 117;
inline constexpr int kOpt116 = 118;
inline constexpr int kOpt117 = 119;
inline constexpr int kOpt118 = 120;
inline constexpr int kOpt119 = 121;
inline constexpr int kOpt120 = 122;
inline constexpr int kOpt121 = 123;
}  // namespace set_option_bytes
namespace args15 {  // args15
inline constexpr int kA0 = 0;
inline constexpr int kA1 = 1;
inline constexpr int kA2 = 2;
inline constexpr int kA3 = 3;
inline constexpr int kA4 = 4;
inline constexpr int kA5 = 5;
inline constexpr int kA6 = 6;
inline constexpr int kA7 = 7;
inline constexpr int kA8 = 8;
inline constexpr int kA9 = 9;
}  // namespace args15
namespace file {  // file
inline constexpr int kPath = 0;
inline constexpr int kDest = 1;
inline constexpr int kFolder = 2;
inline constexpr int kMkdir = 3;
inline constexpr int kCopy = 4;
inline constexpr int kDelete = 5;
inline constexpr int kStart = 6;
inline constexpr int kRun = 7;
inline constexpr int kParams = 8;
inline constexpr int kQuality = 9;
inline constexpr int kLayer = 10;
inline constexpr int kLayernum = 11;
inline constexpr int kBmp = 12;
inline constexpr int kPng = 13;
inline constexpr int kJpg = 14;
inline constexpr int kWebp = 15;
inline constexpr int kCachecg = 16;
inline constexpr int kCachesound = 17;
}  // namespace file
namespace file_query {  // filequery
inline constexpr int kDisk = 0;
inline constexpr int kCgfile = 1;
inline constexpr int kSoundfile = 2;
inline constexpr int kAnyfile = 3;
inline constexpr int kExists = 4;
inline constexpr int kSize = 5;
inline constexpr int kProgram = 6;
inline constexpr int kResult = 7;
}  // namespace file_query
namespace flash_open {  // flash
inline constexpr int kFile = 0;
inline constexpr int kPlay = 1;
inline constexpr int kX = 2;
inline constexpr int kY = 3;
inline constexpr int kW = 4;
inline constexpr int kH = 5;
inline constexpr int kUser = 6;
}  // namespace flash_open
namespace flash_query {  // flashquery
inline constexpr int kPlaying = 0;
inline constexpr int kRoot = 1;
inline constexpr int kX = 2;
inline constexpr int kY = 3;
inline constexpr int kW = 4;
inline constexpr int kH = 5;
inline constexpr int kFrame = 6;
inline constexpr int kUser = 7;
inline constexpr int kFrames = 8;
inline constexpr int kResult = 9;
}  // namespace flash_query
namespace var_dim {  // dimreal
inline constexpr int kVar = 1;
inline constexpr int kDefault = 2;
}  // namespace var_dim
namespace text_style {  // font
inline constexpr int kSlot = 0;
inline constexpr int kFace = 1;
inline constexpr int kFacename = 2;
inline constexpr int kSmooth = 3;
inline constexpr int kColor = 4;
inline constexpr int kColor2 = 5;
inline constexpr int kDirection = 6;
inline constexpr int kOrientation = 7;
inline constexpr int kInkonly = 8;
inline constexpr int kSize = 9;
inline constexpr int kHeight = 10;
inline constexpr int kBold = 11;
}  // namespace text_style
namespace text_query {  // fontquery
inline constexpr int kFace = 0;
inline constexpr int kFacename = 1;
inline constexpr int kSmooth = 2;
inline constexpr int kColor = 3;
inline constexpr int kColor2 = 4;
inline constexpr int kDirection = 5;
inline constexpr int kOrientation = 6;
inline constexpr int kInkonly = 7;
inline constexpr int kSize = 8;
inline constexpr int kHeight = 9;
inline constexpr int kBold = 10;
inline constexpr int kCount = 11;
inline constexpr int kZero = 12;
inline constexpr int kFacescript = 13;
inline constexpr int kWidth = 14;
inline constexpr int kCheight = 15;
inline constexpr int kText = 17;
inline constexpr int kResult = 18;
}  // namespace text_query
namespace frame_rate {  // framerate
inline constexpr int kFps = 0;
inline constexpr int kSkip = 1;
}  // namespace frame_rate
namespace jump {  // jump
inline constexpr int kLabel = 0;
}  // namespace jump
namespace call {  // call
inline constexpr int kLabel = 0;
inline constexpr int kInt1 = 1;
inline constexpr int kInt2 = 2;
inline constexpr int kInt3 = 3;
inline constexpr int kInt4 = 4;
inline constexpr int kInt5 = 5;
inline constexpr int kInt6 = 6;
inline constexpr int kInt7 = 7;
inline constexpr int kInt8 = 8;
inline constexpr int kInt9 = 9;
inline constexpr int kInt10 = 10;
inline constexpr int kInt11 = 11;
inline constexpr int kInt12 = 12;
inline constexpr int kInt13 = 13;
inline constexpr int kInt14 = 14;
inline constexpr int kInt15 = 15;
inline constexpr int kInt16 = 16;
inline constexpr int kReal1 = 17;
inline constexpr int kReal2 = 18;
inline constexpr int kReal3 = 19;
inline constexpr int kReal4 = 20;
inline constexpr int kReal5 = 21;
inline constexpr int kReal6 = 22;
inline constexpr int kReal7 = 23;
inline constexpr int kReal8 = 24;
inline constexpr int kReal9 = 25;
inline constexpr int kReal10 = 26;
inline constexpr int kReal11 = 27;
inline constexpr int kReal12 = 28;
inline constexpr int kReal13 = 29;
inline constexpr int kReal14 = 30;
inline constexpr int kReal15 = 31;
inline constexpr int kReal16 = 32;
inline constexpr int kText1 = 33;
inline constexpr int kText2 = 34;
inline constexpr int kText3 = 35;
inline constexpr int kText4 = 36;
inline constexpr int kText5 = 37;
inline constexpr int kText6 = 38;
inline constexpr int kText7 = 39;
inline constexpr int kText8 = 40;
inline constexpr int kText9 = 41;
inline constexpr int kText10 = 42;
inline constexpr int kText11 = 43;
inline constexpr int kText12 = 44;
inline constexpr int kText13 = 45;
inline constexpr int kText14 = 46;
inline constexpr int kText15 = 47;
inline constexpr int kText16 = 48;
}  // namespace call
namespace if_begin {  // if
inline constexpr int kCond = 0;
inline constexpr int kNext = 1;
inline constexpr int kEnd = 2;
}  // namespace if_begin
namespace if_leave {  // ifleave
inline constexpr int kLevels = 0;
}  // namespace if_leave
namespace if_repeat {  // ifrepeat
inline constexpr int kLevels = 0;
}  // namespace if_repeat
namespace input_flags {  // inputflags
inline constexpr int kKeys = 0;
inline constexpr int kJoystick = 1;
inline constexpr int kCursor = 2;
}  // namespace input_flags
namespace var_declare {  // dimint
inline constexpr int kVar = 1;
inline constexpr int kDefault = 2;
}  // namespace var_declare
namespace label_exists {  // labelexists
inline constexpr int kLabel = 0;
inline constexpr int kResult = 1;
inline constexpr int kQuery = 2;
}  // namespace label_exists
namespace assign {  // assign
inline constexpr int kTarget = 0;
inline constexpr int kValue = 1;
}  // namespace assign
namespace load_data {  // load
inline constexpr int kFile = 0;
inline constexpr int kBlock = 1;
inline constexpr int kDno = 2;
inline constexpr int kVar = 3;
inline constexpr int kLayer = 4;
inline constexpr int kLayernum = 5;
}  // namespace load_data
namespace loop_begin {  // loop
inline constexpr int kCount = 0;
inline constexpr int kEnd = 1;
}  // namespace loop_begin
namespace loop_break {  // break
inline constexpr int kLevels = 0;
}  // namespace loop_break
namespace loop_continue {  // continue
inline constexpr int kLevels = 0;
}  // namespace loop_continue
namespace math {  // math
inline constexpr int kResult = 0;
inline constexpr int kA = 1;
inline constexpr int kB = 2;
inline constexpr int kText = 3;
inline constexpr int kSin = 4;
inline constexpr int kAsin = 5;
inline constexpr int kSinh = 6;
inline constexpr int kCos = 7;
inline constexpr int kAcos = 8;
inline constexpr int kCosh = 9;
inline constexpr int kTan = 10;
inline constexpr int kAtan = 11;
inline constexpr int kAtan2 = 12;
inline constexpr int kTanh = 13;
inline constexpr int kValue = 14;
inline constexpr int kConvert = 15;
inline constexpr int kExp = 16;
inline constexpr int kLog = 17;
inline constexpr int kLog10 = 18;
inline constexpr int kPow = 19;
inline constexpr int kRandom = 20;
inline constexpr int kCrc = 21;
inline constexpr int kParse = 22;
}  // namespace math
namespace calc {  // calc
inline constexpr int kA = 0;
inline constexpr int kB = 1;
}  // namespace calc
namespace menu_item_set {  // menu
inline constexpr int kPath = 0;
inline constexpr int kText = 1;
inline constexpr int kOrder = 2;
inline constexpr int kShown = 3;
inline constexpr int kEnabled = 4;
inline constexpr int kChecked = 5;
inline constexpr int kId = 6;
}  // namespace menu_item_set
namespace menu_show {  // menushow
inline constexpr int kPath = 0;
inline constexpr int kShow = 1;
}  // namespace menu_show
namespace menu_delete {  // menudelete
inline constexpr int kPath = 0;
}  // namespace menu_delete
namespace menu_item_get {  // menuquery
inline constexpr int kResult = 0;
inline constexpr int kPath = 1;
inline constexpr int kText = 2;
inline constexpr int kExists = 3;
inline constexpr int kOrder = 4;
inline constexpr int kShown = 5;
inline constexpr int kEnabled = 6;
inline constexpr int kChecked = 7;
inline constexpr int kId = 8;
}  // namespace menu_item_get
namespace menu66 {  // menu66
inline constexpr int kA0 = 0;
inline constexpr int kA1 = 1;
inline constexpr int kA2 = 2;
inline constexpr int kA3 = 3;
inline constexpr int kA4 = 4;
inline constexpr int kA5 = 5;
inline constexpr int kA6 = 6;
inline constexpr int kA7 = 7;
inline constexpr int kA8 = 8;
inline constexpr int kA9 = 9;
}  // namespace menu66
namespace menu67 {  // menu67
inline constexpr int kA0 = 0;
inline constexpr int kA1 = 1;
inline constexpr int kA2 = 2;
inline constexpr int kA3 = 3;
inline constexpr int kA4 = 4;
inline constexpr int kA5 = 5;
inline constexpr int kA6 = 6;
inline constexpr int kA7 = 7;
inline constexpr int kA8 = 8;
inline constexpr int kA9 = 9;
}  // namespace menu67
namespace menu68 {  // menu68
inline constexpr int kA0 = 0;
inline constexpr int kA1 = 1;
inline constexpr int kA2 = 2;
inline constexpr int kA3 = 3;
inline constexpr int kA4 = 4;
inline constexpr int kA5 = 5;
inline constexpr int kA6 = 6;
inline constexpr int kA7 = 7;
inline constexpr int kA8 = 8;
inline constexpr int kA9 = 9;
}  // namespace menu68
namespace cursor {  // cursor
inline constexpr int kMode = 0;
inline constexpr int kDelay = 1;
inline constexpr int kOpt1 = 2;
inline constexpr int kOpt2 = 3;
inline constexpr int kOpt3 = 4;
inline constexpr int kX = 5;
inline constexpr int kY = 6;
inline constexpr int kShape = 7;
inline constexpr int kHotx = 8;
inline constexpr int kHoty = 9;
inline constexpr int kLayer = 10;
}  // namespace cursor
namespace movie_play {  // movie
inline constexpr int kFile = 0;
inline constexpr int kPlay = 1;
inline constexpr int kX = 2;
inline constexpr int kY = 3;
inline constexpr int kW = 4;
inline constexpr int kH = 5;
inline constexpr int kVolume = 6;
}  // namespace movie_play
namespace movie_query {  // moviequery
inline constexpr int kPlaying = 0;
inline constexpr int kX = 1;
inline constexpr int kY = 2;
inline constexpr int kW = 3;
inline constexpr int kH = 4;
inline constexpr int kVolume = 5;
inline constexpr int kProbe = 6;
inline constexpr int kResult = 7;
}  // namespace movie_query
namespace theora_play {  // theora
inline constexpr int kName = 0;
inline constexpr int kNum = 1;
inline constexpr int kFile = 2;
inline constexpr int kW = 4;
inline constexpr int kH = 5;
}  // namespace theora_play
namespace movie_query_ex {  // moviequeryex
inline constexpr int kPlaying = 0;
inline constexpr int kPosition = 1;
inline constexpr int kOther = 2;
inline constexpr int kVolume = 3;
inline constexpr int kProbe = 4;
inline constexpr int kResult = 5;
}  // namespace movie_query_ex
namespace movie76 {  // movie76
inline constexpr int kA0 = 0;
inline constexpr int kA1 = 1;
inline constexpr int kA2 = 2;
inline constexpr int kA3 = 3;
inline constexpr int kA4 = 4;
inline constexpr int kA5 = 5;
inline constexpr int kA6 = 6;
inline constexpr int kA7 = 7;
inline constexpr int kA8 = 8;
inline constexpr int kA9 = 9;
}  // namespace movie76
namespace registry_read {  // regread
inline constexpr int kKey = 0;
inline constexpr int kValue = 1;
inline constexpr int kResult = 2;
}  // namespace registry_read
namespace return_ {  // return
inline constexpr int kInt1 = 0;
inline constexpr int kInt2 = 1;
inline constexpr int kInt3 = 2;
inline constexpr int kInt4 = 3;
inline constexpr int kInt5 = 4;
inline constexpr int kInt6 = 5;
inline constexpr int kInt7 = 6;
inline constexpr int kInt8 = 7;
inline constexpr int kInt9 = 8;
inline constexpr int kInt10 = 9;
inline constexpr int kInt11 = 10;
inline constexpr int kInt12 = 11;
inline constexpr int kInt13 = 12;
inline constexpr int kInt14 = 13;
inline constexpr int kInt15 = 14;
inline constexpr int kInt16 = 15;
inline constexpr int kReal1 = 16;
inline constexpr int kReal2 = 17;
inline constexpr int kReal3 = 18;
inline constexpr int kReal4 = 19;
inline constexpr int kReal5 = 20;
inline constexpr int kReal6 = 21;
inline constexpr int kReal7 = 22;
inline constexpr int kReal8 = 23;
inline constexpr int kReal9 = 24;
inline constexpr int kReal10 = 25;
inline constexpr int kReal11 = 26;
inline constexpr int kReal12 = 27;
inline constexpr int kReal13 = 28;
inline constexpr int kReal14 = 29;
inline constexpr int kReal15 = 30;
inline constexpr int kReal16 = 31;
inline constexpr int kText1 = 32;
inline constexpr int kText2 = 33;
inline constexpr int kText3 = 34;
inline constexpr int kText4 = 35;
inline constexpr int kText5 = 36;
inline constexpr int kText6 = 37;
inline constexpr int kText7 = 38;
inline constexpr int kText8 = 39;
inline constexpr int kText9 = 40;
inline constexpr int kText10 = 41;
inline constexpr int kText11 = 42;
inline constexpr int kText12 = 43;
inline constexpr int kText13 = 44;
inline constexpr int kText14 = 45;
inline constexpr int kText15 = 46;
inline constexpr int kText16 = 47;
}  // namespace return_
namespace end_script {  // endtext
inline constexpr int kMark = 0;
}  // namespace end_script
namespace save_data {  // save
inline constexpr int kFile = 0;
inline constexpr int kBlock = 1;
inline constexpr int kDno = 2;
inline constexpr int kVar = 3;
inline constexpr int kLayer = 4;
inline constexpr int kLayernum = 5;
inline constexpr int kClass1 = 6;
inline constexpr int kClass2 = 7;
inline constexpr int kClass3 = 8;
inline constexpr int kClass4 = 9;
inline constexpr int kClass5 = 10;
inline constexpr int kClass6 = 11;
inline constexpr int kClass7 = 12;
inline constexpr int kClass8 = 13;
inline constexpr int kClass9 = 14;
inline constexpr int kClass10 = 15;
inline constexpr int kClass11 = 16;
inline constexpr int kClass12 = 17;
}  // namespace save_data
namespace sound88 {  // sound88
inline constexpr int kA0 = 0;
inline constexpr int kA1 = 1;
inline constexpr int kA2 = 2;
inline constexpr int kA3 = 3;
inline constexpr int kA4 = 4;
inline constexpr int kA5 = 5;
inline constexpr int kA6 = 6;
inline constexpr int kA7 = 7;
inline constexpr int kA8 = 8;
inline constexpr int kA9 = 9;
}  // namespace sound88
namespace sound_play {  // sound
inline constexpr int kPath = 0;
inline constexpr int kEnable = 1;
inline constexpr int kFile = 2;
inline constexpr int kPlay = 3;
inline constexpr int kPause = 4;
inline constexpr int kFade = 5;
inline constexpr int kStart = 6;
inline constexpr int kLoopstart = 7;
inline constexpr int kLoopend = 8;
inline constexpr int kLoops = 9;
inline constexpr int kLevel = 10;
inline constexpr int kPan = 11;
inline constexpr int kPitch = 12;
inline constexpr int kSync = 13;
}  // namespace sound_play
namespace sound_delete {  // sounddelete
inline constexpr int kPath = 0;
}  // namespace sound_delete
namespace sound_query {  // soundquery
inline constexpr int kPath = 0;
inline constexpr int kLoaded = 1;
inline constexpr int kEnable = 2;
inline constexpr int kPlaying = 3;
inline constexpr int kPause = 4;
inline constexpr int kLevel = 5;
inline constexpr int kPan = 6;
inline constexpr int kPitch = 7;
inline constexpr int kFile = 8;
inline constexpr int kType = 9;
inline constexpr int kStart = 10;
inline constexpr int kLoopstart = 11;
inline constexpr int kLoopend = 12;
inline constexpr int kLoops = 13;
inline constexpr int kDone = 14;
inline constexpr int kPosition = 15;
inline constexpr int kLength = 16;
inline constexpr int kChannels = 17;
inline constexpr int kBits = 18;
inline constexpr int kRate = 19;
inline constexpr int kPeek = 20;
inline constexpr int kPeekstereo = 21;
inline constexpr int kDecode = 22;
inline constexpr int kResult = 23;
}  // namespace sound_query
namespace var_declare_expr {  // dimtext
inline constexpr int kVar = 1;
inline constexpr int kDefault = 2;
}  // namespace var_declare_expr
namespace screen {  // screen
inline constexpr int kSaverblock = 0;
inline constexpr int kKeeprunning = 1;
inline constexpr int kWidth = 2;
inline constexpr int kHeight = 3;
inline constexpr int kTimer0 = 4;
inline constexpr int kTimer1 = 5;
inline constexpr int kTimer2 = 6;
inline constexpr int kTimer3 = 7;
}  // namespace screen
namespace script_list {  // scriptlist
inline constexpr int kName = 0;
inline constexpr int kCount = 1;
inline constexpr int kValues = 2;
inline constexpr int kIndex = 4;
}  // namespace script_list
namespace task_create {  // task
inline constexpr int kPath = 0;
inline constexpr int kEnablea = 1;
inline constexpr int kEnableb = 2;
inline constexpr int kOrder = 3;
inline constexpr int kInt1 = 4;
inline constexpr int kInt2 = 5;
inline constexpr int kInt3 = 6;
inline constexpr int kInt4 = 7;
inline constexpr int kInt5 = 8;
inline constexpr int kInt6 = 9;
inline constexpr int kInt7 = 10;
inline constexpr int kInt8 = 11;
inline constexpr int kInt9 = 12;
inline constexpr int kInt10 = 13;
inline constexpr int kReal1 = 14;
inline constexpr int kReal2 = 15;
inline constexpr int kReal3 = 16;
inline constexpr int kReal4 = 17;
inline constexpr int kReal5 = 18;
inline constexpr int kReal6 = 19;
inline constexpr int kReal7 = 20;
inline constexpr int kReal8 = 21;
inline constexpr int kReal9 = 22;
inline constexpr int kReal10 = 23;
inline constexpr int kLabel = 34;
inline constexpr int kSnapshot = 35;
inline constexpr int kNow = 37;
}  // namespace task_create
namespace task_delete {  // taskdelete
inline constexpr int kPath = 0;
}  // namespace task_delete
namespace task_query {  // taskquery
inline constexpr int kPath = 0;
inline constexpr int kResult = 1;
inline constexpr int kExists = 2;
inline constexpr int kEnablea = 3;
inline constexpr int kEnableb = 4;
inline constexpr int kOrder = 5;
inline constexpr int kFile = 6;
inline constexpr int kScript = 7;
inline constexpr int kLine = 8;
inline constexpr int kCallerfile = 9;
inline constexpr int kCallerscript = 10;
inline constexpr int kCallerline = 11;
inline constexpr int kEndword = 12;
inline constexpr int kEndlength = 13;
inline constexpr int kIfdepth = 16;
inline constexpr int kCalldepth = 17;
inline constexpr int kLoopdepth = 18;
inline constexpr int kSnapshot = 19;
}  // namespace task_query
namespace read_text_file {  // readtext
inline constexpr int kFile = 0;
inline constexpr int kResult = 1;
inline constexpr int kReset = 2;
}  // namespace read_text_file
namespace args99 {  // args99
inline constexpr int kA0 = 0;
inline constexpr int kA1 = 1;
inline constexpr int kA2 = 2;
inline constexpr int kA3 = 3;
inline constexpr int kA4 = 4;
inline constexpr int kA5 = 5;
inline constexpr int kA6 = 6;
inline constexpr int kA7 = 7;
inline constexpr int kA8 = 8;
inline constexpr int kA9 = 9;
}  // namespace args99
namespace tray_icon {  // trayicon
inline constexpr int kMode = 0;
inline constexpr int kTip = 1;
inline constexpr int kIcon = 2;
inline constexpr int kMenu = 3;
}  // namespace tray_icon
namespace tray101 {  // tray101
inline constexpr int kA0 = 0;
inline constexpr int kA1 = 1;
inline constexpr int kA2 = 2;
inline constexpr int kA3 = 3;
inline constexpr int kA4 = 4;
inline constexpr int kA5 = 5;
inline constexpr int kA6 = 6;
inline constexpr int kA7 = 7;
inline constexpr int kA8 = 8;
inline constexpr int kA9 = 9;
}  // namespace tray101
namespace array_edit {  // arrayedit
inline constexpr int kVar = 0;
inline constexpr int kResult = 1;
inline constexpr int kSubstr = 3;
inline constexpr int kFrom = 4;
inline constexpr int kLength = 5;
inline constexpr int kOther = 6;
inline constexpr int kUpper = 7;
inline constexpr int kUpperwide = 8;
inline constexpr int kLower = 9;
inline constexpr int kLowerwide = 10;
inline constexpr int kTofull = 11;
inline constexpr int kTohalf = 12;
inline constexpr int kResize = 13;
inline constexpr int kInsert = 14;
inline constexpr int kDelete = 15;
inline constexpr int kReinit = 16;
inline constexpr int kInt1 = 17;
inline constexpr int kInt2 = 18;
inline constexpr int kInt3 = 19;
inline constexpr int kInt4 = 20;
inline constexpr int kReal1 = 21;
inline constexpr int kReal2 = 22;
inline constexpr int kReal3 = 23;
inline constexpr int kReal4 = 24;
inline constexpr int kText1 = 25;
inline constexpr int kText2 = 26;
inline constexpr int kText3 = 27;
inline constexpr int kText4 = 28;
}  // namespace array_edit
namespace string_info {  // strinfo
inline constexpr int kVar = 0;
inline constexpr int kResult = 1;
inline constexpr int kType = 2;
inline constexpr int kCharlen = 3;
inline constexpr int kDims = 4;
inline constexpr int kDim1 = 5;
inline constexpr int kDim2 = 6;
inline constexpr int kDim3 = 7;
inline constexpr int kDim4 = 8;
inline constexpr int kDim5 = 9;
inline constexpr int kDim6 = 10;
inline constexpr int kDim7 = 11;
inline constexpr int kDim8 = 12;
inline constexpr int kChars = 13;
inline constexpr int kSearch = 14;
inline constexpr int kCompare = 15;
inline constexpr int kMeasure = 16;
inline constexpr int kFindint = 17;
inline constexpr int kFindreal = 18;
inline constexpr int kFindtext = 19;
inline constexpr int kFrom = 20;
inline constexpr int kTo = 21;
}  // namespace string_info
namespace wait {  // wait
inline constexpr int kFrames = 0;
inline constexpr int kMs = 1;
}  // namespace wait
namespace window_layout {  // window
inline constexpr int kWindow = 0;
inline constexpr int kCaption = 1;
inline constexpr int kOpacity = 2;
inline constexpr int kShown = 3;
inline constexpr int kX = 4;
inline constexpr int kY = 5;
inline constexpr int kZorder = 6;
inline constexpr int kWidth = 7;
inline constexpr int kHeight = 8;
inline constexpr int kOuterwidth = 9;
inline constexpr int kOuterheight = 10;
inline constexpr int kForeground = 11;
inline constexpr int kMaxbox = 12;
inline constexpr int kScreenmode = 13;
inline constexpr int kState = 14;
inline constexpr int kMaxtoggle = 15;
inline constexpr int kFullmax = 16;
inline constexpr int kMovable = 17;
inline constexpr int kClosemode = 18;
inline constexpr int kFlash = 19;
inline constexpr int kFlashtime = 20;
inline constexpr int kLayers = 21;
inline constexpr int kMenu = 22;
inline constexpr int kShape = 23;
inline constexpr int kDrag = 24;
inline constexpr int kResizable = 25;
}  // namespace window_layout
namespace window_hide {  // windowhide
inline constexpr int kWindow = 0;
}  // namespace window_hide
namespace window_get_rect {  // windowquery
inline constexpr int kWindow = 0;
inline constexpr int kResult = 1;
inline constexpr int kExists = 2;
inline constexpr int kOpacity = 3;
inline constexpr int kShown = 4;
inline constexpr int kActive = 5;
inline constexpr int kCaption = 6;
inline constexpr int kLeft = 7;
inline constexpr int kTop = 8;
inline constexpr int kWidth = 10;
inline constexpr int kHeight = 11;
inline constexpr int kRealheight = 12;
inline constexpr int kRealwidth = 13;
inline constexpr int kMonitor = 14;
inline constexpr int kFullscreen = 15;
inline constexpr int kSizemode = 16;
inline constexpr int kMinimised = 17;
}  // namespace window_get_rect
namespace text_append {  // text
inline constexpr int kText = 0;
}  // namespace text_append
namespace load_file_to_object {  // bank
inline constexpr int kName = 0;
inline constexpr int kNum = 1;
inline constexpr int kFile = 2;
inline constexpr int kIndex = 3;
}  // namespace load_file_to_object
namespace object_op {  // bankfree
inline constexpr int kName = 0;
inline constexpr int kNum = 1;
}  // namespace object_op
namespace object_get_props {  // bankquery
inline constexpr int kName = 0;
inline constexpr int kNum = 1;
inline constexpr int kResult = 2;
inline constexpr int kCount = 3;
inline constexpr int kHead1 = 4;
inline constexpr int kHead2 = 5;
inline constexpr int kHead3 = 6;
}  // namespace object_get_props
namespace print {  // print
inline constexpr int kValue = 1;
}  // namespace print
namespace system {  // system
inline constexpr int kFunc = 0;
inline constexpr int kResult = 1;
inline constexpr int kN1 = 2;
inline constexpr int kN2 = 3;
inline constexpr int kN3 = 4;
inline constexpr int kN4 = 5;
inline constexpr int kT1 = 22;
inline constexpr int kT2 = 23;
inline constexpr int kT3 = 24;
}  // namespace system
}  // namespace arg
