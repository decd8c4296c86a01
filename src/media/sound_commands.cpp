// The sound commands. They run on the frame's thread and never touch a channel:
// everything that does is a request to the sound thread.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "media/sound.h"
#include "platform/platform.h"
#include "resource/source_locator.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/var_store.h"
#include "script/vm.h"

namespace {
// Used for the requests whose effect the command must see before it goes on (load, play and
// pause); every other request is put without waiting, and the ring keeps their order.
void PutAndWait(ObjectNode* node, uint8_t op, int32_t value, const char* name = nullptr) {
  SndWaitDone(SndPut(node, op, value, name));
}

// Resolves the object path: 0 (node may be null), or -1 after a report.
int Resolve(const char* path, ObjectNode** node, int8_t* form) {
  // The path is normalized against the sound base path, and the form tells the callers what kind
  // of path it was: play and delete read form 1 as a group (a new group is created, or the whole
  // subtree is deleted) and any other form as a single sound.
  std::string full;
  *form = ObjNormalizePath(&full, path, gObjTrees.sound_base_path, 0);
  // A negative form is the normalizer's failure and is passed up as -1.
  if (*form < 0) return -1;
  *node = ObjFindByPath(gObjTrees.sound_root, full.c_str(), static_cast<uint8_t>(*form));
  if (!*node && *form != 0) *node = nullptr;
  return 0;
}

// The record is made before the lock is taken. The node gets it as its payload before the lock is
// let go, so the passes, which run under gGlobalLock, never find the new node without its record.
ObjectNode* Create(const char* path, uint8_t kind) {
  std::string full;
  if (ObjNormalizePath(&full, path, gObjTrees.sound_base_path, 0) < 0) return nullptr;
  SoundObjectRecord* r = SndNewRecord();
  if (!r) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  ObjectNode* node = ObjCreateChild(gObjTrees.sound_root, full.c_str(), kind, 0);
  // When the child cannot be made, the record is freed, which also takes it out of gSound.records.
  if (!node) {
    SndFreeRecord(r);
    return nullptr;
  }
  node->payload = r;
  return node;
}

// id 2: unload what plays, locate the file and load it. 1 when the command
// goes on, 0 when it ends quietly, -1 after a report.
int LoadArgument(const CmdArgs& args, ObjectNode* node, SoundObjectRecord* r) {
  namespace a = arg::sound_play;
  // A file argument on a sound that is not unloaded first unloads it and waits until the state
  // reads unloaded. When the ring is full, the unload is dropped and no wait is made.
  if (r->state != kSndUnloaded && SndPut(node, kSndOpUnload, 0) >= 0) SndWaitUnloaded(r);
  const char* name = args.Text(a::kFile);
  SourceItem item;
  std::string located;
  // A negative result is an error already reported; a positive one ends the command quietly. Only
  // the type code and the located path are used further on, because the sound thread reads the
  // file itself by that path, so the item's data is freed at once.
  int found = SrcLocateDefaultExt(&item, &located, name, kMediaSound);
  std::free(item.data);
  if (found < 0) return -1;
  if (found > 0) return 0;
  {
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    // The type is written under the lock because the sound thread reads it. Any other type code
    // leaves it as it was and is reported just below.
    if (item.type_code == kTypeWav) r->type = kSndTypeWav;
    else if (item.type_code == kTypeOgg) r->type = kSndTypeOgg;
  }
  if (item.type_code != kTypeWav && item.type_code != kTypeOgg) {
    ErrReportScriptF(kErrUnsupportedType, 1, {CommandName(kSlotSoundPlay), name});
    return -1;
  }
  // The located path travels in the request; a path longer than the request's field is flagged
  // there, so that the load fails instead of loading a cut-off name.
  PutAndWait(node, kSndOpLoad, 0, located.c_str());
  return 1;
}
}  // namespace

int CmdArgsOnly88(const CmdArgs& args) {
  if (args.Decode(kSlotSound88)) return -1;
  return 0;
}

