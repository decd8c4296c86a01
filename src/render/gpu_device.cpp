// The drawing device and its screen-size objects, layer tile textures, and the
// rebuild of a lost device with the fall-back to CPU drawing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/sjis_text.h"
#include "common/trace.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "image/layer.h"
#include "image/picture.h"
#include "platform/message_box.h"
#include "render/gpu.h"
#include "render/render.h"

// Shared by every drawing function. GpuResetState replaces it with a fresh value and keeps only
// the player hooks.
GpuState gGpu;
// Filled by GpuUploadLayer right before GpuCreateLayerTextures reads it. FinishUpload zeroes the
// sizes afterwards, so a later creation without new parameters returns -1.
TexUploadParams gTexUpload;

namespace {

// Texture slots per layer record. GpuReleaseLayerTextures clears all of them, and PlanTileGrid
// refuses any grid with more tiles than this.
constexpr int kTileSlots = 256;
// Entries per grid dimension. CutGrid gives up with -1 once it has written this many.
constexpr int kGridMax = 32;

// Only the 4-bit setting selects A4R4G4B4; any other value of the setting gives A8R8G8B8.
d3d::Format TextureFormat() { return gRender.texture_format == d3d::kA4R4G4B4 ? d3d::kA4R4G4B4 : d3d::kA8R8G8B8; }

WindowContext* Window0() { return gWinRecords.windows[0]; }
// A null node yields a null record, so callers can test a single pointer.
LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }
d3d::Texture* Tile(const LayerRecord* r, int i) { return static_cast<d3d::Texture*>(r->textures[i]); }

// One dimension of the grid: widths by the ladder and the limits. The count of
// entries, or -1 when a 32nd would be needed.
int CutGrid(int32_t size, int max_texture, int settings_limit, int caller_limit, bool first_512, int32_t out[kGridMax],
            int32_t* rest_out) {
  // Each pass takes the smallest ladder step that covers the rest (8192 above 4096) and then
  // clamps it. With a settings limit of 2048 and size 5000, the steps go 8192→2048, 4096→2048,
  // then 1024, so the widths are 2048, 2048, 1024. The last tile may overhang the size.
  int count = 0;
  int64_t rest = size;
  while (rest > 0) {
    int32_t w = 16;
    if (rest > 4096) w = 8192;
    else
      for (int32_t step : {16, 32, 64, 128, 256, 512, 1024, 2048, 4096})
        if (step >= rest) {
          w = step;
          break;
        }
    if (max_texture > 0 && max_texture < w) w = max_texture;
    // Unlike the other limits, this one has no positive test. A limit of 0 or less drives w to the
    // floor of 1, so any size of 32 or more runs into the entry limit.
    if (settings_limit < w) w = settings_limit;
    if (caller_limit > 0 && caller_limit < w) w = caller_limit;
    // Only when the whole size is under 512: the first entry becomes 512 even if a limit asked for
    // less. For size 300 with limit 256, the entry is 512.
    if (first_512 && count == 0 && size < 512) w = 512;
    if (w < 1) w = 1;
    out[count] = w;
    rest -= w;
    ++count;
    // The check comes before the loop test, so writing the 32nd entry returns -1 even when that
    // entry finished the size. rest_out then holds what remained after it, which is 0 or less.
    if (count == kGridMax) {
      *rest_out = static_cast<int32_t>(rest);
      return -1;
    }
  }
  *rest_out = 0;
  return count;
}

// The CPU drawing settings used when a device rebuild fails. Drawing mode 0 is set with the CPU
// scale filter on, and GPU drawing and GPU presenting are off.
void FallBackFlags() {
  gDrawing.draw_mode = 0;
  gDrawing.cpu_scale_filter = 1;
  gDrawing.gpu_drawing = 0;
  gDrawing.present_with_gpu = 0;
}

// Nulls the pointer after the release, so the owner field never keeps a released texture.
void ReleaseTexturePtr(d3d::Texture** t) {
  d3d::ReleaseTexture(*t);
  *t = nullptr;
}

