#include "core/runtime/records/runtime_option_values.h"

namespace lw {

constinit SLWRuntimeOptionValues GlobalRuntimeOptions{};

}  // namespace lw
