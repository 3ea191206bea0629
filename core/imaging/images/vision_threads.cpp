#include "core/imaging/images/vision_threads.h"

#include <opencv2/core/utility.hpp>

#include <new>

#if __has_include(<oneapi/tbb/global_control.h>)
#include <oneapi/tbb/global_control.h>
#define LW_VISION_POOL_IS_TBB 1
#endif

namespace lw {

bool EndVisionWorkerThreads() {
  const int threads = cv::getNumThreads();
  // The library's own arena holds the pool: it lets go of it at no threads and takes a new one,
  // whose workers start with its first loop, at the count it had.
  cv::setNumThreads(0);
  bool ended = true;
#ifdef LW_VISION_POOL_IS_TBB
  // Waits for the workers to end; refused (false) while another arena or handle holds them.
  oneapi::tbb::task_scheduler_handle handle{oneapi::tbb::attach{}};
  ended = oneapi::tbb::finalize(handle, std::nothrow);
#endif
  cv::setNumThreads(threads);
  return ended;
}

}  // namespace lw
