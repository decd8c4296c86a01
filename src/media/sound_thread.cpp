// The sound thread and its request ring. Script commands put requests and,
// where they must, wait for them; the sound thread drains the ring, applies the
// pause rule, advances fades, tracks positions and refills the streams, all
// under gGlobalLock. On a virtual clock (and in tests) no thread runs: the frame
// runs one pass per turn and a waiting command runs passes itself, so that a
// run is the same every time.
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "media/sound.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/sound_out.h"
#include "script/script.h"
#include "script/vm.h"

SoundState gSound;

namespace {
std::thread gSoundThread;
// A waiting command gives up after this many passes of its own: an operation
// that never completes must not hang the frame.
constexpr int kMaxPassesPerWait = 256;

// Counts as ended only when the thread has left its loop. ThreadMain sets state 1 on exit, and
// SndInit sets state 0 when it starts the thread, so 0 and 255 both count as not ended. With no
// thread, a recorded error stands in for the thread's end.
bool ThreadEnded() {
  if (gSound.by_hand) return gSound.last_error != 0;
  uint8_t s = gRun.sound_thread_state;
  return s != 0 && s != 255;
}

// A fatal error ends waits at once: its message box is shown by the main thread,
// which may be the one waiting.
bool WaitMustEnd() { return gRun.quit_flag != 0 || gSound.last_error != 0 || ThreadEnded() || !gSound.ring; }

void ShowSoundError(int error) {
  std::string text = SndErrorMessage(error);
  ShowMessageBox("DEBUG Message", "%s", text.c_str());
}

// Mode -1 leaves things as they are, 1 pauses and 0 resumes. Without keep_running, sound follows
// both the pause flag and the focus of window 0. For example, with no pause flag, window 0
// inactive and nothing paused, the mode is 1. In this mode the pause flag calls SndPauseTree on
// every pass, even when already paused. With keep_running, only changes of the pause flag count.
int ApplyPauseRule(ObjectNode* tree) {
  const bool paused = gSound.focus_paused != 0;
  const WindowContext* w0 = gWinRecords.windows[0];
  const bool active = !w0 || w0->active != 0;
  const bool pause_flag = gPause.flag == 1;
  int mode = -1;
  if (!gVm.keep_running) {
    if (pause_flag) mode = 1;
    else if (!active && !paused) mode = 1;
    else if (active && paused) mode = 0;
  } else {
    if (pause_flag && !paused) mode = 1;
    else if (!pause_flag && paused) mode = 0;
  }
  if (mode < 0) return 0;
  gSound.focus_paused = mode == 1 ? 1 : 0;
  return SndPauseTree(tree, mode);
}

// SndRunOp's result decides the head request. A negative result ends the pass with that error.
// Zero leaves the request at the head, not done, so the next pass tries it again. A positive
// result marks it done and moves on. A request whose target was cleared by SndDeleteNode is marked
// done without running.
int DrainRequests() {
  while (gSound.read != gSound.write) {
    SoundRequest& q = gSound.ring[gSound.read];
    if (q.target) {
      int r = SndRunOp(gSound.read);
      if (r < 0) return r;
      if (r == 0) return 0;
    }
    q.done = 1;
    gSound.read = (gSound.read + 1) % kSndRingSize;
  }
  return 0;
}

// Polls every 3 ms while requests wait and every 20 ms otherwise. The loop stops when a pass asks
// to stop, either on quit or on error. Sounds are then stopped, and state 1 is set for
// ThreadEnded.
void ThreadMain() {
  PlatLowerThreadPriority();
  for (;;) {
    PlatSleepMs(gSound.read != gSound.write ? 3 : 20);
    if (SndThreadPass() != 0) break;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    PlatSleepMs(20);
  }
  SndStopAll();
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  gRun.sound_thread_state = 1;
}

// Walks children depth first and siblings in turn, dropping each pointer without freeing it.
// SndResetState frees the records afterwards through gSound.records.
void ForgetPayloads(ObjectNode* n) {
  for (; n; n = n->next_sibling) {
    ForgetPayloads(n->first_child);
    n->payload = nullptr;
  }
}
}  // namespace

