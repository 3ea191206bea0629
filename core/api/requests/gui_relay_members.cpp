/*
 * Fills the control members of a GUI interaction from the data-set channels its entries name, and
 * refreshes them from those channels later. BuildMembers sizes the array for the interaction type;
 * BuildOne then locks each source and goes through InitMemberFromEntry to Convert, the channel
 * switch. UpdateMemberFromChannel reaches the same switch for a member that already has its
 * buffers, and itself takes no lock, so its caller must hold the source. Results differ by path: a
 * first fill gives 1, 0 for unreadable or -1 for failed, an update only 1 or 0. The context
 * carries the reader, the image transport options and the changed and appended flags.
 */
#include "core/api/requests/gui_relay_members.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/agent_status.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/formats/file_lists.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_set_content.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/imaging/records/corrections_ctrl_data.h"
#include "core/imaging/records/edge_blend_ctrl_data.h"
#include "core/imaging/records/intrinsic_chessboard.h"
#include "core/imaging/records/transfer_records.h"
#include "core/runtime/display/display_mode_items.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/runtime/records/step_tree.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

using lw::SLWUMA_GUICtrlData;

namespace {

// The fixed offsets in FillListEntry end exactly at these sizes: for channel 8 the text starts at
// 544 and has 256 bytes up to 800, for channel 10 the last word read is at 1456 and ends at 1460.
// Change a size and its offsets together.
constexpr uint32_t kListRecordSize8 = 800;
constexpr uint32_t kListRecordSize10 = 1460;
constexpr uint32_t kDeviceInfoSize = sizeof(lw::SLWDeviceInfo);  // the records of channels 16, 17
constexpr int32_t kImageCtrlType = 5;
constexpr int32_t kListCtrlType = 6;
constexpr int32_t kEmptyCtrlType = 22;
constexpr int32_t kFloatElements = 3;
constexpr int32_t kCameraContent = 13;
constexpr int32_t kMinTransportSize = 100;

// Reads the init buffer as an array of 32-bit words. A missing buffer or an index past its end
// gives 0, so a caller cannot tell an absent word from a stored zero. With initSize 20, index 4 is
// the last one read, since (4 + 1) * 4 = 20.
int32_t Word(const SLWUMA_GUICtrlData* member, int index) {
  int32_t value = 0;
  if (member->initBuffer != nullptr && (index + 1) * 4 <= static_cast<int>(member->initSize))
    std::memcpy(&value, member->initBuffer + index * 4, 4);
  return value;
}

// A word outside the init buffer is dropped silently. Callers rely on this to set words without
// first checking how large a buffer the control type received.
void SetWord(SLWUMA_GUICtrlData* member, int index, int32_t value) {
  if (member->initBuffer != nullptr && (index + 1) * 4 <= static_cast<int>(member->initSize))
    std::memcpy(member->initBuffer + index * 4, &value, 4);
}

// Copies the bytes because a record in a byte array need not be aligned for a 32-bit read. There
// is no bounds check here: ConvertList compares the record size first.
int32_t RecordWord(const uint8_t* record, uint32_t offset) {
  int32_t value;
  std::memcpy(&value, record + offset, 4);
  return value;
}

// One list entry from the record fields the channel's table names.
void FillListEntry(uint8_t* entry, const uint8_t* record, uint32_t recordSize, uint32_t channel) {
  // The words and the text below fill bytes 0 to 535 of the entry: two words, 520 bytes of text at
  // 8, then words at 528 and 532. kGuiListEntrySize must cover them all, since no length is passed
  // in.
  int32_t w0, w4, w528, w532;
  uint32_t textAt;
  switch (channel) {
    case 8:
      w0 = RecordWord(record, 12);
      w4 = RecordWord(record, 16);
      textAt = 544;
      w528 = RecordWord(record, 0);
      // The record's first word selects the source of the last entry word: with 2 it is the word
      // at offset 4, with any other value the word at 540.
      w532 = w528 == 2 ? RecordWord(record, 4) : RecordWord(record, 540);
      break;
    case 10:
      w0 = RecordWord(record, 1456);
      w4 = RecordWord(record, 1336);
      textAt = 12;
      w528 = RecordWord(record, 0);
      w532 = RecordWord(record, 8);
      break;
    default:  // 16, 17
      w0 = RecordWord(record, 1340);
      w4 = RecordWord(record, 1328);
      textAt = 4;
      w528 = 0;
      w532 = RecordWord(record, 0);
      break;
  }
  std::memcpy(entry, &w0, 4);
  std::memcpy(entry + 4, &w4, 4);
  // 260 wide characters of 2 bytes; the last one always ends the text.
  // The record's text field may be shorter than the entry's (channel 8 has 256 bytes left at
  // 544): copy what the record holds, never past its end.
  const uint32_t room = recordSize - textAt;
  // For channel 8 this gives 800 - 544 = 256 bytes, for channel 10 the limit of 520, as 1460 - 12
  // leaves 1448. The clearing that follows keeps the rest of a short text zero.
  const uint32_t textBytes = room < 520 ? room : 520;
  std::memset(entry + 8, 0, 520);
  std::memcpy(entry + 8, record + textAt, textBytes);
  // A text that fills all 520 bytes arrives without an end, so the last wide character, at entry
  // bytes 526 and 527, is overwritten with zero after the copy.
  std::memset(entry + 8 + 518, 0, 2);
  std::memcpy(entry + 528, &w528, 4);
  std::memcpy(entry + 532, &w532, 4);
}

// Every channel other than 8 and 10 falls to the device record size, so a new list channel with
// another record needs its own line here and its own case in FillListEntry.
uint32_t ListRecordSize(uint32_t channel) {
  if (channel == 8) return kListRecordSize8;
  if (channel == 10) return kListRecordSize10;
  return kDeviceInfoSize;
}

// Puts the entry count into init word 1 and the converted entries into the work buffer. Returns 1
// or -1 on both paths; ConvertArrayList turns the -1 into 0 for an update.
int ConvertList(SLWUMA_GUICtrlData* member, const SLWRecordListView& list, uint32_t channel,
                bool first) {
  if (list.records == nullptr && list.count != 0) return -1;
  SetWord(member, 1, static_cast<int32_t>(list.count));
  if (list.count == 0) {
    // An empty list is a success. Only the first fill drops the work buffer; on an update its
    // bytes stay, and the count of 0 in word 1 tells that the list is empty.
    if (first) lw::DestroyGUICtrlWorkBuffer(member);
    return 1;
  }
  const uint32_t recordSize = ListRecordSize(channel);
  // FillListEntry reads at fixed offsets, so a source whose elements have another size must be
  // turned away before the loop.
  if (list.recordSize != recordSize) return -1;
  std::vector<uint8_t> work(static_cast<size_t>(list.count) * kGuiListEntrySize);
  const auto* records = static_cast<const uint8_t*>(list.records);
  for (uint32_t i = 0; i < list.count; ++i)
    FillListEntry(work.data() + i * kGuiListEntrySize, records + size_t{i} * recordSize, recordSize,
                  channel);
  return lw::CreateGUICtrlWorkBuffer(member, static_cast<uint32_t>(work.size()), work.data()) == 1
             ? 1
             : -1;
}

// A list channel read into its data set's array type, converted through a view of the copy.
template <typename Array>
int ConvertArrayList(CLWDataSet* source, uint32_t channel, SLWUMA_GUICtrlData* member,
                     CLWAgent* reader, bool first) {
  // The view made below points into this local copy, so the conversion has to finish before the
  // array goes out of scope.
  Array records;
  if (source->ReadChannel(channel, &records, reader) != 1) return 0;
  const SLWRecordListView list{records.data, static_cast<uint32_t>(records.count),
                               static_cast<uint32_t>(records.elementSize)};
  const int converted = ConvertList(member, list, channel, first);
  // An unreadable channel already returned 0 above. A failed conversion is -1 on the first fill,
  // which refuses the member, and 0 on an update.
  return converted == 1 ? 1 : (first ? -1 : 0);
}

int32_t TransportMin(int32_t value) {
  return value < kMinTransportSize ? kMinTransportSize : value;
}

}  // namespace

