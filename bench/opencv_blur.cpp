// OpenCV's blurs for the image-edit benchmark, in a unit of their own: OpenCV
// declares a global name that the engine's span-kernel header also uses.
#include <opencv2/imgproc.hpp>

#include <cstdint>

void OpenCvBlur(const uint32_t* src, uint32_t* dst, int w, int h, int window, bool gaussian) {
  // One thread, as the engine's side of the benchmark runs on one worker.
  static const bool one_thread = [] {
    cv::setNumThreads(1);
    return true;
  }();
  (void)one_thread;
  const cv::Mat in(h, w, CV_8UC4, const_cast<uint32_t*>(src));
  cv::Mat out(h, w, CV_8UC4, dst);
  if (gaussian) cv::GaussianBlur(in, out, cv::Size(window, window), 0);
  else cv::blur(in, out, cv::Size(window, window));
}
