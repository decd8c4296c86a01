#include "script/command_schema.h"

#include <cstdlib>

namespace {

// One slot per line: the command's name and its arguments in id order.
// An argument token is a name with an optional suffix: '$' string, '@' raw
// expression, '~' recorded only, then an optional '#K' check kind. "-" leaves an
// id without a use (named argN); "name{a..b}" expands to nameA .. nameB.
struct SlotText {
  const char* name;
  const char* args;
};

const SlotText kSlotTexts[kCommandSlotCount] = {
    /*0*/ {"nop", ""},
    /*1*/ {"cg", "name$ num visible opacity x y priority tone tonecolor width height - - - - - - - - - - - - - "
                 "uploadkind upload offscreen drawnow finex finey zoomx zoomy rota rotb rotc rva rvb tfa tfb tfc "
                 "tone2 tonecolor2 spare name2$ rv16 rflag file$ share$ mask$ - masklevel maskname$ masknum "
                 "masksoft blend - dispa dispb"},
    /*2*/ {"cgedit", "a$ b$ c$ d$ anum bnum cnum dnum - value@ value2@ text$ x1 y1 x2 y2 w h fx1 fy1 fx2 fy2 fw "
                     "fh resample resample2 resample3 resample4 resample5 rotate rotatesmooth blit tonedblit sepia "
                     "overlay mix blendmask none keepdiff keepsame trim canvas bright threshold flipv fliph mosaic "
                     "blur1 blur2 blur3 blur4 blur5 blur6 shuffle wave1 wave2 wave3 negative fill filla fillpixel "
                     "alpharamp swirl drawtext textslot copyattr copyrect swap swapall reupload capture"},
    /*3*/ {"cgrelease", "name$ num"},
    /*4*/ {"cgquery", "name$ num exists visible opacity x y priority - masklevel maskname masksoft blend width "
                      "height zoomx zoomy tfa tfb tfc content color alpha pixel pointcolor edge dispa dispb search "
                      "count childname childkind k result px py"},
    /*5*/ {"clipset", "go text$"},
    /*6*/ {"clipget", "go result"},
    /*7*/ {"csv", "file$ result"},
    /*8*/ {"csvcount", "file$ - result"},
    /*9*/ {"nop9", ""},
    /*10*/ {"dialog", "caption$ text$ - - - - - - - input$ result$ answer - okcancel yesno yesnocancel inputmode "
                      "maxlength default icon skip extra1 extra2"},
    /*11*/ {"elseif", "cond next~"},
    /*12*/ {"emote", "name$ num p214 p218 p216 motion m1 m2 m3 m4 m5 stop label$ labelmode time names values count"},
    /*13*/ {"halt", "mode"},
    /*14*/ {"options", "- - - opt{1..121}"},
    /*15*/ {"args15", "a{0..9}"},
    /*16*/ {"slot16", ""},
    /*17*/ {"slot17", ""},
    /*18*/ {"slot18", ""},
    /*19*/ {"slot19", ""},
    /*20*/ {"file", "path$ dest$ folder$ mkdir copy delete start run params$ quality layer$ layernum bmp png jpg "
                    "webp cachecg cachesound"},
    /*21*/ {"filequery", "disk$ cgfile$ soundfile$ anyfile$ exists size program result"},
    /*22*/ {"flash", "file$ play x y w h user"},
    /*23*/ {"flashclose", ""},
    /*24*/ {"flashquery", "playing root x y w h frame user frames result"},
    /*25*/ {"dimreal", "- var@ default@"},
    /*26*/ {"font", "slot face facename$ smooth color color2 direction orientation inkonly size height bold"},
    /*27*/ {"fontquery", "face facename smooth color color2 direction orientation inkonly size height bold count "
                         "zero width cheight facescript - text$ result"},
    /*28*/ {"framerate", "fps#2 skip"},
    /*29*/ {"slot29", ""},
    /*30*/ {"slot30", ""},
    /*31*/ {"slot31", ""},
    /*32*/ {"slot32", ""},
    /*33*/ {"slot33", ""},
    /*34*/ {"slot34", ""},
    /*35*/ {"slot35", ""},
    /*36*/ {"slot36", ""},
    /*37*/ {"slot37", ""},
    /*38*/ {"slot38", ""},
    /*39*/ {"slot39", ""},
    /*40*/ {"slot40", ""},
    /*41*/ {"slot41", ""},
    /*42*/ {"jump", "label$"},
    /*43*/ {"call", "label$ int{1..16} real{1..16}@ text{1..16}$"},
    /*44*/ {"if", "cond next~ end~"},
    /*45*/ {"ifbranchend", ""},
    /*46*/ {"ifleave", "levels"},
    /*47*/ {"ifrepeat", "levels"},
    /*48*/ {"ifend", ""},
    /*49*/ {"inputflags", "keys joystick cursor"},
    /*50*/ {"dimint", "- var@ default@"},
    /*51*/ {"empty51", ""},
    /*52*/ {"labelexists", "label$ result query"},
    /*53*/ {"assign", "target value"},
    /*54*/ {"load", "file$ block dno var layer$ layernum"},
    /*55*/ {"loop", "count end~"},
    /*56*/ {"break", "levels"},
    /*57*/ {"continue", "levels"},
    /*58*/ {"loopend", ""},
    /*59*/ {"slot59", ""},
    /*60*/ {"math", "result a@ b@ text$ sin asin sinh cos acos cosh tan atan atan2 tanh value convert exp log "
                    "log10 pow random crc parse"},
    /*61*/ {"calc", "a b"},
    /*62*/ {"menu", "path$ text$ order shown enabled checked id"},
    /*63*/ {"menushow", "path$ show"},
    /*64*/ {"menudelete", "path$"},
    /*65*/ {"menuquery", "result path$ text exists order shown enabled checked id"},
    /*66*/ {"menu66", "a{0..9}"},
    /*67*/ {"menu67", "a{0..9}"},
    /*68*/ {"menu68", "a{0..9}"},
    /*69*/ {"cursor", "mode delay opt1 opt2 opt3 x y shape hotx hoty layer$"},
    /*70*/ {"movie", "file$ play x y w h volume"},
    /*71*/ {"moviestop", ""},
    /*72*/ {"moviequery", "playing x y w h volume probe$ result"},
    /*73*/ {"theora", "name$ num file$ - w h"},
    /*74*/ {"theoraclose", ""},
    /*75*/ {"moviequeryex", "playing position other volume probe$ result"},
    /*76*/ {"movie76", "a{0..9}"},
    /*77*/ {"nop77", ""},
    /*78*/ {"regread", "key$ value$ result"},
    /*79*/ {"return", "int{1..16} real{1..16}@ text{1..16}$"},
    /*80*/ {"nop80", ""},
    /*81*/ {"endtext", "mark"},
    /*82*/ {"nop82", ""},
    /*83*/ {"nop83", ""},
    /*84*/ {"nop84", ""},
    /*85*/ {"slot85", ""},
    /*86*/ {"save", "file$ block dno var layer$ layernum class{1..12}"},
    /*87*/ {"savefree", ""},
    /*88*/ {"sound88", "a{0..9}"},
    /*89*/ {"sound", "path$ enable file$ play pause fade start loopstart loopend loops level pan pitch sync"},
    /*90*/ {"sounddelete", "path$"},
    /*91*/ {"soundquery", "path$ loaded enable playing pause level pan pitch file type start loopstart loopend "
                          "loops done position length channels bits rate peek peekstereo decode result"},
    /*92*/ {"dimtext", "- var@ default@"},
    /*93*/ {"screen", "saverblock keeprunning width height timer0 timer1 timer2 timer3"},
    /*94*/ {"scriptlist", "name count values - index"},
    /*95*/ {"task", "path$ enablea enableb order int{1..10} real{1..10} - - - - - - - - - - label$ snapshot$ - "
                    "now"},
    /*96*/ {"taskdelete", "path$"},
    /*97*/ {"taskquery", "path$ result exists enablea enableb order file script line callerfile callerscript "
                         "callerline endword endlength - - ifdepth calldepth loopdepth snapshot"},
    /*98*/ {"readtext", "file$ result reset"},
    /*99*/ {"args99", "a{0..9}"},
    /*100*/ {"trayicon", "mode tip$ icon$ menu$"},
    /*101*/ {"tray101", "a{0..9}"},
    /*102*/ {"arrayedit", "var result - substr from length other upper upperwide lower lowerwide tofull tohalf "
                          "resize insert delete reinit int1 int2 int3 int4 real1 real2 real3 real4 text1 text2 "
                          "text3 text4"},
    /*103*/ {"strinfo", "var result type charlen dims dim1 dim2 dim3 dim4 dim5 dim6 dim7 dim8 chars search compare "
                        "measure findint findreal findtext$ from to"},
    /*104*/ {"wait", "frames ms"},
    /*105*/ {"window", "window#5 caption$ opacity shown x y zorder width height outerwidth outerheight foreground "
                       "maxbox screenmode state maxtoggle fullmax movable closemode flash flashtime layers$ menu$ "
                       "shape$ drag$ resizable"},
    /*106*/ {"windowhide", "window#5"},
    /*107*/ {"windowquery", "window#5 result exists opacity shown active caption left top - width height "
                            "realheight realwidth monitor fullscreen sizemode minimised"},
    /*108*/ {"text", "text@"},
    /*109*/ {"bank", "name$ num file$ index"},
    /*110*/ {"bankfree", "name$ num"},
    /*111*/ {"bankquery", "name$ num result count head1 head2 head3"},
    /*112*/ {"print", "- value@"},
    /*113*/ {"slot113", ""},
    /*114*/ {"slot114", ""},
    /*115*/ {"slot115", ""},
    /*116*/ {"system", "func result n1 n2 n3 n4 - - - - - - - - - - - - - - - - t1$ t2$ t3$"},
    /*117*/ {"slot117", ""},
    /*118*/ {"slot118", ""},
    /*119*/ {"slot119", ""},
    /*120*/ {"slot120", ""},
};

void AddArg(CommandSchema& c, const std::string& token) {
  ArgSchema a;
  std::string t = token;
  size_t hash = t.find('#');
  if (hash != std::string::npos) {
    a.check = static_cast<uint8_t>(std::atoi(t.c_str() + hash + 1));
    t.resize(hash);
  }
  if (!t.empty()) {
    char last = t.back();
    if (last == '$') a.mode = kArgString;
    else if (last == '@') a.mode = kArgRaw;
    else if (last == '~') a.mode = kArgNotEvaluated;
    if (a.mode != kArgNumber) t.pop_back();
  }
  a.name = t == "-" ? "arg" + std::to_string(c.args.size()) : t;
  c.args.push_back(std::move(a));
}

std::vector<CommandSchema> BuildSchema() {
  std::vector<CommandSchema> all(kCommandSlotCount);
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    CommandSchema& c = all[slot];
    c.name = kSlotTexts[slot].name;
    std::string_view rest = kSlotTexts[slot].args;
    while (!rest.empty()) {
      size_t sp = rest.find(' ');
      std::string token(rest.substr(0, sp));
      rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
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
      int from = std::atoi(token.c_str() + brace + 1);
      int to = std::atoi(token.c_str() + token.find("..") + 2);
      for (int i = from; i <= to; ++i) AddArg(c, stem + std::to_string(i) + suffix);
    }
  }
  return all;
}

const std::vector<CommandSchema>& Schema() {
  static const std::vector<CommandSchema> schema = BuildSchema();
  return schema;
}

}  // namespace

const CommandSchema& SchemaCommand(int slot) { return Schema().at(static_cast<size_t>(slot)); }

int SchemaFindCommand(std::string_view name) {
  const auto& s = Schema();
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].name == name) return static_cast<int>(i);
  return -1;
}

int SchemaFindArg(int slot, std::string_view name) {
  if (slot < 0 || slot >= kCommandSlotCount) return -1;
  const auto& args = Schema()[static_cast<size_t>(slot)].args;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].name == name) return static_cast<int>(i);
  return -1;
}