// Finds the largest whole divisor that keeps both sides at or above their minimum, never less than
// 1. For 1920 x 1080 with a minimum of 640 x 480 the sides allow 3 and 2, so the factor is 2 and
// the picture becomes 960 x 540.
int32_t ImageDownScaleFactor(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight) {
  // A minimum below 100, zero and negative values included, counts as 100, which also keeps the
  // divisions below from dividing by zero.
  minWidth = TransportMin(minWidth);
  minHeight = TransportMin(minHeight);
  if (width <= 0 || height <= 0) return 1;
  int32_t k = width / minWidth;
  const int32_t kh = height / minHeight;
  if (kh < k) k = kh;
  return k < 1 ? 1 : k;
}

// Packs an image as a bitmap header, a grey palette for one-channel pictures, and the pixels, all
// in the member's work buffer. The source must stay held during the call, since plane is read in
// place. Camera images are brought to 8-bit elements; the others may be scaled down as the
// transport options say.
int ConvertImageToMember(SLWMemberBuildContext* context, SLWUMA_GUICtrlData* member,
                         const lw::SLWImageDesc& desc, const lw::SLWImageBuffer* plane,
                         bool cameraChannel, bool first) {
  // An image that cannot be shown is no error on the first fill: the member stays empty and the
  // result is 1, so the interaction can still open. An update reports 0 for it.
  const int failed = first ? 1 : 0;
  if (!first && member->type == kImageCtrlType) {
    const uint32_t now = lwos::GetTickCount();
    // Init word 1 holds the tick of the last accepted refresh. The unsigned difference stays right
    // when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32. A refresh that comes too
    // early returns 1 with changed cleared, so the result alone does not tell the caller that the
    // picture is new.
    if (now - static_cast<uint32_t>(Word(member, 1)) < kImageRefreshMs) {
      context->changed = false;
      return 1;
    }
    // The tick is renewed before the image is checked, so a refresh that fails further down also
    // starts a new waiting interval.
    SetWord(member, 1, static_cast<int32_t>(now));
  } else if (first) {
    SetWord(member, 0, 0);
    SetWord(member, 1, static_cast<int32_t>(lwos::GetTickCount()));
    SetWord(member, 2, 0);
    SetWord(member, 3, 0);
  }
  // The camera-mask channel shows only a mask the user drew (its content word): what else a
  // session keeps there (the lit area the concordance found, a stored compound's camera picture)
  // leaves the member without an image, as an unreadable one does, rather than refusing the
  // whole interaction, which would leave the step that asked for it waiting.
  const bool noUserMask = cameraChannel && desc.tContent != kCameraContent;
  if (lw::IsValidImageDesc(&desc) != 1 || !lw::PlaneMatchesDesc(desc, plane) || noUserMask) {
    if (first) lw::DestroyGUICtrlWorkBuffer(member);
    return failed;
  }
  if (member->type == kImageCtrlType) {
    // Words 2 and 3 keep the size of the source image, also when the pixels sent are scaled down;
    // the size of what is sent stands in the bitmap header.
    SetWord(member, 2, desc.Width);
    SetWord(member, 3, desc.Height);
  }
  const uint32_t headerSize =
      desc.ChnPerPx == 1 ? lw::kBitmapHeaderWithPaletteSize : lw::kBitmapHeaderSize;
  lw::SLWImageDesc target = desc;
  int32_t factor = 1;
  bool toBytes = false;
  if (cameraChannel) {
    // Float elements are converted to the display format that belongs to the image type, so target
    // takes that format at unchanged width and height.
    if (desc.tChannel == kFloatElements) {
      const int32_t format = lw::GetDisplayFormat(desc.tImage);
      if (lw::SLWImageDesc::Set(&target, desc.Name, desc.Width, desc.Height, format, 1,
                                desc.TmPerBm, desc.tOrientate, 0) != 1)
        return first ? -1 : 0;
      toBytes = true;
    } else if (desc.BitPerPx / (desc.ChnPerPx > 0 ? desc.ChnPerPx : 1) != 8) {
      return first ? -1 : 0;
    }
  } else if (context->imageTransport.bDownScale != 0) {
    factor = ImageDownScaleFactor(desc.Width, desc.Height, context->imageTransport.minImageWidth,
                                  context->imageTransport.minImageHeight);
    // With a factor of 1 target stays the plain copy of desc, and the unscaled copy at the end
    // relies on this: it writes desc.BytPerBm bytes into a buffer sized from target.
    if (desc.Width / factor != desc.Width &&
        lw::SLWImageDesc::Set(&target, desc.Name, desc.Width / factor, desc.Height / factor,
                              desc.tImage, 1, desc.TmPerBm, desc.tOrientate, 0) != 1)
      return first ? -1 : 0;
  }
  // The sum is made in 64 bits because header and pixels together can exceed the 32-bit size of a
  // work buffer; in 32 bits it would wrap to a small buffer that the pixel copy overruns.
  const uint64_t total = uint64_t{headerSize} + static_cast<uint32_t>(target.BytPerBm);
  if (total > UINT32_MAX) return first ? -1 : 0;
  // A buffer that already has the right size is used again, so refreshing a picture of unchanged
  // size overwrites the old one in place without a new allocation.
  if (member->workSize != total || member->workBuffer == nullptr) {
    if (lw::CreateGUICtrlWorkBuffer(member, static_cast<uint32_t>(total), nullptr) != 1)
      return first ? -1 : 0;
  }
  uint8_t* header = member->workBuffer;
  std::memset(header, 0, headerSize);
  // The header describes target and not desc, so it can only be written once scaling and format
  // conversion have settled target.
  lw::SLWImageDesc::ToBitmapInfoHeader(header, &target);
  if (headerSize == lw::kBitmapHeaderWithPaletteSize) {
    auto* palette = reinterpret_cast<lw::BitmapPaletteEntry*>(header + lw::kBitmapHeaderSize);
    // One-channel pixels are indexes into the palette. Entry i is the grey (i, i, i), so index 128
    // shows as mid grey and the pixel bytes need no change.
    for (int i = 0; i < 256; ++i) {
      palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    }
  }
  uint8_t* pixels = member->workBuffer + headerSize;
  int ok = 1;
  if (toBytes) {
    ok = lw::ConvertPixelRows(desc.tImage, desc.Height, pixels, target.tImage, target.BytPerLn,
                              plane->data, desc.BytPerLn, desc.Width, nullptr);
  } else if (factor > 1 && target.Width != desc.Width) {
    // The same factor that sized target decides this branch, so the scaled rows fit the work
    // buffer made above.
    ok = lw::CopyImageScaledDown(pixels, &target, &desc, plane);
  } else {
    lw::FastCopyBytes(pixels, plane->data, static_cast<size_t>(desc.BytPerBm));
  }
  return ok == 1 ? 1 : (first ? -1 : 0);
}

namespace {

// Reads the descriptor and the pixel plane from two channels of one source. Both must be readable;
// otherwise a first fill gives an empty member and 1, an update 0. Descriptor channel 68 is the
// one treated as the camera mask.
int ReadImageAndConvert(SLWMemberBuildContext* context, CLWDataSet* source,
                        SLWUMA_GUICtrlData* member, uint32_t descChannel, uint32_t planeChannel,
                        bool first) {
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer* plane = nullptr;
  if (source->ReadChannel(descChannel, &desc, context->reader) != 1 ||
      source->ReadChannel(planeChannel, &plane, context->reader) != 1) {
    if (!first) return 0;
    lw::DestroyGUICtrlWorkBuffer(member);
    return 1;
  }
  return ConvertImageToMember(context, member, desc, plane, descChannel == 68, first);
}

// Null until SetScriptHistoryWriter stores a function. Atomic, so it can be set while another
// thread converts; Convert loads it once and then tests and calls that same value.
std::atomic<ScriptHistoryWriter> gScriptHistoryWriter{nullptr};

// The conversions both fills share; first selects the first fill's results (-1 failure, 0 not
// readable) over the update's (0 failure).
int Convert(SLWMemberBuildContext* context, CLWDataSet* source, uint32_t channel,
            SLWUMA_GUICtrlData* member, bool first) {
  // A first fill separates a channel that cannot be read (0) from content that cannot be converted
  // (-1). For an update both are 0.
  const int fail = first ? -1 : 0;
  const int unreadable = 0;
  CLWAgent* reader = context->reader;
  switch (channel) {
    case 1:
    case 2:
    case 5:
    case 176:
    case 193:
    case 194:
      // These channels write straight into the init buffer and are given no length, so the entry's
      // control type must provide a buffer at least as large as the channel's record.
      if (member->initBuffer == nullptr) return fail;
      return source->ReadChannel(channel, member->initBuffer, reader) == 1 ? 1 : unreadable;
    case 98: {
      if (member->initBuffer == nullptr) return fail;
      if (source->ReadChannel(channel, member->initBuffer, reader) != 1) return unreadable;
      // Word 3 of the record just read is repeated as the 4-byte work buffer. It reads as 0 when
      // the init buffer is shorter than 16 bytes.
      const int32_t word3 = Word(member, 3);
      return lw::CreateGUICtrlWorkBuffer(member, 4, &word3) == 1 ? 1 : fail;
    }
    case 3: {
      // The progress log a session keeps (pointer to its tree): the step tree as a type-36 block.
      const lw::SLWBehaviourLog* log = nullptr;
      if (source->ReadChannel(channel, &log, reader) != 1 || log == nullptr) return unreadable;
      return lw::BehaviourLogToCtrlData(member, log) == 1 ? 1 : fail;
    }
    case 80:
      return source->ReadChannel(channel, member, reader) == 1 ? 1 : unreadable;
    case 81: {
      // An update lets the channel write into the member itself. The first fill reads into a
      // scratch member of the same type instead and copies it only if the channel left the type
      // alone; the scratch member is freed on both ways out.
      if (!first) return source->ReadChannel(channel, member, reader) == 1 ? 1 : 0;
      SLWUMA_GUICtrlData value;
      value.type = member->type;
      if (source->ReadChannel(channel, &value, reader) != 1) {
        value.Free();
        return unreadable;
      }
      const int copied = value.type == member->type ? lw::CopyGUICtrlData(member, &value) : -1;
      value.Free();
      return copied == 1 ? 1 : -1;
    }
    case 163: {
      // The network controller's remote cores, as the type-29 list (one entry a core).
      lw::SLWRemoteCoreList* list = nullptr;
      if (source->ReadChannel(channel, &list, reader) != 1 || list == nullptr) return unreadable;
      return lw::FillRemoteCoreListControlData(member, list) == 1 ? 1 : fail;
    }
    case 165: {
      // The network calibration's parameters, read in place under the source's hold.
      const lw::SLWNetCalibParam* param = nullptr;
      if (source->ReadChannel(channel, &param, reader) != 1) return unreadable;
      if (param == nullptr) return fail;
      return param->ToControlData(member) == 1 ? 1 : fail;
    }
    case 82: {
      SLWUMA_GUICtrlData* value = nullptr;
      if (source->ReadChannel(channel, &value, reader) != 1) return unreadable;
      // The channel hands out a pointer to its own member, which is only assigned from. A member
      // of another type is refused, so the control type the entry asked for is kept.
      if (value == nullptr || value->type != member->type) return fail;
      return lw::AssignGUICtrlData(member, value) == 1 ? 1 : fail;
    }
    // The lists arrive as copies of the data sets' arrays.
    case 8:
      return ConvertArrayList<lw::SLWSessionOutputArray>(source, channel, member, reader, first);
    case 10:
      return ConvertArrayList<lw::SLWSessionDeviceArray>(source, channel, member, reader, first);
    case 16:
    case 17:
      return ConvertArrayList<SLWDeviceInfoArray>(source, channel, member, reader, first);
    case 44:
      // Channel 44 holds the descriptor and 42 the pixels; the next case pairs 68 with 67 in the
      // same way.
      return ReadImageAndConvert(context, source, member, 44, 42, first);
    case 68:
      return ReadImageAndConvert(context, source, member, 68, 67, first);
    case 85: {
      // The channel copies the whole brightness record: read it whole, use its third and
      // fourth words.
      lw::SLWAutoBrightParam record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      SetWord(member, 5, record.iReserved[2]);
      return lw::CreateGUICtrlWorkBuffer(member, 4, &record.fFullPrjBrightness) == 1 ? 1 : fail;
    }
    case 86:
    case 87: {
      // The channel copies the whole threshold record; the member takes its first words.
      lw::SLWThresholdCtrl whole;
      // Both channels read record 86 and differ only in what they show of it: 86 the value itself,
      // 87 the share of count in total.
      if (source->ReadChannel(86, &whole, reader) != 1) return unreadable;
      SLWThresholdControl record;
      std::memcpy(&record.value, &whole.settings[0], sizeof record.value);
      record.count = whole.settings[1];
      record.total = whole.settings[2];
      float work;
      if (channel == 86) {
        // A value of 0.25 gives 25 here. The five init words are written on the first fill only;
        // later updates change nothing but the float in the work buffer.
        const auto percent = static_cast<int32_t>(record.value * 100.0f);
        if (first) {
          const int32_t words[5] = {0, 100, 10, percent, percent};
          for (int i = 0; i < 5; ++i) SetWord(member, i, words[i]);
        }
        work = record.value;
      } else {
        if (first) {
          const int32_t words[5] = {1, record.total, 2, record.count, record.count};
          for (int i = 0; i < 5; ++i) SetWord(member, i, words[i]);
        }
        // With a count of 3 and a total of 12 the work value is 0.25. A total of 0 gives 0 and
        // avoids the division.
        work = record.total == 0
                   ? 0.0f
                   : static_cast<float>(record.count) / static_cast<float>(record.total);
      }
      return lw::CreateGUICtrlWorkBuffer(member, 4, &work) == 1 ? 1 : fail;
    }
    // A presenter's start parameters and playlist: the members begin as empty blocks of their
    // type, which the front end fills and sends back; what the presenter made of them comes
    // back in its own answers (the playlist's results go to the block's window).
    case 23:
    case 198:
      return 1;
    case 22: {
      lw::SLWCorrectionRenderParam record;  // the defaults where the channel leaves words
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::ColorAdjustToCtrlData(&record, member) == 1 ? 1 : fail;
    }
    case 37: {
      lw::SLWImgMediaCtrl record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::PackImgMediaCtrl(&record, member) == 1 ? 1 : fail;
    }
    case 38: {
      const lw::SLWImgMediaCtrl* record = nullptr;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      if (record == nullptr) return fail;
      return lw::PackImgMediaCtrl(record, member) == 1 ? 1 : fail;
    }
    case 39: {
      // The command, and the record of the same input for the parameter set it names.
      lw::SLWCameraCtrlParam command;
      const lw::SLWImgMediaCtrl* record = nullptr;
      // Both reads must succeed, as the command is packed together with the record it refers to.
      // The record pointer is passed on without a null check here, so PackCameraCtrlCommand is the
      // one to deal with null.
      if (source->ReadChannel(channel, &command, reader) != 1 ||
          source->ReadChannel(38, &record, reader) != 1) {
        return unreadable;
      }
      return lw::PackCameraCtrlCommand(member, &command, record) == 1 ? 1 : fail;
    }
    case 24: {
      if (member->type != lw::kCtrlTypeDisplayModeList) return fail;
      lw::SLWDisplayModeList record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::DisplayModeListToCtrlData(member, &record) == 1 ? 1 : fail;
    }
    case 27: {
      if (member->type != kCtrlTypeCustomResources) return fail;
      SLWCustomResourceList record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return record.ToCtrlData(member) == 1 ? 1 : fail;
    }
    case 29: {
      lw::SLWDisplayStateInfo record{};
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::DisplayStateToCtrlData(member, &record) == 1 ? 1 : fail;
    }
    case 84: {
      // The channel hands out the whole record (its word and its eight values).
      lw::SLWCtrlValue8 record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::ValueToCtrlData8(member, &record) == 1 ? 1 : fail;
    }
    case 161: {
      // The preset of the manual adjustment, read in place under the source's hold.
      const lw::SLWManualMPPreset* preset = nullptr;
      if (source->ReadChannel(channel, &preset, reader) != 1) return unreadable;
      if (preset == nullptr) return fail;
      return lw::ManualMPSetToCtrlData(member, preset) == 1 ? 1 : fail;
    }
    case 88: {
      lw::SLWPatternAreaRecord record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::PatternAreaToCtrlData(member, &record.area) == 1 ? 1 : fail;
    }
    case 91:
    case 92: {
      lw::SLWRoundCaveRecord record{};
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::RoundCaveToCtrlData(member, &record) == 1 ? 1 : fail;
    }
    case 13: {
      const lw::SLWFileList* list = nullptr;
      if (source->ReadChannel(channel, &list, reader) != 1) return unreadable;
      if (list == nullptr) return fail;
      return lw::PackFileList(member, list) == 1 ? 1 : fail;
    }
    case 178: {
      const lw::SLWCalibSetList* list = nullptr;
      if (source->ReadChannel(channel, &list, reader) != 1) return unreadable;
      if (list == nullptr) return fail;
      return lw::CalibSetListToCtrlData(member, list) == 1 ? 1 : fail;
    }
    case 196: {
      const lw::SLWContentSpaceInfoList* list = nullptr;
      if (source->ReadChannel(channel, &list, reader) != 1) return unreadable;
      if (list == nullptr) return fail;
      return lw::ContentSpacesToCtrlData(member, list) == 1 ? 1 : fail;
    }
    case 158: {
      // The manual adjustment's state, read in place under the source's hold.
      const lw::SLWManualMPState* state = nullptr;
      if (source->ReadChannel(channel, &state, reader) != 1) return unreadable;
      if (state == nullptr) return fail;
      return lw::ManualMPStateToCtrlData(member, state) == 1 ? 1 : fail;
    }
    case 159: {
      int32_t record[5] = {0, -1, 0, 0, 0};
      if (source->ReadChannel(channel, record, reader) != 1) return unreadable;
      // The init buffer must be exactly 20 bytes, five words, or the member is refused. The
      // content lies in the init buffer alone, so the work buffer is dropped.
      if (member->initSize != sizeof(record) || member->initBuffer == nullptr) return fail;
      std::memcpy(member->initBuffer, record, sizeof(record));
      lw::DestroyGUICtrlWorkBuffer(member);
      return 1;
    }
    case 95: {
      lw::SLWMethDesc record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::MethDescToCtrlData(member, &record) == 1 ? 1 : fail;
    }
    case 97: {
      lw::SLWFileNameSel record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::FileNameSelToCtrlData(member, &record) == 1 ? 1 : fail;
    }
    case 99: {
      // A correction's warp grid.
      lw::SLWWarpGrid grid;
      if (source->ReadChannel(channel, &grid, reader) != 1) return unreadable;
      return lw::WarpGridToCtrlData(member, &grid) == 1 ? 1 : fail;
    }
    case 141: {
      lw::SLWEdgeBlend blend{0, 0.5f, 0.2f, 0.5f};
      if (source->ReadChannel(channel, &blend, reader) != 1) return unreadable;
      return lw::EdgeBlendToCtrlData(member, &blend) == 1 ? 1 : fail;
    }
    case 143:
    case 145: {
      // The correction entries, read in place under the source's hold.
      const lw::SLWMaskLayerList* list = nullptr;
      if (source->ReadChannel(channel, &list, reader) != 1) return unreadable;
      return lw::CorrectionsToCtrlData(member, list) == 1 ? 1 : fail;
    }
    case 180: {
      // The session-state record: its six words lead the member's init buffer.
      lw::SLWSessionStart record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      if (member->initBuffer == nullptr || member->initSize < sizeof(record)) return fail;
      // The init buffer may be longer than the record; clearing it first keeps bytes of an earlier
      // fill from remaining behind the six words.
      std::memset(member->initBuffer, 0, member->initSize);
      std::memcpy(member->initBuffer, &record, sizeof(record));
      lw::DestroyGUICtrlWorkBuffer(member);
      return 1;
    }
    case 96: {
      lw::SLW3DCalibSetup record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      return lw::ModeSizeToCtrlData(member, &record) == 1 ? 1 : fail;
    }
    case 186: {
      // The entry under measurement, read in place under the source's hold: its pose.
      const lw::SLW3DMeasureRecord* entry = nullptr;
      if (source->ReadChannel(channel, &entry, reader) != 1) return unreadable;
      if (entry == nullptr) return fail;
      lw::SLWPoseRecord pose;
      // The pose is copied byte for byte between two types, so a change to the size of either must
      // stop the build here.
      static_assert(sizeof entry->pose == sizeof pose);
      std::memcpy(&pose, entry->pose, sizeof pose);
      return lw::PoseParamToCtrlData(member, &pose) == 1 ? 1 : fail;
    }
    case 187: {
      lw::SLW3DModelTreatParam record;
      if (source->ReadChannel(channel, &record, reader) != 1) return unreadable;
      const lw::SLWModelFileSel selection = lw::ModelFileSelOf(record);
      return lw::ModelFileSelToCtrlData(member, &selection) == 1 ? 1 : fail;
    }
    case 192: {
      // The calibration set's displays with their intrinsics, read in place under the source's
      // hold (the 3D-model computation's dialog).
      const lw::SLWCalibSetContent* content = nullptr;
      if (source->ReadChannel(channel, &content, reader) != 1) return unreadable;
      if (content == nullptr) return fail;
      return lw::IntrinsicSetupsToCtrlData(member, content) == 1 ? 1 : fail;
    }
    case 197:
      // The source is never read for this channel. The member starts without a work buffer, and an
      // update reports success without touching it.
      if (!first) return 1;
      lw::DestroyGUICtrlWorkBuffer(member);
      return 1;
    case 200:
    case 201: {
      // Each published progress record becomes the newest entry of the history.
      const lw::SLWSWS_ScriptProgress* record = nullptr;
      if (source->ReadChannel(201, &record, reader) != 1) return unreadable;
      const ScriptHistoryWriter writer = gScriptHistoryWriter.load();
      if (record == nullptr || writer == nullptr) return fail;
      // Tells the caller that the writer was asked to add to the member and not to replace its
      // content. UpdateMemberFromChannel clears the flag before each conversion.
      context->appended = true;
      return writer(member, *record) == 1 ? 1 : fail;
    }
    case 202:
    case 203: {
      const uint8_t* record = nullptr;
      // Both channels read the record of 203. Exactly 264 bytes are copied, so the record must
      // hold that many; a longer init buffer keeps its bytes beyond them.
      if (source->ReadChannel(203, &record, reader) != 1) return unreadable;
      if (record == nullptr || member->initBuffer == nullptr || member->initSize < 264) return fail;
      std::memcpy(member->initBuffer, record, 264);
      lw::DestroyGUICtrlWorkBuffer(member);
      return 1;
    }
    default:
      // A channel without a case refuses the member on the first fill and reports 0 on an update.
      // A new channel therefore needs a case above before an entry can name it.
      return fail;
  }
}

}  // namespace

