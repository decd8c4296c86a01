#include "media/sound.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "platform/platform.h"
#include "platform/sound_out.h"
#include "script/script.h"
#include "script/vm.h"
#include "sound_fixture.h"
#include "test_support.h"

namespace {
using namespace sndfx;

std::vector<std::pair<uint32_t, uint8_t>> gReports;

// Sound on the null output with passes run by hand on a virtual clock: every
// run is the same to the sample.
class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    AppResetState();
    gReports.clear();
    ErrSetReportHook([](uint32_t code, uint8_t stop, const char*) { gReports.emplace_back(code, stop); });
    old_cwd = PlatCurrentDirHost();
    PlatSetCurrentDirHost(dir.str());
    PlatHostPathForget();
    PlatClockUseVirtual(true);
    PlatClockSet(1000);
    ObjRootNodes n{};
    ObjCreateRoots(&n);
    SndAttachRootRecords(gObjTrees.sound_root, n.s0);
    SndSetDrivenByHand(true);
    ASSERT_EQ(PlatSoundOpen(PlatSoundOutput::kNull), kPlatSoundOk);
    gSound.device = 1;
    ASSERT_EQ(SndInit(), 0);  // sound mode 0 here: no built-in root sound
    gGameConfig.sound_on = 1;
    PlatSoundCaptureNull(true);
    PlatMessageBoxTakeLog();
  }
  void TearDown() override {
    AppResetState();
    PlatClockUseVirtual(false);
    PlatSetCurrentDirHost(old_cwd);
    PlatHostPathForget();
  }

  ObjectNode* Node(const char* name, int8_t type) {
    ObjectNode* node = ObjCreateChild(gObjTrees.sound_root, (std::string("S0/") + name).c_str(), kObjLeaf, 0);
    SoundObjectRecord* r = SndNewRecord();
    r->type = type;
    node->payload = r;
    return node;
  }
  void Do(ObjectNode* node, uint8_t op, int32_t value, const char* name = nullptr) {
    SndWaitDone(SndPut(node, op, value, name));
  }
  // Passes every 10 ms for ms milliseconds.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      PlatClockAdvance(10);
      SndThreadPass();
    }
  }
  ObjectNode* Play(const char* file, int8_t type, const std::string& bytes, int32_t loops = 0, int32_t fade = 0) {
    WriteFile(dir.path / file, bytes);
    ObjectNode* node = Node(file, type);
    Do(node, kSndOpLoad, 0, file);
    Rec(node)->tracker_loops = loops;
    Do(node, kSndOpSetLoopCount, loops);
    Do(node, kSndOpPlay, fade);
    return node;
  }
  static SoundObjectRecord* Rec(ObjectNode* n) { return SndRecordOf(n); }

  TempDir dir;
  std::string old_cwd;
};

// ---- Curves -------------------------------------------------------------------------
TEST(SoundCurves, LevelPanAndPitch) {
  struct Case {
    int32_t in, level_db, pan_db;
  } cases[] = {{256, 0, 0},     {128, -1204, -1204}, {0, -10000, -10000}, {-5, -10000, 0},
               {512, 0, 10000}, {384, 0, 1204},      {1, -9633, -9633},   {600, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SndLevelToDb(c.in), c.level_db) << c.in;
    EXPECT_EQ(SndPanToDb(c.in), c.pan_db) << c.in;
  }
}

// ---- The device ------------------------------------------------------------------------
// Why SDL's output did not open, from the text SDL gives: the device box then
// says busy only for a device another program holds. The texts are SDL's for
// its ALSA output (a card held elsewhere, no card, a card named that does not
// exist), its sound-server outputs and its memory failure.
TEST(SoundDevice, OpenFailuresTellABusyDeviceFromNone) {
  struct Case {
    std::string sdl_error;
    int why;
  } cases[] = {
      {std::string("ALSA: Couldn't open audio device: ") + std::strerror(EBUSY), kPlatSoundBusy},
      {std::string("ALSA: Couldn't open audio device: ") + std::strerror(ENOENT), kPlatSoundNoDriver},
      {std::string("ALSA: Couldn't open audio device: ") + std::strerror(ENODEV), kPlatSoundNoDriver},
      {"Could not connect PulseAudio stream", kPlatSoundNoDriver},
      {"Out of memory", kPlatSoundNoMemory},
      {"", kPlatSoundNoDriver},
  };
  for (const Case& c : cases) EXPECT_EQ(PlatSoundOpenFailure(c.sdl_error.c_str()), c.why) << c.sdl_error;
  EXPECT_EQ(PlatSoundOpenFailure(nullptr), kPlatSoundNoDriver);
}

