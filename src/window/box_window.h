// The engine's message boxes: a window of their own, drawn with the engine's
// text drawing (so a Japanese text reads on any desktop that has the faces the
// set-up installs), with buttons, a default button, an icon, the keyboard and
// the window manager's close. A text too long for the screen wraps and scrolls.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

// Shows the box and waits for the answer (main thread; a call from another
// thread is handed to it): the id of the button pressed, the escape answer for
// Escape and the window's close, or -1 when the box cannot be shown (no face
// to draw with, no window). A quit signal ends the box with the escape answer.
int WinBoxShow(const PlatBoxRequest& request);

// What a box is drawn from (tests): the face and the font size of its text,
// and its lines after wrapping to the width.
struct FontFace;
bool WinBoxFace(FontFace* face, int* font_size);
std::vector<std::string> WinBoxWrap(const std::string& text, int width);
// The width of a text in the box's face (no mnemonics).
int WinBoxTextWidth(const std::string& text);

// Closes the box's faces (shutdown and tests).
void WinBoxResetState();