// Unused slots in an entry's codes are zero and are skipped. A code not in the table gets the
// general internal-error text. The number is printed without its sign, so -1030 prints as 1030.
// Text beyond the 1,024-byte buffer is cut off.
std::string SndErrorMessage(int error) {
  struct Entry {
    int codes[6];
    const char* text;
  };
  static const Entry kTable[] = {
      {{-1, -310, -330, -410, -430, -1010}, "エラー番号：%d\n\nサウンドバッファがありませんでした。"_sj},
      {{-110, -120, -440}, "エラー番号：%d\n\nサウンド再生エラーです。"_sj},
      {{-320, -340, -420}, "エラー番号：%d\n\nサウンド再生位置取得エラーです。"_sj},
      {{-1020}, "エラー番号：%d\n\nファイルが開けませんでした。"_sj},
      {{-1030}, "エラー番号：%d\n\noggファイルとして正しく認識できませんでした。"_sj},
      {{-1040}, "エラー番号：%d\n\nシークできないoggファイルでした。"_sj},
      {{-1050}, "エラー番号：%d\n\noggファイルの詳細を取得できませんでした。"_sj},
      {{-1060, -1080}, "エラー番号：%d\n\nDirectSoundバッファエラーです。"_sj},
      {{-1070, -1090}, "エラー番号：%d\n\nDirectSoundバッファが確保できませんでした。"_sj},
      {{-1120}, "エラー番号：%d\n\nDirectSoundバッファ作成エラーです。"_sj},
      {{-2020, -3020}, "エラー番号：%d\n\noggファイルをシークできませんでした。"_sj},
      {{-2010, -3010}, "エラー番号：%d\n\noggファイルを正しく開けませんでした。"_sj},
      {{-3030}, "エラー番号：%d\n\nサウンドバッファに書き込みできませんでした。"_sj},
      {{-3040}, "エラー番号：%d\n\nサウンドバッファをロックできませんでした。"_sj},
      {{-3050}, "エラー番号：%d\n\nサウンドバッファをアンロックできませんでした。"_sj},
      {{-90001, -90002}, "エラー番号：%d\n\noggデコードエラーです。"_sj},
  };
  if (error == -1045) return "複数曲連結OGGには対応していません。"_sj;
  const char* format =
      "エラー番号：%d\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\nこのエラーが発生した場合、宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。"_sj;
  for (const Entry& e : kTable)
    for (int c : e.codes)
      if (c != 0 && c == error) format = e.text;
  char buf[1024];
  std::snprintf(buf, sizeof buf, format, error < 0 ? -static_cast<long long>(error) : static_cast<long long>(error));
  return buf;
}

// ---- Device ---------------------------------------------------------------------------
int SndCreateDevice() {
  // Returns 1 with gSound.device set, or 0 after a message chosen from the platform's result.
  int r = PlatSoundOpen(PlatSoundDefaultOutput());
  if (r == kPlatSoundOk) {
    gSound.device = 1;
    return 1;
  }
  const char* text =
      r == kPlatSoundBusy
          ? "サウンドリソースが使用中でした。他の音楽プレーヤー等、起動、常駐しているソフトがあれば終了させてください。"_sj
      : r == kPlatSoundNoMemory
          ? "メモリ不足です。"_sj
          : "利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。"_sj;
  ShowMessageBox("サウンド初期化エラー"_sj, "%s", text);
  return 0;
}

void SndReleaseDevice() {
  // Without a thread nobody else unloads the sounds before the device goes.
  if (gSound.by_hand || gRun.sound_thread_state == 255) SndStopAll();
  PlatSoundClose();
  gSound.device = 0;
}

// Only nodes without a record get one, so calling this again keeps the existing records.
void SndAttachRootRecords(ObjectNode* root, ObjectNode* s0) {
  if (root && !root->payload) root->payload = SndNewRecord();
  if (s0 && !s0->payload) s0->payload = SndNewRecord();
}

void SndSetDrivenByHand(bool on) { gSound.by_hand = on ? 1 : 0; }
bool SndDrivenByHand() { return gSound.by_hand != 0; }

// ---- Thread -------------------------------------------------------------------------------
int SndInit() {
  // The ring is allocated once and kept across calls. Resetting the indexes drops any pending
  // requests.
  if (!gSound.ring) {
    gSound.ring = new (std::nothrow) SoundRequest[kSndRingSize]();
    if (!gSound.ring) return -1;
  }
  gSound.read = gSound.write = 0;
  if (PlatClockIsVirtual()) gSound.by_hand = 1;
  // The thread starts at most once until SndResetState clears thread_started. A virtual clock
  // never starts it.
  if (!gSound.by_hand && !gSound.thread_started) {
    gRun.sound_thread_state = 0;
    gSound.thread_started = 1;
    gSoundThread = std::thread(ThreadMain);
  }
  if (gGameConfig.sound_on && gSound.device && SndCreateRootSound() != 0) return -1;
  return 0;
}

// Returns 1 to stop, 0 to go on, and a negative code on error. The steps run in order: pause rule,
// requests, fades, positions, refills. A failing step skips the rest. The error is stored and quit
// is set; the lock is released before the message box.
int SndThreadPass() {
  std::unique_lock<std::recursive_mutex> lock(gGlobalLock);
  if (gSound.by_hand && gSound.last_error) return 1;
  ObjectNode* root = gObjTrees.sound_root;
  if (!root || !root->first_child || !gSound.ring) return gRun.quit_flag ? 1 : 0;
  ObjectNode* tree = root->first_child;
  PlatSoundPumpNull();  // the null output keeps time also when nothing plays
  int e = ApplyPauseRule(tree);
  if (e >= 0) e = DrainRequests();
  if (e >= 0) {
    SndUpdateFades(tree);
    e = SndTrackPositions(tree);
    if (e >= 0) e = SndRefillStreams(tree);
  }
  if (e < 0) {
    gSound.last_error = e;
    lock.unlock();
    ShowSoundError(e);
    gRun.quit_flag = 1;
    return e;
  }
  return gRun.quit_flag ? 1 : 0;
}

void SndFramePass() {
  if (!gSound.by_hand || !gSound.ring || gSound.last_error) return;
  // A pass that stops for quit rather than error stops the sounds here, as ThreadMain does after
  // its loop.
  if (SndThreadPass() != 0 && gRun.quit_flag && !gSound.last_error) SndStopAll();
}

void SndJoinThread() {
  if (!gSoundThread.joinable()) return;
  // Raising quit makes the thread's next pass return 1 and end its loop. The caller's own quit
  // value is restored afterwards.
  uint8_t quit = gRun.quit_flag;
  gRun.quit_flag = 1;
  gSoundThread.join();
  gRun.quit_flag = quit;
}

void SndResetState() {
  // Joining first means no pass runs while the records are freed. Clearing the payloads leaves no
  // node pointing at a freed record.
  SndJoinThread();
  {
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    if (gObjTrees.sound_root) {
      ForgetPayloads(gObjTrees.sound_root->first_child);
      gObjTrees.sound_root->payload = nullptr;
    }
    while (!gSound.records.empty()) SndFreeRecord(gSound.records.back());
  }
  PlatSoundClose();
  delete[] gSound.ring;
  gSound.ring = nullptr;
  gSound.read = gSound.write = 0;
  gSound.focus_paused = 0;
  gSound.device = 0;
  gSound.by_hand = 0;
  gSound.last_error = 0;
  gSound.thread_started = 0;
}

// ---- Requests ----------------------------------------------------------------------------
int SndPut(ObjectNode* target, uint8_t opcode, int32_t value, const char* name) {
  std::unique_lock<std::recursive_mutex> lock(gGlobalLock);
  if (!gSound.ring) return -1;
  // One slot always stays empty to tell full from empty, so the ring holds at most kSndRingSize -
  // 1 requests.
  const uint32_t next = (gSound.write + 1) % kSndRingSize;
  if (next == gSound.read) {
    // Full: the new request is dropped, and every pending one is kept.
    lock.unlock();
    ErrReport(kErrSoundQueueFull, 0);
    return -1;
  }
  const uint32_t at = gSound.write;
  SoundRequest& q = gSound.ring[at];
  q.target = target;
  q.opcode = opcode;
  q.value = value;
  q.name_too_long = 0;
  q.name[0] = 0;
  // Only a load carries a name. A name that does not fit is flagged, not cut short.
  if (opcode == kSndOpLoad && name) {
    size_t n = std::strlen(name);
    if (n >= kSndRequestName) q.name_too_long = 1;
    else std::memcpy(q.name, name, n + 1);
  }
  q.done = 0;
  gSound.write = next;
  // The slot index is what SndWaitDone takes.
  return static_cast<int>(at);
}

// With the thread, this polls every 1 ms. By hand, it runs passes itself, at most
// kMaxPassesPerWait of them.
void SndWaitDone(int index) {
  if (index < 0 || !gSound.ring) return;
  for (int passes = 0; !gSound.ring[index].done && !WaitMustEnd(); ++passes) {
    if (gSound.by_hand) {
      if (passes >= kMaxPassesPerWait) return;
      SndThreadPass();
    } else {
      PlatSleepMs(1);
    }
  }
}

// Waits in the same way as SndWaitDone, but on the record's state reaching kSndUnloaded.
void SndWaitUnloaded(SoundObjectRecord* rec) {
  for (int passes = 0; rec->state != kSndUnloaded && !WaitMustEnd(); ++passes) {
    if (gSound.by_hand) {
      if (passes >= kMaxPassesPerWait) return;
      SndThreadPass();
    } else {
      PlatSleepMs(1);
    }
  }
}

uint32_t SndPendingRequests() {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  // Wraps around the ring. With read at 5 and write at 2, the count is kSndRingSize - 3.
  return (gSound.write + kSndRingSize - gSound.read) % kSndRingSize;
}

// ---- Objects -------------------------------------------------------------------------------
int SndCreateRootSound() {
  // The root sound is a wav named " " at volume 2. Its load and play are queued in that order, and
  // the results of SndPut are not checked.
  ObjectNode* node = ObjCreateChild(gObjTrees.sound_root, "ROOT", kObjLeaf, kSndRootMark);
  if (!node) return -1;
  SoundObjectRecord* r = SndNewRecord();
  if (!r) return -1;
  node->payload = r;
  {
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    r->name[0] = ' ';
    r->name[1] = 0;
    r->type = kSndTypeWav;
  }
  SndPut(node, kSndOpSetVolume, 2);
  SndPut(node, kSndOpLoad, 0, " ");
  SndPut(node, kSndOpPlay, 0);
  return 0;
}

int SndDeleteNode(ObjectNode* node) {
  SoundObjectRecord* r = SndRecordOf(node);
  {
    // Requests still queued for it would reach a freed record.
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    if (gSound.ring)
      for (uint32_t i = gSound.read; i != gSound.write; i = (i + 1) % kSndRingSize)
        if (gSound.ring[i].target == node) gSound.ring[i].target = nullptr;
  }
  if (r) {
    int at = SndPut(node, kSndOpUnload, 0);
    if (at >= 0) SndWaitUnloaded(r);
  }
  // Requests put during the wait, including the unload itself if the wait gave up, are cleared as
  // well before the node goes.
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  if (gSound.ring)
    for (uint32_t i = gSound.read; i != gSound.write; i = (i + 1) % kSndRingSize)
      if (gSound.ring[i].target == node) gSound.ring[i].target = nullptr;
  ObjIndexRemove(node);
  ObjFreeNode(node);
  SndFreeRecord(r);  // unloads what the thread did not
  return 0;
}

int SndDeleteNodeTree(ObjectNode* node) {
  // first_child is read afresh after each deletion, so the loop ends only once deleting a child
  // removes it from the list. Groups are emptied before they are deleted.
  while (node->first_child) {
    ObjectNode* c = node->first_child;
    if (c->kind == kObjGroup) SndDeleteNodeTree(c);
    else SndDeleteNode(c);
  }
  return SndDeleteNode(node);
}
