/*
 * Turns the compact per-slot text table into CommandSchema records, one per slot, each holding the
 * command's name, its engine identifier and its arguments with their name, mode and check kind.
 * The table is parsed on the first lookup and kept in a function-local static vector that every
 * query reads afterwards. Arguments are appended in token order, so an argument's position in the
 * vector is its id. Lookups go by slot index, by command name or by argument name within a slot,
 * and the name searches return -1 when nothing matches.
 */
#include "script/command_schema.h"

#include <cstdlib>

namespace {

// One slot per entry: the command's script name, the identifier the engine's
// code knows it by (kSlot<Ident>; its arguments in arg::<ident_in_snake_case>;
// empty for a slot without a command), and its arguments in id order. An
// argument token is a name with an optional suffix: '$' string, '@' raw
// expression, '~' recorded only, then an optional '#K' check kind. "-" leaves an
// id without a use (named argN); "name{a..b}" expands to nameA .. nameB.
struct SlotText {
  const char* name;
  const char* ident;
  // Tokens are separated by single spaces; an empty string gives a command with no arguments, and
  // an empty token between two spaces is skipped.
  const char* args;
};

const SlotText kSlotTexts[kCommandSlotCount] = {
    /*0*/ {"nop", "Nop", ""},
    /*1*/
    {"cg", "LoadCg",
     "name$ num visible opacity x y priority tone tonecolor width height - - - - - - - - - - - - - "
     "uploadkind upload offscreen drawnow finex finey zoomx zoomy rota rotb rotc rva rvb tfa tfb tfc "
     "tone2 tonecolor2 spare name2$ rv16 rflag file$ share$ mask$ - masklevel maskname$ masknum masksoft "
     "blend - dispa dispb"},
    /*2*/
    {"cgedit", "EditCg",
     "a$ b$ c$ d$ anum bnum cnum dnum - value@ value2@ text$ x1 y1 x2 y2 w h fx1 fy1 fx2 fy2 fw fh "
     "resample resample2 resample3 resample4 resample5 rotate rotatesmooth blit tonedblit sepia overlay "
     "mix blendmask none keepdiff keepsame trim canvas bright threshold flipv fliph mosaic blur1 blur2 "
     "blur3 blur4 blur5 blur6 shuffle wave1 wave2 wave3 negative fill filla fillpixel alpharamp swirl "
     "textslot drawtext copyattr copyrect swap swapall reupload capture"},
    /*3*/ {"cgrelease", "ReleaseCg", "name$ num"},
    /*4*/
    {"cgquery", "QueryLayer",
     "name$ num exists visible opacity x y priority - masklevel maskname masksoft blend width height "
     "zoomx zoomy tfa tfb tfc content color alpha pixel pointcolor edge dispa dispb search count "
     "childname childkind k result px py"},
    /*5*/ {"clipset", "ClipboardSet", "go text$"},
    /*6*/ {"clipget", "ClipboardGet", "go result"},
    /*7*/ {"csv", "CsvStrings", "file$ result"},
    /*8*/ {"csvcount", "CsvCount", "file$ - result"},
    /*9*/ {"nop9", "Nop9", ""},
    /*10*/
    {"dialog", "InputDialog",
     "caption$ text$ - - - - - - - input$ result$ answer - okcancel yesno yesnocancel inputmode "
     "maxlength default icon skip extra1 extra2"},
    /*11*/ {"elseif", "ElseIf", "cond next~"},
    /*12*/
    {"emote", "Emote", "name$ num p214 p218 p216 motion m1 m2 m3 m4 m5 stop label$ labelmode time names values count"},
    /*13*/ {"halt", "Halt", "mode"},
    /*14*/ {"options", "SetOptionBytes", "- - - opt{1..121}"},
    /*15*/ {"args15", "Args15", "a{0..9}"},
    /*16*/ {"slot16", "", ""},
    /*17*/ {"slot17", "", ""},
    /*18*/ {"slot18", "", ""},
    /*19*/ {"slot19", "", ""},
    /*20*/
    {"file", "File",
     "path$ dest$ folder$ mkdir copy delete start run params$ quality layer$ layernum bmp png jpg webp "
     "cachecg cachesound"},
    /*21*/ {"filequery", "FileQuery", "disk$ cgfile$ soundfile$ anyfile$ exists size program result"},
    /*22*/ {"flash", "FlashOpen", "file$ play x y w h user"},
    /*23*/ {"flashclose", "FlashClose", ""},
    /*24*/ {"flashquery", "FlashQuery", "playing root x y w h frame user frames result"},
    /*25*/ {"dimreal", "VarDim", "- var@ default@"},
    /*26*/
    {"font", "TextStyle", "slot face facename$ smooth color color2 direction orientation inkonly size height bold"},
    /*27*/
    {"fontquery", "TextQuery",
     "face facename smooth color color2 direction orientation inkonly size height bold count zero facescript "
     "width cheight - text$ result"},
    /*28*/ {"framerate", "FrameRate", "fps#2 skip"},
    /*29*/ {"slot29", "", ""},
    /*30*/ {"slot30", "", ""},
    /*31*/ {"slot31", "", ""},
    /*32*/ {"slot32", "", ""},
    /*33*/ {"slot33", "", ""},
    /*34*/ {"slot34", "", ""},
    /*35*/ {"slot35", "", ""},
    /*36*/ {"slot36", "", ""},
    /*37*/ {"slot37", "", ""},
    /*38*/ {"slot38", "", ""},
    /*39*/ {"slot39", "", ""},
    /*40*/ {"slot40", "", ""},
    /*41*/ {"slot41", "", ""},
    /*42*/ {"jump", "Jump", "label$"},
    /*43*/ {"call", "Call", "label$ int{1..16} real{1..16}@ text{1..16}$"},
    /*44*/ {"if", "IfBegin", "cond next~ end~"},
    /*45*/ {"ifbranchend", "IfBranchEnd", ""},
    /*46*/ {"ifleave", "IfLeave", "levels"},
    /*47*/ {"ifrepeat", "IfRepeat", "levels"},
    /*48*/ {"ifend", "IfEnd", ""},
    /*49*/ {"inputflags", "InputFlags", "keys joystick cursor"},
    /*50*/ {"dimint", "VarDeclare", "- var@ default@"},
    /*51*/ {"empty51", "Empty51", ""},
    /*52*/ {"labelexists", "LabelExists", "label$ result query"},
    /*53*/ {"assign", "Assign", "target value"},
    /*54*/ {"load", "LoadData", "file$ block dno var layer$ layernum"},
    /*55*/ {"loop", "LoopBegin", "count end~"},
    /*56*/ {"break", "LoopBreak", "levels"},
    /*57*/ {"continue", "LoopContinue", "levels"},
    /*58*/ {"loopend", "LoopEnd", ""},
    /*59*/ {"slot59", "", ""},
    /*60*/
    {"math", "Math",
     "result a@ b@ text$ sin asin sinh cos acos cosh tan atan atan2 tanh value convert exp log log10 pow "
     "random crc parse"},
    /*61*/ {"calc", "Calc", "a b"},
    /*62*/ {"menu", "MenuItemSet", "path$ text$ order shown enabled checked id"},
    /*63*/ {"menushow", "MenuShow", "path$ show"},
    /*64*/ {"menudelete", "MenuDelete", "path$"},
    /*65*/ {"menuquery", "MenuItemGet", "result path$ text exists order shown enabled checked id"},
    /*66*/ {"menu66", "Menu66", "a{0..9}"},
    /*67*/ {"menu67", "Menu67", "a{0..9}"},
    /*68*/ {"menu68", "Menu68", "a{0..9}"},
    /*69*/ {"cursor", "Cursor", "mode delay opt1 opt2 opt3 x y shape hotx hoty layer$"},
    /*70*/ {"movie", "MoviePlay", "file$ play x y w h volume"},
    /*71*/ {"moviestop", "MovieStop", ""},
    /*72*/ {"moviequery", "MovieQuery", "playing x y w h volume probe$ result"},
    /*73*/ {"theora", "TheoraPlay", "name$ num file$ - w h"},
    /*74*/ {"theoraclose", "TheoraClose", ""},
    /*75*/ {"moviequeryex", "MovieQueryEx", "playing position other volume probe$ result"},
    /*76*/ {"movie76", "Movie76", "a{0..9}"},
    /*77*/ {"nop77", "Nop77", ""},
    /*78*/ {"regread", "RegistryRead", "key$ value$ result"},
    /*79*/ {"return", "Return", "int{1..16} real{1..16}@ text{1..16}$"},
    /*80*/ {"nop80", "Nop80", ""},
    /*81*/ {"endtext", "EndScript", "mark"},
    /*82*/ {"nop82", "Nop82", ""},
    /*83*/ {"nop83", "Nop83", ""},
    /*84*/ {"nop84", "Nop84", ""},
    /*85*/ {"slot85", "", ""},
    /*86*/ {"save", "SaveData", "file$ block dno var layer$ layernum class{1..12}"},
    /*87*/ {"savefree", "SaveDataFree", ""},
    /*88*/ {"sound88", "Sound88", "a{0..9}"},
    /*89*/
    {"sound", "SoundPlay", "path$ enable file$ play pause fade start loopstart loopend loops level pan pitch sync"},
    /*90*/ {"sounddelete", "SoundDelete", "path$"},
    /*91*/
    {"soundquery", "SoundQuery",
     "path$ loaded enable playing pause level pan pitch file type start loopstart loopend loops done "
     "position length channels bits rate peek peekstereo decode result"},
    /*92*/ {"dimtext", "VarDeclareExpr", "- var@ default@"},
    /*93*/ {"screen", "Screen", "saverblock keeprunning width height timer0 timer1 timer2 timer3"},
    /*94*/ {"scriptlist", "ScriptList", "name count values - index"},
    /*95*/
    {"task", "TaskCreate",
     "path$ enablea enableb order int{1..10} real{1..10} - - - - - - - - - - label$ snapshot$ - now"},
    /*96*/ {"taskdelete", "TaskDelete", "path$"},
    /*97*/
    {"taskquery", "TaskQuery",
     "path$ result exists enablea enableb order file script line callerfile callerscript callerline "
     "endword endlength - - ifdepth calldepth loopdepth snapshot"},
    /*98*/ {"readtext", "ReadTextFile", "file$ result reset"},
    /*99*/ {"args99", "Args99", "a{0..9}"},
    /*100*/ {"trayicon", "TrayIcon", "mode tip$ icon$ menu$"},
    /*101*/ {"tray101", "Tray101", "a{0..9}"},
    /*102*/
    {"arrayedit", "ArrayEdit",
     "var result - substr from length other upper upperwide lower lowerwide tofull tohalf resize insert "
     "delete reinit int1 int2 int3 int4 real1 real2 real3 real4 text1 text2 text3 text4"},
    /*103*/
    {"strinfo", "StringInfo",
     "var result type charlen dims dim1 dim2 dim3 dim4 dim5 dim6 dim7 dim8 chars search compare measure "
     "findint findreal findtext$ from to"},
    /*104*/ {"wait", "Wait", "frames ms"},
    /*105*/
    {"window", "WindowLayout",
     "window#5 caption$ opacity shown x y zorder width height outerwidth outerheight foreground maxbox "
     "screenmode state maxtoggle fullmax movable closemode flash flashtime layers$ menu$ shape$ drag$ "
     "resizable"},
    /*106*/ {"windowhide", "WindowHide", "window#5"},
    /*107*/
    {"windowquery", "WindowGetRect",
     "window#5 result exists opacity shown active caption left top - width height realheight realwidth "
     "monitor fullscreen sizemode minimised"},
    /*108*/ {"text", "TextAppend", "text@"},
    /*109*/ {"bank", "LoadFileToObject", "name$ num file$ index"},
    /*110*/ {"bankfree", "ObjectOp", "name$ num"},
    /*111*/ {"bankquery", "ObjectGetProps", "name$ num result count head1 head2 head3"},
    /*112*/ {"print", "Print", "- value@"},
    /*113*/ {"slot113", "", ""},
    /*114*/ {"slot114", "", ""},
    /*115*/ {"slot115", "", ""},
    /*116*/ {"system", "System", "func result n1 n2 n3 n4 - - - - - - - - - - - - - - - - t1$ t2$ t3$"},
    /*117*/ {"slot117", "", ""},
    /*118*/ {"slot118", "", ""},
    /*119*/ {"slot119", "", ""},
    /*120*/ {"slot120", "", ""},
};

// Appends one argument to c. The '#K' part is removed first and the mode suffix after it, so
// "fps#2" gives check 2, a number mode and the name "fps", and "window#5" gives check 5.
void AddArg(CommandSchema& c, const std::string& token) {
  ArgSchema a;
  std::string t = token;
  size_t hash = t.find('#');
  if (hash != std::string::npos) {
    // atoi reads the digits after '#' and stops at the first non-digit; "#" followed by no digits
    // gives check 0.
    a.check = static_cast<uint8_t>(std::atoi(t.c_str() + hash + 1));
    t.resize(hash);
  }
  // An empty token, or one that was only "#K", keeps the default mode and gets an empty name.
  if (!t.empty()) {
    char last = t.back();
    if (last == '$') a.mode = kArgString;
    else if (last == '@') a.mode = kArgRaw;
    else if (last == '~') a.mode = kArgNotEvaluated;
    // The last character is dropped only when it set a mode other than kArgNumber, so a plain name
    // such as "x" stays whole.
    if (a.mode != kArgNumber) t.pop_back();
  }
  // Before the push, args.size() is the new argument's id. In "csvcount" ("file$ - result") the
  // "-" is therefore named "arg1", and SchemaFindArg finds it under that name.
  a.name = t == "-" ? "arg" + std::to_string(c.args.size()) : t;
  c.args.push_back(std::move(a));
}

// Builds every slot's schema from kSlotTexts in slot order; an argument token with a '{' range is
// expanded into one AddArg call per number in that range.
std::vector<CommandSchema> BuildSchema() {
  std::vector<CommandSchema> all(kCommandSlotCount);
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    CommandSchema& c = all[slot];
    c.name = kSlotTexts[slot].name;
    c.ident = kSlotTexts[slot].ident;
    std::string_view rest = kSlotTexts[slot].args;
    while (!rest.empty()) {
      // On the last token find returns npos, so substr(0, npos) takes the rest of the string, and
      // rest is then emptied to end the loop.
      size_t sp = rest.find(' ');
      std::string token(rest.substr(0, sp));
      rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
      // Two spaces in a row produce an empty token, which adds no argument.
      if (token.empty()) continue;
      size_t brace = token.find('{');
      if (brace == std::string::npos) {
        AddArg(c, token);
        continue;
      }
      // name{a..b}suffix
      size_t close = token.find('}');
      std::string stem = token.substr(0, brace);
      std::string suffix = token.substr(close + 1);
      // atoi stops at the first '.', and the second atoi stops at '}', so only the two bounds are
      // read. When from is greater than to, the token adds nothing.
      int from = std::atoi(token.c_str() + brace + 1);
      int to = std::atoi(token.c_str() + token.find("..") + 2);
      for (int i = from; i <= to; ++i) AddArg(c, stem + std::to_string(i) + suffix);
    }
  }
  return all;
}