// A texture from a BMP file image in memory (the white and black textures).
d3d::Texture* TextureFromBmp(const uint8_t* image, size_t size) {
  // 54 bytes is the file header plus the 40-byte info header, the layout that GpuMakeBmpImage
  // writes.
  if (!image || size < 54 || image[0] != 'B' || image[1] != 'M') return nullptr;
  int32_t w, h;
  uint16_t bits;
  std::memcpy(&w, image + 18, 4);
  std::memcpy(&h, image + 22, 4);
  std::memcpy(&bits, image + 28, 2);
  // Width, height and bit count are read at their standard BMP offsets. Dividing rather than
  // multiplying checks that the pixel bytes hold w*h 32-bit pixels without overflow. A negative
  // (top-down) height is refused.
  if (w < 1 || h < 1 || bits != 32 || (size - 54) / 4 / static_cast<size_t>(w) < static_cast<size_t>(h)) return nullptr;
  d3d::Texture* t = nullptr;
  // Made in the configured format. The 32-bit staging rows are converted to it by
  // LoadSurfaceFromSurface below.
  if (d3d::CreateTexture(w, h, false, TextureFormat(), &t) < 0) return nullptr;
  // A local surface that the device state never sees, so nothing needs to be released. Its format
  // keeps the A8R8G8B8 default.
  d3d::Surface staging;
  staging.width = w;
  staging.height = h;
  staging.pitch = w * 4;
  staging.bits.resize(static_cast<size_t>(w) * h * 4);
  // File row h-1-y becomes staging row y. With h = 2, staging row 0 comes from file row 1.
  for (int y = 0; y < h; ++y)  // bottom-up rows
    std::memcpy(staging.bits.data() + static_cast<size_t>(y) * w * 4,
                image + 54 + static_cast<size_t>(h - 1 - y) * w * 4, static_cast<size_t>(w) * 4);
  // The transfer result is not checked, and no dithering is used for these one-colour images.
  d3d::LoadSurfaceFromSurface(&staging, &t->level0, false);
  return t;
}

// The walk shared by the release and the reload: every textured layer below the
// node, children in order; a child without pixels ends its sibling chain.
int WalkTextures(ObjectNode* node, int mode) {
  LayerRecord* r = Rec(node);
  // A node with no record or no pixels ends the walk with success and touches nothing.
  if (!node || !r || !r->pixels) return 0;
  ObjectNode* child = LayerNthChild(node, 0);
  // Visits at most child_count + 1 siblings, even if the sibling chain runs longer.
  for (uint64_t steps = 0; child && steps <= node->child_count; ++steps, child = child->next_sibling) {
    // A group's children are walked before the group itself. A failure anywhere below stops the
    // whole walk with -1.
    if (child->kind == kObjGroup && WalkTextures(child, mode) != 0) return -1;
    LayerRecord* c = Rec(child);
    // Records with content kind 0 are skipped and the walk goes on. A record without pixels stops
    // the remaining siblings instead.
    if (!c || c->content_kind == 0) continue;
    if (!c->pixels) break;
    if (mode == 1) {
      GpuReleaseLayerTextures(c);
    } else if (mode == 2) {
      // Re-uploads with the kind and limits kept on the record. FinishUpload stores the limits
      // there and sets the kind byte to 0.
      if (GpuUploadLayer(c, c->renderer_byte, static_cast<int32_t>(c->renderer_values[0]),
                         static_cast<int32_t>(c->renderer_values[1])) != 0) {
        LogTrace(0, "[ID:%s] 読み込みエラー.."_sj, child->name ? child->name : "");
        return -1;
      }
    }
  }
  return 0;
}

}  // namespace

// True only when the hook is installed and the middleware reports itself loaded.
bool GpuEmoteLoaded() { return gGpu.hooks.loaded && gGpu.hooks.loaded(); }

void GpuResetState() {
  // Copied before the state is replaced, then put back, so a reset never drops the hooks.
  const GpuPlayerHooks hooks = gGpu.hooks;
  gGpu = GpuState{};
  gGpu.hooks = hooks;  // the media layer installs them once
  gTexUpload = TexUploadParams{};
  // Also clears the device-side objects and faults, so both sides start empty together.
  d3d::D3dResetState();
}

