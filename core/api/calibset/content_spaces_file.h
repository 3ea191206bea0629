#pragma once
// LWContentSpaces.ini: the custom content spaces as an XML text in the process code page with
// CR LF line ends, a fixed comment documenting the format and one terminating zero byte.
#include <string>

#include "core/imaging/model3d/content_space.h"

namespace lw {

inline constexpr char kContentSpacesFileName[] = "LWContentSpaces.ini";

// The whole file as it goes to disk: CR LF line ends and the final zero byte.
std::string BuildContentSpacesFile(const SLWContentSpaceList& list);

}  // namespace lw