// A function-local static is initialised once, on the first call, and C++ makes that
// initialisation thread-safe. Every public lookup in this file reads the schema through this
// function.
const std::vector<CommandSchema>& Schema() {
  static const std::vector<CommandSchema> schema = BuildSchema();
  return schema;
}

}  // namespace

// at() throws std::out_of_range for a slot outside 0..size-1, unlike SchemaFindArg, which returns
// -1 for a bad slot.
const CommandSchema& SchemaCommand(int slot) { return Schema().at(static_cast<size_t>(slot)); }

// Linear search by script name; the first slot whose name matches wins, and -1 means no slot has
// that name. Slots with an empty identifier still carry names such as "slot16", so they can be
// found too.
int SchemaFindCommand(std::string_view name) {
  const auto& s = Schema();
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].name == name) return static_cast<int>(i);
  return -1;
}

// A bad slot gives -1 instead of throwing. The names searched include the generated "argN" and
// range-expanded ones, so SchemaFindArg(43, "text1") returns 33 and SchemaFindArg(79, "text1")
// returns 32.
int SchemaFindArg(int slot, std::string_view name) {
  if (slot < 0 || slot >= kCommandSlotCount) return -1;
  const auto& args = Schema()[static_cast<size_t>(slot)].args;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].name == name) return static_cast<int>(i);
  return -1;
}
