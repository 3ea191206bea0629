// The root scheduler's display-file import: map calibrations made elsewhere (per display an x and
// a y map file, a background colour and a texture-mapping kind) stored as calibration records,
// and the list's assignments stored as presentation pipes of the running presenters.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/api/calibset/calib_content_stream.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/formats/grid_channel_file.h"
#include "core/imaging/records/calib_record_queries.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/file_names.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

// One less than the read buffer, which also needs room for the terminator fgets writes.
inline constexpr size_t kDisplayListLineChars = 1023;
// Upper bound on how much of one token is given to the number parser; the rest of a longer token
// is skipped with it.
inline constexpr size_t kDisplayListNumberChars = 31;

struct ImportFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// The used lines of a display-file list: those with a '[' and a later ']' holding more than
// blanks; every other line may carry a comment. A line longer than the limit goes on as the
// next line, as a bounded line read does.
class DisplayFileListReader {
 public:
  explicit DisplayFileListReader(FILE* file) : file_(file) {}

  // The next used line's content between its brackets, stripped of blanks; false at the end.
  bool Next(std::string* content) {
    char buffer[kDisplayListLineChars + 1];
    while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
      const std::string_view line(buffer);
      const size_t open = line.find('[');
      if (open == std::string_view::npos) continue;
      // The search starts after the '[', so a ']' in front of it does not count. From "Display [
      // 0, 1 ] left" the content is "0, 1".
      const size_t close = line.find(']', open + 1);
      if (close == std::string_view::npos) continue;
      std::string_view inner = line.substr(open + 1, close - open - 1);
      const size_t first = inner.find_first_not_of(" \t");
      if (first == std::string_view::npos) continue;
      // The search from the end cannot fail here, since a character other than a blank was just
      // found.
      inner = inner.substr(first, inner.find_last_not_of(" \t") - first + 1);
      // Copied into the caller's string, because the view points into a buffer that is gone after
      // the return.
      content->assign(inner);
      return true;
    }
    return false;
  }

  // The next used line's numbers (at most limit); false at the end.
  bool NextNumbers(std::vector<int32_t>* numbers, size_t limit) {
    // Splits the content at blanks and commas. True says only that a used line was found: it may
    // hold fewer numbers than the limit or none at all, so callers check the size. At the end of
    // the list the vector keeps its old content.
    std::string content;
    if (!Next(&content)) return false;
    numbers->clear();
    size_t at = 0;
    while (numbers->size() < limit) {
      // A run of separators counts as one, so "1,,2" gives 1 and 2 and an empty field does not
      // hold a place.
      at = content.find_first_not_of(" \t,", at);
      if (at == std::string::npos) break;
      // The last token has no separator after it; the search then gives npos, which the minimum
      // turns into the end of the content.
      const size_t end = std::min(content.find_first_of(" \t,", at), content.size());
      const char* begin = content.data() + at;
      int32_t value = 0;
      const auto read =
          std::from_chars(begin, begin + std::min(end - at, kDisplayListNumberChars), value);
      // A token that does not start with a number, or one beyond 32 bits, ends the line's numbers
      // but keeps those before it: "4 x 5" gives only 4. A leading plus sign is not accepted by
      // from_chars either.
      if (read.ec != std::errc()) break;
      numbers->push_back(value);
      // Goes on after the whole token, not after the digits read, so "12.5 7" gives 12 and 7.
      at = end;
    }
    return true;
  }

 private:
  FILE* file_;
};

// One display entry of the list, as read.
struct DisplayFileEntry {
  int32_t display = -1;
  int32_t texMapping = 1;
  int32_t colour[3] = {0, 0, 0};
  std::string xPath;
  std::string yPath;
};

