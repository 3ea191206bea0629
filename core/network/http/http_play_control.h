#pragma once
// The play control page of the HTTP control server: a presenter's playlist as HTML
// (playcontrol.htm) or as short machine-readable text (player.htm).
#include "core/network/http/http_server.h"

namespace lw {

// Error numbers of the page.
inline constexpr int kPlayErrNoPresenter = 7;
inline constexpr int kPlayErrUnknownStatus = 79;
// A member of the presenter's GUI relay could not be read or written.
inline constexpr int kPlayErrRelay = 74;

int WritePlayControlPage(const SLWHttpPageCall& call, bool html, int* err);
int WritePlayControlHtml(const SLWHttpPageCall& call, int* err);
int WritePlayerText(const SLWHttpPageCall& call, int* err);

}  // namespace lw
