/*
 * Builds the display table of a super compound as an image with one row for each core in use, in
 * the order of the descriptors. A row holds the core's name, its set file and the ids of the
 * compounds received from it that take part. One core without such a compound fails the whole
 * table with error 81, and by then the image exists and may be partly filled.
 */
#include "core/sessions/network_compound_super.h"

#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace LWRunTimeEnvironement {
namespace {

int Fail(int* err, int code) {
  *err = code;
  return -1;
}

// Copied bytewise, so the offsets within a row need no alignment.
void PutWord(uint8_t* at, int32_t value) {
  std::memcpy(at, &value, sizeof(value));
}

// Cuts the text to leave the last byte of its field alone. No terminator is written: the field
// must have been zeroed before.
void PutText(uint8_t* at, size_t room, const char* text, size_t length) {
  std::memcpy(at, text, std::min(length, room - 1));
}

// Fills one row; false when the core contributed no compound.
bool FillRow(uint8_t* row, const SLWNetCoreDescriptor& descriptor,
             const std::list<SLWNetCompoundNode>& receivedSets, const std::string& superSetFile) {
  // Zeroing the row terminates both texts and leaves unused reference pairs at 0.
  std::memset(row, 0, kSuperTableRowSize);
  // The length is bounded by the field, which may be full without a terminator.
  const size_t nameLength = strnlen(descriptor.coreName, sizeof(descriptor.coreName));
  PutText(row + kSuperTableCoreNameAt, kSuperTableCountAt - kSuperTableCoreNameAt,
          descriptor.coreName, nameLength);
  const size_t setLength = strnlen(descriptor.setFile, sizeof(descriptor.setFile));
  // The core's own set file goes first; the super set's file stands in when it has none.
  if (setLength > 0)
    PutText(row + kSuperTableSetPathAt, 260, descriptor.setFile, setLength);
  else
    PutText(row + kSuperTableSetPathAt, 260, superSetFile.c_str(), superSetFile.size());
  int32_t count = 0;
  for (const SLWNetCompoundNode& node : receivedSets) {
    // Nodes are matched to the core by name. Once kSuperTableMaxReferences pairs are written,
    // further compounds are left out.
    if (node.takingPart == 0 || count == kSuperTableMaxReferences ||
        std::strncmp(node.coreName, descriptor.coreName, sizeof(node.coreName)) != 0)
      continue;
    // Each pair takes 8 bytes, the id and then -1, so the third compound starts 16 bytes into the
    // references.
    uint8_t* pair = row + kSuperTableReferencesAt + static_cast<size_t>(count) * 8;
    PutWord(pair, node.compound.compoundID);
    PutWord(pair + 4, -1);
    ++count;
  }
  PutWord(row + kSuperTableCountAt, count);
  return count > 0;
}

}  // namespace

int BuildSuperDisplayTable(const std::vector<SLWNetCoreDescriptor>& descriptors,
                           const std::list<SLWNetCompoundNode>& receivedSets,
                           const std::string& superSetFile, lw::SLWImage* table, int* err) {
  std::vector<const SLWNetCoreDescriptor*> inUse;
  for (const SLWNetCoreDescriptor& descriptor : descriptors)
    if (descriptor.inUse != 0) inUse.push_back(&descriptor);
  // Checked before the image is created, so with no core in use the table is left untouched.
  if (inUse.empty()) return Fail(err, 21);
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "display table", 1, static_cast<int32_t>(inUse.size()),
                            lw::LW_PF_RECORD596, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(table, &desc, 1) != 1 || table->planes.count < 1)
    return Fail(err, 40);
  uint8_t* rows = table->planes[0]->data;
  for (size_t i = 0; i < inUse.size(); ++i) {
    // Rows are stepped by the image's own line length and not by kSuperTableRowSize, so that
    // padding at the end of a line does no harm.
    if (!FillRow(rows + i * static_cast<size_t>(desc.BytPerLn), *inUse[i], receivedSets,
                 superSetFile))
      return Fail(err, 81);
  }
  *err = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement
