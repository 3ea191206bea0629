/*
 * Writes the warp maps and blend maps of a calibration's displays as binary blocks, either all in
 * one container file or as one warp file and one bitmap per display. Both writers fill the
 * compound's part of a block header once with PrepareWarpBlockHeader and then pass that same
 * header to WriteWarpBlendBlock for display after display, which refills the display's part and
 * streams the points row by row. The header, the row scratch and the stream buffer are thus shared
 * between displays, and a field or flag not reset for a display keeps the value of the one before.
 * Warp data goes through an AtomicFile and is listed only after its commit.
 */
#include "core/export/writers/warp_blend_file.h"

#include "core/export/writers/export_files.h"
#include "core/export/writers/split_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/api/displays/display_identification.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/runtime/display/display_number.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/option_records.h"
#include "platform/display/monitor_from_window.h"
#include "platform/display/randr_displays.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

// Written to the file as it lies in memory, so the order and size of the fields are the format.
// blockCount counts blend images as well as warp blocks: a display with both adds 2.
struct SLWContainerHeader {
  uint32_t magic;
  uint32_t blockCount;
  uint32_t headerSize;
  uint32_t reserved;
};
static_assert(sizeof(SLWContainerHeader) == kWarpBlendContainerBytes);

// Copies a wide text as multibyte (the system's code page is UTF-8) into a fixed field, cut at
// a character boundary; empty when the text does not convert.
template <size_t N>
void WideToField(char (&field)[N], const char16_t* text, size_t capacity) {
  // The header is reused from display to display, so the whole field is cleared, not just ended: a
  // shorter name must not leave the tail of a longer one. As at most N - 1 bytes are copied, this
  // also supplies the terminator.
  std::memset(field, 0, N);
  if (text == nullptr) return;
  // The search stops at the capacity, so a text that fills its array without a terminator is not
  // read past its end.
  std::u16string_view wide(text, std::find(text, text + capacity, u'\0') - text);
  std::string narrow;
  if (!lwos::Utf16ToUtf8Strict(wide, &narrow)) return;
  size_t length = std::min(narrow.size(), N - 1);
  // narrow[length] is the first byte dropped; if it continues a character, that character began
  // before the cut and has to go whole. "aé" is 61 C3 A9: in a field of 3 the cut at 2 meets A9,
  // steps back to C3 and leaves "a".
  while (length > 0 && length < narrow.size() &&
         (static_cast<uint8_t>(narrow[length]) & 0xC0) == 0x80) {
    --length;  // no half character at the cut
  }
  std::memcpy(field, narrow.data(), length);
}

bool IsCompoundMode(const SLWExportCalib* calib) {
  return CompoundKind(&calib->compound) != kCalibKindSingle;
}

SLWMapCoverage* Coverage(SLWExportDisplay* display) {
  return &display->coverage;
}

// The points of a warp block from a row of three-channel warp values: x, y, the validity up to
// 1.0 and what lies above it. Returns the number of points written; the caller's plain loop does
// the rest. Each step reads four floats from the point on, so the row's last point (whose fourth
// float lies beyond the row) is always left to the caller.
int32_t WarpRowPoints(const float* source, float* point, int32_t width) {
  int32_t column = 0;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1.0f);
  // Stops one point early: a row of 4 points gets 3 here and 1 in the caller's loop, a row of 1
  // gets none.
  for (; column + 1 < width; ++column, source += 3, point += 4) {
    const __m128 p = _mm_loadu_ps(source);
    const __m128 v = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
    // As the plain loop's v <= 1.0: false for NaN, which gives 1.0 and NaN.
    const __m128 inside = _mm_cmple_ps(v, one);
    // A select without a branch: where the mask is set z is v and w is 0, elsewhere z is 1.0 and w
    // is v - 1.0. So 0.5 gives 0.5 and 0, and 1.25 gives 1.0 and 0.25.
    const __m128 z = _mm_or_ps(_mm_and_ps(inside, v), _mm_andnot_ps(inside, one));
    const __m128 w = _mm_andnot_ps(inside, _mm_sub_ps(v, one));
    // The low half of p is x, y and the unpacked pair starts with z, w, so the point is stored as
    // x, y, z, w.
    _mm_storeu_ps(point, _mm_movelh_ps(p, _mm_unpacklo_ps(z, w)));
  }
