// The game configuration (tvbin\tvcfg.tbn), read by start-up before the main
// window exists: window 0's size, the caption, the extension and source orders,
// the frame thread, debug and sound switches and the main window's frame.
#include <cstring>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/settings.h"
#include "core/window_context.h"
#include "resource/source_locator.h"
#include "script/script.h"
#include "script/script_tables.h"

namespace {
// Gives the smallest of 256, 512, 1024 and 2048 that is at least screen, else 4096: 800 gives
// 1024, 2048 gives 2048, 3000 gives 4096.
int32_t TextureSide(int32_t screen) {
  for (int32_t side : {256, 512, 1024, 2048})
    if (side >= screen) return side;
  return 4096;
}

// The resource store's settings in a configuration image (extension orders and
// the disk-first flags); false when the image is too short to hold them.
bool TakeLocatorSettings(const std::vector<uint8_t>& image, LocatorConfig* out) {
  ByteReader in(image.data(), image.size());
  in.Seek(kCfgOffImageOrder);
  const uint8_t* image_order = in.Take(kCfgImageOrderSize);
  const uint8_t* sound_order = in.Take(kCfgSoundOrderSize);
  in.Seek(kCfgOffDiskFirst);
  const uint32_t disk_first = in.U32();
  const uint32_t disk_first_packaged = in.U32();
  // One check covers every read above; out is written only after it passes, so a short image
  // leaves out unchanged.
  if (in.failed) return false;
  std::memcpy(out->image_ext_order, image_order, kCfgImageOrderSize);
  std::memcpy(out->sound_ext_order, sound_order, kCfgSoundOrderSize);
  out->disk_first = static_cast<uint8_t>(disk_first);
  out->disk_first_packaged = static_cast<uint8_t>(disk_first_packaged);
  return true;
}
}  // namespace

int ScriptLoadLocatorConfig() {
  std::vector<uint8_t> image;
  LocatorConfig taken;
  // The settings go into a local copy first, so gLocatorConfig changes only when the file is read
  // and long enough.
  if (ScriptReadFile(kConfigFile, &image) != 0 || !TakeLocatorSettings(image, &taken)) return -1;
  gLocatorConfig = taken;
  return 0;
}

int ScriptLoadConfig() {
  std::vector<uint8_t> image;
  int r = ScriptReadFile(kConfigFile, &image);
  if (r != 0) {
    ScriptReportReadFailure(kConfigFile, r);
    return -1;
  }
  ByteReader in(image.data(), image.size());
  // Each field is read at its own offset; a read past the image's end is caught by the single
  // in.failed check before any value is used.
  auto at = [&](size_t offset) {
    in.Seek(offset);
    return in.U32();
  };
  uint32_t width = at(kCfgOffWidth);
  uint32_t height = at(kCfgOffHeight);
  uint32_t shown = at(kCfgOffShown);
  uint32_t frame_thread = at(kCfgOffFrameThread);
  uint32_t debug = at(kCfgOffDebug);
  uint32_t sound = at(kCfgOffSound);
  uint32_t resizable = at(kCfgOffResizable);
  uint32_t frame_kind = at(kCfgOffFrameKind);
  uint32_t kept = at(kCfgOffKept);
  LocatorConfig locator;
  in.Seek(kCfgOffCaptionLength);
  uint16_t caption_length = in.U16();
  const uint8_t* caption = in.Take(caption_length);
  if (in.failed || !TakeLocatorSettings(image, &locator)) return ErrReportF(kErrBadFile, 1, {kConfigFile});

  // 0 by 0 means the desktop's size; otherwise width must be 128..8192 and height 16..8192, so 100
  // by 600 is rejected with 1.
  if (width == 0 && height == 0) {
    width = static_cast<uint32_t>(gCaps.desktop_width);
    height = static_cast<uint32_t>(gCaps.desktop_height);
  } else if (width < 128 || width > 8192 || height < 16 || height > 8192) {
    ErrReport(kErrBadConfig, 1);
    return 1;
  }
  WindowContext* w0 = gWinRecords.windows[0];
  if (w0) {
    w0->client_width = static_cast<int32_t>(width);
    w0->client_height = static_cast<int32_t>(height);
    w0->shown = static_cast<uint8_t>(shown);
  }
  // Window 0 and the extension orders are already set here, so a later caption or frame-thread
  // failure returns 1 with them changed; the disk-first flags wait until every check has passed.
  std::memcpy(gLocatorConfig.image_ext_order, locator.image_ext_order, kCfgImageOrderSize);
  std::memcpy(gLocatorConfig.sound_ext_order, locator.sound_ext_order, kCfgSoundOrderSize);

  // Measured up to its first NUL, and checked before it is copied.
  const void* nul = std::memchr(caption, 0, caption_length);
  // The caption ends at its first NUL or at caption_length; longer than kCfgCaptionMax (128) is
  // rejected, and an empty one becomes a single space.
  size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - caption) : caption_length;
  if (length > kCfgCaptionMax) {
    ErrReport(kErrCaptionTooLong, 1);
    return 1;
  }
  std::memcpy(gGameConfig.caption, caption, length);
  gGameConfig.caption[length] = '\0';
  if (length == 0) std::strcpy(gGameConfig.caption, " ");

  // Only 0 and 1 are accepted for the frame thread switch.
  if (frame_thread > 1) {
    ErrReport(kErrBadConfig, 1);
    return 1;
  }
  gGameConfig.script_thread = static_cast<uint8_t>(frame_thread);
  gGameConfig.debug = static_cast<uint8_t>(debug);
  gGameConfig.sound_on = static_cast<uint8_t>(sound);
  gWinRecords.resizable = static_cast<uint8_t>(resizable);
  gWinRecords.frame_kind = static_cast<uint8_t>(frame_kind);
  gTables.config_kept_byte = static_cast<uint8_t>(kept);
  gLocatorConfig.disk_first = locator.disk_first;
  gLocatorConfig.disk_first_packaged = locator.disk_first_packaged;

  // Texture sizes already set are kept; a zero one follows the client size, so a width of 1280
  // gives 2048.
  if (gTables.texture_size[0] == 0) gTables.texture_size[0] = TextureSide(static_cast<int32_t>(width));
  if (gTables.texture_size[1] == 0) gTables.texture_size[1] = TextureSide(static_cast<int32_t>(height));
  return 0;
}
