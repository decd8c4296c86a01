// Every script command is built: once the engine's bindings have run, no
// command slot keeps the handler that reports a command as not available.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "script/command_table.h"

namespace {

TEST(CommandBindings, EveryCommandSlotHasItsHandler) {
  AppResetState();
  AppBindCommands();
  std::string unbound;
  for (int slot = 0; slot < kCommandSlotCount; ++slot)
    if (gCommandHandlers[static_cast<size_t>(slot)] == CmdNotAvailableHandler(slot))
      unbound += " " + std::to_string(slot);
  EXPECT_EQ(unbound, "") << "slots still not available:" << unbound;
  AppResetState();
}

}  // namespace
