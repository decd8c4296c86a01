// The script commands of every subsystem, bound into the script machine's command
// table once at start-up. A command slot that no subsystem binds keeps the
// handler that reports it as not available yet.
#include "app/app.h"
#include "app/frame_loop.h"
#include "files/files.h"
#include "media/emote.h"
#include "media/media.h"
#include "image/layer.h"
#include "image/picture.h"
#include "render/image_edit.h"
#include "script/command_table.h"
#include "window/desktop.h"
#include "window/input.h"
#include "window/window_commands.h"
#include "window/system_command.h"

namespace {
void ForgetReleasedLayer(ObjectNode* node, LayerRecord* record) {
  InputForgetLayer(node, record);
  MovieTheoraForgetLayer(node);
}
}  // namespace

void AppBindCommands() {
  ScriptRegisterCommands();
  // One line per subsystem whose commands are built, in layer order.
  FilesRegisterCommands();
  FilesSetWaitStep(AppModalStep);
  SndRegisterCommands();
  EmoteRegisterCommands();
  FlashRegisterCommands();
  ImageRegisterCommands();
  WinRegisterCommands();
  ImageEditRegisterCommands();
  DesktopRegisterCommands();
  // A copied layer takes its animation player along: the middleware's list of
  // player records follows it.
  gImageEdit.player_moved = [](LayerRecord* from, LayerRecord* to) {
    for (LayerRecord*& p : gEmote.players)
      if (p == from) p = to;
  };
  SysRegisterCommands();
  gSystemCmd.wait_step = AppModalStep;
  MovieRegisterCommands();
  // A released layer must not stay named by the window drag or a Theora movie.
  gLayers.release_hook = ForgetReleasedLayer;
}
