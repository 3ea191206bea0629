#include "desk/wizards/frame/confirm_messages.h"

#include <QCoreApplication>
#include <iterator>

namespace lumadesk {
namespace {

// The information texts.
const char* const kInformationTexts[] = {
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: lumaweaving runs on the display, on which you want to calibrate. "
                      "This leads to useless results."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "Adjust the camera, so that you can see the entire floodlit white projection surface."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "The projection surface could not be identified. If this is intended, push the NEXT "
        "button. Otherwise click on the BACK button and adjust the camera and projector again."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Please select the parameters according to the projection area."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Please set the brighness of the projector, so that the projection area is "
                      "well lightet and not overcontrolled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Set the line width and the threshold, so that all lines are uninterrupted "
                      "and without noise on the black-white picture."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "The automatic calibration is finished. In the next step you can warp the "
                      "projection as well as you can set up the brightness ans contrast."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Congratulation. Calibration was successful."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Please fill in the measured values requested. Unit is mm."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "The camera is to insensitively for the current projection setup.\n\nThe calibration could "
        "result in a suboptimal content presentation.\nPlease press the \"<\" button, adjust the "
        "camera sensitivity (aperture, exposure) and try again.\nWith the \">\" button, the "
        "calbration process can be continued with suboptimal camera settings."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "The camera is to sensitively for the current projection setup.\n\nThe calibration could "
        "result in a suboptimal content presentation.\nPlease press the \"<\" button, adjust the "
        "camera sensitivity (aperture, exposure) and try again.\nWith the \">\" button, the "
        "calbration process can be continued with suboptimal camera settings."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "The performance of the used projectors diver significant.\n\nA calibration "
                      "with this setup could result in a suboptimal content presentation.\nPlease "
                      "\"Cancel\" the calbration process, rearrange and replace the used "
                      "projectors and start the calbration process again.\nWith the \">\" button, "
                      "the calbration process can be continued on the suboptimal setup."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Undefined request."),
};
// The progress texts.
const char* const kProgressTexts[] = {
    QT_TRANSLATE_NOOP("ConfirmMessages", ""),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Please wait..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Loading device selection."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Camera and projector are initializing. Please wait a moment."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Hardware will be enabled. Please wait a moment."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "The clearfit settings are loading… Please wait a moment."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Detecting the speed of the camera… Please be sure not to disturb the "
                      "recording. (e.g. by moving the camera or the projector)."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Detecting the brightness of the projector… Please be sure not to disturb "
                      "the recording. (e.g. by moving the camera or the projector)."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Adjusting brightness."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Detecting theshold… Please be sure not to disturb the recording. (e.g. by "
                      "moving the camera or the projector)."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Calculating threshold..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Analysing surface structure..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Analysing background..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Interpreting data..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Connecting to remote clients..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Allocating resources..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Calculating blending of remote clients..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Data is beeing distributed..."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "A remote core calibration is running..."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Please wait a moment. The calibration results are saved."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Please wait a moment. The needed calibration data will be loaded."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "unknown description...."),
};
// The result texts.
const char* const kResultTexts[] = {
    QT_TRANSLATE_NOOP("ConfirmMessages", "OK"),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "No projector for automatic calibration selected. Extend the windows desktop to both "
        "displays in the windows display settings and check if that there is no clon- or spanmode "
        "is selected. By pushing the BACK button you get to equipment choice."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "It takes a camera for an automatic projector calibration. Check if a camera is connected "
        "to your computer  and ready. By pushing the BACK button you get to equipment choice."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "No projector for automatic calibration selected. Check in the properties of display if "
        "windows-desktop is extendet to the projector, on which you want to calibrate and no clon "
        "or span-modus is selected.  By pushing the BACK button you get to equipment choice."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "Automatic calibration is running… scanning surface structure…  Please be sure not to "
        "disturb the recording.( e.g. by moving the camera or projector)"),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Automatic calibration is running… scanning surface color…  Please be sure "
                      "not to disturb the recording.( e.g. by moving the camera or projector)"),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Congratulation. Now automatic calibration is completed. In the next step "
                      "you can  warp the projection as well as adjust the contrast."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "lumaweaving runs on the selected projector. This is leading to useless results. To "
        "calibrate this projector, close the calibrationassistant and position the application "
        "outside of the projected image. Following you can accomplish the calibration assistant "
        "normally. Use the BACK button to select another projector."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: Your  graphic hardware does not meet the requirements to "
                      "accomplish the calibration."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Could not connect to remote client.\nAdd a valid remote client-IP."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Congratulation. Remote calibration was successful."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Connection lost to remote client."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Could not find any multi calibration on remote client."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Malformed data received from remote client."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "A desired behaviour could not be started on the remote core."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "A save calibration request fails."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Camera resolutions of calibrations are different.\nUse same camera position "
                      "and presets to do a super compound calibration."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "No display was selected or is suitable for the current task.\nPlease press "
                      "the BACK-button and perform a new selection."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "No PC was selected or is suitable for the current task.\nPlease press the "
                      "BACK-button and perform a new selection."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "No calibration was selected or is suitable for the current task.\nPlease "
                      "press the BACK-button and perform a new selection."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "The selected calibrations were created with different camera "
                      "resolutions.\nPlease press the BACK-button and perform a new selection."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "For at least one display not suitable calibration was found.\nPlease press "
                      "the Back button and perform a calibration for all selected displays."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "A data inconsistence was detected.\nPlease press the BACK-button and try again."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "The selected file is not suitable for the current task."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "A needed directory could not be found."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "Missing pose of at least on device."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "WARNING: An unkown error appeared."),
};
// The fatal texts.
const char* const kFatalTexts[] = {
    QT_TRANSLATE_NOOP("ConfirmMessages", "OK"),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "WARNING: A fatal error appeared during the calibration. The calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the start of the calibration. The "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the equipment choice. The "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the equipment installation. The "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the definition of the clearfit "
                      "parameters. The calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the destination of the projection "
                      "area at the camera picture. The calibration is closed."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the destination of the brightness. "
                      "The calibration is closed."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the destination of the limit of the "
                      "brightness. The calibration is closed."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the geometric analysis of the "
                      "projection surface. The calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the analyzeof the color of the "
                      "projection surface. The calibration is closed."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the creation of the calibration "
                      "dataset. The calibration is closed."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the adjustment of the displaying "
                      "area. The calibration is cancelled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the playback. The playback is not "
                      "available anymore."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the initialization of the playback. "
                      "The calibration is cancelled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "Automatic calibration is running... \nCalculating  calibration data..."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the scattercalibration. The "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the scattercalibration start. The "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the device selection. The "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the device installation. The "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the measuring of the projection "
                      "surface in camera view. The calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the creation of the scattercalib "
                      "dataset. The calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error appeared during the measuring sequence. The "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error occurs during processing the current task.\nThe "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages",
                      "WARNING: A fatal error occurs during initialising a render device.\nThe "
                      "calibration is canceled."),
    QT_TRANSLATE_NOOP(
        "ConfirmMessages",
        "WARNING: A required display is not available.\nThe calibration is canceled."),
    QT_TRANSLATE_NOOP("ConfirmMessages", "WARNING: An unknown error appeared."),
};

template <size_t N>
QString Lookup(const char* const (&table)[N], int32_t code) {
  const size_t index =
      code >= 0 && static_cast<size_t>(code) < N ? static_cast<size_t>(code) : N - 1;
  return QCoreApplication::translate("ConfirmMessages", table[index]);
}

}  // namespace

bool ConfirmMessageText(int32_t kind, int32_t code, QString* text) {
  switch (kind) {
    case kMessageInformation:
      *text = Lookup(kInformationTexts, code);
      return true;
    case kMessageProgress:
      *text = Lookup(kProgressTexts, code);
      return true;
    case kMessageResult:
      *text = Lookup(kResultTexts, code);
      return true;
    case kMessageFatal:
      *text = Lookup(kFatalTexts, code);
      return true;
    default:
      return false;
  }
}

}  // namespace lumadesk
