/*
 * Defines the one shared record set for the four windows and their script events.
 */
#include "core/window_context.h"

WindowRecords gWinRecords;
