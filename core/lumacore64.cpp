// lumacore64 is the whole static core (linked in as a whole archive) around this file; only the
// functions marked LW_API leave the library.
//
// Loading the library registers the classes of the higher folders that the lower ones make by
// name or type number, so that the first LWInit finds them.
#include "core/imaging/content/content_cache_store.h"
#include "core/output/dx_display_agent.h"
#include "core/output/output_data_set_classes.h"

namespace {

[[maybe_unused]] const int outputClassesRegistered = lw::RegisterOutputDataSetClasses();
[[maybe_unused]] const int contentCacheStoreRegistered = lw::RegisterContentCacheStore();
[[maybe_unused]] const int dxDisplayAgentRegistered =
    LWRunTimeEnvironement::RegisterDxDisplayAgent(nullptr);

}  // namespace
