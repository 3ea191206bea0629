/*
 * Keeps the program's fixed user-visible texts in one constant array and hands out the one that
 * belongs to an id. LoadString walks the array, then gives the English text it finds to Qt, which
 * looks up the context and that text together and returns the translation, or the English text
 * when no installed translator has one. The English text is therefore both the key and the
 * fallback. Nothing is cached here, so a call made after a translator is installed already yields
 * the new language. Some texts are printf formats or button captions, so their placeholders and
 * ampersands matter to the callers.
 */
#include "desk/shell/string_table.h"

#include <QCoreApplication>

namespace lumadesk {
namespace {

// One row of the table, filled by position: the id first, then the text. The rows are grouped by
// use and not sorted by id (139 stands before 130, and 226 between 122 and 123), so a lookup must
// not assume an order, and a binary search would miss rows. A new row can go anywhere as long as
// its id is not taken yet.
struct Entry {
  // Callers pass these numbers as plain constants: the confirmation pages ask for 335 and 55234,
  // the content overview for 310 and 311. Renumbering a row here means changing its callers too,
  // or they get an empty string. Two ids may carry the same text, as 1037 and 1049 do with "OK".
  // Since the id is not part of the translation key, such rows always share one translation.
  int id;
  // Points to a string literal, which lives as long as the program, so nothing frees it. The macro
  // leaves just the text and drops its context argument at compile time; that argument serves the
  // extraction tools and must stay equal to kStringTableContext, or the lookup at run time
  // searches under another context than the one the language file was made for. Changing even a
  // blank, such as the leading one in " 1.0", makes a new key, and the old translation no longer
  // matches.
  const char* text;
};

// QT_TRANSLATE_NOOP marks the texts for the translation tools.
const Entry kStrings[] = {
    {103, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to initialize network sockets.\n\nThe application will be "
                            "closed.")},
    {104, QT_TRANSLATE_NOOP("StringTable", "Do you really want to close the program?")},
    {105, QT_TRANSLATE_NOOP("StringTable", "Zudarozozu")},
    {124, QT_TRANSLATE_NOOP("StringTable", "Question")},
    {126, QT_TRANSLATE_NOOP("StringTable", "Information")},
    {127, QT_TRANSLATE_NOOP("StringTable", "Error")},
    {128, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to start application.\n\nThe application will be closed.")},
    {139, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to load the core library.\n\n%1\n\nThe application will be "
                            "closed.")},
    {130, QT_TRANSLATE_NOOP(
              "StringTable",
              "The projector calibration software is already running.\r\nHaving it running "
              "several times may lead to unpredictable results and may be the source of "
              "failures.\r\n\r\nDo you really want to start the software again?")},
    {140, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to initialize the IPC interface.\nThe window will be closed "
                            "and the main program continues.")},
    {141, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to initialize application.\nThe window will be closed and the "
                            "main program continues.")},
    {106,
     QT_TRANSLATE_NOOP("StringTable", "You need to restart the application to apply changes.")},
    {108, QT_TRANSLATE_NOOP("StringTable", "The files were deleted successfully.")},
    {109, QT_TRANSLATE_NOOP("StringTable", "An error occured during deleting files!")},
    {110, QT_TRANSLATE_NOOP("StringTable", "No file(s) found.")},
    {111, QT_TRANSLATE_NOOP("StringTable", "Select calbration file(s) to load")},
    {117, QT_TRANSLATE_NOOP("StringTable", "Wait...")},
    {118, QT_TRANSLATE_NOOP("StringTable", "&Preview")},
    {119, QT_TRANSLATE_NOOP("StringTable", "&Stop")},
    {120, QT_TRANSLATE_NOOP("StringTable", "&Close and apply")},
    {121, QT_TRANSLATE_NOOP("StringTable", "&Activate")},
    {122, QT_TRANSLATE_NOOP("StringTable", "&Deactivate")},
    {226, QT_TRANSLATE_NOOP("StringTable", "Dock window")},
    {123, QT_TRANSLATE_NOOP("StringTable", "The startup settings were set successful.")},
    {125, QT_TRANSLATE_NOOP("StringTable", "The current settings were saved to file:\r\n\"%s\".")},
    {129, QT_TRANSLATE_NOOP("StringTable", "Failed to set startup settings.")},
    {131, QT_TRANSLATE_NOOP("StringTable", "Choose calibration file to save to")},
    {132, QT_TRANSLATE_NOOP("StringTable", "Could not clear startup settings.")},
    {138, QT_TRANSLATE_NOOP("StringTable", "The startup settings were cleared.")},
    {1076, QT_TRANSLATE_NOOP("StringTable",
                             "Not every calibration could be loaded completely.\r\n\r\nDo you "
                             "want to see the common calibration information?")},
    {15014,
     QT_TRANSLATE_NOOP("StringTable", "lumaweaving set (*.lws)|*.lws|All Files (*.*)|*.*||")},
    {15015, QT_TRANSLATE_NOOP("StringTable", "Export request failed!")},
    {15016, QT_TRANSLATE_NOOP("StringTable", "Could not initiate calibration process!")},
    {15017, QT_TRANSLATE_NOOP("StringTable", "Could not settings!")},
    {15018, QT_TRANSLATE_NOOP("StringTable",
                              "Could not initiate recalibration process! Load or do an interactive "
                              "calibration first!")},
    {15021, QT_TRANSLATE_NOOP("StringTable", "Failed to save settings file.")},
    {57273, QT_TRANSLATE_NOOP("StringTable", "Intrinsic camera calibration failed.")},
    {57274, QT_TRANSLATE_NOOP("StringTable",
                              "Result of intrinsic camera caliration:\nName:%s\nResolution: "
                              "%ix%i\nFocal length: %.6fx%.6f\nPrincipal point: %.6fx%.6f\nRadial "
                              "distortion: %.6f %.6f %.6f\nTangential distortion: %.6f "
                              "%.6f\nBackprojection error: %.6f")},
    {2, QT_TRANSLATE_NOOP("StringTable", "Cancel the dialog.")},
    {4, QT_TRANSLATE_NOOP("StringTable", "Go to the previous dialog.")},
    {56010, QT_TRANSLATE_NOOP("StringTable", "Finish the input and go to the next dialog.")},
    {135, QT_TRANSLATE_NOOP("StringTable", "Please wait ...")},
    {55200, QT_TRANSLATE_NOOP("StringTable", "Changed")},
    {1032, QT_TRANSLATE_NOOP("StringTable", "Load time")},
    {1033, QT_TRANSLATE_NOOP("StringTable", "File name")},
    {1034, QT_TRANSLATE_NOOP("StringTable", "File path")},
    {1035, QT_TRANSLATE_NOOP("StringTable", "Status")},
    {1036, QT_TRANSLATE_NOOP("StringTable", "#Changes")},
    {1037, QT_TRANSLATE_NOOP("StringTable", "OK")},
    {1038, QT_TRANSLATE_NOOP("StringTable", "Not all")},
    {1039, QT_TRANSLATE_NOOP("StringTable", "Nothing")},
    {1040, QT_TRANSLATE_NOOP("StringTable", "Error")},
    {1041, QT_TRANSLATE_NOOP("StringTable", "Status")},
    {1042, QT_TRANSLATE_NOOP("StringTable", "Display")},
    {1043, QT_TRANSLATE_NOOP("StringTable", "Dimension")},
    {1044, QT_TRANSLATE_NOOP("StringTable", "Comp-ID")},
    {1045, QT_TRANSLATE_NOOP("StringTable", "Supercomp-ID")},
    {1046, QT_TRANSLATE_NOOP("StringTable", "Create day")},
    {1047, QT_TRANSLATE_NOOP("StringTable", "Typ")},
    {1049, QT_TRANSLATE_NOOP("StringTable", "OK")},
    {1050, QT_TRANSLATE_NOOP("StringTable", "Dummy")},
    {1051, QT_TRANSLATE_NOOP("StringTable", "No problems")},
    {1052, QT_TRANSLATE_NOOP("StringTable", " Corrupt new data")},
    {1053, QT_TRANSLATE_NOOP("StringTable", " Prepare change operation")},
    {1054, QT_TRANSLATE_NOOP("StringTable", " The changes could not write to calibration set")},
    {1055, QT_TRANSLATE_NOOP("StringTable", " Display not found")},
    {1056, QT_TRANSLATE_NOOP("StringTable",
                             " Display not found, but a similar display was found and used")},
    {1057, QT_TRANSLATE_NOOP("StringTable", " The display has another resolution")},
    {1058,
     QT_TRANSLATE_NOOP("StringTable", " A display of the multi display compound was not found")},
    {1059, QT_TRANSLATE_NOOP("StringTable",
                             " A display of a multi display compound was not found, but a similar "
                             "display was found and used")},
    {1060, QT_TRANSLATE_NOOP("StringTable", " The display was deallocated manually")},
    {1061, QT_TRANSLATE_NOOP("StringTable", " Reduced calibration feature")},
    {1062, QT_TRANSLATE_NOOP("StringTable", " Failed to apply split information")},
    {1063, QT_TRANSLATE_NOOP("StringTable", " Display was load as dummy only")},
    {1064, QT_TRANSLATE_NOOP("StringTable", " Failed to apply renderpipe state")},
    {1065, QT_TRANSLATE_NOOP("StringTable", " An undocumented error occurs")},
    {1066, QT_TRANSLATE_NOOP("StringTable", " The display has another resolution ( %4.1i, %4.1i)")},
    {151, QT_TRANSLATE_NOOP("StringTable", "Program")},
    {176, QT_TRANSLATE_NOOP("StringTable", "Common")},
    {191, QT_TRANSLATE_NOOP("StringTable", "Output options")},
    {999, QT_TRANSLATE_NOOP("StringTable", "File options")},
    {152, QT_TRANSLATE_NOOP("StringTable", "Remote control")},
    {153, QT_TRANSLATE_NOOP("StringTable", "Calibration")},
    {994, QT_TRANSLATE_NOOP("StringTable", "Common")},
    {993, QT_TRANSLATE_NOOP("StringTable", "Camera based")},
    {992, QT_TRANSLATE_NOOP("StringTable", "Manual")},
    {995, QT_TRANSLATE_NOOP("StringTable", "Multi client")},
    {996, QT_TRANSLATE_NOOP("StringTable", "OrvaneLumadesk")},
    {998, QT_TRANSLATE_NOOP("StringTable", "version: %s %s %s")},
    {1000, QT_TRANSLATE_NOOP("StringTable",
                             "Starts or stops the preview windows. Then you can adjust warp, "
                             "color and blending parameters.")},
    // The items of the calibration's scan pattern size and content aspect ratio lists.
    {55283, QT_TRANSLATE_NOOP("StringTable", " 0.8 (very high camera resolution required)")},
    {55284, QT_TRANSLATE_NOOP("StringTable", " 1.0")},
    {55285, QT_TRANSLATE_NOOP("StringTable", " 1.2 (recommended)")},
    {55286, QT_TRANSLATE_NOOP("StringTable", " 1.4")},
    {55287, QT_TRANSLATE_NOOP("StringTable", " 1.8")},
    {55288, QT_TRANSLATE_NOOP("StringTable", " 2.0")},
    {55289, QT_TRANSLATE_NOOP("StringTable", " 3.0")},
    {55290, QT_TRANSLATE_NOOP("StringTable", " 4.0")},
    {55291, QT_TRANSLATE_NOOP("StringTable", " 5.0")},
    {55292,
     QT_TRANSLATE_NOOP("StringTable", "10.0 (very quick, for flat surfaces and testing only)")},
    {55205, QT_TRANSLATE_NOOP("StringTable", "free (as large as possible)")},
    {55206, QT_TRANSLATE_NOOP("StringTable", "16:9")},
    {55207, QT_TRANSLATE_NOOP("StringTable", "16:10")},
    {55208, QT_TRANSLATE_NOOP("StringTable", " 4:3")},
    {55209, QT_TRANSLATE_NOOP("StringTable", " 1:1")},
    // The confirmation and finished pages of the wizards.
    {335, QT_TRANSLATE_NOOP("StringTable", "Save && Finish")},
    {55234, QT_TRANSLATE_NOOP("StringTable", "Finish")},
    {310, QT_TRANSLATE_NOOP("StringTable", "Parameter")},
    {311, QT_TRANSLATE_NOOP("StringTable", "Value")},
    {315, QT_TRANSLATE_NOOP("StringTable", "Total display compound pixel quantum")},
    {317, QT_TRANSLATE_NOOP("StringTable", "Used display pixel")},
    {324, QT_TRANSLATE_NOOP("StringTable", "Overlap size")},
    {325, QT_TRANSLATE_NOOP("StringTable", "relative overlap size")},
    {326, QT_TRANSLATE_NOOP("StringTable", "Display topology")},
    {327, QT_TRANSLATE_NOOP("StringTable", "[ %i x %i ] split-screen, (%i/%i used) ")},
    {328, QT_TRANSLATE_NOOP("StringTable", "Multi-display config (%i displays)")},
    {329, QT_TRANSLATE_NOOP("StringTable", "Single display config")},
    // The steps of a network calibration in its progress window: the wizard's parts, the
    // session's steps and each client's.
    {55210, QT_TRANSLATE_NOOP("StringTable", "Select parameters")},
    {55211, QT_TRANSLATE_NOOP("StringTable", "Calibration workflow")},
    {55212, QT_TRANSLATE_NOOP("StringTable", "Unknown step")},
    {55245, QT_TRANSLATE_NOOP("StringTable", "Select PCs")},
    {55246, QT_TRANSLATE_NOOP("StringTable", "Connect PCs")},
    {55247, QT_TRANSLATE_NOOP("StringTable", "Select displays/ Adjust camera")},
    {55248, QT_TRANSLATE_NOOP("StringTable", "Manual calibration")},
    {55249, QT_TRANSLATE_NOOP("StringTable", "Select preset")},
    {55250, QT_TRANSLATE_NOOP("StringTable", "Calibrate manually")},
    {55251, QT_TRANSLATE_NOOP("StringTable", "Merge calibrations")},
    {55252, QT_TRANSLATE_NOOP("StringTable", "Select calibrations")},
    {55253, QT_TRANSLATE_NOOP("StringTable", "Calculate data")},
    {55254, QT_TRANSLATE_NOOP("StringTable", "Calculate blending")},
    {55255, QT_TRANSLATE_NOOP("StringTable", "Synchronize results")},
    {55256, QT_TRANSLATE_NOOP("StringTable", "Calibration finished")},
    {55257, QT_TRANSLATE_NOOP("StringTable", "Unknown step")},
    {55258, QT_TRANSLATE_NOOP("StringTable", "Select PCs")},
    {55259, QT_TRANSLATE_NOOP("StringTable", "Connect PCs")},
    {55260, QT_TRANSLATE_NOOP("StringTable", "Select displays/ Adjust camera")},
    {55261, QT_TRANSLATE_NOOP("StringTable", "Calibrate client [%s]")},
    {55262, QT_TRANSLATE_NOOP("StringTable", "Check existing calibration")},
    {55263, QT_TRANSLATE_NOOP("StringTable", "Perform calibration")},
    {55264, QT_TRANSLATE_NOOP("StringTable", "Merge calibrations")},
    {55265, QT_TRANSLATE_NOOP("StringTable", "Select appropriate calibrations")},
    {55266, QT_TRANSLATE_NOOP("StringTable", "Calculate data")},
    {55267, QT_TRANSLATE_NOOP("StringTable", "Calculate blending")},
    {55268, QT_TRANSLATE_NOOP("StringTable", "Synchronize results")},
    {55269, QT_TRANSLATE_NOOP("StringTable", "Calibration finished")},
    {55270, QT_TRANSLATE_NOOP("StringTable", "Unknown step")},
};

}  // namespace