int GpuFillPresentParams() {
  WindowContext* c = Window0();
  // Without window 0 the back buffer size is 0 x 0.
  gGpu.back_width = c ? c->client_width : 0;
  gGpu.back_height = c ? c->client_height : 0;
  return 0;
}

// Only traces a line; no modes are listed.
void GpuDumpAdapterModes(int) { LogTrace(0, "ディスプレイモード取得完了"_sj); }

int GpuCreateDevice(int) {
  GpuFillPresentParams();
  static const char* const kOk[3] = {"[DX]ハードウェアの理想の状態で初期化成功しました。"_sj,
                                     "[DX]ハードウェアの２番目に理想の状態で初期化成功しました。"_sj,
                                     "[DX]頂点処理だけソフトウェアエミュレーションで成功しました。"_sj};
  static const char* const kNg[3] = {"[DX]ハードウェアの理想の状態で初期化できませんでした。"_sj,
                                     "[DX]ハードウェアの２番目に理想の状態で初期化できませんでした。"_sj,
                                     "[DX]頂点処理ソフトウェアエミュレーションに失敗しました。"_sj};
  // Tries hardware, mixed, then software vertex processing and keeps the first that succeeds. Each
  // attempt traces its result.
  for (uint32_t kind = 1; kind <= 3; ++kind) {
    // The skip setting traces the hardware failure line without trying hardware.
    if (kind == 1 && gRender.skip_hw_vertex_processing) {
      LogTrace(0, "%s", kNg[0]);
      continue;
    }
    if (d3d::CreateDevice(gGpu.back_width, gGpu.back_height, kind) == d3d::kOk) {
      LogTrace(0, "%s", kOk[kind - 1]);
      return 0;
    }
    LogTrace(0, "%s", kNg[kind - 1]);
  }
  ShowMessageBox(nullptr, "%s", "[Direct3D初期化エラー]Direct3Dの初期化に失敗しました。"_sj);
  // All three kinds failed, so the device object is marked absent as well.
  gGpu.d3d = false;
  return -1;
}

int GpuCreateD3D() {
  // One adapter on this platform: the device draws into memory.
  gGpu.adapter = 0;
  if (d3d::Create() != d3d::kOk) {
    ShowMessageBox(nullptr, "%s", "[DX]オブジェクトを生成できませんでした。"_sj);
    return -1;
  }
  // Set once the device object exists. The mode failure below clears it again.
  gGpu.d3d = true;
  if (d3d::GetDisplayMode() != d3d::kOk) {
    gGpu.d3d = false;
    ShowMessageBox(nullptr, "[DX]現在のディスプレイモードを取得できませんでした。(DispNo.%d)"_sj, gGpu.adapter);
    return -1;
  }
  // Dumped once per GpuState lifetime, so device rebuilds do not repeat it.
  if (!gGpu.modes_listed) {
    gGpu.modes_listed = true;
    GpuDumpAdapterModes(gGpu.adapter);
  }
  if (int r = GpuCreateDevice(gGpu.adapter); r != 0) return r;
  // Getting the back buffer has no device method of its own. The named check lets a test fail this
  // step.
  if (d3d::FailNow("GetBackBuffer")) {
    ShowMessageBox("エラー"_sj, "%s", "バックバッファサーフェス取得に失敗しました。"_sj);
    return -1;
  }
  // Borrowed from the device, not owned. GpuReleaseTextures nulls it before releasing the device.
  gGpu.back_buffer = d3d::gD3dState.device->back_buffer;
  // A readback surface of the back buffer's size. On failure the device stays created and -1 is
  // returned.
  if (d3d::CreateOffscreenSurface(gGpu.back_width, gGpu.back_height, d3d::kA8R8G8B8, &gGpu.readback) != d3d::kOk) {
    ShowMessageBox("エラー"_sj, "%s", "オフスクリーンサーフェスを生成できませんでした。"_sj);
    return -1;
  }
  return 0;
}

