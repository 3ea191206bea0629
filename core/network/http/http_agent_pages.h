#pragma once
// The pages of the two scheduler agents that work without a front end: the script host
// (script.htm, scripthost.htm) and the 3D-model treatment (model3d.htm). With the key `fmt` they
// answer as HTML, otherwise as text lines ending in CR LF.
#include "core/network/http/http_server.h"

namespace lw {

int WriteScriptHostPage(const SLWHttpPageCall& call, int* err);
int WriteModel3DPage(const SLWHttpPageCall& call, int* err);

}  // namespace lw
