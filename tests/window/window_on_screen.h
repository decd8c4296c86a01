// What a test of window 0's size checks once the window has been sized: the
// client, its frame inside the work area, the sizes the picture is shown at,
// and the whole picture reaching the client's four corners.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/layer.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "render/present.h"
#include "render/render.h"
#include "window/window.h"

// Window 0 (context c, logical picture lw x lh) has a client of want_w x
// want_h with its frame inside d's work area, and shows the picture whole.
inline void ExpectWindowWholeOnTheWorkArea(WindowContext* c, const PlatDisplayInfo& d, int lw, int lh, int want_w,
                                           int want_h) {
  const PlatWindowState s = PlatWindowGetState(c->handle);
  EXPECT_EQ(s.width, want_w);
  EXPECT_EQ(s.height, want_h);
  const WinRect frame = WinAdjustRect(WinRect{s.x, s.y, s.x + s.width, s.y + s.height}, c->style, c->ex_style);
  EXPECT_GE(frame.left, d.usable_x);
  EXPECT_GE(frame.top, d.usable_y);
  EXPECT_LE(frame.right, d.usable_x + d.usable_width);
  EXPECT_LE(frame.bottom, d.usable_y + d.usable_height);
  EXPECT_EQ(gWinState.size.client_width, want_w);
  EXPECT_EQ(gWinState.size.client_height, want_h);
  EXPECT_EQ(gRender.display_width, want_w);
  EXPECT_EQ(gRender.display_height, want_h);

  std::vector<uint8_t> pixels(static_cast<size_t>(lw) * lh * 4 + 4, 0x7F);
  LayerRecord r{};
  r.width = lw;
  r.height = lh;
  r.pixels = pixels.data();
  r.group_box[2] = lw - 1;
  r.group_box[3] = lh - 1;
  PresentWindow(c, &r);
  r.pixels = nullptr;
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatWindowReadPixels(c->handle, &shown, &w, &h));
  ASSERT_EQ(w, want_w);
  ASSERT_EQ(h, want_h);
  for (size_t at : {size_t{0}, size_t(w - 1), size_t(h - 1) * w, size_t(h) * w - 1})
    EXPECT_EQ(shown[at] & 0xFFFFFFu, 0x7F7F7Fu) << "pixel " << at;
}
