// The notification-area icon.
#pragma once

// Removes the icon when it is shown.
void WinTrayRemoveIcon();
