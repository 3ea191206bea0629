#pragma once
// The vision library's pool of worker threads, which its parallel loops start on first use and
// keep for the life of the process. The core ends it when it stops, so that a host that unloads
// the core keeps none of its threads; the next parallel loop starts the pool again.

namespace lw {

// Ends the pool's workers and keeps the library's thread count for its next loops. Only when
// nothing else in the process holds the pool (a host running loops of its own keeps it): true
// when the workers ended or there were none.
bool EndVisionWorkerThreads();

}  // namespace lw
