// Present but empty until the notification-icon command lands.
#include "frame/tray_icon.h"

void WinTrayRemoveIcon() {}
