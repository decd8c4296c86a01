// Presentation: a window's root layer picture put into its window, 1:1 (only
// the changed box) or scaled to the display size through the screen image with
// a nearest-neighbour or a bilinear stretcher, optionally over the workers.
#pragma once
#include <cstdint>

struct WindowContext;
struct LayerRecord;

void PresentWindow(WindowContext* window, LayerRecord* record);

// Nearest neighbour: source rectangle (x1, y1)-(x2, y2) of src (src_w x src_h)
// into dst (dst_w x dst_h), rows over the workers.
void PresentStretchNearestJobs(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t src_w, int32_t src_h, int32_t dst_w, int32_t dst_h);
// Bilinear; coordinates and the destination size in hundredths, on the
// calling thread. PresentStretchBilinearOwnTables keeps tables of its own (it
// presents beside the frame thread, whose resizing uses the shared ones);
// PresentStretchBilinear uses the shared tables; PresentStretchBilinearJobs
// spreads the rows over the workers and rounds the vertical blend its own way.
void PresentStretchBilinearOwnTables(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     int32_t src_w, int32_t src_h, int32_t dst_w100, int32_t dst_h100);
void PresentStretchBilinear(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t src_w, int32_t src_h, int32_t dst_w100, int32_t dst_h100);
void PresentStretchBilinearJobs(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                int32_t src_w, int32_t src_h, int32_t dst_w100, int32_t dst_h100);
// The fraction curve of the bilinear stretchers.
uint8_t PresentSharpen(int fraction);
void PresentRegister();
