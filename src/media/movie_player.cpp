// The window-movie library (common/movie_library.h): the player over
// libavformat, libavcodec, libswscale and libswresample, built as a shared
// object that talven loads when the first window movie opens.
//
// One decode thread per movie (kept for the next movie when it closes) reads
// the file, decodes the sound (resampled to the mixer's 44.1 kHz stereo
// 16-bit) and the pictures, and converts each picture it keeps into a free
// queue slot at the destination rectangle's size (32-bit blue, green, red,
// alpha 255). Converting costs about twice what decoding does, so from
// 320 x 240 on each conversion is shared in two bands of rows with a helper
// thread of libswscale's own. (Handing whole pictures to a converter thread
// instead, so that the next picture decodes meanwhile, took as little time
// but a quarter more processor time: each picture is then converted after it
// has left the decoding core's cache.)
#include "common/movie_library.h"
#include "common/theora_codec.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {
// What a game may bring as a window movie: MPEG program and elementary streams
// and the common modern containers, with their usual codecs. Anything else is
// refused before a decoder sees it.
constexpr char kFormats[] = "mpeg,mpegvideo,mpegts,avi,asf,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg";
constexpr char kCodecs[] =
    "mpeg1video,mpeg2video,mpeg4,h264,hevc,vp8,vp9,av1,theora,wmv1,wmv2,wmv3,vc1,msmpeg4v2,msmpeg4v3,mjpeg,"
    "mp1,mp1float,mp2,mp2float,mp3,mp3float,aac,aac_fixed,ac3,ac3_fixed,eac3,vorbis,opus,flac,wmav1,wmav2,pcm_s16le,"
    "pcm_s16be,pcm_u8,adpcm_ima_wav,adpcm_ms";
constexpr int kOutRate = 44100;
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 768000;
constexpr int kQueued = 3;                      // pictures decoded ahead
constexpr size_t kSoundCap = kOutRate * 2 * 4;  // samples (4 s of stereo) before the reader waits
constexpr size_t kMaxPending = 1024;            // compressed pictures read ahead at most
// Threads that share one picture's conversion in bands of rows (the decode
// thread is one of them); the bands come out as one pass writes them. Smaller
// pictures convert in one pass on the decode thread: below 320 x 240 the
// helper's hand-over costs more than its half of the rows (a 160 x 120 picture
// took twice the time in two bands, and setting up the helper and its bands'
// contexts cost four times a one-pass converter).
constexpr int kConvertThreads = 2;
constexpr int64_t kBandedPixels = 320 * 240;

void KeepBuffer(void*, uint8_t*) {}  // the slot's memory is the player's

// Converts pictures of one geometry into 32-bit blue, green, red, alpha 255
// rows of the destination size (bilinear); a picture of another size or
// format makes a new context.
struct Converter {
  SwsContext* ctx = nullptr;
  AVFrame* dst = nullptr;
  int src_width = 0, src_height = 0, src_format = -1;

  ~Converter() {
    sws_freeContext(ctx);
    av_frame_free(&dst);
  }

  bool Ready(const AVFrame* frame, int width, int height) {
    if (ctx && frame->width == src_width && frame->height == src_height && frame->format == src_format) return true;
    sws_freeContext(ctx);
    ctx = sws_alloc_context();
    if (!ctx) return false;
    src_width = frame->width;
    src_height = frame->height;
    src_format = frame->format;
    av_opt_set_int(ctx, "srcw", frame->width, 0);
    av_opt_set_int(ctx, "srch", frame->height, 0);
    av_opt_set_int(ctx, "src_format", frame->format, 0);
    av_opt_set_int(ctx, "dstw", width, 0);
    av_opt_set_int(ctx, "dsth", height, 0);
    av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(ctx, "sws_flags", SWS_BILINEAR, 0);
    const bool banded = int64_t{width} * height >= kBandedPixels;
    av_opt_set_int(ctx, "threads", banded ? kConvertThreads : 1, 0);
    if (sws_init_context(ctx, nullptr, nullptr) < 0) {
      sws_freeContext(ctx);
      ctx = nullptr;
      return false;
    }
    return true;
  }