#else
  (void)source;
  (void)point;
  (void)width;
#endif
  return column;
}

bool PlaneFilled(const SLWImage* image, int32_t index) {
  return SLWImageBuffer::IsFilled(SLWImage::GetPlane(image, index)) != 0;
}

// A display of the combined file: one whose warp map is filled. A blend image goes only behind
// its own display's warp block (a reader takes it as the blend of the block before it), so a
// display without warp map is left out whole.
bool HasWarpBlock(const SLWImage* image) {
  // The writers look up the blend plane after this test without checking the plane count
  // themselves, so the minimum of two planes must stay.
  return SLWImage::PlaneCount(image) >= 2 && PlaneFilled(image, kExportWarpPlane);
}

bool WriteBlendImage(FILE* file, SLWArray<uint8_t>* scratch, const SLWImage* image) {
  return WriteBmpToStream(file, scratch, image, kExportBlendPlane, 0) == 1;
}

bool CheckArguments(const SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error) {
  if (calib != nullptr && task != nullptr) return true;
  if (error != nullptr) *error = kWarpBlendErrorArguments;
  return false;
}

int Finish(int32_t* error, bool failed) {
  if (error != nullptr) *error = failed ? kWarpBlendErrorFile : 0;
  return failed ? 0 : 1;
}

// Null for a single display makes WriteWarpBlendBlock zero the colour level and clear its flag.
const float* ColourFactorsIf(bool compoundMode, const SLWExportDisplay* display) {
  return compoundMode ? display->colorFactors : nullptr;
}

// A map's rows are larger than the stream's own buffer, which would send each one to the
// system by itself: one buffer of 1 MiB takes many rows per write. The buffer is the caller's
// and must outlive the stream (the C library ignores the size of a buffer it would allocate
// itself); without memory the stream keeps its own.
constexpr size_t kLargeWriteBuffer = size_t{1} << 20;
void BufferLargeWrites(FILE* stream, std::unique_ptr<char[]>* buffer) {
  if (stream == nullptr) return;
  // Allocated at the first call and kept for later streams, so one stream must be closed before
  // the next takes the buffer. setvbuf has to come before any other operation on the stream; call
  // this right after opening.
  if (*buffer == nullptr) buffer->reset(new (std::nothrow) char[kLargeWriteBuffer]);
  if (*buffer != nullptr) std::setvbuf(stream, buffer->get(), _IOFBF, kLargeWriteBuffer);
}

}  // namespace

// Fills what is the same for all blocks of a compound and clears the rest. It must run before the
// first WriteWarpBlendBlock, which sets neither the magic nor the header size and only adds to or
// removes from the flags.
void PrepareWarpBlockHeader(SLWWarpBlockHeader* header, const SLWCalibCompound* compound) {
  std::memset(header, 0, sizeof *header);
  header->magic = kWarpBlockMagic;
  header->headerSize = kWarpBlockHeaderBytes;
  std::fill(std::begin(header->factors), std::end(header->factors), 1.0f);
  WideToField(header->compoundName, compound->PrjInfo.descStr,
              std::size(compound->PrjInfo.descStr));
  // Low word first: 0x0000000100000002 is stored as 2, 1.
  header->timeStamp[0] = static_cast<uint32_t>(compound->timeStamp);
  header->timeStamp[1] = static_cast<uint32_t>(compound->timeStamp >> 32);
  switch (CompoundKind(compound)) {
    case kCalibKindSuperCompound:
      header->compoundKind = 3.0f;
      break;
    case kCalibKindDisplayCompound:
      header->compoundKind = 2.0f;
      break;
    default:
      header->compoundKind = 1.0f;
  }
  header->flags = kWarpBlockCompoundKind;
  if ((compound->MethDesc.fDefRenderFeature & 0x10) != 0) header->flags |= kWarpBlockRenderFeature;
}