int GpuCheckEnvironment() {
  // Runs once until GpuResetState. Later calls return 0 without reading the faults again.
  if (gGpu.environment_checked) return 0;
  gGpu.environment_checked = true;
  const d3d::Faults& f = d3d::gD3dState.faults;
  LogTrace(0, "PixelShaderVersion %d MaxTexture %d x %d", f.pixel_shader_version, f.max_texture_width,
           f.max_texture_height);
  int version = f.pixel_shader_version;
  // Buckets the version: 30 and above give 30, 20–29 give 20, 10–19 stay unchanged, below 10 gives
  // -1. So 25 passes as 20, and 14 fails the check below.
  if (version >= 30) version = 30;
  else if (version >= 20) version = 20;
  else if (version < 10) version = -1;
  // Stored even when the check fails. CutGrid clamps tile sizes to these values.
  gGpu.max_texture_size[0] = f.max_texture_width;
  gGpu.max_texture_size[1] = f.max_texture_height;
  if (version < 20) {
    ShowMessageBox(
        "環境チェック"_sj, "%s",
        "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\nビデオカードが推奨スペック(※DirectX9.0 に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n満たしていない可能性があります。\r\n\r\n[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) 】にセットして\r\n起動し直していただければ動作いたします。"_sj);
    // Returns 1 rather than -1; GpuInit treats any nonzero result as failure.
    return 1;
  }
  return 0;
}

uint8_t* GpuMakeBmpImage(int width, int height, uint32_t colour, size_t* out_size) {
  if (width < 1 || height < 1) return nullptr;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Refuses pixel counts whose byte size plus header would overflow size_t.
  if (pixels > (SIZE_MAX - 54) / 4) return nullptr;
  const size_t size = 54 + pixels * 4;
  auto* image = static_cast<uint8_t*>(std::malloc(size));
  if (!image) return nullptr;
  // Zeroing the header leaves compression, image size and resolution at 0.
  std::memset(image, 0, 54);
  const uint32_t file_size = static_cast<uint32_t>(size), offset = 54, header = 40;
  const int32_t w = width, h = height;
  const uint16_t planes = 1, bits = 32;
  image[0] = 'B';
  image[1] = 'M';
  // Standard BMP fields: file size at 2, pixel offset at 10, info header size at 14, width and
  // height at 18 and 22, planes at 26, bits at 28. A positive height means rows are stored
  // bottom-up.
  std::memcpy(image + 2, &file_size, 4);
  std::memcpy(image + 10, &offset, 4);
  std::memcpy(image + 14, &header, 4);
  std::memcpy(image + 18, &w, 4);
  std::memcpy(image + 22, &h, 4);
  std::memcpy(image + 26, &planes, 2);
  std::memcpy(image + 28, &bits, 2);
  // The colour is stored in host byte order. On a little-endian host, 0xFF000000 is written as
  // bytes 00 00 00 FF.
  for (size_t i = 0; i < pixels; ++i) std::memcpy(image + 54 + i * 4, &colour, 4);
  if (out_size) *out_size = size;
  return image;
}