// ---- WAV ---------------------------------------------------------------------------
TEST(SoundWav, EachEncodingDecodesToItsReference) {
  const std::vector<int16_t> mono = Sine(2041, 1, 8000), stereo = Sine(2041, 2, 8000);
  std::string pcm8, alaw, mulaw, flt;
  for (int16_t v : mono) {
    pcm8 += static_cast<char>((v >> 8) + 128);
    alaw += static_cast<char>(EncodeAlaw(v));
    mulaw += static_cast<char>(EncodeMulaw(v));
    float f = v / 32767.0f;
    flt.append(reinterpret_cast<const char*>(&f), 4);
  }
  std::string pcm24, pcm32;
  for (int16_t v : stereo) {
    pcm24 += '\x5A';
    Put16(pcm24, static_cast<uint16_t>(v));
    pcm32 += "\x33\xA5";
    Put16(pcm32, static_cast<uint16_t>(v));
  }
  const auto extensible = ExtensibleExtra;
  const uint16_t align = 256;
  std::vector<int16_t> ima1, ima2, ms1, ms2;  // what the decoders must give
  const std::string ima_mono = EncodeIma(mono, 1, align, &ima1), ima_stereo = EncodeIma(stereo, 2, align, &ima2);
  const std::string ms_mono = EncodeMsAdpcm(mono, 1, align, &ms1), ms_stereo = EncodeMsAdpcm(stereo, 2, align, &ms2);
  struct Case {
    const char* what;
    std::string file;
    const std::vector<int16_t>* reference;
    int max_error;  // per sample
    bool converted;
  } cases[] = {
      {"pcm16", Wav({1, 1, 8000, 2, 16}, Pcm16(mono)), &mono, 0, false},
      {"pcm16 stereo", Wav({1, 2, 8000, 4, 16}, Pcm16(stereo)), &stereo, 0, false},
      {"pcm8", Wav({1, 1, 8000, 1, 8}, pcm8), &mono, 256, false},
      // Plain PCM of 24 and 32 bits is used as it lies (the mixer takes the top 16 bits).
      {"pcm24 stereo", Wav({1, 2, 8000, 6, 24}, pcm24), &stereo, 0, false},
      {"pcm32 stereo", Wav({1, 2, 8000, 8, 32}, pcm32), &stereo, 0, false},
      // PCM in the extensible format is converted, whatever its depth.
      {"extensible pcm16", Wav({0xFFFE, 2, 8000, 4, 16, extensible(16, 1)}, Pcm16(stereo)), &stereo, 0, true},
      {"extensible pcm24", Wav({0xFFFE, 2, 8000, 6, 24, extensible(24, 1)}, pcm24), &stereo, 0, true},
      {"extensible float", Wav({0xFFFE, 1, 8000, 4, 32, extensible(32, 3)}, flt), &mono, 1, true},
      {"float", Wav({3, 1, 8000, 4, 32}, flt), &mono, 1, true},
      {"a-law", Wav({6, 1, 8000, 1, 8}, alaw), &mono, 256, true},
      {"mu-law", Wav({7, 1, 8000, 1, 8}, mulaw), &mono, 256, true},
      {"ima", Wav({0x11, 1, 8000, align, 4, std::string("\xF9\x01", 2)}, ima_mono), &ima1, 0, true},
      {"ima stereo", Wav({0x11, 2, 8000, align, 4, std::string("\xF9\x00", 2)}, ima_stereo), &ima2, 0, true},
      {"ms adpcm", Wav({2, 1, 8000, align, 4, MsAdpcmExtra(500)}, ms_mono), &ms1, 0, true},
      {"ms adpcm stereo", Wav({2, 2, 8000, align, 4, MsAdpcmExtra(244)}, ms_stereo), &ms2, 0, true},
  };
  for (const Case& c : cases) {
    SndWavData w;
    ASSERT_EQ(SndParseWav(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &w), 0) << c.what;
    EXPECT_EQ(w.converted != nullptr, c.converted) << c.what;
    EXPECT_EQ(w.format.rate, 8000u) << c.what;
    // Converted data is 16-bit; data used in place keeps the file's depth.
    if (c.converted) {
      EXPECT_EQ(w.format.bits, 16) << c.what;
    }
    const uint32_t bytes_per_sample = w.format.bits / 8;
    const size_t n = w.pcm_size / bytes_per_sample;
    EXPECT_EQ(n, c.reference->size()) << c.what;
    int worst = 0;
    for (size_t i = 0; i < n && i < c.reference->size(); ++i) {
      const uint8_t* top = w.pcm + (i + 1) * bytes_per_sample - 2;  // the top 16 bits
      int v = bytes_per_sample == 1 ? (w.pcm[i] - 128) << 8
                                    : static_cast<int16_t>(static_cast<uint16_t>(top[0] | (top[1] << 8)));
      worst = std::max(worst, std::abs(v - (*c.reference)[i]));
    }
    EXPECT_LE(worst, c.max_error) << c.what;
    std::free(w.converted);
  }
}

// MS ADPCM of any content against sox's decoder: the prediction is shifted
// right by 8 (toward minus infinity), and blocks whose codes do not fill
// their last frame (3 to 8 channels) play the whole frames they hold.
TEST(SoundWav, MsAdpcmMatchesTheReferenceDecoder) {
  TempDir dir;
  const std::pair<uint16_t, uint16_t> layouts[] = {{1, 64}, {1, 7},  {2, 256}, {2, 15}, {3, 23},
                                                   {3, 51}, {5, 41}, {6, 100}, {8, 60}, {8, 61}};
  uint32_t seed = 1;
  for (const auto& [channels, align] : layouts) {
    SCOPED_TRACE(std::to_string(channels) + " channels, blocks of " + std::to_string(align));
    const std::string file = RandomMsAdpcm(channels, align, 9, seed++);
    WriteFile(dir.path / "in.wav", file);
    std::string err;
    ASSERT_EQ(RunProgram({"/usr/bin/sox", (dir.path / "in.wav").string(), "-t", "raw", "-e", "signed-integer", "-b",
                          "16", "-L", (dir.path / "out.raw").string()},
                         nullptr, &err),
              0)
        << err;
    const std::string reference = ReadFile(dir.path / "out.raw");
    SndWavData w;
    ASSERT_EQ(SndParseWav(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &w), 0);
    EXPECT_NE(w.converted, nullptr);
    EXPECT_EQ(w.format.channels, channels);
    EXPECT_EQ(w.format.bits, 16);
    ASSERT_EQ(w.pcm_size, reference.size());
    size_t differ = 0;
    for (size_t i = 0; i < reference.size(); ++i) differ += w.pcm[i] != static_cast<uint8_t>(reference[i]);
    EXPECT_EQ(differ, 0u);
    std::free(w.converted);
  }
}

