// Saving and loading a game state of 10,000 variables and 20 full-screen layer
// pictures, to a save file and to a memory block, beside the floor (the same
// bytes written with one write and an fsync) and beside zlib's compress2 alone
// at the level the layer entries use. The picture writers at 1920x1080 run
// beside the same libraries called directly into memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/settings.h"
#include "files/files.h"
#include "files/picture_writers.h"
#include "image/layer.h"
#include "platform/platform.h"
#include "script/var_store.h"

namespace {
// Variables use ids 1000 to 10,999. The table is sized 1000 + kVariables so that the highest id,
// 10,999, fits.
constexpr int kVariables = 10000;
constexpr int kLayers = 20;
constexpr int kWidth = 1920, kHeight = 1080;

struct World {
  std::filesystem::path dir;
  std::vector<ObjectNode*> layers;
  World() {
    // Per-process folder for the save files; the destructor removes it with its contents.
    dir = std::filesystem::temp_directory_path() / ("tvbench_save_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    AppResetState();
    // Drops error reports during the benchmarks.
    ErrSetReportHook([](uint32_t, uint8_t, const char*) {});
    VarAllocTable(1000 + kVariables);
    VarInitAssignOps();
    // Every variable is a one-dimension array of 8 elements. The 2,500 ids with id % 4 == 3 hold
    // strings, and the other 7,500 hold ints.
    for (uint32_t id = 1000; id < 1000 + kVariables; ++id) {
      VariableRecord* r = gVars.table[id];
      r->flags = 1;
      r->dimension_count = 1;
      r->dimensions[0] = 8;
      if (id % 4 == 3) {
        VarAllocString(id, "", 0);
        // Element e of id reads "text " followed by id * 8 + e; id 1003, element 0 is "text 8024".
        for (int e = 0; e < 8; ++e) VarSetStringElement(id, e, ("text " + std::to_string(id * 8 + e)).c_str());
        // Set again after the string calls so that string and int variables end with the same
        // flags value.
        r->flags = 1;
      } else {
        VarAllocInt(id, 0);
        // Element e holds id * 8 + e, for example 8000 for id 1000, element 0. Since e stays below
        // 8, no two elements across all variables are equal.
        for (int e = 0; e < 8; ++e) r->ints[e] = id * 8 + e;
      }
    }
    // Save files go into the temp folder, given in engine path form with a trailing backslash.
    gSettings.save_folder = PlatEnginePath(dir.string()) + "\\";
    ObjCreateRoots();
    for (int i = 0; i < kLayers; ++i) {
      // Creates layers W0/l0 to W0/l19, each with a new layer record sized 1920x1080.
      ObjectNode* n = ObjCreateChild(gObjTrees.layer_root, ("W0/l" + std::to_string(i)).c_str(), kObjLeaf, 0);
      LayerRecord* r = ObjAttachNewLayer(n);
      CgResize(r, kWidth, kHeight, "bench");
      // A picture with gradients and edges, as game pictures have.
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          uint8_t* p = r->pixels + (size_t(y) * kWidth + x) * 4;
          // The first byte wraps every 256 columns and is shifted by i so the 20 layers differ.
          // The third is the XOR of 64-pixel tile indices times 40, truncated to a byte: x = 192,
          // y = 64 gives (3 ^ 1) * 40 = 80. Every pixel is opaque.
          p[0] = uint8_t(x + i);
          p[1] = uint8_t(y);
          p[2] = uint8_t(((x / 64) ^ (y / 64)) * 40);
          p[3] = 255;
        }
      layers.push_back(n);
    }
  }
  ~World() { std::filesystem::remove_all(dir); }
  // Stages two class entries at slots 1 and 2 and the layers at slots 3 to 22, the same slot
  // numbers BM_LoadFromFile reads back. The save benchmarks call it before every write.
  void Stage() {
    SaveStageClass(1, 1, 1);
    SaveStageClass(2, 1, 3);
    for (int i = 0; i < kLayers; ++i) SaveStageLayer(3 + i, layers[i]);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_SaveToFile(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    w.Stage();
    // Removed so that each iteration starts with no file of that name.
    std::filesystem::remove(w.dir / "bench.sd");
    if (SaveWriteFile("bench") != 0) state.SkipWithError("save failed");
  }
  // Counts only the raw pixels, 20 × 1920 × 1080 × 4 = 165,888,000 bytes per iteration, not the
  // file's size.
  state.SetBytesProcessed(state.iterations() * int64_t(kLayers) * kWidth * kHeight * 4);
}

void BM_SaveToMemoryBlock(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    w.Stage();
    if (SaveWriteMemBlock(0) != 0) state.SkipWithError("save failed");
  }
}

void BM_LoadFromFile(benchmark::State& state) {
  World& w = TheWorld();
  w.Stage();
  // Written once, outside the loop; the iterations only read it back.
  SaveWriteFile("load");
  for (auto _ : state) {
    // Slots 1 and 2 load with an empty target, and each layer slot loads into its own layer node.
    SaveLoad("load", 0, 1, SaveLoadTarget{});
    SaveLoad("load", 0, 2, SaveLoadTarget{});
    for (int i = 0; i < kLayers; ++i) {
      SaveLoadTarget t;
      t.layer = w.layers[i];
      SaveLoad("load", 0, 3 + i, t);
    }
  }
}

// The floor: the bytes of the save file written with one write and an fsync.
void BM_FloorWriteFsync(benchmark::State& state) {
  World& w = TheWorld();
  w.Stage();
  SaveWriteFile("floor");
  // A buffer of the same length as floor.sd.
  std::vector<char> bytes(std::filesystem::file_size(w.dir / "floor.sd"));
  const std::string path = (w.dir / "floor.raw").string();
  for (auto _ : state) {
    // O_TRUNC empties the file in each iteration, so every write starts from length zero; fsync
    // keeps the time for flushing to storage inside the measurement.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) state.SkipWithError("write failed");
    fsync(fd);
    close(fd);
  }
  state.counters["file_bytes"] = double(bytes.size());
}

// zlib alone on the layer pictures at the layer entries' level.
void BM_Compress2Level9(benchmark::State& state) {
  World& w = TheWorld();
  // compressBound of one layer's 8,294,400 bytes, enough for any single call below.
  std::vector<uint8_t> out(compressBound(uLong(kWidth) * kHeight * 4));
  for (auto _ : state) {
    for (ObjectNode* n : w.layers) {
      // Reset for each layer because compress2 replaces it with the compressed size.
      uLongf length = out.size();
      compress2(out.data(), &length, static_cast<LayerRecord*>(n->payload)->pixels, uLong(kWidth) * kHeight * 4, 9);
    }
  }
}

// The first layer's record, the picture that every writer benchmark encodes.
const LayerRecord& Picture() { return *static_cast<LayerRecord*>(TheWorld().layers[0]->payload); }

void BM_WriterBmp(benchmark::State& state) {
  const std::string path = PlatEnginePath((TheWorld().dir / "w.bmp").string());
  for (auto _ : state) FileSaveBmp(Picture(), path);
}
void BM_WriterPng(benchmark::State& state) {
  const std::string path = PlatEnginePath((TheWorld().dir / "w.png").string());
  for (auto _ : state) FileSavePng(Picture(), path, 5);
}
void BM_LibpngDirect(benchmark::State& state) {
  const LayerRecord& r = Picture();
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // The first call only sets size to the bytes needed, and the second writes into a buffer of
    // that size. A row stride of 0 means packed rows, 1920 × 4 bytes apart.
    png_image_write_get_memory_size(image, size, 0, r.pixels, 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, r.pixels, 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_WriterJpeg(benchmark::State& state) {
  const std::string path = PlatEnginePath((TheWorld().dir / "w.jpg").string());
  for (auto _ : state) FileSaveJpeg(Picture(), path, 90);
}
void BM_LibjpegDirect(benchmark::State& state) {
  const LayerRecord& r = Picture();
  for (auto _ : state) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer itself; it is freed at the end of each iteration.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 4;
    // JCS_EXT_BGRA is a libjpeg-turbo colour space, so the layer's BGRA rows are passed in as they
    // are.
    c.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      // One row per call, each starting 1920 × 4 bytes after the last.
      JSAMPROW row = r.pixels + size_t(c.next_scanline) * kWidth * 4;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    free(buffer);
  }
}
void BM_WriterWebp(benchmark::State& state) {
  const std::string path = PlatEnginePath((TheWorld().dir / "w.webp").string());
  for (auto _ : state) FileSaveWebp(Picture(), path, 90);
}
void BM_LibwebpDirect(benchmark::State& state) {
  const LayerRecord& r = Picture();
  for (auto _ : state) {
    uint8_t* out = nullptr;
    // Stride 1920 × 4 and quality 90. libwebp allocates the output, and WebPFree releases it.
    WebPEncodeBGRA(r.pixels, kWidth, kHeight, kWidth * 4, 90, &out);
    WebPFree(out);
  }
}
}  // namespace

// Three iterations each, since one save holds 20 full-screen layers and 10,000 variables.
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveToMemoryBlock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorWriteFsync)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compress2Level9)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriterBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterWebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibwebpDirect)->Unit(benchmark::kMillisecond);