int GpuSetupStates() {
  if (gDrawing.gpu_drawing) {
    d3d::Device* d = d3d::gD3dState.device.get();
    // One of three vertex format codes, chosen by drawing mode 3, drawing mode 2, or any other
    // mode.
    if (d) d->fvf = gDrawing.draw_mode == 3 ? 0x844u : gDrawing.draw_mode == 2 ? 0x444u : 0x144u;
  }
  static const struct {
    const char* name;
    uint32_t value;
  } kStates[] = {{"CULLMODE", 1}, {"ZENABLE", 0},          {"ZWRITEENABLE", 0}, {"ZFUNC", 1},
                 {"LIGHTING", 0}, {"ALPHABLENDENABLE", 1}, {"DITHERENABLE", 0}};
  // A refused fixed state is only traced; setup goes on.
  for (const auto& s : kStates)
    if (d3d::SetRenderState(s.name, s.value) != d3d::kOk) LogTrace(0, "D3DRS_%s Error.", s.name);
  if (d3d::CreateTexture(gGpu.back_width, gGpu.back_height, true, TextureFormat(), &gGpu.render_texture) < 0) {
    ShowMessageBox(nullptr, "%s", "Render テクスチャを生成できませんでした。"_sj);
    return -1;
  }
  gGpu.render_texture->name = "Render";
  if (d3d::CreateTexture(gGpu.back_width, gGpu.back_height, true, TextureFormat(), &gGpu.capture_texture) < 0) {
    ShowMessageBox(nullptr, "%s", "GetSS テクスチャを生成できませんでした。"_sj);
    return -1;
  }
  gGpu.capture_texture->name = "GetSS";
  // Address mode 3 (clamp) for both samplers; the results are not checked.
  for (int s = 0; s < 2; ++s) {
    d3d::SetSamplerState(s, "ADDRESSU", 3);
    d3d::SetSamplerState(s, "ADDRESSV", 3);
  }
  // White and black textures the size of window 0, built through the BMP round trip. A failure
  // shows a message and leaves that pointer null, but setup still returns 0.
  if (gDrawing.gpu_drawing) {
    WindowContext* c = Window0();
    const int w = c ? c->client_width : 0, h = c ? c->client_height : 0;
    for (int i = 0; i < 2; ++i) {
      size_t size = 0;
      uint8_t* image = GpuMakeBmpImage(w, h, i == 0 ? 0xFFFFFFFFu : 0xFF000000u, &size);
      d3d::Texture* t = TextureFromBmp(image, size);
      std::free(image);
      (i == 0 ? gGpu.white : gGpu.black) = t;
      if (!t) ShowMessageBox("", "%s", i == 0 ? "WHITETEXBUF ERROR." : "BLACKTEXBUF ERROR.");
    }
  }
  return 0;
}

int GpuCreateVertexDecl() {
  // Only a flag is kept. The named check lets tests make this step fail.
  if (d3d::FailNow("CreateVertexDeclaration")) {
    ShowMessageBox("", "%s", "CreateVertexDeclaration エラー."_sj);
    return 1;
  }
  gGpu.vertex_decl = true;
  return 0;
}

int GpuInit() {
  LogTrace(0, "Direct3D初期化開始"_sj);
  if (GpuCreateD3D() != 0) return 1;
  LogTrace(0, "Direct3D初期化完了"_sj);
  // The player hooks run after the device exists and before the environment check.
  if (GpuEmoteLoaded()) {
    if (gGpu.hooks.reset_view) gGpu.hooks.reset_view();
    if (gGpu.hooks.create_device) gGpu.hooks.create_device();
    LogTrace(0, "E-mote初期化完了"_sj);
  }
  if (GpuCheckEnvironment() != 0) return 1;
  LogTrace(0, "VGA情報取得完了"_sj);
  if (int r = GpuSetupStates(); r != 0) {
    // A state setup failure releases the device, drops the borrowed back buffer and clears the
    // device flag.
    d3d::ReleaseDevice();
    gGpu.back_buffer = nullptr;
    gGpu.d3d = false;
    return r;
  }
  LogTrace(0, "Direct3D設定初期化完了"_sj);
  // The result is ignored, so a refused declaration does not stop initialisation.
  GpuCreateVertexDecl();
  if (GpuCreateEffect() != 0) return 1;
  LogTrace(0, "PixelShader初期化完了"_sj);
  return 0;
}

int GpuReleaseLayerTextures(LayerRecord* record) {
  if (!record) return 0;
  // Every slot is released and nulled, whether or not it was used, then the record leaves the
  // registry. A null record returns 0.
  for (int i = 0; i < kTileSlots; ++i) {
    d3d::ReleaseTexture(Tile(record, i));
    record->textures[i] = nullptr;
  }
  gGpu.textured.erase(record);
  return 0;
}

// The record is both source and destination, and its own size is the upload size. The half sizes
// keep fractions: a width of 101 gives 50.5.
int GpuUploadLayer(LayerRecord* record, int kind, int column_limit, int row_limit) {
  if (!record) return -1;
  gTexUpload.width = record->width;
  gTexUpload.height = record->height;
  gTexUpload.half_width = static_cast<float>(record->width) * 0.5f;
  gTexUpload.half_height = static_cast<float>(record->height) * 0.5f;
  gTexUpload.kind = kind;
  gTexUpload.column_limit = column_limit;
  gTexUpload.row_limit = row_limit;
  gTexUpload.source = record;
  gTexUpload.dest = record;
  if (GpuCreateLayerTextures(0) != 0) {
    LogTrace(0, "TV_PASTESPRITE Error.");
    return -1;
  }
  return 0;
}

