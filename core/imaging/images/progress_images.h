#pragma once
// The progress picture shown on the projectors while a calibration runs: the state a session or
// step keeps per display target (its steps and the layout of the notification picture), and
// drawing one step into an image: the picture with its logo, text and bar outline, then a
// growing bar, or the shown image fading out step by step.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/display/display_helpers.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
class CLWEntity;
}  // namespace LWRunTimeEnvironement

namespace lw {

struct SLWProgressState {
  int32_t id = -1;  // the owner's id of the target, -1 free
  int32_t inUse = 0;
  LWRunTimeEnvironement::CLWEntity* target = nullptr;  // data set or subscription link
  LWRunTimeEnvironement::CLWAgent* agent = nullptr;
  int32_t timeout = 0;  // ms
  int32_t greyStep = 0;
  int32_t stepCount = 0;
  int32_t stepIncrement = 0;
  int32_t stepTotal = 0;
  int32_t stepsDone = 0;
  // The layout of the notification picture (RenderProgressNotifyImage).
  int32_t width = 0, height = 0;
  int32_t bLogo = 0;
  int32_t rcLogo[4] = {};  // x, y, width, height
  int32_t bText = 0;
  SLWTextRect rcText = {};
  int32_t bBar = 0;
  int32_t rcBar[4] = {};  // x, y, width, height

  // Everything zero, id -1.
  void Reset() { *this = SLWProgressState(); }
};

// n steps towards target on behalf of agent: grey step trunc(255 / n), increment 1, none done;
// the layout is kept. 1; 0 for a missing target or agent or n below 1.
int InitProgressState(int32_t stepCount, LWRunTimeEnvironement::CLWEntity* target,
                      LWRunTimeEnvironement::CLWAgent* agent, SLWProgressState* state,
                      int32_t timeout, int32_t id);

// Target and agent set and a positive step count.
int IsProgressStateReady(const SLWProgressState* state);

// One step into an 8-bit image: with text the notification picture is drawn first (the layout
// filled); then without a bar every pixel fades by the grey step, with one the bar's inner area
// fills by one more step in the bar colour. 1; 0 for a state that is not ready, an invalid
// image or one of another channel type, a size that is not the layout's, or a failed picture.
int DrawProgressStep(SLWImage* image, SLWProgressState* state, const char* text);

// Draws the notification picture into image (created as width x height BGR, 24 bits): the logo
// at the configured fraction of the width, the bar outline under it and, with a text, the text
// centred under the bar in the frame colour ("Verdana" at a fortieth of the height, word-broken
// to the width). Fills the state's layout. 1; 0 for a size that is not positive or an image or
// drawing surface that cannot be had.
int RenderProgressNotifyImage(const char* text, SLWImage* image, SLWProgressState* state,
                              int32_t width, int32_t height);

}  // namespace lw