// Completes the header for one display and writes it, followed by one point of four floats per
// pixel. For a 3D block the caller sets kWarpBlock3D beforehand and passes the plane with the
// positions. A result of 0 can come after part of the block has reached the stream, so the caller
// must then drop the file.
int WriteWarpBlendBlock(SLWWarpBlockHeader* header, FILE* file, const SLWImage* image,
                        int32_t planeIndex, const SLWDeviceInfo* display,
                        const float* colourFactors, const SLWColorFactors* colourRecord,
                        const SLWMapCoverage* coverage, SLWArray<uint8_t>* scratch,
                        const SLWWarpBlendWriter* writer) {
  if (header == nullptr || file == nullptr || image == nullptr || display == nullptr ||
      scratch == nullptr || planeIndex < 0 || planeIndex >= image->planes.count) {
    return 0;
  }
  const SLWImageBuffer* plane = SLWImage::GetPlane(image, planeIndex);
  const SLWImageDesc& desc = image->desc;
  // The rows are addressed below through the description's BytPerLn, so the plane has to agree
  // with the description first.
  if (!PlaneMatchesDesc(desc, plane)) return 0;

  header->monitor = MonitorOfExportDisplay(display);
  WideToField(header->displayName, display->descStr, std::size(display->descStr));
  if (IsSplitDisplayPart(display)) {
    const int32_t split[6] = {display->splitRow,  display->splitCol,      display->splitRowQ,
                              display->splitColQ, display->splitOrgDispW, display->splitOrgDispH};
    for (int k = 0; k < 6; ++k) header->split[k] = static_cast<float>(split[k]);
    header->flags |= kWarpBlockSplitPart;
  } else {
    // Zeroed and unflagged because the previous display in this header may have been a split part.
    std::fill(std::begin(header->split), std::end(header->split), 0.0f);
    header->flags &= ~kWarpBlockSplitPart;
  }
  header->flags |= kWarpBlockPosition;
  header->position[0] = static_cast<float>(display->rDimX);
  header->position[1] = static_cast<float>(display->rDimY);
  // A negative size becomes 0 and is refused below; converted directly it would turn into a huge
  // unsigned number.
  header->width = static_cast<uint32_t>(std::max(desc.Width, 0));
  header->height = static_cast<uint32_t>(std::max(desc.Height, 0));
  // Sixteen bytes are the four floats of a point. 1920 by 1080 gives 33177600; 16384 by 16384
  // gives exactly 2^32, one more than the 32-bit size field holds, and is refused.
  const uint64_t payload = uint64_t{header->width} * 16 * header->height;
  if (payload == 0 || payload > UINT32_MAX) return 0;
  header->payloadSize = static_cast<uint32_t>(payload);

  if (colourFactors != nullptr && colourRecord != nullptr) {
    // The black level is scaled by the mean of the three factors: factors of 1 and a level of 0.04
    // give a root of 0.2. The lower bound of 0 keeps a negative product from becoming NaN.
    const float sum = colourFactors[0] + colourFactors[1] + colourFactors[2];
    header->colourLevel[0] = std::sqrt(std::max(0.0f, sum * colourRecord->blacklevel / 3.0f));
    header->colourLevel[1] = colourRecord->blDarkMaintain;
    header->colourLevel[2] = colourRecord->blBrightMaintain;
    header->flags |= kWarpBlockColourLevel;
  } else {
    std::fill(std::begin(header->colourLevel), std::end(header->colourLevel), 0.0f);
    header->flags &= ~kWarpBlockColourLevel;
  }

  if (writer != nullptr && writer->displayWarps != nullptr) {
    BuildDisplayIdentification(header->identificationXml, writer->displayWarps, header->monitor,
                               display->splitRow, display->splitCol);
  } else {
    std::memset(header->identificationXml, 0, sizeof header->identificationXml);
  }
  // The display's device path, for every display (a combined split display's without its
  // part's segment), cut to the field with its terminator.
  std::memset(header->devicePath, 0, sizeof header->devicePath);
  const char16_t* path = display->uidStr;
  const size_t length = std::find(path, path + std::size(display->uidStr), u'\0') - path;
  // At most the field's size less one is copied into the cleared field, so its last character
  // stays zero.
  std::copy(path, path + std::min(length, std::size(header->devicePath) - 1), header->devicePath);
  header->flags |= kWarpBlockIdentification;
  ViewBlockToWarpHeader(header, coverage);

  // Tested before the first write, so a plane of another layout leaves nothing in the stream. The
  // header has already been changed by then.
  if (desc.tChannel != LW_CH_FLOAT || (desc.ChnPerPx != 3 && desc.ChnPerPx != 4)) return 0;
  if (std::fwrite(header, sizeof *header, 1, file) != 1) return 0;

  // A 3D block takes each point's validity from the warp map.
  const bool positions = (header->flags & kWarpBlock3D) != 0;
  const SLWImageBuffer* warp = positions ? SLWImage::GetPlane(image, kExportWarpPlane) : nullptr;
  // A warp map that is missing or does not fit is no error for a 3D block: its points are written
  // with validity 0.
  if (warp != nullptr && (!SLWImageBuffer::IsFilled(warp) || !PlaneMatchesDesc(desc, warp))) {
    warp = nullptr;
  }
  const uint32_t rowBytes = header->width * 16;
  if (scratch->capacity < rowBytes && !scratch->Reserve(rowBytes, false)) return 0;
  scratch->count = static_cast<int32_t>(rowBytes);
  const int32_t channels = desc.ChnPerPx;
  for (int32_t row = 0; row < desc.Height; ++row) {
    const auto* source =
        reinterpret_cast<const float*>(plane->data + static_cast<size_t>(row) * desc.BytPerLn);
    const auto* validity =
        warp != nullptr
            ? reinterpret_cast<const float*>(warp->data + static_cast<size_t>(row) * desc.BytPerLn)
            : nullptr;
    auto* point = reinterpret_cast<float*>(scratch->data);
    int32_t column = 0;
    // The fast path steps three floats per point and splits the validity, so it fits neither
    // four-channel rows nor 3D positions. Both pointers then move past the points done, and the
    // loop below takes the rest, or the whole row when the fast path did nothing.
    if (!positions && channels == 3) {
      column = WarpRowPoints(source, point, desc.Width);
      source += 3 * static_cast<size_t>(column);
      point += 4 * static_cast<size_t>(column);
    }
    for (; column < desc.Width; ++column, source += channels, point += 4) {
      point[0] = source[0];
      point[1] = source[1];
      if (positions) {
        point[2] = source[2];
        point[3] = validity != nullptr ? validity[column * channels + 2] : 0.0f;
      } else {
        // The two parts add up to v again: 1.25 becomes 1.0 and 0.25. Written as v <= 1.0 so that
        // NaN takes the second branch, as in WarpRowPoints.
        const float v = source[2];
        point[2] = v <= 1.0f ? v : 1.0f;
        point[3] = v <= 1.0f ? 0.0f : v - 1.0f;
      }
    }
    if (std::fwrite(scratch->data, rowBytes, 1, file) != 1) return 0;
  }
  return 1;
}