namespace {

// Counts the terminator, so a path may have at most 259 characters.
constexpr size_t kPathChars = 260;
constexpr int32_t kFloatRgbFormat = 6;
constexpr int32_t kColourImageSize = 256;
constexpr int32_t kMapGeometry = 3;
constexpr uint32_t kDefaultRenderFeature = 3;
constexpr int32_t kNoCamera = 0x7FFFFFFF;
constexpr int32_t kPipeDelayStep = 200;  // milliseconds between the starts of two pipes

// Change-entry states of a listed display.
constexpr int32_t kStateMapNotLoaded = 0x1;
constexpr int32_t kStateNoColourImage = 0x2;
constexpr int32_t kStateNotStored = 0x4;
constexpr int32_t kStateNoDisplay = 0x8;
constexpr int32_t kStateWrongSize = 0x20;

// The later modification time of the two files as local time; false when either is missing.
bool LaterModification(const std::string& x, const std::string& y, lwos::SYSTEMTIME* time) {
  struct stat a {};
  struct stat b {};
  // Both files must exist, so this also serves LoadMaps as the first test for missing maps.
  if (::stat(x.c_str(), &a) != 0 || ::stat(y.c_str(), &b) != 0) return false;
  const time_t later = std::max(a.st_mtime, b.st_mtime);
  tm local{};
  // If the conversion fails, the current time stands in and the call still succeeds; only a
  // missing file makes it fail. On success the fields are shifted below, as tm counts years from
  // 1900 and months from 0: tm_year 100 with tm_mon 0 becomes year 2000, month 1.
  if (localtime_r(&later, &local) == nullptr) {
    lwos::GetLocalTime(time);
    return true;
  }
  *time = lwos::SYSTEMTIME{
      static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
      static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
      static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
      static_cast<uint16_t>(local.tm_sec),         0};
  return true;
}

// A listed path: absolute as it stands, else under the data-exchange folder; false when the
// result does not fit a path.
bool ListedPath(const std::string& listed, const char* folder, std::string* path) {
  if (lw::IsAbsolutePath(listed.c_str())) {
    *path = listed;
  } else {
    *path = lw::WithoutTrailingSlash(folder) + "/" + listed;
  }
  // The path is filled in even when it is too long, so the caller must go by the result.
  return path->size() < kPathChars;
}

// Pixels given in both maps count as valid (third channel 1); one given in a single map only is
// no content (all channels 0).
void SettleValidPixels(lw::SLWImage* map) {
  // Runs once after both maps are read into the same image. It relies on the third channel being
  // above 1 only where both reads marked the pixel: 2 becomes 1, 1 clears the pixel and 0 stays as
  // it is.
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(map);
  const lw::SLWImageDesc& d = map->desc;
  for (int32_t row = 0; row < d.Height; ++row) {
    // Rows are found through the byte stride, since a row may be longer than its pixels. The
    // offset is worked out in size_t, so large images do not overflow 32 bits.
    auto* pixel = reinterpret_cast<float*>(plane->data + static_cast<size_t>(d.BytPerLn) * row);
    for (int32_t column = 0; column < d.Width; ++column, pixel += 3) {
      if (pixel[2] > 1.0f) {
        pixel[2] = 1.0f;
      } else if (pixel[2] > 0.0f) {
        pixel[0] = pixel[1] = pixel[2] = 0.0f;
      }
    }
  }
}

// Makes a square three-channel float image filled with one colour, whose parts are expected in 0
// to 255. Returns 1 on success and 0 when the description, the allocation or the fill fails.
int MakeColourImage(lw::SLWImage* image, int32_t red, int32_t green, int32_t blue) {
  lw::SLWImageDesc desc;
  if (!lw::SLWImageDesc::Set(&desc, nullptr, kColourImageSize, kColourImageSize, kFloatRgbFormat, 1,
                             0, 0, 0) ||
      lw::SLWImage::Create(image, &desc, 1) != 1) {
    return 0;
  }
  return lw::SLWImage::FillColor(image, red, green, blue, 255) == 1 ? 1 : 0;
}

// The entry's three lines; false when the list ends, a number is missing, the display number is
// negative or a path does not fit.
bool ReadDisplayFileEntry(DisplayFileListReader* list, const char* folder,
                          DisplayFileEntry* entry) {
  std::vector<int32_t> numbers;
  std::string x;
  std::string y;
  // The order of these tests is the order of the lines: five numbers (display, texture mapping,
  // red, green, blue), then the x path, then the y path. The first failure stops the reading,
  // which leaves the list in the middle of an entry, so the caller cannot go on with the next one.
  if (!list->NextNumbers(&numbers, 5) || numbers.size() < 5 || numbers[0] < 0 || !list->Next(&x) ||
      !list->Next(&y) || !ListedPath(x, folder, &entry->xPath) ||
      !ListedPath(y, folder, &entry->yPath)) {
    return false;
  }
  entry->display = numbers[0];
  // A mapping outside 0 to 3 falls back to 1, the default of the entry, instead of failing the
  // import: 7 becomes 1 while 0 stays 0.
  entry->texMapping = numbers[1] >= 0 && numbers[1] <= 3 ? numbers[1] : 1;
  // Colours out of range are pulled to the nearest end: 300 becomes 255 and -5 becomes 0.
  for (int i = 0; i < 3; ++i) entry->colour[i] = std::clamp(numbers[2 + i], 0, 255);
  return true;
}

// The record's device, method and colours from the entry and its display.
void SetUpMapRecord(const DisplayFileEntry& entry, const lw::SLWDeviceInfo& display,
                    lw::SLWCalibData* record) {
  // Must come before LoadMaps, which checks the map size against the display size copied here.
  record->PrjInfo = display;
  record->CamInfo.resID = kNoCamera;
  lw::SLWMethDesc& method = record->MethDesc;
  method.tCorrGeom = kMapGeometry;
  method.tCorrColor = 3;
  method.tTexMapping = entry.texMapping;
  method.fDefRenderFeature = kDefaultRenderFeature;
  method.bKeepCntRatio = 0;
  // Brings the listed 0 to 255 into 0 to 1, so 51 becomes 0.2.
  method.vDefBgColor0 = static_cast<float>(entry.colour[0]) / 255.0f;
  method.vDefBgColor1 = static_cast<float>(entry.colour[1]) / 255.0f;
  method.vDefBgColor2 = static_cast<float>(entry.colour[2]) / 255.0f;
  method.vDefBgColor3 = 1.0f;
  // The display's description names the record; its id string is used when the description is
  // empty. StoreMapRecord may replace this name later.
  const char16_t* name = display.descStr[0] != 0 ? display.descStr : display.uidStr;
  std::copy(name, name + std::char_traits<char16_t>::length(name), record->name);
}

// The maps into the record's map image; the entry's state (0 loaded).
int32_t LoadMaps(const DisplayFileEntry& entry, lw::SLWCalibData* record) {
  // The size lines are checked first, so a map of another size makes no image at all.
  int32_t width = 0, height = 0, yWidth = 0, yHeight = 0;
  if (!LaterModification(entry.xPath, entry.yPath, &record->tmCreated) ||
      lw::ReadGridFileSize(entry.xPath.c_str(), &width, &height) != 1 ||
      lw::ReadGridFileSize(entry.yPath.c_str(), &yWidth, &yHeight) != 1) {
    return kStateMapNotLoaded;
  }
  // Both maps must have exactly the display's size: a 1280 x 720 map for a 1920 x 1080 display is
  // refused. The record then takes the x map's size and loses its device id, so the change entry
  // made from it shows the size that was found.
  if (width != record->PrjInfo.rDimW || height != record->PrjInfo.rDimH || yWidth != width ||
      yHeight != height) {
    record->PrjInfo.resID = -1;
    record->PrjInfo.rDimW = width;
    record->PrjInfo.rDimH = height;
    return kStateWrongSize;
  }
  // The two files fill channels 0 and 1 of one image, so the second read has to work on the image
  // made by the first.
  if (lw::ReadGridChannelFile(entry.xPath.c_str(), &record->PrjBmp, 0) != 1 ||
      lw::ReadGridChannelFile(entry.yPath.c_str(), &record->PrjBmp, 1) != 1) {
    return kStateMapNotLoaded;
  }
  SettleValidPixels(&record->PrjBmp);
  return 0;
}

bool IsDisplayCompound(const lw::SLWCalibCompound& c) {
  return (c.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0;
}

// A display compound a pipe can target: one with a data set and a compound number.
struct TargetCompound {
  // Holds its own copy of the number and name, so the pipes can be built after the data set is
  // unlocked and the compound list is gone.
  int32_t compoundID;
  char16_t name[128];
};

// An entry of a device, at its defaults for its kind.
lw::ResourceParam DeviceResource(int32_t tResource, int32_t tDevice,
                                 const lw::SLWDeviceInfo& device) {
  lw::ResourceParam entry;
  lw::InitResourceParamEntry(&entry);
  entry.bUsed = 1;
  entry.tResource = tResource;
  entry.tDevice = tDevice;
  entry.tDevClass = device.tDevClass;
  entry.uid = device.resID;
  std::copy(std::begin(device.uidStr), std::end(device.uidStr), entry.uidStr);
  std::copy(std::begin(device.descStr), std::end(device.descStr), entry.desc);
  // Called last, because the kind it sets the defaults for is known only from the fields filled in
  // above.
  lw::SetAvailableParams(&entry);
  return entry;
}

// For resources without a device description, namely the file source with uid -1 and the display
// compounds. A name longer than the description field is cut.
lw::ResourceParam NamedResource(int32_t tResource, int32_t tDevice, int32_t uid,
                                std::u16string_view name) {
  lw::ResourceParam entry;
  lw::InitResourceParamEntry(&entry);
  entry.bUsed = 1;
  entry.tResource = tResource;
  entry.tDevice = tDevice;
  entry.uid = uid;
  name.substr(0, std::size(entry.desc) - 1).copy(entry.desc, std::size(entry.desc) - 1);
  lw::SetAvailableParams(&entry);
  return entry;
}

template <typename T>
const T& ClampedAt(const lw::SLWArray<T>& list, int32_t index) {
  // The list must not be empty, as the upper bound would then be -1; the callers test the count
  // first. An index past the end picks the last device: 5 in a list of 2 gives entry 1.
  return list.data[std::clamp(index, 0, list.count - 1)];
}

// The pipe of one assignment line; null when the line is skipped.
std::unique_ptr<lw::SLWResourceParam> AssignmentPipe(const std::vector<int32_t>& n,
                                                     const SLWDeviceInfoArray& displays,
                                                     const SLWDeviceInfoArray& inputs,
                                                     const AgentIdArray& running,
                                                     const std::vector<TargetCompound>& compounds) {
  if (n.size() < 6 || n[0] < 0 || n[0] >= running.count) return nullptr;
  lw::ResourceParam source;
  switch (n[1]) {
    case 0:
      if (displays.count == 0) return nullptr;
      source =
          DeviceResource(lw::kResourceInput, lw::kResourceDeviceDisplay, ClampedAt(displays, n[2]));
      break;
    case 1:
      // Files have no device, so the source index n[2] is ignored here.
      source = NamedResource(lw::kResourceInput, 1, -1, u"Files");
      break;
    case 2:
      if (inputs.count == 0) return nullptr;
      source =
          DeviceResource(lw::kResourceInput, lw::kResourceDeviceCapture, ClampedAt(inputs, n[2]));
      break;
    default:
      return nullptr;
  }
  lw::ResourceParam target;
  if (n[3] == 0) {
    if (displays.count == 0) return nullptr;
    target =
        DeviceResource(lw::kResourceOutput, lw::kResourceDeviceDisplay, ClampedAt(displays, n[4]));
  } else if (n[3] == 3) {
    if (compounds.empty()) return nullptr;
    const TargetCompound& compound =
        compounds[static_cast<size_t>(std::clamp<int32_t>(n[4], 0, compounds.size() - 1))];
    target = NamedResource(lw::kResourceOutput, lw::kResourceDeviceDisplayCompound,
                           compound.compoundID, compound.name);
  } else {
    return nullptr;
  }
  auto pipe = std::make_unique<lw::SLWResourceParam>();
  pipe->fixed.bUsed = 1;
  pipe->fixed.uidPipe = running.data[n[0]];
  // Start mode 1 starts output, 2 starts it and asks for a restart as well, and any other value
  // does neither.
  pipe->fixed.bStartOutput = n[5] == 1 || n[5] == 2 ? 1 : 0;
  pipe->fixed.bRestart = n[5] == 2 ? 1 : 0;
  // Left out, the capture format and device state are read as 0.
  const int32_t format = n.size() > 6 ? n[6] : 0;
  const int32_t deviceState = n.size() > 7 ? n[7] : 0;
  // Maps the listed choice to the stored format: 0 stays 0, 1 gives 10, 2 gives 11 and anything
  // else gives 2. A line that leaves the number out therefore gets 0 and not 2.
  pipe->fixed.InDev_tPrefCaptFormat = format == 0 ? 0 : format == 1 ? 10 : format == 2 ? 11 : 2;
  pipe->fixed.InDev_fExtDevState = deviceState == 1 || deviceState == 2 ? deviceState : 0;
  // The source goes in before the target. If either cannot be added, the half-built pipe is
  // dropped and the line counts as skipped.
  if (pipe->entries.PushBack(source) != 1 || pipe->entries.PushBack(target) != 1) return nullptr;
  return pipe;
}

}  // namespace

// Opens the list by name and passes it on. An empty path or flags of 0 count as nothing to do,
// with result 0, while a file that cannot be opened gives -1 and sets the request error. The file
// is closed when this method returns, after the import has finished with it.
int CLWSA_IdleScheduler::ImportDisplayFilesByName(const char* path, uint32_t flags,
                                                  lw::SLWUMA_GUICtrlData* changes) {
  if (path == nullptr || path[0] == '\0' || flags == 0)
    return ImportDisplayFiles(nullptr, 0, changes);
  std::unique_ptr<FILE, ImportFileCloser> file(lw::OpenForReading(path));
  if (!file) requestError = lw::kErrFileReadFailed;
  return ImportDisplayFiles(file.get(), flags, changes, !file);
}

// Reads the list in its fixed order: the number of display entries, the entries, the number of
// assignments, the assignments. The result passed on is 1 when a record or the pipes were stored,
// 0 when there was nothing to store and -1 on an error, which can come after some records are
// already stored.
int CLWSA_IdleScheduler::ImportDisplayFiles(FILE* file, uint32_t flags,
                                            lw::SLWUMA_GUICtrlData* changes, bool notOpened) {
  lw::SLWCalibSetList list;
  // Each exit goes through here, so the caller receives the change list with its error word even
  // when the import fails early.
  const auto giveBack = [&](int result) { return HandOverLoadChanges(&list, changes, result); };
  if (file == nullptr || flags == 0) {
    list.word |= kContentErrorStream;
    // Only a file that was asked for and could not be opened is an error; no file or no flags
    // gives 0.
    return giveBack(notOpened ? -1 : 0);
  }
  if (core == nullptr) {
    list.word |= kContentErrorResource;
    return giveBack(-1);
  }
  // The agents write their device parameters back first, as before a save.
  StoreDeviceParams();

  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  {
    CLWDataSet* resources =
        pLinks[kResources] != nullptr ? pLinks[kResources]->GetDataSet() : nullptr;
    SLWDataSetHold resourcesHold;
    if (resources == nullptr || resourcesHold.Lock(resources, false, this, timeout) != 1) {
      list.word |= kContentErrorResource;
      return giveBack(-1);
    }
    resources->ReadLocked(this, kChannelCaptureResources, &inputs);
    resources->ReadLocked(this, kChannelDisplayResources, &displays);
    // Both device lists are read by now. The lock is released before the entries and assignments
    // take their own locks on other data sets.
    resourcesHold.Unlock(false);
  }
  if (displays.count == 0) {
    list.word |= kContentErrorStream;
    return giveBack(-1);
  }
  char folder[kPathChars] = {};
  int err = 0;
  core->frontend.GetDataFolder(folder, sizeof folder, &err, timeout);
  AgentIdArray running;
  running.Init();
  core->agentRegistry.ListByType(kPresenterEntityType, &running, timeout, &err);

  DisplayFileListReader lines(file);
  std::vector<int32_t> numbers;
  // A used line without a leading number cannot give the count, and without it the lines that
  // follow cannot be told apart, so the import ends.
  if (!lines.NextNumbers(&numbers, 1) || numbers.empty()) {
    list.word |= kContentErrorStream;
    return giveBack(-1);
  }
  int result = 0;
  // A count of 0 or less means no display entries; the next used line is then already the number
  // of assignments.
  if (numbers[0] >= 1) {
    const int stored = ImportDisplayEntries(&lines, numbers[0], displays, folder, &list);
    // After a broken entry the place in the list is no longer known, so the assignments are not
    // read either.
    if (stored < 0) return giveBack(-1);
    if (stored > 0) result = 1;
  }
  if (!lines.NextNumbers(&numbers, 1) || numbers.empty()) {
    list.word |= kContentErrorStream;
    return giveBack(-1);
  }
  // Assignments that store nothing are not an error and leave the result of the display entries as
  // it is.
  if (numbers[0] > 0 && ImportAssignments(&lines, numbers[0], displays, inputs, running) == 1) {
    result = 1;
  }
  return giveBack(result);
}

// Stores the listed displays under one write lock and returns how many were stored, or -1 when the
// lock fails or the list breaks off. An entry that is readable but cannot be stored does not stop
// the loop; it only gets its state in the change list.
int CLWSA_IdleScheduler::ImportDisplayEntries(DisplayFileListReader* lines, int32_t count,
                                              const SLWDeviceInfoArray& displays,
                                              const char* folder, lw::SLWCalibSetList* list) {
  CLWDataSet* abs =
      pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
  SLWDataSetHold absHold;
  if (abs == nullptr || absHold.Lock(abs, true, this, timeout) != 1) {
    list->word |= kContentErrorResource;
    return -1;
  }
  auto current = std::make_unique<SLWCalibCompoundArray>();
  current->Init();
  abs->ReadLocked(this, kChannelCalibCompounds, current.get());
  int32_t stored = 0;
  bool complete = true;
  for (int32_t i = 0; i < count; ++i) {
    DisplayFileEntry entry;
    // Stops at the first unreadable entry, but the records stored before it are kept and published
    // below before -1 is returned.
    if (!ReadDisplayFileEntry(lines, folder, &entry)) {
      complete = false;
      break;
    }
    auto record = std::make_unique<lw::SLWCalibData>();
    const int32_t state = StoreMapRecord(abs, entry, displays, *current, record.get());
    if (state == 0) ++stored;
    // Made for failed entries too, so each entry read appears in the change list with its state.
    // StoreMapRecord leaves the display number or the found map size in the record for this.
    auto compound = std::make_unique<lw::SLWCalibCompound>();
    lw::MakeCalibCompound(record.get(), compound.get());
    const uint64_t now = lwos::GetTickCount64();
    lw::AddCalibSetListEntry(compound.get(), list, 0, now, now, state, 0);
  }
  if (stored > 0) {
    int32_t changeWord = 0;
    // Done while the write lock is still held, so the compounds are brought into line with the new
    // records before another agent can read the data set.
    SyncCompoundDataSets(&changeWord, false);
    absHold.Unlock(true);
    if (changeWord != 0) {
      // Sent after the unlock, so an agent that answers by reading the data set does not run into
      // this lock. Without a change in the compounds nothing is sent.
      core->agentRegistry.PostToAllExcept(AM_DISPLAYS_CHANGED, 0, this, timeout, nullptr);
    }
  } else {
    absHold.Unlock(false);
  }
  if (!complete) {
    list->word |= kContentErrorStream;
    return -1;
  }
  return stored;
}

int32_t CLWSA_IdleScheduler::StoreMapRecord(CLWDataSet* abs, const DisplayFileEntry& entry,
                                            const SLWDeviceInfoArray& displays,
                                            const SLWCalibCompoundArray& current,
                                            lw::SLWCalibData* record) {
  // With split windows the first display of the adapter stands for it.
  const lw::SLWDeviceInfo* display = nullptr;
  // The loop ends at the first match, so the order of the device list decides between windows that
  // share a number.
  for (int32_t i = 0; i < displays.count && display == nullptr; ++i) {
    if (displays.data[i].iSysEnum == entry.display) display = &displays.data[i];
  }
  if (display == nullptr) {
    // No device was copied into the record, so the listed number is put in by hand for the change
    // entry to show.
    record->PrjInfo.iSysEnum = entry.display;
    return kStateNoDisplay;
  }
  SetUpMapRecord(entry, *display, record);
  // The maps are loaded before the colour image and the search for an older record, so an entry
  // with bad maps is refused before anything is written to the data set.
  if (const int32_t state = LoadMaps(entry, record); state != 0) return state;
  if (MakeColourImage(&record->CamBmp, entry.colour[0], entry.colour[1], entry.colour[2]) != 1) {
    record->PrjInfo.resID = -1;
    return kStateNoColourImage;
  }
  // A re-import keeps the warp grid and colour parameters of the display's map calibration.
  bool kept = false;
  for (int32_t i = 0; i < current.count && !kept; ++i) {
    const lw::SLWCalibCompound& other = current.data[i];
    // Passes over display compounds, calibrations that are not map calibrations and those of other
    // displays.
    if (IsDisplayCompound(other) || other.MethDesc.tCorrGeom != kMapGeometry ||
        other.PrjInfo.resID != display->resID) {
      continue;
    }
    const lw::SLWCalibData* live = LiveCalibRecord(abs, i);
    // More than 3 points means at least the four corners of a 2 x 2 grid. When there is no such
    // grid or the copy fails, the search goes on, and kept stays false unless a later record
    // serves.
    if (live != nullptr && live->VCDef.points.count > 3 &&
        lw::SLWWarpGrid::CopyFrom(&record->VCDef, &live->VCDef) == 1) {
      lw::CopyColorParamsToSet(record, &live->colorAdjustment);
      record->MethDesc.fDefRenderFeature = live->MethDesc.fDefRenderFeature;
      // The old name replaces the one from the display description, so a re-import keeps the name
      // the calibration had.
      std::copy(std::begin(live->name), std::end(live->name), record->name);
      kept = true;
    }
  }
  if (!kept) {
    const lw::SLWImageDesc& map = record->PrjBmp.desc;
    // Without an earlier calibration the grid starts as a regular 2 x 2 one with the map's aspect
    // ratio, about 1.78 for 1920 x 1080. LoadMaps has read the image by now, so its size can be
    // used.
    lw::SLWWarpGrid::InitRegular(&record->VCDef,
                                 static_cast<float>(map.Width) / static_cast<float>(map.Height),
                                 lw::kGridTopoRegular, 0, 2, 2);
    lw::CopyColorParamsToSet(record, nullptr);
    // Any other record of the display is replaced, whatever its name.
    auto compound = std::make_unique<lw::SLWCalibCompound>();
    lw::MakeCalibCompound(record, compound.get());
    TakeNameOfRecordOnDisplay(current, compound.get());
    // The name was settled on the compound, but it is the record that gets written, so it has to
    // be copied back.
    std::copy(std::begin(compound->name), std::end(compound->name), record->name);
  }
  record->timeStamp = lw::GetTimeStamp100ns();
  // Only a negative result counts as not stored. The caller holds the write lock this call needs.
  return abs->WriteLocked(this, kChannelCalibEntry, record) < 0 ? kStateNotStored : 0;
}

// Turns the assignment lines into pipes and writes them in one go. Returns 1 only when the pipes
// were written and 0 otherwise, including when each line was skipped.
int CLWSA_IdleScheduler::ImportAssignments(DisplayFileListReader* lines, int32_t count,
                                           const SLWDeviceInfoArray& displays,
                                           const SLWDeviceInfoArray& inputs,
                                           const AgentIdArray& running) {
  std::vector<TargetCompound> compounds;
  CLWDataSet* abs =
      pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
  SLWDataSetHold absHold;
  // If the data set is missing or cannot be locked, the import goes on without compounds: lines
  // that target one are skipped, while lines that target a display still work.
  if (abs != nullptr && absHold.Lock(abs, false, this, timeout) == 1) {
    auto current = std::make_unique<SLWCalibCompoundArray>();
    current->Init();
    abs->ReadLocked(this, kChannelCalibCompounds, current.get());
    absHold.Unlock(false);
    for (int32_t i = 0; i < current->count; ++i) {
      const lw::SLWCalibCompound& c = current->data[i];
      if (!IsDisplayCompound(c) || c.uidCompoundDS < 0 || c.compoundID < 0) continue;
      TargetCompound target{c.compoundID, {}};
      // Copies one character less than the field holds; the target was zeroed when it was made, so
      // the name stays terminated.
      std::copy(c.name, c.name + std::size(target.name) - 1, target.name);
      compounds.push_back(target);
    }
  }
  lw::SLWPresentStartList pipes;
  std::vector<int32_t> numbers;
  // Every used line counts towards the number, skipped or not.
  for (int32_t i = 0; i < count && lines->NextNumbers(&numbers, 9); ++i) {
    std::unique_ptr<lw::SLWResourceParam> pipe =
        AssignmentPipe(numbers, displays, inputs, running, compounds);
    if (pipe == nullptr) continue;
    // Taken from the number of pipes already in the list, so the first starts at 0, the second at
    // 200 and the third at 400 milliseconds. Skipped lines leave no gap.
    pipe->fixed.tmDelay = pipes.nodes.count * kPipeDelayStep;
    pipes.nodes.PushBack(pipe.release());
  }
  CLWDataSet* procDesc = pLinks[kProcDesc] != nullptr ? pLinks[kProcDesc]->GetDataSet() : nullptr;
  SLWDataSetHold procDescHold;
  // The lock is tried only when there is something to write, so a list without usable assignments
  // leaves the stored pipes alone.
  if (pipes.nodes.IsEmpty() || procDesc == nullptr ||
      procDescHold.Lock(procDesc, true, this, timeout) != 1) {
    return 0;
  }
  const int wrote = procDesc->WriteLocked(this, kChannelPostProcDescs, &pipes.nodes);
  // Tells the unlock whether the data changed, so a failed write is not announced as a change.
  procDescHold.Unlock(wrote == 1);
  if (wrote != 1) return 0;
  int err = 0;
  // Sent after the unlock and only to the presenters found at the start, the same list the
  // assignment lines index into. Its error does not change the result, as the pipes are stored by
  // then.
  core->agentRegistry.PostToAgents(AM_PRESENT_RESOURCES_CHANGED, running, 0, timeout, &err);
  return 1;
}

}  // namespace LWRunTimeEnvironement
