#pragma once
// What a measuring step does to a display output's content record (channel 113 of the display's
// data set, the output's SLWDxContent) to show a plain level or picture. The steps' words of the
// record map onto its fields once, here: the show words become the image source (image planes)
// with the image part marked changed, the word that asks for the record's image to be shown is
// the static-content flag, the render-feature word the content-parameter change and the
// show-pending word the delivered flag (cleared). The record carries no background colour of its
// own: a plain level is the grey of its image.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/dx_content.h"

namespace LWRunTimeEnvironement {

// The record under that name in the steps' words.
using SLWDisplayContentRecord = SLWDxContent;

// An 8-bit grey byte of a level in 0..1: trunc(level x 255) clamped to 0..255.
uint8_t GreyByteOfLevel(float level);

// Prepares the record for plain output: reset (image, grid and mask freed), the record's image
// shown as static content, the content parameters marked changed; the image is not marked
// changed, so the display goes on showing its picture until the step shows one.
void PrepareDisplayContent(SLWDisplayContentRecord* record);

// Fills the record's image (re-created as desc when it differs) with grey, scaled by the float
// factor map when one is given (of desc's size), and marks it to be shown. 1, 0 when the image
// could not be made or filled.
int FillDisplayContentGrey(SLWDisplayContentRecord* record, const lw::SLWImageDesc& desc,
                           uint8_t grey, const lw::SLWImage* factors);

// The record's image laid out as desc: kept when it already is, else re-created (planes
// cleared). Whether it is.
bool LayOutDisplayContentImage(SLWDisplayContentRecord* record, const lw::SLWImageDesc& desc);

// The record's image (filled) marked to be shown from its planes.
void MarkDisplayContentShown(SLWDisplayContentRecord* record);

// A picture a step showed on a display output: how many pictures of the record the output had
// taken for its frames before it (read under the hold that showed it) and when it was shown.
struct SLWShownPicture {
  uint32_t taken = 0;
  uint32_t shownTick = 0;  // lwos::GetTickCount
};

// The picture a step shows now on display, read under the exclusive hold that shows it: the
// output's count of pictures taken so far, the tick now (count 0 for a data set that is not an
// output's).
SLWShownPicture ShownPictureOf(const CLWDataSet* display);

// Shows a plain level on the display: FillDisplayContentGrey with the level's grey byte under an
// exclusive hold of the display's data set, released with notification; the picture into *shown
// when given. 1, 0 when the data set could not be held or the record is missing or could not be
// filled.
int ShowDisplayLevel(CLWDataSet* display, CLWAgent* agent, const lw::SLWImageDesc& desc,
                     float level, const lw::SLWImage* factors, uint32_t timeout,
                     SLWShownPicture* shown = nullptr);

// Whether a camera frame filled at frameTick can show the picture: the output presented it (or
// a later one) at least latencyMs before. The output's own pace and the camera's are not
// bound to each other, and a busy output presents late: a frame filled before that shows the
// picture before. No frame is held back by a data set that is not an output's or whose output
// never presented a frame, nor once boundMs passed since the picture was shown without its
// present (the output stopped presenting; the frames come as before).
bool FrameCanShowPicture(CLWDataSet* display, const SLWShownPicture& shown, uint32_t frameTick,
                         uint32_t latencyMs, uint32_t boundMs);

// PrepareDisplayContent on the display's record under an exclusive hold of its data set,
// released with notification. 1, 0 when the data set could not be held or has no record.
int PrepareDisplayOutput(CLWDataSet* display, CLWAgent* agent, uint32_t timeout);

// Nothing more of the step shown: the record's image source cleared and its image marked
// changed, under an exclusive hold released with notification. 1, 0 when the data set could not
// be held or has no record.
int ClearDisplayOutput(CLWDataSet* display, CLWAgent* agent, uint32_t timeout);

// The display's content record, read through the caller's exclusive hold of the display's data
// set; null when the data set has none.
SLWDisplayContentRecord* DisplayContentOf(CLWDataSet* display, CLWAgent* reader);

}  // namespace LWRunTimeEnvironement