// Passing null takes the writer away again; channels 200 and 201 then fail, also when their record
// can be read.
void SetScriptHistoryWriter(ScriptHistoryWriter writer) {
  gScriptHistoryWriter.store(writer);
}

// Empties the member, makes the init buffer for the entry's control type and runs the first fill.
// The caller must hold the source, as several channels hand out pointers that are read in place;
// BuildOne does this.
int InitMemberFromEntry(SLWMemberBuildContext* context, SLWUMA_GUICtrlData* member,
                        const SLWGuiDataEntry& entry) {
  if (context == nullptr || member == nullptr || entry.pSource == nullptr) return -1;
  member->Free();
  if (lw::CreateGUICtrlInitBuffer(member, entry.tCtrl, nullptr, 0) != 1) return -1;
  return Convert(context, entry.pSource, entry.iChannel, member, true);
}

// Converts a changed channel into an existing member. Returns 1 or 0, but 1 also covers an image
// refresh skipped for coming too early, so the caller has to look at context->changed as well.
int UpdateMemberFromChannel(SLWMemberBuildContext* context, CLWDataSet* source, uint32_t channel,
                            SLWUMA_GUICtrlData* member) {
  if (context == nullptr || source == nullptr || member == nullptr) return 0;
  // Both flags are reset before each conversion because Convert only ever clears changed and sets
  // appended; without this the result of the previous member would carry over.
  context->changed = true;
  context->appended = false;
  const int result = Convert(context, source, channel, member, false);
  return result == 1 ? 1 : 0;
}

namespace {

// One member from its entry, the source held shared for the fill.
int BuildOne(SLWMemberBuildContext* context, const SLWGuiDataRequest& request,
             GUICtrlDataArray* members, int32_t index) {
  // Gives -1 when either array has no element at the index, so a request with fewer entries than
  // its type needs is refused here.
  SLWUMA_GUICtrlData* member = members->At(index);
  const SLWGuiDataEntry* entry = request.vEntries.At(index);
  if (member == nullptr || entry == nullptr) return -1;
  member->Free();
  // The requester may end while the relay builds its interaction, taking its data sets with
  // it: the source is only touched while the registry still holds it.
  CLWDataSet* source = entry->pSource;
  // The registry is reached through the reader's core, so without a reader or a core the source
  // cannot be locked and the member is refused.
  if (source == nullptr || context->reader == nullptr || context->reader->core == nullptr) {
    return -1;
  }
  if (context->reader->core->dataSetRegistry.LockIfRegistered(source, context->reader, false,
                                                              context->timeout, nullptr) != 1) {
    return -1;
  }
  SLWDataSetHold sourceHold;
  // The registry call has already locked the source; the hold takes that lock over and must stay
  // in scope until the fill below is done.
  sourceHold.Adopt(source, context->reader);
  int result = -1;
  // A source that is registered but not started is not read, and the member counts as failed.
  if (source->IsStarted()) result = InitMemberFromEntry(context, member, *entry);
  return result;
}

// Sets init word 0 of a built member. It must follow the build of that member, because BuildOne
// frees the member and makes a new init buffer.
void SetInit0(GUICtrlDataArray* members, int32_t index, int32_t value) {
  if (SLWUMA_GUICtrlData* member = members->At(index)) SetWord(member, 0, value);
}

}  // namespace

