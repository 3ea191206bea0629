// Library-wide state of the core that has no other home yet.
#include "core/api/lw_api.h"
