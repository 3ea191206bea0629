// The script host's tasks on content spaces: a custom content space made from a 3D model, whose
// model and matrix files may come from a loaded installation file.
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/api/core_runtime.h"
#include "core/imaging/model3d/content_space.h"
#include "core/runtime/base/error_numbers.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_params.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;

constexpr int kErrNothing = 1;
constexpr int kErrMissing = 5;
constexpr int kErrNotFound = 21;
constexpr int kErrMember = 74;
constexpr int kErrNotLoaded = 109;

// Stands in for each side by itself: a task with width 1920 and height 0 gets a space of 1920 by
// 3072.
constexpr int32_t kDefaultSpaceSize = 3072;
// Half the side of the default model rectangle: left and bottom become -1000, right and top 1000,
// so it is centred on the origin.
constexpr float kDefaultModelExtent = 1000.0f;
constexpr const char* kDefaultSpaceName = "extern Model";
constexpr const char* kDefaultMatrixNode = "ModelTransform/Matrix4x4";

// The model-use word: the mesh is always built; the other bits follow the script.
constexpr int32_t kUseBuildMesh = 0x1;
constexpr int32_t kUseSuppressRootTrans = 0x2;
constexpr int32_t kUseVolatileModel = 0x40;
constexpr int32_t kUseTransposeMatrix = 0x80;

template <size_t N>
void CopyText(char (&to)[N], const char* from) {
  // snprintf terminates within N and cuts what is longer, so an overlong name is shortened rather
  // than refused.
  std::snprintf(to, N, "%s", from);
}

}  // namespace

// Searches in load order with an exact, case-sensitive compare, so of two files with the same name
// the first one loaded is found. The pointer stays owned by installationFiles; null means no
// match.
CLWSWS_INI_FileParserBase* CLWSA_ScriptHost::FindInstallationFile(const char* name) const {
  for (const auto& file : installationFiles) {
    if (std::strcmp(file->name, name) == 0) return file.get();
  }
  return nullptr;
}

// A file of a content-space task: a variable goes through the installation files, any other text
// is taken as it stands. 1 with the path in out; 0 with the error (21 unresolved, or an empty
// result when emptyAllowed is false; 5 a text that does not fit).
int CLWSA_ScriptHost::ResolveModelFile(const char* text, bool emptyAllowed, char (&out)[260],
                                       int* error) {
  // Cleared first so that each failing return leaves an empty path behind.
  out[0] = '\0';
  const size_t length = std::strlen(text);
  if (!lw::IsScriptVariable(text, length)) {
    // The terminator needs a byte too: 259 characters still fit, 260 are refused. emptyAllowed
    // plays no part for plain text, which is why the caller tests for an empty model file itself.
    if (length >= sizeof out) return Fail(error, kErrMissing, 0);
    std::memcpy(out, text, length + 1);
    return 1;
  }
  // The first token names the installation file; the text from the cursor on is handed to that
  // file to resolve.
  size_t cursor = 0;
  char installation[72];
  if (lw::NextVariableToken(&cursor, text, length, installation, sizeof installation) == 0) {
    return Fail(error, kErrMissing, 0);
  }
  CLWSWS_INI_FileParserBase* file = FindInstallationFile(installation);
  const void* resolved = nullptr;
  if (file == nullptr || file->ResolveVariable(&resolved, text + cursor, length - cursor) != 1 ||
      resolved == nullptr) {
    return Fail(error, kErrNotFound, 0);
  }
  const char* path = static_cast<const char*>(resolved);
  if (std::strlen(path) >= sizeof out) return Fail(error, kErrMissing, 0);
  if (path[0] == '\0' && !emptyAllowed) return Fail(error, kErrNotFound, 0);
  // Copied into the caller's buffer so that the path does not depend on storage held by the
  // installation file.
  std::memcpy(out, path, std::strlen(path) + 1);
  return 1;
}

// Does its whole work in this one call and ends done or failed, without waiting, so CheckTask has
// no answer to examine for it.
int CLWSA_ScriptHost::TaskCreateContentSpace(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (header.subtype != lw::LWSWS_SUBTYPE_3DMODEL) return Fail(error, kErrNothing, kTaskDone);
  lw::SLWSWS_ScriptModelParam param;
  if (ParamNode(*task)->ReadModelParam(&param) != 1) return Fail(error, kErrNotLoaded, kTaskFailed);
  if (param.modelFile[0] == '\0') return Fail(error, kErrMissing, kTaskFailed);
  char modelFile[260];
  char matrixFile[260];
  // A model must resolve to a path, while an empty matrix file is accepted. The test stops at the
  // first failure, so the error belongs to the file that caused it.
  if (ResolveModelFile(param.modelFile, false, modelFile, error) != 1 ||
      ResolveModelFile(param.matrixFile, true, matrixFile, error) != 1) {
    return kTaskFailed;
  }
  auto space = std::make_unique<lw::SLWContentSpace>();
  lw::SLWContentSpaceHeader& h = space->header;
  h.kind = lw::kContentSpaceTexture;
  CopyText(h.name, header.name[0] != '\0' ? header.name : kDefaultSpaceName);
  h.width = param.cntSpaceW > 0 ? param.cntSpaceW : kDefaultSpaceSize;
  h.height = param.cntSpaceH > 0 ? param.cntSpaceH : kDefaultSpaceSize;
  h.defaultModelLeft = -kDefaultModelExtent;
  h.defaultModelTop = kDefaultModelExtent;
  h.defaultModelRight = kDefaultModelExtent;
  h.defaultModelBottom = -kDefaultModelExtent;
  lw::SLWModel3D& model = space->model;
  CopyText(model.name, modelFile);
  CopyText(model.transMatName, matrixFile);
  // Follows the resolved path and not the script text: a variable that resolves to an empty path
  // also switches the matrix off.
  model.bUseTransMat = matrixFile[0] != '\0' ? 1 : 0;
  CopyText(model.transMatNode, param.matrixNode[0] != '\0' ? param.matrixNode : kDefaultMatrixNode);
  // A negative mode leaves the value the new model was constructed with.
  if (param.cullMode >= 0) model.tForceCullMode = param.cullMode;
  for (int i = 0; i < 3; ++i) {
    model.placement.scale[i] = param.posScale[i];
    model.placement.basePoint[i] = param.translate[i];
    model.placement.rotation[i] = param.rotate[i];
  }
  // With root suppression and transposing set but not volatile, the word is 0x1 | 0x2 | 0x80 =
  // 0x83.
  model.placement.fCreateMesh = kUseBuildMesh |
                                (param.bSuppressRootTrans != 0 ? kUseSuppressRootTrans : 0) |
                                (param.bVolatileModel != 0 ? kUseVolatileModel : 0) |
                                (param.bTransposeTransMat != 0 ? kUseTransposeMatrix : 0);
  if (core == nullptr || core->frontend.SetContentSpace(*space, timeout) != 1) {
    return Fail(error, kErrMember, kTaskFailed);
  }
  return Fail(error, kErrNothing, kTaskDone);
}

}  // namespace LWRunTimeEnvironement
