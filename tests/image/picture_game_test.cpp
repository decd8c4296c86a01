// The layer commands in games: every picture type loaded from an archive into
// layers, the queries after load, move and release, and a release of layers
// that a window, the offscreen copy layer or the window drag still name. And the
// layer command called as a function on arguments the test builds, no script
// compiled.
#include <gtest/gtest.h>

#include <string>

#include "../script/game_run.h"
#include "cmd_args_builder.h"
#include "core/siblings.h"
#include "core/window_context.h"
#include "image/picture.h"
#include "script/command_table.h"
#include "picture_fixtures.h"
#include "window/input.h"

using namespace fixtures;

namespace {
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Pixel (1, 1) of the gradient as the queries give it, 0xRRGGBB.
int64_t Rgb(const Picture& p, int x, int y) { return p.At(x, y) & 0xFFFFFF; }

TEST(PictureGames, EveryTypeLoadsFromAnArchiveIntoLayers) {
  TempDir dir;
  const Picture src = Gradient(6, 5, false);
  const Bytes gif = Gif(7, 3, {GifFrameSpec{0, 0, 2, 2, {0, 1, 2, 3}}}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});
  const std::filesystem::path pics = dir.path / "pics";
  std::filesystem::create_directories(pics / "p");
  WriteFile(pics / "p" / "a.bmp", Str(Bmp(src, 24)));
  WriteFile(pics / "p" / "b.png", Str(Png(src)));
  WriteFile(pics / "p" / "c.jpg", Str(Jpeg(src, 100)));
  WriteFile(pics / "p" / "d.gif", Str(gif));
  WriteFile(pics / "p" / "e.webp", Str(Webp(src)));
  WriteFile(pics / "p" / "f.tcg", Str(Tcg(src, 1)));
  std::string err;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs",
                          "global int W[7]\nglobal int H[7]\nglobal int C[7]\nglobal int X\n"
                          "label SYSTEM_START\n"
                          "cg name=\"l\" num=1 file=\"p/a.bmp\"\n"
                          "cg name=\"l\" num=2 file=\"p/b\"\n"  // the default extension finds b.png
                          "cg name=\"l\" num=3 file=\"p/c.jpg\"\n"
                          "cg name=\"l\" num=4 file=\"p/d.gif\"\n"
                          "cg name=\"l\" num=5 file=\"p/e.webp\"\n"
                          "cg name=\"l\" num=6 file=\"p/f.tcg\"\n"
                          "cg name=\"l\" num=7 file=\"p/none.png\"\n"  // missing: the empty picture
                          "let X = 0\n"
                          "loop 7\n"
                          "cgquery name=\"l\" num=X + 1 width=1 result=W[X]\n"
                          "cgquery name=\"l\" num=X + 1 height=1 result=H[X]\n"
                          "cgquery name=\"l\" num=X + 1 pointcolor=1 px=1 py=1 result=C[X]\n"
                          "let X += 1\n"
                          "end\n"}},
                        &err),
            0)
      << err;
  ASSERT_EQ(RunProgram(
                {std::string(TV_TOOLS_DIR) + "/tvpack", "-o", (dir.path / "game" / "pics.tpf").string(), pics.string()},
                nullptr, &err),
            0)
      << err;
  std::string out;
  TempDir run;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (dir.path / "game").string(), "--frames", "1",
                        "--var", "W", "H", "C"},
                       &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}),
            0)
      << err;
  EXPECT_NE(out.find("var W = 6, 6, 6, 7, 6, 6, 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("var H = 5, 5, 5, 3, 5, 5, 1\n"), std::string::npos) << out;
  const int64_t c = Rgb(src, 1, 1);
  // The JPEG at quality 100 may differ by rounding; every other type is exact.
  const std::string exact = std::to_string(c);
  EXPECT_NE(out.find("var C = " + exact + ", " + exact + ", "), std::string::npos) << out;
  // The GIF's (1, 1) is its index 3 (9, 9, 9); the empty picture has no (1, 1).
  EXPECT_NE(out.find(", 592137, " + exact + ", " + exact + ", -1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_EQ(out.find("not available: cg"), std::string::npos) << out;
}
}  // namespace

namespace {
// Releasing the whole of window 0 ("/", or ":W0/") takes every layer of the
// script and keeps "W0" itself, so the layers made after it load as before.
TEST(LayerGames, ReleasingWindowZerosGroupKeepsItsRoot) {
  for (const char* name : {"/", ":W0/"}) {
    SCOPED_TRACE(name);
    ToolRun r;
    WriteFile(r.dir.path / "game" / "a.png", Str(Png(Gradient(4, 3))));
    r.Go(std::string("global int A[6]\nlabel SYSTEM_START\n"
                     "cg name=\"p\" file=\"a\" priority=1\n"
                     "cg name=\"g/\" width=8 height=8 priority=2\n"
                     "cg name=\"g/q\" file=\"a\" priority=1\n"
                     "cgquery name=\":W0/\" count=1 result=A[0]\n"
                     "cgrelease name=\"") +
             name +
             "\"\n"
             "cgquery name=\":W0/\" exists=1 result=A[1]\n"
             "cgquery name=\":W0/\" count=1 result=A[2]\n"
             "cgquery name=\":W0/\" width=1 result=A[3]\n"
             "cg name=\"b\" file=\"a\" priority=1\n"
             "cgquery name=\"b\" width=1 result=A[4]\n"
             "cgquery name=\"g/q\" exists=1 result=A[5]\n",
         2, {"A"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
    EXPECT_TRUE(r.Has("quit no")) << r.out;
    // Two layers before; after: W0 still there with its window-sized picture,
    // empty, and the new layer loads into it.
    EXPECT_TRUE(r.Has("var A = 2, 1, 0, 800, 4, 0")) << r.out;
  }
}

// A child name or kind asked for beyond the children, with no question after
// it, has no answer: a text result keeps its text (it cannot take the 0 a number
// would), a number result gets 0.
TEST(LayerGames, AChildQueryOutOfRangeLeavesATextResultAlone) {
  ToolRun r;
  WriteFile(r.dir.path / "game" / "a.png", Str(Png(Gradient(2, 2))));
  r.Go(
      "global text T[4] = \"keep\"\nglobal int K[2] = 9\nglobal int AFTER\nlabel SYSTEM_START\n"
      "cg name=\"g/\" width=4 height=4 priority=1\n"
      "cg name=\"g/p\" file=\"a\" priority=1\n"
      "cgquery name=\"g/\" childname=1 k=2 result=T[0]\n"
      "cgquery name=\"g/\" childname=1 k=0 result=T[1]\n"
      "cgquery name=\"g/\" childname=1 k=1 result=T[2]\n"
      "cgquery name=\"g/\" childkind=1 k=5 result=T[3]\n"
      "cgquery name=\"g/\" childkind=1 k=2 result=K[0]\n"
      "cgquery name=\"g/\" childkind=1 k=1 result=K[1]\n"
      "let AFTER = 1\n",
      2, {"T", "K", "AFTER"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  EXPECT_TRUE(r.Has("quit no")) << r.out;
  EXPECT_TRUE(r.Has("var T = \"keep\", \"keep\", \"p\", \"keep\"")) << r.out;
  EXPECT_TRUE(r.Has("var K = 0, 0")) << r.out;
  EXPECT_TRUE(r.Has("var AFTER = 1")) << r.out;
}
}  // namespace

namespace {
// The layer commands inside the test, over pictures on disk in the game folder.
struct LayerGame : GameRun {
  void SetUp() override {
    GameRun::SetUp();
    AppResetState();
    for (SiblingId id : {kLibDeflate, kLibPng, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
    ScriptRegisterCommands();
    ImageRegisterCommands();
  }
  void TearDown() override {
    GameRun::TearDown();
    SysResetSiblings();
    AppResetState();
  }
  void Picture(const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir.path / "game");
    WriteFile(dir.path / "game" / name, Str(bytes));
  }
  ObjectNode* Layer(const char* path, uint8_t kind = 0) { return ObjFindByPath(gObjTrees.layer_root, path, kind); }
  static LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }
  bool Reported(uint32_t code) const { return std::find(reports.begin(), reports.end(), code) != reports.end(); }
  // The game folder, the windows and the object trees without a compiled game:
  // enough to call a layer handler directly.
  void EnterWithoutScript() {
    old_cwd = PlatCurrentDirHost();
    PlatSetCurrentDirHost((dir.path / "game").string());
    PlatHostPathForget();
    ErrSetReportHook([](uint32_t code, uint8_t, const char* text) {
      current->reports.push_back(code);
      current->report_texts.push_back(text);
    });
    WinAllocContexts();
    AppCreateObjectTrees();
  }
};

TEST_F(LayerGame, QueriesAfterLoadMoveAndRelease) {
  Compile({{"main.tvs",
            "global int A[12]\nglobal int B[6]\nglobal text T = \"x\"\nglobal int M = 5\n"
            "label SYSTEM_START\n"
            "cg name=\"bg\" num=3 file=\"a.png\" opacity=100 blend=3\n"
            "cgquery name=\"bg\" num=3 priority=1 result=A[0]\n"
            "cgquery name=\"bg.3\" width=1 result=A[1]\n"
            "cgquery name=\"bg.3\" opacity=1 result=A[2]\n"
            "cgquery name=\"bg.3\" blend=1 result=A[3]\n"
            "cg name=\"bg.3\" x=10 y=-4\n"
            "cgquery name=\"bg.3\" x=1 result=A[4]\n"
            "cg name=\"bg.3\" finex=1050 opacity+=500\n"
            "cgquery name=\"bg.3\" x=1 result=A[5]\n"
            "cgquery name=\"bg.3\" opacity=1 result=A[6]\n"
            "cgquery name=\"bg.3\" pointcolor=1 px=4 py=0 result=A[7]\n"
            "cgquery name=\"bg.3\" pointcolor=1 px=0 py=0 result=A[8]\n"
            "cgquery name=\"bg.3\" edge=1 px=1 py=0 result=A[9]\n"
            "cgquery name=\"bg.3\" exists=1 result=A[10]\n"
            "cgrelease name=\"bg\" num=3\n"
            "cgquery name=\"bg.3\" width=1 result=A[11]\n"
            "cgquery name=\"bg.3\" width=1 result=T\n"
            "cgquery name=\"nothere\" exists=1 result=M\n"}});
  Picture("a.png", Png(Gradient(4, 3)));
  Load();
  Frames(1);
  EXPECT_TRUE(reports.empty()) << reports[0];
  const fixtures::Picture src = Gradient(4, 3);
  EXPECT_EQ(Int("A", 0), 3);
  EXPECT_EQ(Int("A", 1), 4);
  EXPECT_EQ(Int("A", 2), 100);
  EXPECT_EQ(Int("A", 3), 3);
  EXPECT_EQ(Int("A", 4), 10);
  EXPECT_EQ(Int("A", 5), 10);   // fine x 1050 is x 10
  EXPECT_EQ(Int("A", 6), 256);  // opacity is clamped
  EXPECT_EQ(Int("A", 7), -1);   // x = width lies outside
  EXPECT_EQ(Int("A", 8), Rgb(src, 0, 0));
  EXPECT_EQ(Int("A", 9), 0);
  EXPECT_EQ(Int("A", 10), 1);
  EXPECT_EQ(Int("A", 11), 0);
  EXPECT_EQ(Text("T"), "");
  EXPECT_EQ(Int("M"), 0);
  EXPECT_EQ(Layer("W0/bg.3"), nullptr);
}

TEST_F(LayerGame, NewLayersNeedAFileOrAShareAndAPriority) {
  Compile({{"main.tvs",
            "global int A[4]\nlabel SYSTEM_START\n"
            "cg name=\"ghost\" x=5\n"}});
  Load();
  Frames(1);
  // Option byte 1 keeps its start value: a layer that does not exist is an error.
  EXPECT_TRUE(Reported(kErrLayerMissing));
  EXPECT_EQ(Layer("W0/ghost"), nullptr);
}

TEST_F(LayerGame, SharedLayerMissingLeavesNoEmptyNode) {
  Compile({{"main.tvs", "label SYSTEM_START\ncg name=\"b\" share=\"nothere\" priority=1\n"}});
  Load();
  Frames(1);
  EXPECT_TRUE(Reported(kErrLayerNotFound));
  EXPECT_EQ(Layer("W0/b"), nullptr);
}

TEST_F(LayerGame, MaskCanvasAndFailedLoadKeepThePicture) {
  fixtures::Picture mask = Gradient(4, 3);
  Picture("a.bmp", Bmp(Gradient(4, 3), 32));
  Picture("m.bmp", Bmp(mask, 32));
  Bytes broken = Png(Gradient(9, 9));
  broken.resize(broken.size() / 2);
  Picture("broken.png", broken);
  Compile({{"main.tvs",
            "label SYSTEM_START\n"
            "cg name=\"m\" file=\"m.bmp\" priority=1\n"
            "cg name=\"a\" file=\"a.bmp\" priority=2 mask=\"m\"\n"
            "cg name=\"c\" file=\"a.bmp\" priority=3 width=6 height=2\n"
            "cg name=\"d\" file=\"a.bmp\" priority=4\n"
            "cg name=\"d\" file=\"broken.png\"\n"}});
  Load();
  Frames(1);
  LayerRecord* a = Rec(Layer("W0/a"));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a->pixels[4 * i + 3], mask.bgra[4 * i]);
  LayerRecord* c = Rec(Layer("W0/c"));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->width, 6);
  ASSERT_EQ(c->height, 2);
  uint32_t right;
  std::memcpy(&right, c->pixels + 5 * 4, 4);
  EXPECT_EQ(right, 0xFF000000u);  // the canvas beyond the picture is opaque black
  // The failed load stops the engine and leaves the old picture whole.
  LayerRecord* d = Rec(Layer("W0/d"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->width, 4);
  EXPECT_EQ(d->height, 3);
  EXPECT_EQ(gRun.quit_flag, 1);
}

TEST_F(LayerGame, ReleaseForgetsEveryHolderOfTheLayer) {
  Picture("a.png", Png(Gradient(4, 3)));
  Compile({{"main.tvs",
            "global int A[3]\nlabel SYSTEM_START\n"
            "cg name=\"g/\" width=8 height=8 priority=1\n"
            "cg name=\"g/p\" file=\"a.png\" priority=1\n"
            "cg name=\"g/q\" share=\"g/p\" priority=2 offscreen=1\n"
            "cg name=\"g/r\" file=\"a.png\" priority=3\n"
            "cgquery name=\"g/\" count=1 result=A[0]\n"
            "halt\n"}});
  Load();
  gLayers.release_hook = InputForgetLayer;
  Frames(1);
  ASSERT_TRUE(reports.empty()) << reports[0];
  EXPECT_EQ(Int("A", 0), 3);
  ObjectNode* q = Layer("W0/g/q");
  ObjectNode* r = Layer("W0/g/r");
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(gLayers.offscreen_copy_layer, q);
  LayerRecord* shared = Rec(q);
  EXPECT_EQ(shared->ref_count, 2);
  // A window root and the drag name layers that are about to go.
  gWinRecords.windows[1]->root = r;
  gInputDevices.drag.hit_node = r;
  gInputDevices.drag.hit_layer = Rec(r);
  LayerReleaseImage(q);
  EXPECT_EQ(gLayers.offscreen_copy_layer, nullptr);
  EXPECT_EQ(shared->ref_count, 1);  // p still holds the record
  EXPECT_EQ(Layer("W0/g/q"), nullptr);
  LayerReleaseTree(Layer("W0/g", 1));
  EXPECT_EQ(gWinRecords.windows[1]->root, nullptr);
  EXPECT_EQ(gInputDevices.drag.hit_node, nullptr);
  EXPECT_EQ(gInputDevices.drag.hit_layer, nullptr);
  EXPECT_EQ(Layer("W0/g", 1), nullptr);
  EXPECT_EQ(gObjTrees.layer_root->first_child->first_child, nullptr);
}

TEST_F(LayerGame, GroupChildrenCountFromTheLastDrawn) {
  Picture("a.png", Png(Gradient(2, 2)));
  Compile({{"main.tvs",
            "global int K[4]\nglobal text N[2]\nlabel SYSTEM_START\n"
            "cg name=\"g/\" width=4 height=4 priority=1\n"
            "cg name=\"g/p\" file=\"a.png\" priority=1 dispa=7\n"
            "cg name=\"g/q\" file=\"a.png\" priority=2\n"
            "cg name=\"g/r\" file=\"a.png\" priority=3 dispa=7\n"
            "cgquery name=\"g/\" childname=1 k=1 result=N[0]\n"
            "cgquery name=\"g/\" childname=1 k=3 result=N[1]\n"
            "cgquery name=\"g/\" childname=1 k=4 result=K[3]\n"
            "cgquery name=\"g/\" search=1 dispa=7 k=2 result=K[0]\n"
            "cgquery name=\"g/\" search=1 dispa=9 result=K[1]\n"
            "cgquery name=\"g/\" childkind=1 k=2 result=K[2]\n"}});
  Load();
  Frames(1);
  ASSERT_TRUE(reports.empty()) << reports[0];
  EXPECT_EQ(Text("N", 0), "r");
  EXPECT_EQ(Text("N", 1), "p");
  EXPECT_EQ(Int("K", 3), 0);  // k past the children falls through to the last row
  EXPECT_EQ(Int("K", 0), 3);
  EXPECT_EQ(Int("K", 1), -1);
  EXPECT_EQ(Int("K", 2), 0);
}
}  // namespace

namespace {
TEST_F(LayerGame, PsbShowsItsPlaceholderAndPsdIsRefused) {
  Picture("anim.psb", Bytes{'8', 'B', 'P', 'S', 0, 2});
  Picture("layers.psd", Bytes{'8', 'B', 'P', 'S', 0, 1});
  Compile({{"main.tvs",
            "global int W\nlabel SYSTEM_START\n"
            "cg name=\"a\" file=\"anim.psb\" priority=1\n"
            "cgquery name=\"a\" width=1 result=W\n"
            "cg name=\"b\" file=\"layers.psd\" priority=2\n"}});
  Load();
  Frames(1);
  EXPECT_EQ(Int("W"), 2);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], kErrPsdRefused);
  EXPECT_EQ(gRun.quit_flag, 1);
}
}  // namespace

namespace {
namespace lc = arg::load_cg;

// The handler on a set of arguments written here, without a script: a new layer
// from a file, set on a canvas, with its attributes. The operations follow the
// command's own order, not the order of the arguments: the fine position given
// first is applied after the whole one and wins.
TEST_F(LayerGame, HandlerRunsOnArgumentsTheTestBuilds) {
  const fixtures::Picture src = Gradient(4, 3, false);
  Picture("a.png", Png(src));
  EnterWithoutScript();
  CmdArgsBuilder args;
  args.Text(lc::kName, "bg").Int(lc::kNum, 2).Int(lc::kFinex, 1234).Int(lc::kX, 5).Int(lc::kY, -4);
  args.Text(lc::kFile, "a.png").Int(lc::kOpacity, 100).Int(lc::kBlend, 3).Int(lc::kWidth, 6).Int(lc::kHeight, 2);
  ASSERT_EQ(CmdLoadCg(args.View()), 0);
  ASSERT_TRUE(reports.empty()) << report_texts[0];
  ObjectNode* node = Layer("W0/bg.2");
  LayerRecord* r = Rec(node);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(node->order, 2);  // the number is the new layer's priority
  EXPECT_EQ(r->fine_x, 1234);
  EXPECT_EQ(r->x, 12);
  EXPECT_EQ(r->y, -4);
  EXPECT_EQ(r->fine_y, -400);
  EXPECT_EQ(r->opacity, 100);
  EXPECT_EQ(r->blend_mode, 3);
  ASSERT_EQ(r->width, 6);
  ASSERT_EQ(r->height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t v;
      std::memcpy(&v, r->pixels + (y * 6 + x) * 4, 4);
      EXPECT_EQ(v, x < 4 ? src.At(x, y) : 0xFF000000u) << x << "," << y;
    }
  EXPECT_EQ(gDrawing.redraw_pending, 1);
}

// A failing operation ends the command where it stands: what comes before it in
// the command's order is applied (the load, the opacity), what comes after is
// not (the blend), and the failure is reported once.
TEST_F(LayerGame, HandlerStopsAtTheFirstFailingOperation) {
  Picture("a.png", Png(Gradient(4, 3)));
  EnterWithoutScript();
  CmdArgsBuilder make;
  make.Text(lc::kName, "bg").Int(lc::kPriority, 1).Text(lc::kFile, "a.png");
  ASSERT_EQ(CmdLoadCg(make.View()), 0);
  CmdArgsBuilder args;
  args.Text(lc::kName, "bg").Int(lc::kBlend, 5).Int(lc::kWidth, 3).Int(lc::kOpacity, 50, kOpSub);
  args.Text(lc::kFile, "a.png");
  EXPECT_EQ(CmdLoadCg(args.View()), -1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], kErrCanvasOneSide);
  const LayerRecord* r = Rec(Layer("W0/bg"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->opacity, 206);
  EXPECT_EQ(r->blend_mode, 0);
  EXPECT_EQ(r->width, 4);
}
}  // namespace
