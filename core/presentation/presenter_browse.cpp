// The presenter's file browse (member 7 of its interaction): the block it offers while the core
// has a name, the media of its own content folder listed into it, and another core's folder
// asked for through the network controller.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/formats/file_lists.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

// Offers a file-browse block naming the local core and answers it with a list of media files.
// Preparing the block decides through bCoreName whether browsing is possible at all. A request
// naming this core is listed at once into the block it came in, while one naming another core is
// only queued, and its reply later fills the presenter's own fileBrowse block and is written to
// pFiles. Both routes end in ListMedia, so local and remote folders are filtered alike.
constexpr lw::ELWUMA_GUICtrlTyp kCtrlFileBrowse = 28;
constexpr int32_t kBrowsePrepared = 25;
constexpr int32_t kBrowseListFolder = 15;
constexpr int32_t kBrowseValue = 14;
constexpr int kErrFolderNotConverted = 77;

// The init buffer of a file-browse block.
struct SLWFileBrowseInit {
  int32_t command;
  char coreName[72];
  int32_t status;
  int32_t value;
  int32_t listCount;  // entries in the work buffer
};
// The struct is laid over raw buffer bytes, so its size must stay put: 4 + 72 + 3 * 4 = 88.
static_assert(sizeof(SLWFileBrowseInit) == 88);

// Returns a view into the block's own buffer, valid only while that buffer lives. A longer buffer
// is accepted, a shorter one is not.
SLWFileBrowseInit* InitOf(lw::SLWUMA_GUICtrlData* block) {
  if (block == nullptr || block->type != kCtrlFileBrowse || block->initBuffer == nullptr ||
      block->initSize < sizeof(SLWFileBrowseInit)) {
    return nullptr;
  }
  return reinterpret_cast<SLWFileBrowseInit*>(block->initBuffer);
}

// Always returns 0, so callers can refuse in one statement. With a null init only the error word
// carries the code.
int Failed(int* error, int code, SLWFileBrowseInit* init = nullptr) {
  if (error != nullptr) *error = code;
  if (init != nullptr) init->status = code;
  return 0;
}

}  // namespace

void CLWSA_Presenter::PrepareFileBrowse() {
  int err = 0;
  if (core == nullptr ||
      core->frontend.GetNetworkInterfaceName(coreName, sizeof coreName, &err, timeout) != 1) {
    coreName[0] = 0;
  }
  bCoreName = coreName[0] != 0 ? 1 : 0;
  // Freed before the early return, so a block made for an earlier name does not outlive the loss
  // of that name.
  fileBrowse.Free();
  if (bCoreName == 0) return;
  SLWFileBrowseInit init{};
  init.command = kBrowsePrepared;
  std::memcpy(init.coreName, coreName, sizeof init.coreName);
  init.value = kBrowseValue;
  if (lw::CreateGUICtrlInitBuffer(&fileBrowse, kCtrlFileBrowse, &init, sizeof init) != 1) {
    // Without its block the interaction goes on without member 7.
    fileBrowse.Free();
    bCoreName = 0;
  }
}

