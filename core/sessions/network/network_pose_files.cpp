/*
 * Turns the pose record a core computed for a display into two files in the pose folder.
 * WriteDisplayPoseFile checks the display and the request, extends the display's own pose buffer
 * with the blend image and then the mapping, writes the projector pose file from fields at fixed
 * offsets and last commits the whole buffer as the display pose file. The steps after that check
 * rely on the buffer holding at least kRecordSize bytes.
 */
#include "core/sessions/network/network_pose_files.h"

#include <cstring>
#include <new>

#include "core/formats/projector_pose_file.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/display_pose_record.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr size_t kRecordSize = static_cast<size_t>(lw::kDisplayPoseSize);
constexpr size_t kDescriptorSize = 128;
// The descriptor is copied raw into the record, so its size is part of the file layout: 2632 + 128
// = 2760, exactly where the second descriptor begins.
static_assert(sizeof(lw::SLWImageDesc) == kDescriptorSize);

int Fail(int* err, int code) {
  *err = code;
  return -1;
}

std::string WithSeparator(const std::string& folder) {
  // An empty folder stays empty, so the resulting name stays relative instead of starting at the
  // root.
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

// The zero-terminated wide text at [begin, end) of the record; the end bounds a text the core
// left unterminated.
std::string WideText(const std::vector<uint8_t>& record, size_t begin, size_t end) {
  std::u16string text;
  for (size_t at = begin; at + 1 < end; at += 2) {
    // The low byte comes first: 0x41 0x00 gives 'A'.
    const char16_t c = static_cast<char16_t>(record[at] | (record[at + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return lwos::Utf16ToUtf8(text);
}

std::string CoreName(const std::vector<uint8_t>& record) {
  const char* name = reinterpret_cast<const char*>(record.data() + kPoseRecordCoreNameAt);
  // A name that fills its 72 bytes has no terminator, hence the bounded length.
  return std::string(name, strnlen(name, 72));
}

bool UsablePoseImage(const lw::SLWImage* image) {
  // The plane count is tested here, before planes[0] is touched below.
  if (image == nullptr || image->desc.Width <= 0 || image->desc.Height <= 0 ||
      image->desc.tChannel != 3 || image->desc.ChnPerPx <= 2 || image->planes.count < 1)
    return false;
  return lw::PlaneMatchesDesc(image->desc, image->planes[0]);
}

void WriteProjectorPose(const SLWNetPoseFileRequest& request, const std::vector<uint8_t>& record) {
  const std::string path =
      ProjectorPoseFileName(request.folder, record, request.options.fileExtension);
  lw::SLWPoseFileWriteRequest write{};
  // A path that does not fit together with its terminator gives no projector pose file, and the
  // caller is not told.
  if (path.size() >= sizeof(write.path)) return;
  std::memcpy(write.path, path.c_str(), path.size() + 1);
  // At most size - 1 characters are copied, so the zero left by write{} still ends a longer root
  // name.
  std::strncpy(write.rootName, request.options.rootName.c_str(), sizeof(write.rootName) - 1);
  write.bWithIntrinsic = request.options.bWithIntrinsic;
  write.bSymmetricFrustrum = request.options.bSymmetricFrustrum;
  write.bClearedDistorsion = request.options.bClearedDistorsion;
  write.bTransposed = request.options.bTransposed;
  lw::SLWPoseRecord pose;
  lw::SLWIntrinsicParameter intrinsics;
  std::memcpy(&pose, record.data() + kPoseRecordPoseAt, sizeof(pose));
  std::memcpy(&intrinsics, record.data() + kPoseRecordIntrinsicsAt, sizeof(intrinsics));
  lw::WriteProjectorPoseFile(&pose, &write, &intrinsics);
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  lw::AtomicFile file(path.c_str());
  if (file.stream() == nullptr) return false;
  // A short write returns before Commit, so an older file of that name stays.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
  return file.Commit();
}

// A name part that came from a remote core stays one part of one file name in the pose folder.
std::string FileNamePart(std::string text) {
  for (char& c : text)
    if (c == '/') c = '_';
  return text;
}

}  // namespace

std::string DisplayPoseFileName(const std::string& folder, size_t position) {
  return WithSeparator(folder) + "DisplayPose" + std::to_string(position) + ".dpp";
}

std::string ProjectorPoseFileName(const std::string& folder, const std::vector<uint8_t>& record,
                                  const std::string& extension) {
  if (record.size() < kRecordSize) return {};
  return WithSeparator(folder) + "Pose_[" +
         FileNamePart(WideText(record, kPoseRecordTitleAt, kPoseRecordTitleEnd)) + "]_[" +
         FileNamePart(CoreName(record)) + "]." + extension;
}

int AppendPoseImage(std::vector<uint8_t>* buffer, size_t descriptorAt, const lw::SLWImage* image) {
  if (buffer->size() < kRecordSize || !UsablePoseImage(image)) return 0;
  const lw::SLWImageBuffer* plane = image->planes[0];
  try {
    buffer->insert(buffer->end(), plane->data, plane->data + image->desc.BytPerBm);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Comes after the insert, which may move the buffer's memory; when the insert runs out of
  // memory, the record keeps its old descriptor.
  std::memcpy(buffer->data() + descriptorAt, &image->desc, kDescriptorSize);
  return 1;
}

int WriteDisplayPoseFile(const SLWNetPoseFileRequest& request, SLWNetDisplayNode* display,
                         int* err) {
  if (display == nullptr || display->compound == nullptr || display->calibrationStamp == 0 ||
      request.folder.empty() || display->poseBuffer.size() < kRecordSize)
    return Fail(err, 81);
  std::vector<uint8_t>& buffer = display->poseBuffer;
  const int blend = AppendPoseImage(&buffer, kPoseRecordImage1At, &display->blendImage);
  // Reset before the result is looked at, so the image is released on failure too.
  lw::SLWImage::Reset(&display->blendImage);
  // A null mapping counts as nothing to append (0), not as an error.
  if (blend < 0 || AppendPoseImage(&buffer, kPoseRecordImage2At, request.mapping) < 0)
    return Fail(err, 43);
  WriteProjectorPose(request, buffer);
  if (!WriteWhole(DisplayPoseFileName(request.folder, request.position), buffer))
    return Fail(err, 16);
  *err = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement
