#pragma once
// A session's edit of the GUI service's custom resources, the list the front end shows its
// resources by (the input devices' capture settings, the named compounds).
#include <functional>

namespace LWRunTimeEnvironement {

class CLWAgent;
struct SLWCustomResourceList;

// Runs edit on the custom resources under the GUI service data set's exclusive hold; edit answers
// whether it changed the list, and the root scheduler is then told, after the hold ended. Nothing
// is edited when the service or its list cannot be found, held or read.
void EditCustomResources(CLWAgent* owner,
                         const std::function<bool(SLWCustomResourceList* custom)>& edit);

}  // namespace LWRunTimeEnvironement