int CLWSA_Presenter::BrowseFiles(lw::SLWUMA_GUICtrlData* block, int* error) {
  SLWFileBrowseInit* init = InitOf(block);
  if (bCoreName == 0 || init == nullptr) return Failed(error, lw::kErrBadRequest, init);
  // The length is bounded because a name may fill all 72 bytes with no terminator.
  const std::string target(init->coreName, strnlen(init->coreName, sizeof init->coreName));
  if (target.empty()) return Failed(error, lw::kErrBadArgument, init);
  if (target != coreName) {
    // The other core lists its folder; its answer comes back through the controller's replies.
    if (dsNetworkConfig == nullptr) return Failed(error, kErrPresenterNoNetwork, init);
    // The command is forwarded unchecked, since the test for kBrowseListFolder below covers only
    // the own core. A return of 1 here means queued, not listed.
    if (QueueNetCtrlRequest(dsNetworkConfig, this, init->command, 1, target.c_str(), nullptr, 0,
                            timeout) != 1) {
      return Failed(error, lw::kErrDataSetWriteFailed, init);
    }
    if (error != nullptr) *error = 0;
    return 1;
  }
  if (init->command != kBrowseListFolder) return Failed(error, lw::kErrNotSupported, init);
  if (bContentFolder == 0) return Failed(error, lw::kErrBadArgument, init);
  std::string folder;
  if (!lwos::Utf16ToUtf8Strict(contentFolder, &folder)) {
    return Failed(error, kErrFolderNotConverted, init);
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  lw::SLWArray<lwos::FindDataA> matches;
  lw::CollectFileMatches(&matches, (folder + "*.*").c_str());
  return ListMedia(block, &matches, error);
}

int CLWSA_Presenter::ListMedia(lw::SLWUMA_GUICtrlData* block, lw::SLWArray<lwos::FindDataA>* found,
                               int* error) {
  SLWFileBrowseInit* init = InitOf(block);
  if (init == nullptr) return Failed(error, lw::kErrBadRequest);
  // Folders ("." and ".." among them) are no media, whatever their names end with.
  for (int32_t i = 0; i < found->count; ++i) {
    // Blanking the name leaves no extension to match, so a folder called "takes.avi" drops out
    // while the array keeps its count.
    if ((found->data[i].dwFileAttributes & lwos::kFileAttributeDirectory) != 0) {
      found->data[i].cFileName[0] = '\0';
    }
  }
  int32_t listed = 0;
  if (found->count == 0) {
    // Nothing to filter, so a list left from an earlier request is dropped here.
    lw::DestroyGUICtrlWorkBuffer(block);
  } else if (lw::FilterMediaFiles(&listed, block, found->data, found->count) != 1) {
    init->listCount = 0;
    return Failed(error, lw::kErrArrayGrowFailed, init);
  }
  init->listCount = listed;
  init->status = 0;
  if (error != nullptr) *error = 0;
  return 1;
}

// Without a prepared block the reply is dropped and counts as handled. Otherwise the block is
// written whether the listing succeeded or not, so the failure shows in its status word.
int CLWSA_Presenter::OnBrowseReply(int32_t command, int32_t status, const char* coreName,
                                   const uint8_t* payload, uint32_t size) {
  SLWFileBrowseInit* init = InitOf(&fileBrowse);
  if (init == nullptr) return 1;
  init->command = command;
  std::memset(init->coreName, 0, sizeof init->coreName);
  std::strncpy(init->coreName, coreName, sizeof init->coreName - 1);
  init->value = kBrowseValue;
  init->listCount = 0;
  // Done before the status is looked at, so a failed reply cannot carry the previous core's files.
  lw::DestroyGUICtrlWorkBuffer(&fileBrowse);
  if (status != 0) {
    init->status = status;
    return WriteFileBrowse(fileBrowse);
  }
  lw::SLWArray<lwos::FindDataA> found;
  if (ReadFoundFiles(payload, size, &found) != 1) {
    init->status = lw::kErrArrayGrowFailed;
    return WriteFileBrowse(fileBrowse);
  }
  int error = 0;
  // The local error can be ignored because ListMedia also puts its result in the block's status.
  ListMedia(&fileBrowse, &found, &error);
  return WriteFileBrowse(fileBrowse);
}

// Returns -1 for a missing data set, a failed lock or a failed write, unlike the 0 used for
// refused requests.
int CLWSA_Presenter::WriteFileBrowse(const lw::SLWUMA_GUICtrlData& block) {
  SLWDataSetHold hold;
  if (pFiles == nullptr || hold.Lock(pFiles, true, this, timeout) != 1) return -1;
  const bool written = pFiles->WriteLocked(this, kChannelFileBrowse, &block) == 1;
  hold.Unlock(written);
  return written ? 1 : -1;
}

}  // namespace LWRunTimeEnvironement