int CmdSoundPlay(const CmdArgs& args) {
  if (args.Decode(kSlotSoundPlay)) return -1;
  // With sound off, the arguments are still decoded, so a decode failure still returns -1, but no
  // object is touched.
  if (!gGameConfig.sound_on) return 0;
  namespace a = arg::sound_play;
  // Script integers are 64-bit; requests carry 32 bits, so values are read saturated.
  ObjectNode* node = nullptr;
  int8_t form = 0;
  const char* path = args.Text(a::kPath);
  if (Resolve(path, &node, &form) != 0) return -1;
  const bool has_file = args.Has(a::kFile);
  // A missing group path creates an empty group, which must come without a file. A missing sound
  // path is only created when a file is given; otherwise the command ends quietly.
  if (!node) {
    if (form == 1) {
      if (has_file) return ErrReportScript(kErrSoundGroupFile, 1);
      if (!(node = Create(path, kObjGroup))) return -1;
    } else {
      if (!has_file) return 0;
      if (!(node = Create(path, kObjLeaf))) return -1;
    }
  }
  SoundObjectRecord* r = SndRecordOf(node);
  if (!r) return 0;
  // A group has no volume of its own to play through (its level and fades act
  // on its children), so it takes no file, whether it is new or not.
  if (has_file && node->kind == kObjGroup) return ErrReportScript(kErrSoundGroupFile, 1);
  if (has_file) {
    int go = LoadArgument(args, node, r);
    if (go <= 0) return go;
  }
  // The enable byte is stored directly, and a SetVolume with the current level follows, so the
  // thread recomputes the channel's volume with the new enable (a disabled chain gives volume 0).
  // The same request also resets the target and previous target to that level.
  if (args.Has(a::kEnable)) {
    int32_t level;
    {
      std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
      r->enable = static_cast<int8_t>(args.Int32(a::kEnable));
      level = r->level;
    }
    SndPut(node, kSndOpSetVolume, level);
  }
  // The requests are put in this order because the thread runs them in ring order: start, loop
  // points, loops, pan and pitch are all in place before the play of the same command reads them.
  static const std::array<std::pair<int, uint8_t>, 3> kPositions = {
      {{a::kStart, kSndOpSetStart}, {a::kLoopstart, kSndOpSetLoopStart}, {a::kLoopend, kSndOpSetLoopEnd}}};
  for (auto [id, op] : kPositions)
    if (args.Has(id)) SndPut(node, op, args.Int32(id));
  if (args.Has(a::kLoops)) {
    {
      std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
      // tracker_loops is written here for the position tracker and the query. The thread applies
      // the request's count to decoder_loops only when the sound is loaded.
      r->tracker_loops = args.Int32(a::kLoops);
    }
    SndPut(node, kSndOpSetLoopCount, args.Int32(a::kLoops));
  }
  if (args.Has(a::kPan)) SndPut(node, kSndOpSetPan, args.Int32(a::kPan));
  if (args.Has(a::kPitch)) SndPut(node, kSndOpSetFrequency, args.Int32(a::kPitch));
  if (args.Has(a::kSync)) SndPut(node, kSndOpSync, 0);
  // With play, the level becomes the fade target. For example, level 128 with play 1 and fade 1000
  // fades from 0 up to 128 over 1000 ms. Without play, the level is set at once.
  if (args.Has(a::kLevel)) SndPut(node, args.Has(a::kPlay) ? kSndOpSetTarget : kSndOpSetVolume, args.Int32(a::kLevel));
  if (args.Has(a::kPlay)) {
    // Play 1 waits, so the state reads fading in when the command returns. Any other play value
    // starts a fade-out over the fade time without waiting.
    if (args.Int32(a::kPlay) == 1) PutAndWait(node, kSndOpPlay, args.Int32(a::kFade));
    else SndPut(node, kSndOpFadeOut, args.Int32(a::kFade));
  }
  // Any pause value other than 1 is sent as 0, which resumes.
  if (args.Has(a::kPause)) PutAndWait(node, kSndOpPause, args.Int32(a::kPause) == 1 ? 1 : 0);
  return 0;
}

int CmdSoundDelete(const CmdArgs& args) {
  if (args.Decode(kSlotSoundDelete)) return -1;
  ObjectNode* node = nullptr;
  int8_t form = 0;
  if (Resolve(args.Text(arg::sound_delete::kPath), &node, &form) != 0) return -1;
  if (!node) return 0;
  // A group path deletes the whole subtree; any other path deletes just the node. A path that
  // finds nothing is not an error.
  if (form == 1) SndDeleteNodeTree(node);
  else SndDeleteNode(node);
  return 0;
}

int CmdSoundQuery(const CmdArgs& args) {
  if (args.Decode(kSlotSoundQuery)) return -1;
  namespace a = arg::sound_query;
  const int rp = args.Pos(a::kResult);
  // Without a result variable there is nothing to write, so the query ends.
  if (!rp) return 0;
  const uint32_t var = args.VarIdAt(rp);
  const int64_t element = args.VarIndexAt(rp);
  ObjectNode* node = nullptr;
  int8_t form = 0;
  if (Resolve(args.Text(a::kPath), &node, &form) != 0) return -1;
  SoundObjectRecord* r = SndRecordOf(node);
  if (!r) {
    const VariableRecord* rec = VarRecord(var);
    // With no sound at the path, a text variable receives an empty string and any other variable
    // receives 0.
    if (rec && rec->type == kVarText) VarSetStringElement(var, element, "");
    else VarSetNumberElement(var, element, 0);
    return 0;
  }
  // When any of these items is given, only the first of them in this list is answered and the
  // query ends. Otherwise every given item of kEach writes to the same element in turn, so the
  // last one given in that list's order is what remains.
  static const int kFirstOf[] = {a::kLoaded, a::kEnable, a::kPlaying, a::kPause, a::kLevel, a::kPan, a::kPitch};
  auto number = [&](int id) -> int64_t {
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    switch (id) {
      case a::kLoaded: return r->type > 0 ? 1 : 0;
      case a::kEnable: return r->enable;
      // Playing covers fading in, playing and fading out (every state from kSndFadingIn up).
      case a::kPlaying: return r->state >= kSndFadingIn ? 1 : 0;
      case a::kPause: return r->pause;
      case a::kLevel: return r->level;
      case a::kPan: return r->pan;
      case a::kPitch: return r->pitch;
      case a::kType: return r->type;
      case a::kStart: return r->start_ms;
      case a::kLoopstart: return r->loop_start_ms;
      case a::kLoopend: return r->loop_end_ms;
      case a::kLoops: return r->tracker_loops;
      case a::kDone: return r->loops_done;
      case a::kPosition:
        // Position in ms from the bytes the tracker counted. For example, 44100 bytes played at
        // 88200 bytes per second gives 500.
        return r->bytes_per_second ? static_cast<int64_t>(r->bytes_played * 1000 / r->bytes_per_second) : 0;
      case a::kLength: return r->length_ms;
      case a::kChannels: return r->format.channels;
      case a::kBits: return r->format.bits;
      case a::kRate: return r->format.rate;
      case a::kPeek: return SndPeekLevel(r, false);
      case a::kPeekstereo: return SndPeekLevel(r, true);
      case a::kDecode: return r->decode_kind;
    }
    return 0;
  };
  for (int id : kFirstOf)
    if (args.Has(id)) {
      VarSetNumberElement(var, element, number(id));
      return 0;
    }
  static const int kEach[] = {a::kType,  a::kFile, a::kStart,    a::kLoopstart,  a::kLoopend,
                              a::kLoops, a::kDone, a::kPosition, a::kLength,     a::kChannels,
                              a::kBits,  a::kRate, a::kPeek,     a::kPeekstereo, a::kDecode};
  for (int id : kEach) {
    if (!args.Has(id)) continue;
    if (id == a::kFile) {
      std::string name;
      {
        std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
        // The name is copied under the lock because the sound thread rewrites it on load and
        // unload.
        name = r->name;
      }
      VarSetStringElement(var, element, name.c_str());
    } else {
      VarSetNumberElement(var, element, number(id));
    }
  }
  return 0;
}

void SndRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotSound88, CmdArgsOnly88},
      {kSlotSoundPlay, CmdSoundPlay},
      {kSlotSoundDelete, CmdSoundDelete},
      {kSlotSoundQuery, CmdSoundQuery},
  };
  ScriptBindCommands(kBindings);
}
