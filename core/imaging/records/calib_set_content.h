#pragma once
// The in-memory content of a calibration set as the 3D-model treating works on it: one record
// per display compound or super compound of the set, each with one record per member display,
// and a flat index of every display record of all compounds in list order.
//
// The content takes no lock: its holder guards it.
#include <cstddef>
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "platform/os/clock.h"

namespace lw {

struct SLWCalibSetCompound;

// One member display of a compound of the set. The blocks after the compound pointer are the
// 3D-model treating's; they are carried along with the record.
struct SLWCalibSetDisplay {
  int32_t displayId = -1;  // the display's resID
  int32_t iWord = 0;
  SLWCalibCompound compound;  // the display's own record
  char name[72] = {};         // the core the display came from
  SLWCalibSetCompound* owner = nullptr;
  uint8_t pose[432] = {};
  uint8_t block48[48] = {};
  uint8_t block44[44] = {};
  SLWImageDesc images[3];  // empty, plane count -1
  uint8_t block432[432] = {};
  float factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  char poseFilePath[260] = {};  // the display pose file the pose blocks were read from
  int32_t sizeWord = 106396;
  SLWCalibSetDisplay* next = nullptr;
  SLWCalibSetDisplay* previous = nullptr;

  // Everything but the links and the compound pointer, which belong to where the copy lives.
  bool CopyFrom(const SLWCalibSetDisplay& other);
};
static_assert(offsetof(SLWCalibSetDisplay, compound) == 8);
static_assert(offsetof(SLWCalibSetDisplay, name) == 103640);

using SLWCalibSetDisplayList = SLWList<SLWCalibSetDisplay>;

// One display compound or super compound of the set.
struct SLWCalibSetCompound {
  int32_t id = -1;
  int32_t kind = 5;  // 3 display compound, 4 super compound
  lwos::FILETIME created{};
  SLWCalibCompound compound;
  char name[72] = {};
  int32_t sizeWord = 103720;
  SLWCalibSetDisplayList displays;
  SLWCalibSetCompound* next = nullptr;
  SLWCalibSetCompound* previous = nullptr;

  SLWCalibSetCompound() = default;
  SLWCalibSetCompound(const SLWCalibSetCompound&) = delete;
  SLWCalibSetCompound& operator=(const SLWCalibSetCompound&) = delete;

  // The fixed part and the display list (whose compound pointers then name this record). 1, or
  // 0 when a display cannot be had (the display list is then empty).
  int AssignFrom(const SLWCalibSetCompound& source);
  bool CopyFrom(const SLWCalibSetCompound& source) { return AssignFrom(source) == 1; }
};
static_assert(offsetof(SLWCalibSetCompound, compound) == 16);
static_assert(offsetof(SLWCalibSetCompound, sizeWord) == 103720);

struct SLWCalibSetContent {
  char path[260] = {};
  int32_t pathSize = 260;
  SLWList<SLWCalibSetCompound> compounds;
  SLWArray<SLWCalibSetDisplay*> displays;  // every display of every compound, in list order

  SLWCalibSetContent() = default;
  SLWCalibSetContent(const SLWCalibSetContent&) = delete;
  SLWCalibSetContent& operator=(const SLWCalibSetContent&) = delete;
  ~SLWCalibSetContent() { Clear(); }

  // Frees every compound and display record and the flat index, and clears the path.
  void Clear();
  // Makes content a copy of source (null: clears). 1, or 0 with the content cleared.
  static int Assign(SLWCalibSetContent* content, const SLWCalibSetContent* source);
  int AssignFrom(const SLWCalibSetContent* source) { return Assign(this, source); }

  // Adds the display compound or super compound record, named after the core it came from,
  // with the member displays it finds among the count records of the set (single displays
  // whose resID is a member's display index; members without one are skipped). A compound of
  // the same id, kind and name already held is replaced. 1 with error 0; 0 with error 13 for a
  // missing argument, a count of 0, a record of neither compound kind or a negative id; -1 with
  // error 43 (time not convertible, index cannot grow), 37 (a record cannot be allocated) or the
  // error of the removal of the compound replaced. What was added before a failure stays.
  static int AddCompound(SLWCalibSetContent* content, const SLWCalibCompound* record,
                         const char* name, const SLWCalibCompound* compounds, int32_t count,
                         int32_t* error);
  // Removes compound index (list order) and its displays from the flat index. 1 with error 0;
  // 0 with error 21 (no such compound) or 106 (the index could not shrink).
  static int RemoveCompound(int32_t index, SLWCalibSetContent* content, int32_t* error);
};

// The compound of this id, kind and name (the core name, exact): 1 and its list position; 0 and
// index -1 otherwise.
int FindSetCompound(const SLWCalibSetContent* content, int32_t* index, int32_t id, int32_t kind,
                    const char* name);

}  // namespace lw