TEST(SoundWav, DamagedFilesAreRefusedWithTheirCode) {
  const std::string good = Wav({1, 1, 8000, 2, 16}, std::string(100, '\1'));
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  std::string le32_huge = "\xFF\xFF\xFF\x7F";
  struct Case {
    const char* what;
    std::string file;
    int result;
  } cases[] = {
      {"empty", "", -10050},
      {"short", good.substr(0, 11), -10050},
      {"not riff", with(0, "RIFX"), -10050},
      {"not wave", with(8, "WAVF"), -10050},
      {"no format", Wav({1, 1, 8000, 2, 16}, "").replace(12, 4, "junk"), -10060},
      {"short format", with(16, std::string("\x08\0\0\0", 4)), -10060},
      {"no data", good.substr(0, 36), -10080},
      {"format chunk claims the whole file", with(16, le32_huge), -10080},
      {"zero channels", Wav({1, 0, 8000, 2, 16}, "ab"), -1120},
      {"nine channels", Wav({1, 9, 8000, 18, 16}, "ab"), -1120},
      {"rate 0", Wav({1, 1, 0, 2, 16}, "ab"), -1120},
      {"rate 200001", Wav({1, 1, 200001, 2, 16}, "ab"), -1120},
      {"block align mismatch", Wav({1, 2, 8000, 2, 16}, "ab"), -1120},
      {"block align 0", Wav({1, 1, 8000, 0, 16}, "ab"), -1120},
      {"12-bit pcm", Wav({1, 1, 8000, 2, 12}, "ab"), -1120},
      // Encodings the converter cannot take fail as a conversion.
      {"ima block without room", Wav({0x11, 1, 8000, 4, 4}, "abcd"), -10200},
      {"ima block align 0", Wav({0x11, 1, 8000, 0, 4}, "abcd"), -10200},
      {"ima block align 3", Wav({0x11, 1, 8000, 3, 4}, "abcd"), -10200},
      {"ima without channels", Wav({0x11, 0, 8000, 36, 4}, std::string(72, 'a')), -10200},
      {"ms adpcm block align 6", Wav({2, 1, 8000, 6, 4}, "abcdef"), -10200},
      {"ms adpcm block align 0", Wav({2, 1, 8000, 0, 4}, "abcdef"), -10200},
      {"ms adpcm without channels", Wav({2, 0, 8000, 64, 4}, std::string(64, 'a')), -10200},
      {"a-law of 16 bits", Wav({6, 1, 8000, 2, 16}, "ab"), -10200},
      {"extensible pcm of 12 bits", Wav({0xFFFE, 1, 8000, 2, 12, ExtensibleExtra(12, 1)}, "ab"), -10200},
      {"extensible without its sub-format", Wav({0xFFFE, 1, 8000, 2, 16, "ab"}, "ab"), -10200},
      {"unknown tag", Wav({0x55, 1, 8000, 1, 8}, "ab"), -10200},
  };
  for (const Case& c : cases) {
    SndWavData w;
    EXPECT_EQ(SndParseWav(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &w), c.result) << c.what;
    std::free(w.converted);
  }
  // A data chunk that claims more than the file plays what the file holds.
  std::string cut = with(40, le32_huge);
  SndWavData w;
  ASSERT_EQ(SndParseWav(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), &w), 0);
  EXPECT_EQ(w.pcm_size, 100u);
}

// ---- Ogg --------------------------------------------------------------------------------
// What libvorbisfile alone decodes from an image.
std::vector<int16_t> DecodeAlone(const std::string& image) {
  struct Src {
    const std::string* s;
    size_t at;
  } src{&image, 0};
  ov_callbacks cb = {[](void* p, size_t a, size_t b, void* d) -> size_t {
                       auto* s = static_cast<Src*>(d);
                       size_t n = std::min(a * b, s->s->size() - s->at) / a;
                       std::memcpy(p, s->s->data() + s->at, n * a);
                       s->at += n * a;
                       return n;
                     },
                     nullptr, nullptr, nullptr};
  OggVorbis_File vf;
  EXPECT_EQ(ov_open_callbacks(&src, &vf, nullptr, 0, cb), 0);
  std::vector<int16_t> out;
  char buf[4096];
  int section;
  long r;
  while ((r = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0)
    out.insert(out.end(), reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf + r));
  ov_clear(&vf);
  return out;
}

