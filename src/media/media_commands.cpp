// Command handlers of media playback (sound, movies, Flash, animation players):
// present and empty until their commands are built.
#include "script/command_table.h"

int CmdEmote() { return 0; }
int CmdFlashOpen() { return 0; }
int CmdFlashClose() { return 0; }
int CmdFlashQuery() { return 0; }
int CmdMoviePlay() { return 0; }
int CmdMovieStop() { return 0; }
int CmdMovieQuery() { return 0; }
int CmdTheoraPlay() { return 0; }
int CmdTheoraClose() { return 0; }
int CmdMovieQueryEx() { return 0; }
int CmdArgsOnly76() { return 0; }
int CmdArgsOnly88() { return 0; }
int CmdSoundPlay() { return 0; }
int CmdSoundDelete() { return 0; }
int CmdSoundQuery() { return 0; }
