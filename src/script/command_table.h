// The command table: 121 slots, each bound to its handler. Handlers take no
// parameters; only the low byte of the result matters (0 continues the task,
// anything else ends its turn).
#pragma once
#include "script/script_format.h"
#include "script/script_tables.h"

extern CmdHandler gCommandHandlers[kCommandSlotCount];

// Every slot gets CmdUnknown, then the bound slots their handlers.
void ScriptBindHandlers();

// Handler-pair entry 0 of every command (the inactive pause wrapper).
int VmCommandStep();

// ---- Script machine ------------------------------------------------------------------
int CmdNop();
int CmdEmpty51();
int CmdArgsOnly99();
int CmdUnknown();
int CmdJump();
int CmdCall();
int CmdReturn();
int CmdEndScript();
int CmdLabelExists();
int CmdScriptListQuery();
int CmdTaskCreate();
int CmdTaskDelete();
int CmdTaskQuery();
int CmdElseIf();
int CmdHalt();
int CmdIfBegin();
int CmdIfBranchEnd();
int CmdIfLeave();
int CmdIfRepeat();
int CmdIfEnd();
int CmdInputFlags();
int CmdLoopBegin();
int CmdLoopBreak();
int CmdLoopContinue();
int CmdLoopEnd();
int CmdWait();
int CmdVarDim();
int CmdSetFrameRate();
int CmdVarDeclare();
int CmdAssign();
int CmdMath();
int CmdCalc();
int CmdVarDeclareExpr();
int CmdStringInfo();
int CmdPrintValue();
int CmdArrayEdit();

// ---- Engine frame ----------------------------------------------------------------------
int CmdClipboardSet();
int CmdClipboardGet();
int CmdInputDialog();
int CmdSetOptionBytes();
int CmdArgsOnly15();
int CmdCursor();
int CmdRegistryRead();
int CmdTrayIcon();
int CmdArgsOnly101();
int CmdMenuItemSet();
int CmdMenuShow();
int CmdMenuDelete();
int CmdMenuItemGet();
int CmdArgsOnly66();
int CmdArgsOnly67();
int CmdArgsOnly68();
int CmdScreen();
int CmdWindowHide();
int CmdWindowGetRect();
int CmdWindowLayout();
int CmdTextAppend();
int CmdLoadFileToObject();
int CmdObjectOp();
int CmdObjectGetProps();
int CmdSystem();

// ---- Resource store ----------------------------------------------------------------------
int CmdCsvStrings();
int CmdCsvCount();
int CmdFile();
int CmdFileQuery();
int CmdReadTextFile();
int CmdLoadData();
int CmdSaveData();
int CmdSaveDataFree();

// ---- Image and layer model ------------------------------------------------------------------
int CmdLoadCg();
int CmdEditCg();
int CmdReleaseCg();
int CmdQueryLayer();
int CmdTextStyle();
int CmdTextQuery();

// ---- Media playback ---------------------------------------------------------------------------
int CmdEmote();
int CmdFlashOpen();
int CmdFlashClose();
int CmdFlashQuery();
int CmdMoviePlay();
int CmdMovieStop();
int CmdMovieQuery();
int CmdTheoraPlay();
int CmdTheoraClose();
int CmdMovieQueryEx();
int CmdArgsOnly76();
int CmdArgsOnly88();
int CmdSoundPlay();
int CmdSoundDelete();
int CmdSoundQuery();
