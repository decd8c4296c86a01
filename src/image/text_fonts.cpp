// The font catalogue: the faces fontconfig lists, one entry per family name
// that Shift-JIS can write, Japanese faces flagged; then the names Japanese
// games ask for (the usual gothic and mincho faces, in full-width and
// half-width spellings) as aliases of the installed Japanese face that fits
// each best. Without a Japanese face no alias is added and slots keep face 0.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "common/sjis_text.h"
#include "image/text.h"
#include "platform/platform.h"

namespace {
// Whether a Shift-JIS face name reads as a serif (mincho) face.
bool IsMinchoName(const std::string& name) {
  return name.find("Mincho") != std::string::npos || name.find("Serif") != std::string::npos ||
         name.find("明朝"_sj) != std::string::npos;
}

struct AliasName {
  const char* name;
  bool mincho;
  bool proportional;
};
const AliasName kAliases[] = {
    {"ＭＳ ゴシック"_sj, false, false}, {"MS ゴシック"_sj, false, false},     {"MS Gothic", false, false},
    {"標準ゴシック"_sj, false, false},  {"ＭＳ Ｐゴシック"_sj, false, true},  {"MS Pゴシック"_sj, false, true},
    {"MS PGothic", false, true},        {"ＭＳ ＵＩ Gothic"_sj, false, true}, {"MS UI Gothic", false, true},
    {"ＭＳ 明朝"_sj, true, false},      {"MS 明朝"_sj, true, false},          {"MS Mincho", true, false},
    {"標準明朝"_sj, true, false},       {"ＭＳ Ｐ明朝"_sj, true, true},       {"MS P明朝"_sj, true, true},
    {"MS PMincho", true, true},
};
}  // namespace

namespace {
// The face a fontconfig pattern names: its file, index in the file and pitch.
FontFace FaceAt(FcPattern* p, FcChar8* file) {
  FontFace face;
  face.file = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(p, FC_INDEX, 0, &face.index);
  int spacing = FC_PROPORTIONAL;
  if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) == FcResultMatch)
    face.pitch_flag = spacing == FC_PROPORTIONAL ? 1 : 0;
  return face;
}
}  // namespace

std::vector<FontFace> FontListInstalled() {
  std::vector<FontFace> faces;
  // A configuration of our own, destroyed after the listing, so that nothing of
  // fontconfig stays allocated behind the catalogue.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_SPACING, FC_LANG, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  if (set) {
    // Regular faces first, so that a family names its upright normal face.
    std::vector<FcPattern*> fonts(set->fonts, set->fonts + set->nfont);
    auto regularity = [](FcPattern* p) {
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      return std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
    };
    std::stable_sort(fonts.begin(), fonts.end(),
                     [&](FcPattern* a, FcPattern* b) { return regularity(a) < regularity(b); });
    std::set<std::string> seen;
    for (FcPattern* p : fonts) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      FontFace face = FaceAt(p, file);
      FcLangSet* langs = nullptr;
      if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs &&
          FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual)
        face.script_flag = 0;
      FcChar8* family = nullptr;
      for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        std::string sjis;
        if (!PlatUtf8ToSjis(reinterpret_cast<const char*>(family), &sjis) || sjis.empty()) continue;
        if (!seen.insert(sjis).second) continue;
        face.name = sjis;
        faces.push_back(face);
      }
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  // fontconfig's order depends on its cache; names give every run the same list.
  std::stable_sort(faces.begin(), faces.end(), [](const FontFace& a, const FontFace& b) { return a.name < b.name; });
  return faces;
}