// Builds the members of one request: 1 when they are ready, 0 for a type that has none, -1 when
// refused. The first switch fixes how many members the type has, the second fills them and sets
// their leading words. A refusal midway does not free the members built so far; the next call that
// gets past the first checks does.
int BuildMembers(SLWMemberBuildContext* context, const SLWGuiDataRequest& request,
                 GUICtrlDataArray* members) {
  if (context == nullptr || members == nullptr) return -1;
  const int32_t type = request.tInteraction;
  const auto count = static_cast<int32_t>(request.vEntries.count);
  if (type == 7 || type == 27 || type == 38 || type < 0 || type > 43) return 0;

  // Types not named in the switch get one member per entry. The others have a fixed number,
  // whatever the request carries, or one of two numbers.
  int32_t n = count;
  switch (type) {
    case 1:
      // The sixth member is optional: five entries give 5 members, six or more give 6.
      n = count > 5 ? 6 : 5;
      break;
    case 2:
    case 18:
    case 21:
    case 23:
    case 25:
    case 31:
    case 34:
      n = 3;
      break;
    case 3:
    case 4:
    case 10:
    case 17:
    case 19:
    case 30:
      n = 2;
      break;
    case 9:
    case 11:
    case 13:
    case 15:
    case 16:
    case 22:
    case 29:
    case 33:
    case 40:
      n = 1;
      break;
    case 12:
      n = 5;
      break;
    case 14:
      // Only exactly four entries give the long form; three or five entries build member 0 alone.
      n = count == 4 ? 4 : 1;
      break;
    case 20:
    case 35:
      n = 6;
      break;
    case 24:
      n = 4;
      break;
    case 26:
    case 36:
    case 37:
    case 41:
    case 43:
      // These types keep one member per entry but fill only member 0, so one entry is the least
      // they need. The members after it stay blank.
      if (count == 0) return -1;
      break;
    default:
      break;
  }
  FreeGUICtrlDataArray(members);
  if (n < 0 || members->Resize(n) != 1) return -1;
  // BuildOne calls Free on each member before filling it, so the elements must be in the blank
  // state first. It also leaves members that no case builds empty.
  for (int32_t i = 0; i < n; ++i) (*members)[i] = SLWUMA_GUICtrlData{};

  int result = 1;
  // Builds member i; a result other than 1 ends the build unless unchecked.
  auto build = [&](int32_t i, bool checked = true) {
    // The latest build decides what the method returns, which is why type 12 sets result back to 1
    // after its optional member.
    result = BuildOne(context, request, members, i);
    return !checked || result == 1;
  };
  // Both ends are included, so range(0, 6) builds seven members. It stops at the first failure and
  // leaves the later members blank.
  auto range = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i)
      if (!build(i)) return false;
    return true;
  };
  switch (type) {
    case 0:
      if (!range(0, 6)) return -1;
      SetInit0(members, 0, 0);
      SetInit0(members, 1, 0);
      SetInit0(members, 2, 1);
      // Seven members are required; the one at index 7 is built only when the request has at least
      // eight entries, and then it must succeed too.
      if (n >= 8 && !build(7)) return -1;
      break;
    case 1:
      if (!range(0, 4)) return -1;
      SetInit0(members, 1, 1);
      if (n == 6) {
        if (!build(5)) return -1;
        // Control type 18 keeps the word 0 its conversion gave; for other types it is set to 1.
        if (request.vEntries.At(5)->tCtrl != 18) SetInit0(members, 5, 1);
      }
      break;
    case 2:
    case 5:
    case 31:
    case 32:
    case 42:
      if (!range(0, 2)) return -1;
      break;
    case 3:
    case 4:
    case 10:
    case 30:
      if (!range(0, 1)) return -1;
      break;
    case 6:
    case 24:
      if (!range(0, 3)) return -1;
      break;
    case 8:
    case 39:
      // Member 1 may fail without ending the build, and the build of member 2 then replaces its
      // result.
      if (!build(0) || !build(1, false) || !build(2)) return -1;
      // A fourth entry of the empty control type gets an init buffer only; its source is neither
      // locked nor read. With any other type the fourth member stays blank.
      if (n >= 4 && request.vEntries.At(3)->tCtrl == kEmptyCtrlType) {
        if (lw::CreateGUICtrlInitBuffer(members->At(3), kEmptyCtrlType, nullptr, 0) != 1) return -1;
      }
      break;
    case 9:
    case 11:
    case 13:
    case 15:
    case 16:
    case 22:
    case 29:
    case 33:
    case 40:
    case 26:
    case 36:
    case 37:
    case 41:
    case 43:
      if (!build(0)) return -1;
      break;
    case 12:
      // The set name (member 4) is kept by some session data sets only: without it the front
      // end gets the member empty.
      if (!range(0, 3)) return -1;
      build(4, false);
      result = 1;
      SetInit0(members, 1, 0);
      SetInit0(members, 2, 0);
      break;
    case 14:
      if (!build(0)) return -1;
      SetInit0(members, 0, 1);
      if (n == 4 && !range(1, 3)) return -1;
      break;
    case 17: {
      if (!build(0)) return -1;
      SLWUMA_GUICtrlData* member = members->At(0);
      float value = 0.0f;
      // Without a work buffer of at least 4 bytes the value stays 0. It has to be read after the
      // build, which is what fills that buffer.
      if (member->workBuffer != nullptr && member->workSize >= 4)
        std::memcpy(&value, member->workBuffer, 4);
      // Replaces the init words left by the build: a value of 0.75 puts 75 into word 4, next to
      // the fixed 0, 100, 10 and 0.
      const int32_t words[5] = {0, 100, 10, 0, static_cast<int32_t>(value * 100.0f)};
      for (int i = 0; i < 5; ++i) SetWord(member, i, words[i]);
      if (!build(1)) return -1;
      SetInit0(members, 1, 1);
      break;
    }
    case 18:
      if (!build(0)) return -1;
      SetInit0(members, 0, 1);
      if (!range(1, 2)) return -1;
      break;
    case 19:
      if (!range(0, 1)) return -1;
      SetInit0(members, 1, 1);
      break;
    case 20:
    case 35:
      if (!range(0, 5)) return -1;
      SetInit0(members, 1, 1);
      SetInit0(members, 5, 1);
      break;
    case 21:
    case 34:
      if (!range(0, 2)) return -1;
      SetInit0(members, 2, 0);
      break;
    case 23:
      if (!build(0)) return -1;
      SetInit0(members, 0, 1);
      if (!range(1, 2)) return -1;
      SetInit0(members, 2, 1);
      break;
    case 25:
      if (!range(0, 2)) return -1;
      SetInit0(members, 2, 1);
      break;
    case 28:
      // Only member 0 can stop this build early. The others are tried in turn whatever became of
      // the one before, and the fifth only when the request has an entry for it.
      if (!build(0) || !build(1, false) || !build(2, false) || !build(3, false)) return -1;
      if (n >= 5) build(4, false);
      break;
    default:
      // A type that passes the range check at the top needs a case in this switch. Without one it
      // is reported as having no members, although the array has by then been resized.
      return 0;
  }
  return result;
}

}  // namespace LWRunTimeEnvironement