TEST_F(Sound, OggStreamsExactlyWhatTheDecoderGivesAndThenSilence) {
  const std::string ogg = Ogg(Sine(44100 * 6 / 10, 2, 44100), 2, 44100);
  const std::vector<int16_t> ref = DecodeAlone(ogg);
  ASSERT_GT(ref.size(), 50000u);
  ObjectNode* n = Play("tune.ogg", kSndTypeOgg, ogg, 1);
  EXPECT_EQ(Rec(n)->decode_kind, kSndDecodeOgg);
  EXPECT_EQ(Rec(n)->length_ms, 600);
  Run(1500);
  std::vector<int16_t> out = PlatSoundTakeCaptured();
  size_t first = 0;
  while (first < out.size() && out[first] == 0) ++first;
  ASSERT_LT(first + ref.size(), out.size());
  // Samples at the very start may be 0 in the decoded stream too.
  size_t lead = 0;
  while (ref[lead] == 0) ++lead;
  first -= lead;
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(out[first + i], ref[i]) << "sample " << i;
  for (size_t i = first + ref.size(); i < first + ref.size() + 8000; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(Rec(n)->state, kSndUnloaded);  // the tracker ended it after its one loop
}

// Where `want` (at least 8 samples) begins in `out`, or npos.
size_t FindRun(const std::vector<int16_t>& out, const int16_t* want) {
  for (size_t i = 0; i + 8 <= out.size(); i += 2)
    if (std::equal(want, want + 8, out.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return std::string::npos;
}

// The stream stays open between fills: many fills with loops back to the
// loop start give exactly the decoder's samples, as one reopened per fill did.
TEST_F(Sound, OggLoopsOverManyFillsAreExactToTheDecodersSamples) {
  const std::string ogg = Ogg(Sine(44100 * 3 / 2, 2, 44100), 2, 44100);
  const std::vector<int16_t> ref = DecodeAlone(ogg);
  ASSERT_EQ(ref.size(), 2u * 44100 * 3 / 2);
  WriteFile(dir.path / "loop.ogg", ogg);
  ObjectNode* n = Node("loop.ogg", kSndTypeOgg);
  Do(n, kSndOpLoad, 0, "loop.ogg");
  Do(n, kSndOpSetLoopStart, 200);
  Do(n, kSndOpSetLoopEnd, 1200);
  Rec(n)->tracker_loops = 3;
  Do(n, kSndOpSetLoopCount, 3);
  Do(n, kSndOpPlay, 0);
  Run(4500);
  EXPECT_EQ(gSound.last_error, 0);
  // 0..1200 ms, then 200..1200 ms twice, then silence.
  std::vector<int16_t> expect(ref.begin(), ref.begin() + 2 * 52920);
  for (int k = 0; k < 2; ++k) expect.insert(expect.end(), ref.begin() + 2 * 8820, ref.begin() + 2 * 52920);
  expect.insert(expect.end(), 2 * 4410, 0);
  const std::vector<int16_t> out = PlatSoundTakeCaptured();
  const size_t lead =
      static_cast<size_t>(std::find_if(ref.begin(), ref.end(), [](int16_t v) { return v != 0; }) - ref.begin()) &
      ~size_t{1};
  size_t at = FindRun(out, ref.data() + lead);
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(at, lead);
  at -= lead;
  ASSERT_LE(at + expect.size(), out.size());
  for (size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(out[at + i], expect[i]) << "sample " << i;
  EXPECT_EQ(Rec(n)->state, kSndUnloaded);
}

// A pause releases the open stream with the buffers; the resume opens the
// sound again and goes on with the decoder's samples from the position played.
// Deleting the object while it streams leaves nothing behind.
TEST_F(Sound, APausedOggResumesWithTheDecodersSamplesFromItsPosition) {
  const std::string ogg = Ogg(Sine(44100 * 2, 2, 44100), 2, 44100);
  const std::vector<int16_t> ref = DecodeAlone(ogg);
  ObjectNode* n = Play("pause.ogg", kSndTypeOgg, ogg, 1);
  Run(700);
  Do(n, kSndOpPause, 1);
  EXPECT_EQ(Rec(n)->ogg, nullptr);
  EXPECT_EQ(Rec(n)->buffer, nullptr);
  const uint64_t played = Rec(n)->bytes_played;
  PlatSoundTakeCaptured();
  Do(n, kSndOpPause, 0);
  ASSERT_NE(Rec(n)->ogg, nullptr);
  EXPECT_EQ(Rec(n)->start_ms, static_cast<int32_t>(played * 1000 / Rec(n)->bytes_per_second));
  EXPECT_GT(Rec(n)->start_ms, 300);
  Run(800);
  const std::vector<int16_t> out = PlatSoundTakeCaptured();
  const size_t start = static_cast<size_t>(Rec(n)->start_ms) * 441 / 10 * 2;
  const size_t at = FindRun(out, ref.data() + start);
  ASSERT_NE(at, std::string::npos);
  const size_t n_compare = 2 * 44100 / 2;  // half a second, over two fills
  ASSERT_LE(at + n_compare, out.size());
  for (size_t i = 0; i < n_compare; ++i) ASSERT_EQ(out[at + i], ref[start + i]) << "sample " << i;
  EXPECT_EQ(gSound.last_error, 0);
  SndDeleteNode(n);  // while it streams: the stream goes with the record
}

TEST_F(Sound, DamagedAndChainedOggFilesEndTheRunWithTheirMessage) {
  const std::string ogg = Ogg(Sine(4000, 1, 8000), 1, 8000);
  struct Case {
    const char* what;
    std::string file;
    int error;
  } cases[] = {
      {"garbage", std::string(300, 'x'), -1030},
      {"truncated headers", ogg.substr(0, 60), -1030},
      {"two streams", ogg + Ogg(Sine(4000, 1, 8000), 1, 8000, 2), -1045},
  };
  for (const Case& c : cases) {
    gRun.quit_flag = 0;
    gSound.last_error = 0;
    gSound.read = gSound.write.load();  // a failed request stays at the head of the ring
    WriteFile(dir.path / "bad.ogg", c.file);
    ObjectNode* node = Node("bad", kSndTypeOgg);
    SndWaitDone(SndPut(node, kSndOpLoad, 0, "bad.ogg"));
    EXPECT_EQ(gSound.last_error, c.error) << c.what;
    EXPECT_EQ(gRun.quit_flag, 1) << c.what;
    auto boxes = PlatMessageBoxTakeLog();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].caption, "DEBUG Message");
    EXPECT_EQ(boxes[0].text, SndErrorMessage(c.error));
  }
  EXPECT_EQ(SndErrorMessage(-1045), "複数曲連結OGGには対応していません。"_sj);
  EXPECT_EQ(SndErrorMessage(-1020), "エラー番号：1020\n\nファイルが開けませんでした。"_sj);
}

// Cut-off files either play what they hold or end the run with a sound
// message; they never crash.
TEST_F(Sound, CutOffOggFilesNeverCrash) {
  const std::string ogg = Ogg(Sine(44100, 1, 44100), 1, 44100);
  for (size_t keep : {ogg.size() / 3, ogg.size() * 2 / 3, ogg.size() - 7}) {
    gRun.quit_flag = 0;
    gSound.last_error = 0;
    gSound.read = gSound.write.load();
    PlatMessageBoxTakeLog();
    ObjectNode* n = Play("cut.ogg", kSndTypeOgg, ogg.substr(0, keep), 1);
    Run(2000);
    if (gSound.last_error == 0) EXPECT_EQ(Rec(n)->state, kSndUnloaded) << keep;
    else EXPECT_EQ(PlatMessageBoxTakeLog().size(), 1u) << keep;
  }
}

// ---- Loops, fades and positions on the null output ------------------------------------
// Stereo 16-bit at the output rate, level 256, centre: the output is the file's
// samples, so loop points can be checked sample by sample.
std::string Ramp(uint32_t frames) {
  std::vector<int16_t> s;
  for (uint32_t i = 0; i < frames; ++i) {
    s.push_back(static_cast<int16_t>(i + 1));
    s.push_back(static_cast<int16_t>(-static_cast<int>(i) - 1));
  }
  return Wav({1, 2, 44100, 4, 16}, Pcm16(s));
}

TEST_F(Sound, LoopPointsAreExactToTheSample) {
  WriteFile(dir.path / "ramp.wav", Ramp(13230));  // 300 ms
  ObjectNode* n = Node("ramp", kSndTypeWav);
  Do(n, kSndOpLoad, 0, "ramp.wav");
  EXPECT_EQ(Rec(n)->length_ms, 300);
  Do(n, kSndOpSetLoopStart, 100);
  Do(n, kSndOpSetLoopEnd, 200);
  Rec(n)->tracker_loops = 3;
  Do(n, kSndOpSetLoopCount, 3);
  Do(n, kSndOpPlay, 0);
  Run(1200);
  std::vector<int16_t> out = PlatSoundTakeCaptured();
  size_t at = 0;
  while (at < out.size() && out[at] != 1) at += 2;
  ASSERT_LT(at, out.size());
  std::vector<int> expect;  // 0..200 ms, then 100..200 ms twice, then silence
  for (int i = 0; i < 8820; ++i) expect.push_back(i + 1);
  for (int k = 0; k < 2; ++k)
    for (int i = 4410; i < 8820; ++i) expect.push_back(i + 1);
  for (int i = 0; i < 4410; ++i) expect.push_back(0);
  ASSERT_LE(at + 2 * expect.size(), out.size());
  for (size_t i = 0; i < expect.size(); ++i) {
    ASSERT_EQ(out[at + 2 * i], expect[i]) << "frame " << i;
    ASSERT_EQ(out[at + 2 * i + 1], -expect[i]) << "frame " << i;
  }
  // The tracker counted three loops and ended the sound.
  EXPECT_EQ(Rec(n)->state, kSndUnloaded);
  EXPECT_EQ(Rec(n)->buffer, nullptr);
}

// Plain PCM of any depth and block size plays where it lies, its loop points
// exact to the sample: a block of 3 or 6 bytes does not divide the 4096-byte
// pieces, and a loop end must still fall between blocks. The queries answer the
// file's own depth and plain PCM.
TEST_F(Sound, PlainPcmOfEveryDepthLoopsExactlyInPlace) {
  struct Case {
    uint16_t channels, bits;
  } cases[] = {{1, 24}, {3, 16}, {2, 32}, {1, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels of " + std::to_string(c.bits) + " bits");
    const uint32_t frames = 4410;  // 100 ms
    std::string data;
    for (uint32_t i = 0; i < frames; ++i)
      for (uint16_t ch = 0; ch < c.channels; ++ch) {
        if (c.bits >= 24) data += '\x5A';
        if (c.bits == 32) data += '\xA5';
        const int v = ch == 0 ? static_cast<int>(i) + 1 : ch == 1 ? -static_cast<int>(i) - 1 : 7;
        Put16(data, static_cast<uint16_t>(v));
      }
    const uint16_t align = static_cast<uint16_t>(c.channels * c.bits / 8);
    const std::string name = "pcm" + std::to_string(c.channels) + "_" + std::to_string(c.bits) + ".wav";
    WriteFile(dir.path / name, Wav({1, c.channels, 44100, align, c.bits}, data));
    ObjectNode* n = Node(name.c_str(), kSndTypeWav);
    Do(n, kSndOpLoad, 0, name.c_str());
    EXPECT_EQ(Rec(n)->format.bits, c.bits);
    EXPECT_EQ(Rec(n)->format.channels, c.channels);
    EXPECT_EQ(Rec(n)->decode_kind, kSndDecodePcm);
    EXPECT_EQ(Rec(n)->converted, nullptr);
    Do(n, kSndOpSetLoopStart, 20);
    Do(n, kSndOpSetLoopEnd, 50);
    Rec(n)->tracker_loops = 3;
    Do(n, kSndOpSetLoopCount, 3);
    PlatSoundTakeCaptured();
    Do(n, kSndOpPlay, 0);
    Run(600);
    std::vector<int16_t> out = PlatSoundTakeCaptured();
    size_t at = 0;
    while (at < out.size() && out[at] != 1) at += 2;
    ASSERT_LT(at, out.size());
    std::vector<int> expect;  // 0..50 ms, then 20..50 ms twice, then silence
    for (int i = 0; i < 2205; ++i) expect.push_back(i + 1);
    for (int k = 0; k < 2; ++k)
      for (int i = 882; i < 2205; ++i) expect.push_back(i + 1);
    for (int i = 0; i < 2205; ++i) expect.push_back(0);
    ASSERT_LE(at + 2 * expect.size(), out.size());
    for (size_t i = 0; i < expect.size(); ++i) {
      ASSERT_EQ(out[at + 2 * i], expect[i]) << "frame " << i;
      ASSERT_EQ(out[at + 2 * i + 1], c.channels == 1 ? expect[i] : -expect[i]) << "frame " << i;
    }
    EXPECT_EQ(Rec(n)->state, kSndUnloaded);
    SndDeleteNode(n);
  }
}

TEST_F(Sound, PositionsFollowTheClockAndLoopBack) {
  WriteFile(dir.path / "ramp.wav", Ramp(44100));
  ObjectNode* n = Node("ramp", kSndTypeWav);
  Do(n, kSndOpLoad, 0, "ramp.wav");
  Do(n, kSndOpSetLoopStart, 250);
  Do(n, kSndOpSetLoopEnd, 750);
  Do(n, kSndOpPlay, 0);
  auto pos = [&] { return Rec(n)->bytes_played * 1000 / Rec(n)->bytes_per_second; };
  Run(500);
  EXPECT_EQ(pos(), 500u);
  Run(250);  // at the loop end: back to the loop start
  EXPECT_EQ(pos(), 250u);
  EXPECT_EQ(Rec(n)->loops_done, 1);
  Run(100);
  EXPECT_EQ(pos(), 350u);
  EXPECT_EQ(Rec(n)->state, kSndPlaying);
}

TEST_F(Sound, FadesFollowTheEngineClock) {
  WriteFile(dir.path / "ramp.wav", Ramp(44100));
  ObjectNode* n = Node("ramp", kSndTypeWav);
  Do(n, kSndOpLoad, 0, "ramp.wav");
  Do(n, kSndOpSetTarget, 256);
  Do(n, kSndOpPlay, 1000);
  SoundObjectRecord* r = Rec(n);
  EXPECT_EQ(r->state, kSndFadingIn);
  Run(10);
  EXPECT_EQ(r->level, 10 * (256 * 1024 / 1000) / 1024);
  Run(490);
  EXPECT_EQ(r->level, 500 * (256 * 1024 / 1000) / 1024);  // 127
  EXPECT_EQ(PlatSoundVolume(r->buffer), SndLevelToDb(127));
  Run(500);
  EXPECT_EQ(r->level, 1000 * (256 * 1024 / 1000) / 1024);  // 255: the step is rounded down
  Run(10);
  EXPECT_EQ(r->level, 256);
  EXPECT_EQ(r->state, kSndPlaying);
  // Fade out from full level over 400 ms, then unloaded.
  Do(n, kSndOpFadeOut, 400);
  EXPECT_EQ(r->state, kSndFadingOut);
  Run(200);
  EXPECT_EQ(r->level, 256 + 200 * (-256 * 1024 / 400) / 1024);
  Run(200);
  EXPECT_EQ(r->level, 1);  // the step is rounded toward zero: one more tick
  Run(10);
  EXPECT_EQ(r->state, kSndUnloaded);
  EXPECT_EQ(r->level, 256);
  EXPECT_EQ(r->buffer, nullptr);
}

TEST_F(Sound, FadeTimesOfZeroOrBelowActAtOnce) {
  WriteFile(dir.path / "ramp.wav", Ramp(44100));
  for (int32_t time : {0, -50}) {
    ObjectNode* n = Node("ramp", kSndTypeWav);
    Do(n, kSndOpLoad, 0, "ramp.wav");
    Do(n, kSndOpSetTarget, 200);
    Do(n, kSndOpPlay, time);
    Run(10);
    EXPECT_EQ(Rec(n)->level, 200) << time;
    EXPECT_EQ(Rec(n)->state, kSndPlaying) << time;
    Do(n, kSndOpFadeOut, time);
    Run(10);
    EXPECT_EQ(Rec(n)->state, kSndUnloaded) << time;
  }
}

TEST_F(Sound, LevelsAtOrBelowZeroAreSilence) {
  WriteFile(dir.path / "ramp.wav", Ramp(44100));
  ObjectNode* n = Node("ramp", kSndTypeWav);
  Do(n, kSndOpLoad, 0, "ramp.wav");
  Do(n, kSndOpPlay, 0);
  Run(20);
  for (int32_t level : {0, -1, -1000000}) {
    Do(n, kSndOpSetVolume, level);
    EXPECT_EQ(PlatSoundVolume(Rec(n)->buffer), kPlatSoundSilence) << level;
  }
  Do(n, kSndOpSetPan, 0);
  EXPECT_EQ(PlatSoundPan(Rec(n)->buffer), -10000);
  Do(n, kSndOpSetFrequency, 0);
  EXPECT_EQ(PlatSoundFrequency(Rec(n)->buffer), 22050u);
  Do(n, kSndOpSetFrequency, 512);
  EXPECT_EQ(PlatSoundFrequency(Rec(n)->buffer), 66150u);
}

TEST_F(Sound, LoopsThatHoldNoBytesFillSilenceInsteadOfSpinning) {
  struct Case {
    const char* what;
    std::string file;
    int32_t loop_end;  // -1: as loaded
  } cases[] = {{"empty data", Wav({1, 2, 44100, 4, 16}, ""), -1}, {"loop end 0", Ramp(4410), 0}};
  for (const Case& c : cases) {
    WriteFile(dir.path / "z.wav", c.file);
    ObjectNode* n = Node("z", kSndTypeWav);
    Do(n, kSndOpLoad, 0, "z.wav");
    if (c.loop_end >= 0) Do(n, kSndOpSetLoopEnd, c.loop_end);
    Do(n, kSndOpSetLoopCount, 0);  // endless
    PlatSoundTakeCaptured();
    Do(n, kSndOpPlay, 0);
    Run(300);
    EXPECT_EQ(gSound.last_error, 0) << c.what;
    for (int16_t v : PlatSoundTakeCaptured()) ASSERT_EQ(v, 0) << c.what;
    SndDeleteNode(n);
  }
}

TEST_F(Sound, PauseKeepsThePositionAndResumeGoesOnFromIt) {
  WriteFile(dir.path / "ramp.wav", Ramp(44100));
  ObjectNode* n = Node("ramp", kSndTypeWav);
  Do(n, kSndOpLoad, 0, "ramp.wav");
  Do(n, kSndOpPlay, 0);
  Run(300);
  Do(n, kSndOpPause, 1);
  EXPECT_EQ(Rec(n)->buffer, nullptr);
  uint64_t at = Rec(n)->bytes_played;
  Run(500);
  EXPECT_EQ(Rec(n)->bytes_played, at);
  Do(n, kSndOpPause, 0);
  ASSERT_NE(Rec(n)->buffer, nullptr);
  Run(100);
  EXPECT_EQ(Rec(n)->bytes_played * 1000 / Rec(n)->bytes_per_second, 400u);
  // The script pause pauses the whole tree, and its end resumes it.
  gPause.flag = 1;
  Run(10);
  EXPECT_EQ(gSound.focus_paused, 1);
  EXPECT_EQ(Rec(n)->buffer, nullptr);
  gPause.flag = 0;
  Run(10);
  EXPECT_EQ(gSound.focus_paused, 0);
  EXPECT_NE(Rec(n)->buffer, nullptr);
}

// A group's level and enable state act on its children along the whole chain,
// also on a child that a pause of the group released and its resume restarted.
TEST_F(Sound, AGroupsLevelEnableAndPauseActOnItsChild) {
  std::vector<int16_t> dc(2 * 44100, 16000);
  WriteFile(dir.path / "dc.wav", Wav({1, 2, 44100, 4, 16}, Pcm16(dc)));
  ObjectNode* g = ObjCreateChild(gObjTrees.sound_root, "S0/g", kObjGroup, 0);
  g->payload = SndNewRecord();
  ObjectNode* c = ObjCreateChild(gObjTrees.sound_root, "S0/g/c", kObjLeaf, 0);
  c->payload = SndNewRecord();
  Rec(c)->type = kSndTypeWav;
  Do(c, kSndOpLoad, 0, "dc.wav");
  Do(c, kSndOpSetLoopCount, 0);
  Do(c, kSndOpPlay, 0);
  // The loudest sample of the last 100 ms.
  auto peak = [&] {
    Run(200);
    std::vector<int16_t> out = PlatSoundTakeCaptured();
    int m = 0;
    for (size_t i = out.size() > 8820 ? out.size() - 8820 : 0; i < out.size(); ++i) m = std::max(m, std::abs(out[i]));
    return m;
  };
  EXPECT_EQ(peak(), 16000);
  Do(g, kSndOpSetVolume, 128);  // -12.04 dB: a quarter
  EXPECT_NEAR(peak(), 4000, 2);
  Rec(g)->enable = 0;
  Do(g, kSndOpSetVolume, 128);
  EXPECT_EQ(peak(), 0);
  Rec(g)->enable = 1;
  Do(g, kSndOpSetVolume, 128);
  EXPECT_NEAR(peak(), 4000, 2);
  Do(g, kSndOpPause, 1);
  EXPECT_EQ(Rec(c)->buffer, nullptr);
  EXPECT_EQ(peak(), 0);
  Do(g, kSndOpPause, 0);
  EXPECT_NEAR(peak(), 4000, 2);
  EXPECT_EQ(gSound.last_error, 0);
}

// While the focus pause holds the tree, neither a sound's own resume nor a new
// play starts a channel: both wait, silent and without error, for the tree's
// resume, and go on from where they stood. With the keep-running setting the
// tree is paused once, not again on every pass.
TEST_F(Sound, TheFocusPauseHoldsAResumedAndANewlyPlayedSound) {
  WriteFile(dir.path / "ramp.wav", Ramp(44100));
  WriteFile(dir.path / "late.wav", Ramp(44100));
  for (uint8_t keep_running : {0, 1}) {
    SCOPED_TRACE(keep_running);
    gVm.keep_running = keep_running;
    ObjectNode* n = Node("ramp", kSndTypeWav);
    Do(n, kSndOpLoad, 0, "ramp.wav");
    Do(n, kSndOpPlay, 0);
    Run(300);
    gPause.flag = 1;
    Run(10);
    ASSERT_EQ(gSound.focus_paused, 1);
    Do(n, kSndOpPause, 1);
    Do(n, kSndOpPause, 0);
    ObjectNode* m = Node("late", kSndTypeWav);
    Do(m, kSndOpLoad, 0, "late.wav");
    Do(m, kSndOpPlay, 0);
    EXPECT_EQ(Rec(n)->buffer, nullptr);
    EXPECT_EQ(Rec(m)->buffer, nullptr);
    PlatSoundTakeCaptured();
    Run(1500);
    for (int16_t v : PlatSoundTakeCaptured()) ASSERT_EQ(v, 0);
    EXPECT_EQ(gSound.last_error, 0);
    gPause.flag = 0;
    Run(100);
    EXPECT_EQ(gSound.focus_paused, 0);
    ASSERT_NE(Rec(n)->buffer, nullptr);
    ASSERT_NE(Rec(m)->buffer, nullptr);
    // The tree resumes with the first of those passes: 90 ms more for each.
    EXPECT_EQ(Rec(n)->bytes_played * 1000 / Rec(n)->bytes_per_second, 400u);
    EXPECT_EQ(Rec(m)->bytes_played * 1000 / Rec(m)->bytes_per_second, 90u);
    EXPECT_EQ(gSound.last_error, 0);
    SndDeleteNode(n);
    SndDeleteNode(m);
  }
  gVm.keep_running = 0;
}

// ---- The ring -------------------------------------------------------------------------------
TEST_F(Sound, AFullRingDropsOnlyTheNewRequest) {
  ObjectNode* n = Node("x", kSndTypeWav);
  std::vector<int> at;
  for (uint32_t i = 0; i < kSndRingSize - 1; ++i) at.push_back(SndPut(n, kSndOpSync, 0));
  EXPECT_EQ(SndPendingRequests(), kSndRingSize - 1);
  EXPECT_TRUE(gReports.empty());
  EXPECT_EQ(SndPut(n, kSndOpSync, 0), -1);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], std::make_pair(static_cast<uint32_t>(kErrSoundQueueFull), uint8_t{0}));
  EXPECT_EQ(gRun.quit_flag, 0);
  EXPECT_EQ(SndPendingRequests(), kSndRingSize - 1);  // nothing pending was lost
  SndThreadPass();
  EXPECT_EQ(SndPendingRequests(), 0u);
  for (int i : at) EXPECT_EQ(gSound.ring[i].done, 1);
}

TEST_F(Sound, DeletingAnObjectWithRequestsStillQueuedIsSafe) {
  WriteFile(dir.path / "ramp.wav", Ramp(44100));
  ObjectNode* n = Node("ramp", kSndTypeWav);
  Do(n, kSndOpLoad, 0, "ramp.wav");
  Do(n, kSndOpPlay, 0);
  Run(50);
  for (int i = 0; i < 5; ++i) SndPut(n, kSndOpSetVolume, 100 + i);
  SndPut(n, kSndOpFadeOut, 100);
  EXPECT_EQ(SndDeleteNode(n), 0);
  EXPECT_EQ(ObjFindByPath(gObjTrees.sound_root, "S0/ramp", 0), nullptr);
  Run(200);  // the queued requests find no target (ASan would see a freed record)
  EXPECT_EQ(SndPendingRequests(), 0u);
  EXPECT_EQ(gSound.last_error, 0);
}

TEST_F(Sound, WaitsEndWhenTheEngineQuitsOrTheThreadHasEnded) {
  ObjectNode* n = Node("x", kSndTypeWav);
  // A load that can never finish on this pass (the record holds a file) would
  // be retried; the quit flag ends the wait at once.
  int at = SndPut(n, kSndOpSync, 0);
  gRun.quit_flag = 1;
  SndWaitDone(at);
  EXPECT_EQ(gSound.ring[at].done, 0);
  gRun.quit_flag = 0;
  gSound.last_error = -1;  // a fatal error ended the sound passes
  at = SndPut(n, kSndOpSync, 0);
  SndWaitDone(at);
  EXPECT_EQ(gSound.ring[at].done, 0);
}

TEST_F(Sound, NamesLongerThanTheBufferFailTheLoad) {
  ObjectNode* n = Node("x", kSndTypeWav);
  std::string name(300, 'a');
  WriteFile(dir.path / name.substr(0, 255), Ramp(100));  // what a cut-off name would find
  SndWaitDone(SndPut(n, kSndOpLoad, 0, (name + ".wav").c_str()));
  EXPECT_EQ(gSound.last_error, -1020);
  EXPECT_EQ(Rec(n)->image, nullptr);
}

TEST_F(Sound, AFileNoSourceHoldsEndsTheRunWithTheSoundMessage) {
  ObjectNode* n = Node("x", kSndTypeWav);
  SndWaitDone(SndPut(n, kSndOpLoad, 0, "missing.wav"));
  EXPECT_EQ(gSound.last_error, -1020);
  EXPECT_TRUE(gReports.empty());  // the reader's own report stays off this path
  auto boxes = PlatMessageBoxTakeLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, SndErrorMessage(-1020));
}