bool FontFindInterfaceFace(FontFace* out) {
  bool found = false;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
  FcFontSet* set = nullptr;
  if (pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  }
  for (int i = 0; set && i < set->nfont && !found; ++i) {
    FcPattern* p = set->fonts[i];
    // A face that writes both Latin letters and Japanese: a fallback face
    // with only the ideographs would leave every Latin letter blank.
    FcCharSet* chars = nullptr;
    FcBool scalable = FcFalse;
    FcChar8* file = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
    if (!FcCharSetHasChar(chars, 'A') || !FcCharSetHasChar(chars, 0x3042) || !FcCharSetHasChar(chars, 0x6F22)) continue;
    if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
    FontFace face = FaceAt(p, file);
    face.script_flag = 0;
    FcChar8* family = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &family) == FcResultMatch)
      face.name = PlatUtf8ToSjisLossy(reinterpret_cast<const char*>(family));
    *out = face;
    found = true;
  }
  if (set) FcFontSetDestroy(set);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}

void FontAddAliases(std::vector<FontFace>* faces) {
  std::set<std::string> names;
  for (const FontFace& f : *faces) names.insert(f.name);
  const size_t real = faces->size();
  for (const AliasName& alias : kAliases) {
    if (names.count(alias.name)) continue;  // the face itself is installed
    int best = -1, best_score = -1;
    for (size_t i = 0; i < real; ++i) {
      const FontFace& f = (*faces)[i];
      if (f.script_flag != 0) continue;
      const int score =
          (IsMinchoName(f.name) == alias.mincho ? 2 : 0) + ((f.pitch_flag == 1) == alias.proportional ? 1 : 0);
      if (score > best_score) best = static_cast<int>(i), best_score = score;
    }
    if (best < 0) continue;
    FontFace face = (*faces)[static_cast<size_t>(best)];
    face.name = alias.name;
    faces->push_back(face);
    names.insert(alias.name);
  }
}

namespace {
int FindFace(const std::vector<FontFace>& faces, const char* name) {
  for (size_t i = 0; i < faces.size(); ++i)
    if (faces[i].name == name) return static_cast<int>(i);
  return -1;
}

// Takes faces (the aliases added) as the catalogue and gives every slot the
// default face: the usual gothic face, else the first of its stand-ins there
// is, else face 0.
void SetCatalog(std::vector<FontFace> faces) {
  FontAddAliases(&faces);
  gText.catalog_faces = std::move(faces);
  gText.catalog_built = true;
  int face = -1;
  for (const char* name : {"ＭＳ ゴシック"_sj, "標準ゴシック"_sj, "ＭＳ Ｐゴシック"_sj, "ＭＳ 明朝"_sj, "標準明朝"_sj})
    if ((face = FindFace(gText.catalog_faces, name)) >= 0) break;
  for (TextSlot& slot : gText.slots) slot.face = std::max(face, 0);
}
}  // namespace

void FontBuildCatalog(std::vector<FontFace> faces) {
  TextResetState();
  SetCatalog(std::move(faces));
}

void FontInitCatalog() { FontBuildCatalog(FontListInstalled()); }

const std::vector<FontFace>& FontCatalog() {
  // Nothing could have set a slot's face before: every setter reads the
  // catalogue first. So the slots' other values stay as scripts left them.
  if (!gText.catalog_built) SetCatalog(FontListInstalled());
  return gText.catalog_faces;
}

int FontSlotFace(int slot) {
  FontCatalog();
  return gText.slots[std::clamp(slot, 0, kTextSlotCount - 1)].face;
}

int FontSelectSlot(int n) {
  if (n < 0 || n >= kTextSlotCount) return 0;
  gText.current = n;
  return 1;
}

int FontSetSlotByIndex(int n) {
  if (n < 0 || n >= FontCount()) return 0;
  gText.slots[gText.current].face = n;
  return 1;
}

int FontSelectByName(const char* name) {
  const int face = FindFace(FontCatalog(), name);
  if (face < 0) return 0;
  gText.slots[gText.current].face = face;
  return 1;
}

int FontCount() { return static_cast<int>(FontCatalog().size()); }

const char* FontNameAt(int i) {
  return i >= 0 && i < FontCount() ? FontCatalog()[static_cast<size_t>(i)].name.c_str() : "";
}

int FontScriptFlagAt(int i) {
  return i >= 0 && i < FontCount() ? FontCatalog()[static_cast<size_t>(i)].script_flag : 0;
}