// The first matching rule decides: an exact name gets no suffix or extension, a lone compound only
// the extension, several compounds a tag that keeps their files apart. For the name "wall" and
// display number 2, a single display gives "wall_SD-2.lbx" and its split part in row 0, column 1
// "wall_SD-2_0x1.lbx". Empty means the name was refused, which the caller reports as a file error.
std::string WarpBlendFileName(const SLWExportOpDef* task, const SLWWarpBlendWriter* writer,
                              const SLWExportCalib* calib) {
  const std::string name = task->szFileName;
  if ((task->fCommonParam & kExportExactFileName) != 0) return ExportPathInFolder(task, name);
  if (name.empty()) return {};
  if (writer->compoundCount == 1) return ExportPathInFolder(task, name + ".lbx");
  const SLWCalibCompound& compound = calib->compound;
  switch (CompoundKind(&compound)) {
    case kCalibKindSuperCompound:
    case kCalibKindDisplayCompound:
      return ExportPathInFolder(task, name + ("_" + ExportCompoundTag(calib)) + ".lbx");
    default:
      break;
  }
  const int32_t number = GetDisplayNumber(compound.PrjInfo);
  if (IsSplitDisplayPart(&compound.PrjInfo)) {
    return ExportPathInFolder(
        task, name + ExportFormatted("_SD-%i_%ix%i.lbx", number, compound.PrjInfo.splitRow,
                                     compound.PrjInfo.splitCol));
  }
  return ExportPathInFolder(task, name + ExportFormatted("_SD-%i.lbx", number));
}

