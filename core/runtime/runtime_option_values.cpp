#include "core/runtime/runtime_option_values.h"

namespace lw {

constinit SLWRuntimeOptionValues GlobalRuntimeOptions{};

}  // namespace lw
