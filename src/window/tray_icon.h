// The notification-area icon.
#pragma once
#include "window/desktop.h"