namespace {
// The tile grid of an upload: column widths and row heights.
struct TileGrid {
  // One column and one row by default, which is the player grid.
  int32_t widths[kGridMax] = {}, heights[kGridMax] = {};
  int columns = 1, rows = 1;
};

// One tile: its slot in the record and its rectangle in the upload.
struct TileRect {
  // Index into the record's texture slots: row * columns + column.
  int slot;
  int32_t x, y, width, height;
};

// Cuts the upload size into tiles; an animation player's picture is one tile
// of the back buffer's size. 0, or -1 after a message.
int PlanTileGrid(bool player, int32_t W, int32_t H, TileGrid* g) {
  if (player) {
    // A player's picture ignores the upload size and uses a single tile of back buffer size.
    g->widths[0] = gGpu.back_width;
    g->heights[0] = gGpu.back_height;
    return 0;
  }
  int32_t rest = 0;
  g->columns =
      CutGrid(W, gGpu.max_texture_size[0], gRender.tile_limit[0], gTexUpload.column_limit, true, g->widths, &rest);
  if (g->columns < 0) {
    ShowMessageBox(nullptr, "%s", "TXNUM Overflow Error.");
    return -1;
  }
  g->rows = CutGrid(H, gGpu.max_texture_size[1], gRender.tile_limit[1], gTexUpload.row_limit, false, g->heights, &rest);
  if (g->rows < 0) {
    // rest is what remained after the 32nd row height.
    ShowMessageBox("", "TYNUM Overflow Error. SX = %d, SY = %d, mRest = %d", W, H, rest);
    return -1;
  }
  // The record has 256 tile slots: a larger grid is refused before any
  // texture is made.
  if (g->columns * g->rows > kTileSlots) {
    ShowMessageBox(nullptr, "%s", "TXNUM Overflow Error.");
    return -1;
  }
  return 0;
}

// Packs the tile's part of the source (src_w x src_h of it is read) into the
// packing buffer, zero where the source does not reach. 0, or -1 after a
// message (the record's tiles released).
int PackTile(const LayerRecord* S, LayerRecord* D, const TileRect& t, int32_t src_w, int32_t src_h) {
  // Bytes for one 32-bit tile. A 256 x 256 tile needs 262144 bytes.
  const size_t need = static_cast<size_t>(t.width) * t.height * 4;
  if (gGpu.pack_buffer.size() < need) {
    try {
      // Grows to at least 4 MiB so most tiles reuse the buffer; the buffer never shrinks. A failed
      // growth releases the destination's tiles.
      gGpu.pack_buffer.resize(std::max(need, static_cast<size_t>(4) << 20));
    } catch (const std::bad_alloc&) {
      ShowMessageBox("", "%s", "メモリ不足エラー."_sj);
      GpuReleaseLayerTextures(D);
      return -1;
    }
  }
  uint8_t* buf = gGpu.pack_buffer.data();
  // Zeroes the tile first, so parts of an overhanging tile outside the source stay zero.
  std::memset(buf, 0, need);
  if (S->pixels)
    for (int32_t row = 0; row < t.height && t.y + row < src_h; ++row) {
      // Columns clipped to the readable width. With src_w 700, a tile at x 512 copies 188 pixels,
      // and a tile wholly right of the source copies none. Source rows step by the record's full
      // width.
      const int32_t n = std::min(t.width, src_w - t.x);
      if (n > 0)
        std::memcpy(buf + static_cast<size_t>(row) * t.width * 4,
                    S->pixels + (static_cast<size_t>(t.y + row) * S->width + t.x) * 4, static_cast<size_t>(n) * 4);
    }
  return 0;
}

// Makes the tile's texture. 0, or -1 after a message: the tiles made so far go
// too, since a layer is drawn whole or not at all.
int CreateTileTexture(LayerRecord* D, const TileRect& t) {
  d3d::Texture* texture = nullptr;
  // Tiles are made as render targets in the configured format.
  if (d3d::CreateTexture(t.width, t.height, true, TextureFormat(), &texture) < 0) {
    LogTrace(0, "[DX]テクスチャを生成できませんでした。"_sj);
    ShowMessageBox(
        nullptr, "%s",
        "テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。\r\n\r\n※解決方法\r\n一度ゲームを終了してから[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) 】にセットして\r\n起動し直していただければ動作いたします。"_sj);
    // Releases every tile of the record, including those made earlier in this upload, and removes
    // it from the registry.
    GpuReleaseLayerTextures(D);
    return -1;
  }
  D->textures[t.slot] = texture;
  // Inserted again for each tile; the set keeps the record only once.
  gGpu.textured.insert(D);
  return 0;
}

// Moves the packed tile into the texture through a system-memory surface;
// a failure is only logged (the tile keeps what it had).
void UploadPackedTile(d3d::Texture* texture, int32_t tw, int32_t th) {
  d3d::Surface* staging = nullptr;
  // One staging surface per tile, released at the end.
  if (d3d::CreateOffscreenSurface(tw, th, d3d::kA8R8G8B8, &staging) != d3d::kOk) {
    LogTrace(0, "SYSTEMMEM 確保に失敗."_sj);
    return;
  }
  uint8_t* bits = nullptr;
  int pitch = 0;
  // A lock failure is logged, but the transfer below still runs with whatever the staging surface
  // held.
  if (d3d::LockRect(staging, &bits, &pitch) != d3d::kOk) {
    LogTrace(0, "CTG LockRect Error.");
  } else {
    for (int32_t row = 0; row < th; ++row)
      std::memcpy(bits + static_cast<size_t>(row) * pitch, gGpu.pack_buffer.data() + static_cast<size_t>(row) * tw * 4,
                  static_cast<size_t>(tw) * 4);
    if (d3d::UnlockRect(staging) != d3d::kOk) LogTrace(0, "CTG UnlockRect Error.");
  }
  // 32-bit tiles take the plain same-format copy. 4-bit tiles are converted, with error diffusion
  // when the dither setting is on.
  const int32_t moved = TextureFormat() == d3d::kA8R8G8B8
                            ? d3d::UpdateSurface(staging, &texture->level0)
                            : d3d::LoadSurfaceFromSurface(staging, &texture->level0, gRender.texture_dither != 0);
  if (moved != d3d::kOk) LogTrace(0, "サーフェイス転送できませんでした。"_sj);
  d3d::ReleaseSurface(staging);
}

// The record's size and renderer values after the upload; the upload request is spent.
void FinishUpload(LayerRecord* D, int refill, int32_t W, int32_t H) {
  // Halves truncated toward zero: a width of 101 gives 50.
  D->renderer_i64[0] = static_cast<int64_t>(W * 0.5);
  D->renderer_i64[1] = static_cast<int64_t>(H * 0.5);
  // A refill keeps the record's existing size fields.
  if (refill == 0) {
    D->width = W;
    D->height = H;
    D->alloc_width = W;
    D->alloc_height = H;
  }
  D->renderer_byte = 0;
  // The limits are kept so that a reload through the tree walk cuts the same grid.
  D->renderer_values[0] = static_cast<uint32_t>(gTexUpload.column_limit);
  D->renderer_values[1] = static_cast<uint32_t>(gTexUpload.row_limit);
  // Spends the request, so a repeated creation without new parameters returns -1.
  gTexUpload.width = gTexUpload.height = 0;
  gTexUpload.half_width = gTexUpload.half_height = 0;
}
}  // namespace

