// The binding of the 121 command slots. It is fixed in the program: the command
// table file names the commands and their arguments, never their handlers.
#include "script/command_table.h"

CmdHandler gCommandHandlers[kCommandSlotCount] = {};

namespace {
struct SlotBinding {
  uint8_t slot;
  CmdHandler handler;
};

constexpr SlotBinding kBindings[] = {
    {0, CmdNop},               {1, CmdLoadCg},           {2, CmdEditCg},
    {3, CmdReleaseCg},         {4, CmdQueryLayer},       {5, CmdClipboardSet},
    {6, CmdClipboardGet},      {7, CmdCsvStrings},       {8, CmdCsvCount},
    {9, CmdNop},               {10, CmdInputDialog},     {11, CmdElseIf},
    {12, CmdEmote},            {13, CmdHalt},            {14, CmdSetOptionBytes},
    {15, CmdArgsOnly15},       {20, CmdFile},            {21, CmdFileQuery},
    {22, CmdFlashOpen},        {23, CmdFlashClose},      {24, CmdFlashQuery},
    {25, CmdVarDim},           {26, CmdTextStyle},       {27, CmdTextQuery},
    {28, CmdSetFrameRate},     {42, CmdJump},            {43, CmdCall},
    {44, CmdIfBegin},          {45, CmdIfBranchEnd},     {46, CmdIfLeave},
    {47, CmdIfRepeat},         {48, CmdIfEnd},           {49, CmdInputFlags},
    {50, CmdVarDeclare},       {51, CmdEmpty51},         {52, CmdLabelExists},
    {53, CmdAssign},           {54, CmdLoadData},        {55, CmdLoopBegin},
    {56, CmdLoopBreak},        {57, CmdLoopContinue},    {58, CmdLoopEnd},
    {60, CmdMath},             {61, CmdCalc},            {62, CmdMenuItemSet},
    {63, CmdMenuShow},         {64, CmdMenuDelete},      {65, CmdMenuItemGet},
    {66, CmdArgsOnly66},       {67, CmdArgsOnly67},      {68, CmdArgsOnly68},
    {69, CmdCursor},           {70, CmdMoviePlay},       {71, CmdMovieStop},
    {72, CmdMovieQuery},       {73, CmdTheoraPlay},      {74, CmdTheoraClose},
    {75, CmdMovieQueryEx},     {76, CmdArgsOnly76},      {77, CmdNop},
    {78, CmdRegistryRead},     {79, CmdReturn},          {80, CmdNop},
    {81, CmdEndScript},        {82, CmdNop},             {83, CmdNop},
    {84, CmdNop},              {86, CmdSaveData},        {87, CmdSaveDataFree},
    {88, CmdArgsOnly88},       {89, CmdSoundPlay},       {90, CmdSoundDelete},
    {91, CmdSoundQuery},       {92, CmdVarDeclareExpr},  {93, CmdScreen},
    {94, CmdScriptListQuery},  {95, CmdTaskCreate},      {96, CmdTaskDelete},
    {97, CmdTaskQuery},        {98, CmdReadTextFile},    {99, CmdArgsOnly99},
    {100, CmdTrayIcon},        {101, CmdArgsOnly101},    {102, CmdArrayEdit},
    {103, CmdStringInfo},      {104, CmdWait},           {105, CmdWindowLayout},
    {106, CmdWindowHide},      {107, CmdWindowGetRect},  {108, CmdTextAppend},
    {109, CmdLoadFileToObject}, {110, CmdObjectOp},      {111, CmdObjectGetProps},
    {112, CmdPrintValue},      {116, CmdSystem},
};
}  // namespace

void ScriptBindHandlers() {
  for (CmdHandler& h : gCommandHandlers) h = CmdUnknown;
  for (const SlotBinding& b : kBindings) gCommandHandlers[b.slot] = b.handler;
}
