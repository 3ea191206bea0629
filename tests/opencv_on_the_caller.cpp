// Linked into every test program of a ThreadSanitizer build. OpenCV's parallel loops run on
// TBB's pool, whose hand-overs the sanitizer cannot see (TBB is not instrumented): every band a
// worker ran would be reported against the caller's next use of the same memory, often with the
// worker's stack lost, so that no suppression can match it. Here the loops run on the caller.
// OpenCV reads OPENCV_FOR_THREADS_NUM only when asked for its default, so the number is set.
#include <opencv2/core/utility.hpp>

namespace {

const bool kLoopsOnTheCaller = [] {
  cv::setNumThreads(1);
  return true;
}();

}  // namespace
