// The script commands of every subsystem, bound into the script machine's command
// table once at start-up. A command slot that no subsystem binds keeps the
// handler that reports it as not available yet.
#include "app/app.h"
#include "app/frame_loop.h"
#include "files/files.h"
#include "media/media.h"
#include "image/layer.h"
#include "image/picture.h"
#include "script/command_table.h"
#include "window/input.h"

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
  FilesSetWaitStep(AppDrainMessages);
  SndRegisterCommands();
  ImageRegisterCommands();
  MovieRegisterCommands();
  // A released layer must not stay named by the window drag or a Theora movie.
  gLayers.release_hook = ForgetReleasedLayer;
}