// An encoding the converter cannot take ends the run with the message of a
// failed conversion (-10200), not a buffer's.
TEST_F(Sound, AnEncodingThatCannotBeConvertedEndsTheRunWithItsMessage) {
  WriteFile(dir.path / "bad.wav", Wav({2, 1, 8000, 6, 4}, "abcdef"));
  ObjectNode* n = Node("bad", kSndTypeWav);
  SndWaitDone(SndPut(n, kSndOpLoad, 0, "bad.wav"));
  EXPECT_EQ(gSound.last_error, -10200);
  auto boxes = PlatMessageBoxTakeLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, SndErrorMessage(-10200));
  EXPECT_NE(boxes[0].text.find("10200"), std::string::npos);
}

TEST_F(Sound, TheRootSoundPlaysSilentlyForEver) {
  gSound.focus_paused = 0;
  ASSERT_EQ(SndCreateRootSound(), 0);
  Run(3000);
  ObjectNode* root = ObjFindByPath(gObjTrees.sound_root, "ROOT", 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Rec(root)->state, kSndPlaying);
  EXPECT_EQ(Rec(root)->level, 2);
  EXPECT_EQ(Rec(root)->format.rate, 8000u);
  for (int16_t v : PlatSoundTakeCaptured()) ASSERT_EQ(v, 0);
}

// The real thread on the real clock: a waiting request completes, and the
// thread ends on the quit flag after unloading everything.
TEST(SoundThread, RunsRequestsAndEndsOnQuit) {
  AppResetState();
  ObjRootNodes nodes{};
  ObjCreateRoots(&nodes);
  SndAttachRootRecords(gObjTrees.sound_root, nodes.s0);
  ASSERT_EQ(PlatSoundOpen(PlatSoundOutput::kNull), kPlatSoundOk);
  gSound.device = 1;
  ASSERT_EQ(SndInit(), 0);
  EXPECT_EQ(gRun.sound_thread_state, 0);
  ObjectNode* n = ObjCreateChild(gObjTrees.sound_root, "S0/x", kObjLeaf, 0);
  n->payload = SndNewRecord();
  int at = SndPut(n, kSndOpSetVolume, 77);
  SndWaitDone(at);
  EXPECT_EQ(gSound.ring[at].done, 1);
  EXPECT_EQ(SndRecordOf(n)->level, 77);
  gRun.quit_flag = 1;
  for (int i = 0; i < 2000 && gRun.sound_thread_state == 0; ++i) PlatSleepMs(1);
  EXPECT_EQ(gRun.sound_thread_state, 1);
  AppResetState();
}
}  // namespace