// With plain names display 2 of "wall" becomes "wall_2.lbx" and its part in row 0, column 1
// "wall_2-0x1.lbx"; otherwise the compound tag and the word Display stand in between. The
// exact-name option is not consulted, since each display needs a name of its own. The writer of
// the separate files relies on the three-letter extension.
std::string SeparatedWarpBlendFileName(const SLWExportOpDef* task, const SLWWarpBlendWriter* writer,
                                       const SLWExportCalib* calib, const SLWDeviceInfo* display) {
  const std::string name = task->szFileName;
  if (name.empty()) return {};
  const bool plain = writer->brandingKind == kBrandingPlainNames;
  const std::string infix = plain ? std::string() : ("_" + ExportCompoundTag(calib));
  const char* word = plain ? "_" : "_Display";
  const int32_t number = GetDisplayNumber(*display);
  std::string tail =
      IsSplitDisplayPart(display)
          ? ExportFormatted("%s%i-%ix%i.lbx", word, number, display->splitRow, display->splitCol)
          : ExportFormatted("%s%i.lbx", word, number);
  return ExportPathInFolder(task, name + infix + tail);
}

int WriteWarpBlendFile(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                       SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error) {
  if (!CheckArguments(calib, task, error) || writer == nullptr) {
    if (error != nullptr) *error = kWarpBlendErrorArguments;
    return 0;
  }
  // The count stands in the container header ahead of the blocks, so it takes a pass of its own.
  // Its conditions must match those of the writing loop below, or the header would announce a
  // wrong number of blocks.
  uint32_t blocks = 0;
  for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
    const SLWImage* image = &d->images[kExportMapImage];
    if (!HasWarpBlock(image)) continue;
    blocks += 1 + (PlaneFilled(image, kExportBlendPlane) ? 1 : 0);
  }
  // Decided before the file is opened, so a calibration without warp maps leaves an existing file
  // alone.
  if (blocks == 0) {
    if (error != nullptr) *error = kWarpBlendErrorNothing;
    return 0;
  }
  const bool compoundMode = IsCompoundMode(calib);
  auto header = std::make_unique<SLWWarpBlockHeader>();
  PrepareWarpBlockHeader(header.get(), &calib->compound);

  const std::string path = WarpBlendFileName(task, writer, calib);
  if (path.empty()) return Finish(error, true);
  std::unique_ptr<char[]> buffer;  // declared first: it outlives the file's stream
  AtomicFile file(path.c_str());
  if (file.stream() == nullptr) return Finish(error, true);
  BufferLargeWrites(file.stream(), &buffer);
  const SLWContainerHeader container{kWarpBlendContainerMagic, blocks, kWarpBlendContainerBytes, 0};
  bool failed = std::fwrite(&container, sizeof container, 1, file.stream()) != 1;
  SLWArray<uint8_t> scratch;
  // Displays are only collected here and listed after the commit, so a failed export lists none.
  std::vector<const SLWExportDisplay*> written;
  const bool use3D = (task->fCommonParam & kExportUse3D) != 0;
  for (SLWExportDisplay* d = calib->displays.head; d != nullptr && !failed; d = d->next) {
    const SLWImage* image = &d->images[kExportMapImage];
    if (!HasWarpBlock(image)) continue;
    const SLWDeviceInfo* info = &d->compound.PrjInfo;
    int32_t plane = kExportWarpPlane;
    if (use3D) {
      // The 3D plane is found by its tag, not by a fixed index. One display without it fails the
      // whole file.
      plane = SLWImage::FindPlaneByUserWord(image, kExport3DPlaneTag);
      if (plane < 0 || !PlaneFilled(image, plane)) {
        failed = true;
        break;
      }
      header->flags |= kWarpBlock3D;
      if (GlobalDebugOptions.PermitSaving != 0) {
        // For inspection only: its failure does not fail the export.
        SaveImagePlaneBmp(image, plane,
                          ExportFormatted("%s.Map_%i.bmp", path.c_str(), info->resID).c_str(), 0);
      }
    }
    // The order of the two writes is part of the format: the blend follows its own warp block
    // directly, and is not attempted when that block failed.
    if (WriteWarpBlendBlock(header.get(), file.stream(), image, plane, info,
                            ColourFactorsIf(compoundMode, d), &calib->colorFactors, Coverage(d),
                            &scratch, writer) != 1 ||
        (PlaneFilled(image, kExportBlendPlane) &&
         !WriteBlendImage(file.stream(), &scratch, image))) {
      failed = true;
      break;
    }
    written.push_back(d);
  }
  // A file with a block missing would mislead its readers: the old file stays instead.
  if (failed || !file.Commit()) return Finish(error, true);
  for (const SLWExportDisplay* d : written) {
    ListExportedFile(files, path, &d->compound.PrjInfo, writer->coreName);
  }
  return Finish(error, false);
}