  // Into out (width x height pixels, stride width x 4, bytes long).
  bool Convert(const AVFrame* frame, uint8_t* out, size_t bytes, int width, int height) {
    if (!dst) dst = av_frame_alloc();
    if (!dst || !Ready(frame, width, height)) return false;
    av_frame_unref(dst);
    dst->width = width;
    dst->height = height;
    dst->format = AV_PIX_FMT_BGRA;
    dst->data[0] = out;
    dst->linesize[0] = width * 4;
    dst->buf[0] = av_buffer_create(out, bytes, KeepBuffer, nullptr, 0);
    if (!dst->buf[0]) return false;
    const bool ok = sws_scale_frame(ctx, dst, frame) >= 0;
    av_frame_unref(dst);
    return ok;
  }
};

struct MoviePlayer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int video_index = -1, audio_index = -1;
  Converter convert;
  SwrContext* swr = nullptr;
  int width = 0, height = 0;
  int64_t start_ms = 0;
  int64_t frame_ms = 33;

  std::mutex mu;
  std::condition_variable cv;
  std::vector<uint8_t> buffers[kQueued + 1];
  int64_t times[kQueued + 1] = {};
  std::deque<int> ready;
  std::vector<int> free_slots;
  int shown = -1;
  int64_t shown_time = 0;
  std::deque<int16_t> sound;
  bool eof = false;
  bool sound_done = false;  // the file is read: no more sound will come
  // Nobody can play the sound (no output): it is neither decoded nor kept, so
  // the end waits only for the pictures and the reader never waits for room.
  bool sound_dropped = false;
  bool stop = false;
  int64_t next_time = 0;         // for pictures without a time stamp
  int64_t clock_ms = INT64_MIN;  // the latest movie time asked for
  AVFrame* held = nullptr;       // the latest picture that was already due when decoded
  int64_t held_time = 0;
  bool reading = false;  // Run has been handed to a reader and has not returned

  ~MoviePlayer() {
    {
      std::unique_lock<std::mutex> lock(mu);
      stop = true;
      cv.notify_all();
      cv.wait(lock, [&] { return !reading; });
    }
    av_frame_free(&held);
    swr_free(&swr);
    av_channel_layout_uninit(&sound_layout);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
  }

  int64_t Ms(int64_t ts, AVRational tb) const {
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(ts, tb, AVRational{1, 1000}) - start_ms;
  }

  // Converts a picture into a free queue slot; false when none is free.
  bool Convert(AVFrame* frame, int64_t t) {
    int slot;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stop || free_slots.empty()) return false;
      slot = free_slots.back();
      free_slots.pop_back();
    }
    const bool ok = convert.Convert(frame, buffers[slot].data(), buffers[slot].size(), width, height);
    std::lock_guard<std::mutex> lock(mu);
    if (ok) {
      times[slot] = t;
      ready.push_back(slot);
      cv.notify_all();
    } else {
      free_slots.push_back(slot);
    }
    return true;
  }

  // Pictures already due when decoded (the engine's frames come slower than the
  // movie's, or it stalled) are not converted one by one: the latest of them is
  // held, and converted only when a picture not yet due follows (or the file
  // ends), so the decoder catches up at decoding speed instead of one queue's
  // worth per engine frame, and the sound read beside the pictures keeps coming.
  void Picture(AVFrame* frame) {
    int64_t t = Ms(frame->best_effort_timestamp, format->streams[video_index]->time_base);
    if (t == AV_NOPTS_VALUE) t = next_time;
    next_time = t + frame_ms;
    bool late;
    size_t free_count;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stop) return;
      late = t <= clock_ms;
      free_count = free_slots.size();
    }
    if (late) {
      av_frame_unref(held);
      av_frame_move_ref(held, frame);
      held_time = t;
      return;
    }
    // The held picture is the one due now; it goes first when there is room for both.
    if (held->buf[0] && free_count >= 2) Convert(held, held_time);
    av_frame_unref(held);
    Convert(frame, t);
  }

  void FlushHeld() {
    if (held && held->buf[0]) Convert(held, held_time);
    if (held) av_frame_unref(held);
  }

  // What the converter was made for. A stream may change its channels,
  // sample format or rate between frames (an MPEG audio stream going from
  // stereo to mono): the converter is then made again for the frame, or it
  // would read channel planes that the frame does not have.
  AVChannelLayout sound_layout{};
  int sound_format = -1, sound_rate = 0;
  std::vector<int16_t> converted;  // the reader's: one frame's resampled sound, kept for the next

  // A frame that no converter can take is dropped; the converter before it stays.
  // A rate above any that sound hardware plays is refused: the converter's
  // filter grows with the rate (a damaged header's billion samples a second
  // would ask for gigabytes). So is a rate below any that a recording uses:
  // each sample becomes 44,100 / rate samples, and a damaged header's six a
  // second made every packet minutes of sound (tens of megabytes at once,
  // however little the reader had room for).
  bool MakeConverter(const AVChannelLayout& given, int sample_format, int rate) {
    if (rate < kMinSoundRate || rate > kMaxSoundRate) return false;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in{};  // copying into it frees what it held first
    if (given.order == AV_CHANNEL_ORDER_UNSPEC || given.nb_channels < 1)
      av_channel_layout_default(&in, std::max(1, given.nb_channels));
    else if (av_channel_layout_copy(&in, &given) < 0) return false;
    SwrContext* made = nullptr;
    if (swr_alloc_set_opts2(&made, &out, AV_SAMPLE_FMT_S16, kOutRate, &in, static_cast<AVSampleFormat>(sample_format),
                            rate, 0, nullptr) < 0 ||
        swr_init(made) < 0) {
      swr_free(&made);
      av_channel_layout_uninit(&in);
      return false;
    }
    swr_free(&swr);
    swr = made;
    av_channel_layout_uninit(&sound_layout);
    sound_layout = in;  // takes it over
    sound_format = sample_format;
    sound_rate = rate;
    return true;
  }

  bool ConverterFits(const AVFrame* frame) const {
    if (frame->format != sound_format || frame->sample_rate != sound_rate) return false;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || sound_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      return frame->ch_layout.nb_channels == sound_layout.nb_channels;
    return av_channel_layout_compare(&frame->ch_layout, &sound_layout) == 0;
  }

  void Sound(AVFrame* frame) {
    if (!swr || frame->ch_layout.nb_channels < 1) return;
    if (!ConverterFits(frame) && !MakeConverter(frame->ch_layout, frame->format, frame->sample_rate)) return;
    const int out_max = swr_get_out_samples(swr, frame->nb_samples);
    if (out_max <= 0) return;
    if (converted.size() < static_cast<size_t>(out_max) * 2) converted.resize(static_cast<size_t>(out_max) * 2);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(converted.data())};
    const int n = swr_convert(swr, dst, out_max, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (n <= 0) return;
    std::lock_guard<std::mutex> lock(mu);
    if (sound_dropped) return;
    sound.insert(sound.end(), converted.begin(), converted.begin() + static_cast<ptrdiff_t>(n) * 2);
    cv.notify_all();
  }

  void DrainSound(AVFrame* frame) {
    while (avcodec_receive_frame(audio, frame) == 0) {
      Sound(frame);
      av_frame_unref(frame);
    }
  }

  // Pictures are decoded only into free queue slots, but the file is read on
  // while the sound needs it: compressed pictures wait in a packet queue, so a
  // file that stores its sound late behind the pictures still plays in time.
  void Run() {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::deque<AVPacket*> pending;
    bool read_done = false, video_done = false, flushed = false, decoder_has_more = false;
    while (packet && frame) {
      bool free_slot, sound_room, no_sound;
      {
        std::unique_lock<std::mutex> lock(mu);
        auto video_can = [&] {
          return !video_done && !free_slots.empty() &&
                 (decoder_has_more || !pending.empty() || (read_done && !flushed));
        };
        auto read_can = [&] { return !read_done && sound.size() < kSoundCap && pending.size() < kMaxPending; };
        cv.wait(lock, [&] { return stop || video_can() || read_can() || (read_done && video_done); });
        if (stop || (read_done && video_done)) break;
        free_slot = video_can();
        sound_room = read_can();
        no_sound = sound_dropped;
      }
      if (free_slot) {
        const int r = avcodec_receive_frame(video, frame);
        if (r == 0) {
          Picture(frame);
          av_frame_unref(frame);
          decoder_has_more = true;
        } else if (r == AVERROR(EAGAIN)) {
          decoder_has_more = false;
          if (!pending.empty()) {
            AVPacket* next = pending.front();
            pending.pop_front();
            decoder_has_more = avcodec_send_packet(video, next) == 0;
            av_packet_free(&next);
          } else if (read_done && !flushed) {
            avcodec_send_packet(video, nullptr);
            flushed = decoder_has_more = true;
          }
        } else {
          video_done = true;  // the end of the flushed decoder, or a decoder that cannot go on
          FlushHeld();
        }
        continue;
      }
      if (sound_room) {
        if (av_read_frame(format, packet) < 0) {
          // The end (or an unreadable rest): the decoders give what they hold.
          read_done = true;
          if (audio && !no_sound && avcodec_send_packet(audio, nullptr) == 0) DrainSound(frame);
          std::lock_guard<std::mutex> lock(mu);
          sound_done = true;
          cv.notify_all();
          continue;
        }
        if (packet->stream_index == video_index) {
          pending.push_back(av_packet_clone(packet));
          if (!pending.back()) pending.pop_back();
        } else if (packet->stream_index == audio_index && !no_sound && avcodec_send_packet(audio, packet) == 0) {
          DrainSound(frame);
        }
        av_packet_unref(packet);
      }
    }
    for (AVPacket* p : pending) av_packet_free(&p);
    av_packet_free(&packet);
    av_frame_free(&frame);
    std::lock_guard<std::mutex> lock(mu);
    eof = sound_done = true;
    cv.notify_all();
  }

  // Its reader is done with it: the player may go as soon as this returns.
  void ReaderDone() {
    std::lock_guard<std::mutex> lock(mu);
    reading = false;
    cv.notify_all();
  }
};

// Reader threads outlive their movies: a reader that has run one player to its
// end waits a few seconds for the next before it ends, so that movies played
// one after another (a game's scenes, the tests, the fuzz harness's thousand
// movies a second) do not each start and end a thread.
class Readers {
 public:
  // Runs p on a waiting reader, or on a new one when none waits.
  void Start(MoviePlayer* p) {
    std::lock_guard<std::mutex> lock(mu_);
    queued_.push_back(p);
    if (idle_ >= queued_.size()) {
      cv_.notify_one();
      return;
    }
    std::thread([this] { Serve(); }).detach();
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mu_);
    ++idle_;
    for (;;) {
      const bool handed = cv_.wait_for(lock, kIdle, [&] { return !queued_.empty(); });
      --idle_;
      if (!handed) return;
      MoviePlayer* p = queued_.front();
      queued_.pop_front();
      lock.unlock();
      p->Run();
      // Counted as waiting before its player hears that it is done, so that
      // a movie opened as soon as this one closed finds it rather than
      // starting another thread.
      lock.lock();
      ++idle_;
      lock.unlock();
      p->ReaderDone();  // p may be gone once it returns
      lock.lock();
    }
  }

  static constexpr auto kIdle = std::chrono::seconds(5);
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<MoviePlayer*> queued_;  // handed over, not yet taken by a reader
  size_t idle_ = 0;                  // readers waiting for a player
};

