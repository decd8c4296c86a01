// Present but empty until the notification-icon command lands.
#include "window/tray_icon.h"

void WinTrayRemoveIcon() {}