int GpuCreateLayerTextures(int refill) {
  LayerRecord* S = gTexUpload.source;
  LayerRecord* D = gTexUpload.dest;
  const int32_t W = gTexUpload.width, H = gTexUpload.height;
  if (!D || !S || W < 1 || H < 1) return -1;
  // A fresh upload releases the old tiles first. A refill keeps the textures and only rewrites
  // their pixels.
  if (refill == 0) GpuReleaseLayerTextures(D);
  // A loaded middleware plus content kind 2 marks a player. Its single texture is created but
  // never packed or filled here.
  const bool player = GpuEmoteLoaded() && D->content_kind == 2;
  TileGrid g;
  if (PlanTileGrid(player, W, H, &g) != 0) return -1;
  // A refill is only possible into a grid of the same shape as before.
  if (refill != 0 && (D->tile_columns != g.columns || D->tile_rows != g.rows)) return -1;
  // A source narrower or lower than the upload size is read only as far as it reaches.
  const int32_t src_w = std::min(W, S->width), src_h = std::min(H, S->height);
  D->tile_columns = static_cast<uint8_t>(g.columns);
  D->tile_rows = static_cast<uint8_t>(g.rows);
  // All 32 entries are copied, unused ones as zero.
  std::copy(g.widths, g.widths + kGridMax, D->tile_widths);
  std::copy(g.heights, g.heights + kGridMax, D->tile_heights);
  int32_t y = 0;
  for (int r = 0; r < g.rows; ++r) {
    int32_t x = 0;
    for (int c = 0; c < g.columns; ++c) {
      // With a tile limit of 1024 and a width of 1500, the columns are 1024 and 512, so the second
      // tile starts at x 1024 in slot r*2+1.
      const TileRect t{r * g.columns + c, x, y, g.widths[c], g.heights[r]};
      if (!player && PackTile(S, D, t, src_w, src_h) != 0) return -1;
      if (refill == 0 && CreateTileTexture(D, t) != 0) return -1;
      d3d::Texture* texture = Tile(D, t.slot);
      // On a refill an empty slot stays empty and is skipped.
      if (!player && texture) UploadPackedTile(texture, t.width, t.height);
      x += t.width;
    }
    y += g.heights[r];
  }
  FinishUpload(D, refill, W, H);
  return 0;
}