// Never destroyed: its readers may still wait in it while the process ends.
Readers& TheReaders() {
  static auto* readers = new Readers;
  return *readers;
}

// max_pixels > 0: the decoder refuses a picture of more pixels, as it refuses a
// damaged one (0 takes every size the codec allows).
AVCodecContext* OpenDecoder(AVFormatContext* format, int index, int64_t max_pixels) {
  const AVCodecParameters* par = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return nullptr;
  // Only the codecs of the list decode here.
  const std::string list = std::string(",") + kCodecs + ",";
  if (list.find(std::string(",") + codec->name + ",") == std::string::npos) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  // One thread, set in the field: an options dictionary is looked up by name
  // through the whole option table of the context.
  ctx->thread_count = 1;
  if (max_pixels > 0) ctx->max_pixels = max_pixels;
  if (avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

// The streams' parameters, read by decoding their first packets; with
// max_pixels > 0 those decoders are held to that size too.
int FindStreamInfo(AVFormatContext* format, int64_t max_pixels) {
  if (max_pixels <= 0) return avformat_find_stream_info(format, nullptr);
  std::vector<AVDictionary*> options(format->nb_streams, nullptr);
  for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", max_pixels, 0);
  const int r = avformat_find_stream_info(format, options.data());
  for (AVDictionary*& o : options) av_dict_free(&o);
  return r;
}

MoviePlayer* Open(const std::string& host_path, int width, int height, int64_t max_pixels, std::string* why) {
  auto fail = [&](const char* reason, MoviePlayer* p) -> MoviePlayer* {
    if (why) *why = reason;
    delete p;
    return nullptr;
  };
  if (host_path.empty()) return fail("no file", nullptr);
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return fail("bad size", nullptr);
  av_log_set_level(AV_LOG_QUIET);
  auto* p = new MoviePlayer;
  p->width = width;
  p->height = height;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kFormats, 0);
  av_dict_set(&options, "codec_whitelist", kCodecs, 0);
  // "file:" keeps a colon in the name from being read as another protocol.
  const int r = avformat_open_input(&p->format, ("file:" + host_path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) return fail("not a movie", p);
  if (FindStreamInfo(p->format, max_pixels) < 0) return fail("no stream information", p);
  p->video_index = av_find_best_stream(p->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (p->video_index < 0) return fail("no picture", p);
  p->video = OpenDecoder(p->format, p->video_index, max_pixels);
  if (!p->video) return fail("picture codec refused", p);
  const AVStream* vs = p->format->streams[p->video_index];
  if (vs->start_time != AV_NOPTS_VALUE) p->start_ms = av_rescale_q(vs->start_time, vs->time_base, AVRational{1, 1000});
  const AVRational rate = av_guess_frame_rate(p->format, const_cast<AVStream*>(vs), nullptr);
  if (rate.num > 0 && rate.den > 0) p->frame_ms = std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
  p->audio_index = av_find_best_stream(p->format, AVMEDIA_TYPE_AUDIO, -1, p->video_index, nullptr, 0);
  if (p->audio_index >= 0) p->audio = OpenDecoder(p->format, p->audio_index, max_pixels);
  if (p->audio) p->MakeConverter(p->audio->ch_layout, p->audio->sample_fmt, p->audio->sample_rate);
  if (!p->swr) {
    avcodec_free_context(&p->audio);
    p->audio_index = -1;
  }
  // Room after the picture for the converter's whole-block writes.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + kConvertSlack;
  for (int i = 0; i <= kQueued; ++i) {
    p->buffers[i].assign(bytes, 0);
    p->free_slots.push_back(i);
  }
  p->held = av_frame_alloc();
  if (!p->held) return fail("no memory", p);
  p->reading = true;
  TheReaders().Start(p);
  return p;
}

const uint8_t* FrameAt(MoviePlayer* p, int64_t ms, bool* changed, bool wait) {
  if (changed) *changed = false;
  if (!p) return nullptr;
  bool taken = false;
  {
    std::unique_lock<std::mutex> lock(p->mu);
    if (ms > p->clock_ms) {
      p->clock_ms = ms;
      p->cv.notify_all();
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      while (!p->ready.empty() && p->times[p->ready.front()] <= ms) {
        if (p->shown >= 0) p->free_slots.push_back(p->shown);
        p->shown = p->ready.front();
        p->shown_time = p->times[p->shown];
        p->ready.pop_front();
        taken = true;
        p->cv.notify_all();
      }
      // Waiting: until a later picture is decoded (so the one due now is known)
      // or the file is at its end.
      // A reader held up by unplayed sound cannot bring the picture: no wait then.
      if (!wait || p->eof || !p->ready.empty() || p->sound.size() >= kSoundCap) break;
      if (p->cv.wait_until(lock, give_up) == std::cv_status::timeout) break;
    }
  }
  if (taken && changed) *changed = true;
  return p->shown >= 0 ? p->buffers[p->shown].data() : nullptr;
}

size_t TakeSound(MoviePlayer* p, int16_t* out, size_t frames, bool wait) {
  if (!p) return 0;
  size_t n;
  {
    std::unique_lock<std::mutex> lock(p->mu);
    if (wait)
      p->cv.wait_for(lock, std::chrono::seconds(5),
                     [&] { return p->eof || p->sound_done || p->sound.size() / 2 >= frames; });
    n = std::min(frames, p->sound.size() / 2);
    std::copy_n(p->sound.begin(), n * 2, out);
    p->sound.erase(p->sound.begin(), p->sound.begin() + static_cast<ptrdiff_t>(n * 2));
  }
  if (n) p->cv.notify_all();
  return n;
}

void DropSound(MoviePlayer* p) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(p->mu);
  p->sound_dropped = true;
  p->sound.clear();
  p->cv.notify_all();
}

bool SoundFinished(MoviePlayer* p) {
  if (!p) return true;
  std::lock_guard<std::mutex> lock(p->mu);
  return (p->sound_done || p->eof) && p->sound.empty();
}

bool Ended(MoviePlayer* p, int64_t ms) {
  if (!p) return true;
  std::lock_guard<std::mutex> lock(p->mu);
  return p->eof && p->ready.empty() && p->sound.empty() && (p->shown < 0 || ms >= p->shown_time + p->frame_ms);
}

int64_t Duration(const MoviePlayer* p) {
  if (!p || !p->format || p->format->duration == AV_NOPTS_VALUE) return 0;
  return p->format->duration / 1000;
}

MoviePlayer* P(void* player) { return static_cast<MoviePlayer*>(player); }
}  // namespace

// The entries, exported by the names the engine binds (the rest of this file is
// the library's own and stays hidden).
#define TV_ENTRY extern "C" __attribute__((visibility("default")))
TV_ENTRY void* tvmovie_open(const char* host_path, int width, int height, int64_t max_pixels, char* why,
                            size_t why_size) {
  std::string reason;
  MoviePlayer* p = Open(host_path ? host_path : "", width, height, max_pixels, &reason);
  if (!p && why && why_size) {
    const size_t n = std::min(reason.size(), why_size - 1);
    std::memcpy(why, reason.data(), n);
    why[n] = 0;
  }
  return p;
}
TV_ENTRY void tvmovie_close(void* player) { delete P(player); }
TV_ENTRY int tvmovie_has_sound(const void* player) {
  return player && static_cast<const MoviePlayer*>(player)->audio ? 1 : 0;
}
TV_ENTRY const uint8_t* tvmovie_frame_at(void* player, int64_t ms, int* changed, int wait) {
  bool c = false;
  const uint8_t* picture = FrameAt(P(player), ms, &c, wait != 0);
  if (changed) *changed = c ? 1 : 0;
  return picture;
}
TV_ENTRY size_t tvmovie_take_sound(void* player, int16_t* out, size_t frames, int wait) {
  return TakeSound(P(player), out, frames, wait != 0);
}
TV_ENTRY void tvmovie_drop_sound(void* player) { DropSound(P(player)); }
TV_ENTRY int tvmovie_sound_finished(void* player) { return SoundFinished(P(player)) ? 1 : 0; }
TV_ENTRY int tvmovie_ended(void* player, int64_t ms) { return Ended(P(player), ms) ? 1 : 0; }
TV_ENTRY int64_t tvmovie_duration(const void* player) { return Duration(static_cast<const MoviePlayer*>(player)); }

// The entry types the engine binds them as.
static_assert(std::is_same_v<decltype(&tvmovie_open), MovieOpenFn> &&
              std::is_same_v<decltype(&tvmovie_close), MovieCloseFn> &&
              std::is_same_v<decltype(&tvmovie_has_sound), MovieHasSoundFn> &&
              std::is_same_v<decltype(&tvmovie_frame_at), MovieFrameAtFn> &&
              std::is_same_v<decltype(&tvmovie_take_sound), MovieTakeSoundFn> &&
              std::is_same_v<decltype(&tvmovie_drop_sound), MovieDropSoundFn> &&
              std::is_same_v<decltype(&tvmovie_sound_finished), MovieSoundFinishedFn> &&
              std::is_same_v<decltype(&tvmovie_ended), MovieEndedFn> &&
              std::is_same_v<decltype(&tvmovie_duration), MovieDurationFn>);