// Unlike the combined file, a failure here does not stop the loop: the remaining displays are
// still written, files already committed stay and are listed, and the result reports the failure
// at the end. With nothing filled the result is 1, not an error. The 3D option has no effect here.
int WriteSeparatedWarpBlendFiles(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                                 SLWExportCalib* calib, const SLWExportOpDef* task,
                                 int32_t* error) {
  if (!CheckArguments(calib, task, error) || writer == nullptr) {
    if (error != nullptr) *error = kWarpBlendErrorArguments;
    return 0;
  }
  const bool compoundMode = IsCompoundMode(calib);
  auto header = std::make_unique<SLWWarpBlockHeader>();
  PrepareWarpBlockHeader(header.get(), &calib->compound);
  SLWArray<uint8_t> scratch;
  std::unique_ptr<char[]> buffer;  // outlives the stream of every file below
  bool failed = false;
  for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
    const SLWImage* image = &d->images[kExportMapImage];
    if (SLWImage::PlaneCount(image) < 2) continue;
    const SLWDeviceInfo* info = &d->compound.PrjInfo;
    const std::string path = SeparatedWarpBlendFileName(task, writer, calib, info);
    if (path.empty()) {
      failed = true;
      continue;
    }
    if (PlaneFilled(image, kExportWarpPlane)) {
      AtomicFile file(path.c_str());
      BufferLargeWrites(file.stream(), &buffer);
      // The chain ends in Commit, so a block that was cut short never replaces the old file.
      const bool written =
          file.stream() != nullptr &&
          WriteWarpBlendBlock(header.get(), file.stream(), image, kExportWarpPlane, info,
                              ColourFactorsIf(compoundMode, d), &calib->colorFactors, Coverage(d),
                              &scratch, writer) == 1 &&
          file.Commit();
      if (written) {
        ListExportedFile(files, path, info, writer->coreName);
      } else {
        failed = true;
      }
    }
    // Independent of the warp map: a display with only a blend map still gets its bitmap, where
    // the combined file leaves it out.
    if (PlaneFilled(image, kExportBlendPlane)) {
      // Swaps the last three characters: "wall_2.lbx" becomes "wall_2.bmp".
      const std::string bmp = path.substr(0, path.size() - 3) + "bmp";
      if (SaveImagePlaneBmp(image, kExportBlendPlane, bmp.c_str(), 0) == 1) {
        ListExportedFile(files, bmp, info, writer->coreName);
      } else {
        failed = true;
      }
    }
  }
  return Finish(error, failed);
}

}  // namespace lw