void GpuReleaseEffect() {
  // Only resets the effect bookkeeping; no device call is made.
  gGpu.effect = GpuEffect{};
  gGpu.vertex_decl = false;
}

void GpuReleaseTreeTextures() {
  ReleaseTexturePtr(&gGpu.white);
  ReleaseTexturePtr(&gGpu.black);
  // The registry holds every textured record, including those the tree walk
  // would not reach behind a sibling without pixels.
  const std::set<LayerRecord*> textured = gGpu.textured;
  for (LayerRecord* r : textured) GpuReleaseLayerTextures(r);
}

void GpuReleaseRenderTargets() {
  ReleaseTexturePtr(&gGpu.capture_texture);
  ReleaseTexturePtr(&gGpu.render_texture);
}

int GpuReleaseTextures() {
  // Tile textures are released only while GPU drawing is on. Render targets are not released here;
  // GpuResetDevice releases them separately.
  if (gDrawing.gpu_drawing) GpuReleaseTreeTextures();
  GpuReleaseEffect();
  // Cleared before the device goes, since the back buffer belongs to the device.
  gGpu.back_buffer = nullptr;
  d3d::ReleaseSurface(gGpu.readback);
  gGpu.readback = nullptr;
  d3d::ReleaseDevice();
  gGpu.d3d = false;
  return 0;
}

int GpuResetDevice() {
  // Counted before the attempt, so failed rebuilds count as well.
  ++gGpu.rebuilds;
  GpuReleaseRenderTargets();
  gGpu.back_buffer = nullptr;
  GpuReleaseTextures();
  if (GpuInit() != 0) {
    // Releases whatever GpuInit made before failing, then switches the engine to CPU drawing and
    // returns -1.
    GpuReleaseTextures();
    GpuReleaseRenderTargets();
    FallBackFlags();
    ShowMessageBox("", "%s", "GPU描画が出来ませんでした。CPU描画に移行します。"_sj);
    return -1;
  }
  LogTrace(0, "DeviceReset End.");
  WindowContext* c = Window0();
  // Re-uploads window 0's layer tiles through the tree walk; the result is ignored.
  if (c) GpuReloadNodeTextures(c->root, 2);
  return 0;
}

// Mode 1 releases the tiles and mode 2 re-uploads them; any other mode walks the tree without
// acting.
int GpuReloadNodeTextures(ObjectNode* node, int mode) { return WalkTextures(node, mode); }
