// The type code of a file name's extension: shared by the file locator and the
// packing tool, so it depends on nothing but the Shift-JIS helpers.
#include <cstring>
#include <string_view>

#include "common/sjis.h"
#include "resource/source_locator.h"

uint8_t SrcTypeFromExt(const char* name) {
  static const struct {
    const char* ext;
    uint8_t code;
  } kTable[] = {{".bmp", kTypeBmp}, {".png", kTypePng}, {".jpg", kTypeJpg},   {".gif", kTypeGif}, {".psd", kTypePsd},
                {".tcg", kTypeTcg}, {".psb", kTypePsb}, {".webp", kTypeWebp}, {".wav", kTypeWav}, {".ogg", kTypeOgg}};
  for (const auto& t : kTable)
    if (SrcHasSuffix(name, t.ext)) return t.code;
  return 0;
}

bool SrcHasSuffix(const char* s, const char* suffix) {
  size_t n = std::strlen(s), m = std::strlen(suffix);
  if (n < m) return false;
  return SjisCompareNoCase(std::string_view(s + n - m, m), suffix) == 0;
}