// The text comes back raw, with placeholders unfilled. For 327 the caller supplies four integers,
// and printf formatting takes them by position, so a translation must keep the conversions in
// number, type and order. 139 uses Qt's %1 instead, which is filled through QString::arg. In
// button captions a single ampersand marks the shortcut letter, as in "&Stop", while the doubled
// one in "Save && Finish" shows as one ampersand.
QString LoadString(int id) {
  // A linear search that ends at the first match: id 104 is found in the second row, whereas id 2
  // is reached only after all the messages listed before it. If an id were entered twice, the
  // later row would never be returned. An unknown id costs a pass over the whole table, which is
  // little for captions and messages but worth remembering before calling this inside a loop.
  for (const Entry& e : kStrings) {
    // The translation is looked up at the moment of the call and returned as a separate string. A
    // widget that already received its text therefore keeps the old language when a translator is
    // installed later, until its text is set again. Without a matching translation Qt converts the
    // literal from UTF-8, so any character beyond ASCII added to the table has to be stored in
    // that encoding.
    if (e.id == id) return QCoreApplication::translate(kStringTableContext, e.text);
  }
  // A null string, for which isEmpty() is true, and no other sign that the id was unknown.
  // SetCaptionFromString on the confirmation pages relies on this to keep the caption a button
  // already has. The content overview does not test for it, so a missing row would show there as a
  // blank label beside its value.
  return QString();
}

}  // namespace lumadesk
