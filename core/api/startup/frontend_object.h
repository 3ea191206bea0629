#pragma once
// The front-end object: the core's process-wide state behind the exported functions. One
// instance lives in the core runtime object from library load to unload.
//
// Every method checks the initialised word first (error 12, result -2), then its arguments,
// then takes the object's lock with the caller's time-out (shared to read, exclusive to write);
// a lock that is not obtained gives error 70 and the lock's own result (0 time-out, -1 close
// event, -2 failure). Results: 1 done, -2 failed with the reason in the optional error word.
// No method throws, and none calls another while it holds the lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/agents/dx_display_param.h"
#include "core/api/startup/display_content.h"
#include "core/api/startup/request_gate.h"
#include "core/formats/device_param_lists.h"
#include "core/formats/marker_defs.h"
#include "core/imaging/images/thumbnail_cache.h"
#include "core/imaging/model3d/content_space.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/rw_lock.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/records/option_records.h"
#include "platform/os/types.h"
// The shutdown request that ShutdownSystem takes.
#include "core/api/startup/system_services.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
struct SLWDataSetRegistry;
struct SLWUMA_BehaviourRequest;
struct SLWRequestHandOver;
}  // namespace LWRunTimeEnvironement

namespace lw {

struct SLWCoreRuntime;
struct SLWUMA_CustomContentSpaceCont;
struct SLWUMA_PerspViewProjectPoseParam;

// The front-end object's small state words that its reset puts back: a selection index, two
// 16-byte blocks, a limit and the leading words of its default-parameter blocks and lists.
struct SLWFrontendStateWords {
  int32_t iCurrentIndex;  // -1 none
  uint8_t blockA[16];
  uint8_t blockB[16];
  int32_t qLimit;  // the next placeholder resource id, 0x7FFFFF00 after a reset
  int32_t leadingWords[13];
};

struct SLWFrontendObject {
  // Closed by LWTerminate before the core stops, opened by LWInit: behaviour requests pass it.
  SLWRequestGate requestGate;
  // 1 from a successful LWInit until LWTerminate: the default-parameter exports work only then.
  std::atomic<int32_t> bCoreStarted{0};
  SLWRWLock lock;           // guards every member below
  int32_t initialised = 0;  // 1 when the lock was created at construction; never changes after
  uint32_t processId = 0;   // the host process
  // The host process as the core refers to it: on Linux its pid, which needs no closing; 0
  // until construction has created the lock.
  int32_t processHandle = 0;
  // The runtime object; set at construction and again by every LWInit (Bind).
  SLWCoreRuntime* runtime = nullptr;
  // The host program's module at construction; the front end's instance after LWInit.
  lwos::HINSTANCE instanceHandle = nullptr;
  // The window that receives the core's window messages; null when none.
  lwos::HWND frontendWindow = nullptr;
  int32_t entityIdCounter = 0;  // last entity id handed out
  // The core's registered window classes with their reference counts.
  SLWWindowClassTable windowClassTable;
  // Icon of the visible window kinds. This core draws no GUI of its own and its windows carry
  // no icon, so it stays null; the window classes take it as it stands.
  void* icon = nullptr;
  // The host program's start script, rewritten when a calibration set arrives from the network;
  // empty for none (system_services.cpp).
  char16_t startScriptPath[260] = {};
  // The core-wide frame clock every pacer counts from; 29.97 frames per second until set.
  SLWFrameClockParam frameClockParam{};
  SLWFrontendStateWords stateWords{};
  // Thumbnails of the files and contents the front end shows, by name.
  SLWThumbnailCache thumbnailCache;
  // The custom content spaces, in insertion order.
  SLWContentSpaceList contentSpaces;
  // Level-of-detail parameters of the geometric correction (options file, defaults exports).
  SLWGeometricCorrectionParam geometricCorrectionParam{};
  // Host name or address the core's servers bind to; empty: the configured ones.
  char networkInterfaceName[72] = {};
  // Seven flag bits written into calibration sets.
  int32_t reducedCalibFeatureFlags = 0;
  // File name offered for the next calibration set.
  char defaultCalibFileName[260] = {};
  // Picture file the correction agents show instead of the built-in test pattern; empty: none.
  char userDefinedTestPatternFileName[260] = {};

  // Option records and values the front-end object keeps (options file, defaults exports).
  int32_t uidCore = -1;  // the core's identity in the network; -1 none
  SLWXmlFileSaveParam xmlFileSaveParam{};
  SLWManualMPPresetParam manualMPPresetParam{};
  SLWExtDSHInputDevInitParam dshInputDevInitParam{};
  SLWDxDisplayParam dxDisplayParam{};

  // --- folders (core_folders.cpp) ----------------------------------------------------------
  // Every folder text is empty or ends with '/'. The host folder is the host program's folder
  // and never changes; the others start as host folder + "data/", "Temp/" and "htdocs/".
  char hostFolder[260] = {};
  char16_t hostFolderW[260] = {};
  char tempFolder[260] = {};
  char webFolder[260] = {};
  int32_t bWebFolderSet = 0;  // set explicitly to a non-empty path
  char dataFolder[260] = {};
  int32_t bDataFolderSet = 0;
  // Per-drive application-data folder: Linux paths have no drive, so it stays empty.
  std::u16string driveAppDataFolder;
  // The per-user XDG data folder with a trailing '/', empty when it is not known.
  std::u16string commonAppDataFolder;
  // The product's sub-path inside the common application-data folder, in both forms.
  char registryPathExtension[260] = {};
  char16_t registryPathExtensionW[260] = {};
  // The default folder of exports that name a file without folder; empty when none is set.
  char exportFolder[260] = {};

  // Takes the host program's module as instance handle and creates the lock; without either,
  // the object stays uninitialised and every method fails with 12.
  SLWFrontendObject();
  ~SLWFrontendObject();
  SLWFrontendObject(const SLWFrontendObject&) = delete;
  SLWFrontendObject& operator=(const SLWFrontendObject&) = delete;

  // Puts the state words back to their start values: index -1, both blocks cleared, limit
  // 0x7FFFFF00, the 13 leading words 0. Run by the constructor and the object's reset; the
  // containers are emptied by the reset's caller.
  void ResetState();

  // --- identity (frontend_identity.cpp) ----------------------------------------------------
  // Stores the runtime pointer (exclusive lock, infinite wait); the lock's result, -2 with 12
  // when not initialised.
  int Bind(SLWCoreRuntime* core);
  // Null handle: 5. Exclusive lock, infinite wait.
  int SetInstanceHandle(lwos::HINSTANCE handle, int* err);
  // A handle that is not a live window is stored as null.
  int SetFrontendWindow(lwos::HWND window, int* err, uint32_t timeout);
  // *window is null until the lock is held.
  int GetFrontendWindow(lwos::HWND* window, int* err, uint32_t timeout);
  // Needs a text and a non-zero size (13, checked before the initialised word); at most size
  // characters of the text are read, so a text without terminator inside its field is refused
  // with 75 like one that does not fit 72 characters. An empty text clears the name. Lock 17.
  int SetNetworkInterfaceName(const char* name, uint32_t size, int* err, uint32_t timeout);
  // Buffer and non-zero size (13); lock 17 and does not fit 75 empty the buffer.
  int GetNetworkInterfaceName(char* buffer, uint32_t size, int* err, uint32_t timeout);
  // Null or empty clears the name; otherwise at most 259 characters are kept.
  int SetDefaultCalibFileName(const char* name, int* err, uint32_t timeout);
  // Buffer null or size not above 0: 5. An empty name or one not shorter than the buffer: 77,
  // buffer emptied.
  int GetDefaultCalibFileName(char* buffer, int32_t size, int* err, uint32_t timeout);
  // Keeps the low seven bits.
  int SetReducedCalibFeatureFlag(int32_t flags, int* err, uint32_t timeout);
  // *flags is 0 until the lock is held.
  int GetReducedCalibFeatureFlag(int32_t* flags, int* err, uint32_t timeout);
  // Null or empty clears the name; a name of 260 bytes or more gives 74 and keeps the old one.
  int SetUserDefinedTestPatternFileName(const char* name, int* err, uint32_t timeout);
  // Copies the name into a 260-byte buffer (shared lock). Null buffer 13; no name stored 21
  // (buffer emptied).
  int GetUserDefinedTestPatternFileName(char* buffer, int* err, uint32_t timeout);
  // The user-defined test pattern file into a 260-byte buffer (shared lock): 1; -2 when the
  // object is not initialised, without buffer or when no file is set (buffer emptied); else the
  // lock's result.
  int GetDataSetFilePath(char* buffer, uint32_t timeout);
  // *handle = the stored module instance handle (shared lock). 1; -2 with 12; the lock result
  // with 70.
  int GetInstanceHandle(lwos::HINSTANCE* handle, int* err, uint32_t timeout);

  // Next entity id of agents, data sets and links (exclusive lock): *id is -1 until done; the
  // counter restarts at 1000 when incrementing would make it negative. 1; -2 when not
  // initialised; the lock result when the lock is not obtained.
  int NewEntityId(int32_t* id, uint32_t timeout);
  // Next placeholder resource id (exclusive lock), 0x7FFFFF00 first, back to it after
  // 0x7FFFFFFF: *id is -1 until done. 1; -2 when not initialised; the lock result when the lock
  // is not obtained. (core/api/requests/display_setup.cpp)
  int NewPlaceholderResourceId(int32_t* id, uint32_t timeout);

  // Copies the core-wide frame clock parameters (shared lock): 1 with error 0. Not initialised
  // (-2, 12) or the lock not obtained (its result, 70): *params receives the defaults, 29.97
  // frames per second and all else zero. A null params gives -2 with 13.
  int GetFrameClockParam(SLWFrameClockParam* params, int* err, uint32_t timeout);

  // Copies the level-of-detail parameters out (shared lock): 1; a null param -2 with 13.
  int GetGeometricCorrectionParam(SLWGeometricCorrectionParam* param, int* err, uint32_t timeout);
  // Replaces them as a whole (exclusive lock) and normalises the copy kept: AreaSizeFactor
  // below 0.1 becomes 0.1, the word after it and the content aspect ratio below 0 become 0,
  // CameraImagePerSampleQ below 1 becomes 1, a camera-space conversion kind other than 0 or 1
  // becomes 0. 1 done.
  int SetGeometricCorrectionParam(const SLWGeometricCorrectionParam& param, int* err,
                                  uint32_t timeout);

  // --- kept option records (frontend_option_records.cpp) ----------------------------------
  // Getters copy under the shared lock, setters replace under the exclusive one: 1 done; -2
  // with 12 when not initialised, 13 for a null pointer; the lock result with 70.
  int GetCoreUid(int32_t* id, int* err, uint32_t timeout);
  // Values below -1 become -1.
  int SetCoreUid(int32_t id, int* err, uint32_t timeout);
  int GetXmlFileSaveParam(SLWXmlFileSaveParam* param, int* err, uint32_t timeout);
  // The compression level is kept within 1..9 and the reduced-set flags within their two bits.
  int SetXmlFileSaveParam(const SLWXmlFileSaveParam& param, int* err, uint32_t timeout);
  int GetManualMPPresetParam(SLWManualMPPresetParam* param, int* err, uint32_t timeout);
  // Keeps the preset normalised (SLWManualMPPresetParam::Clamp).
  int SetManualMPPresetParam(const SLWManualMPPresetParam& param, int* err, uint32_t timeout);
  int GetExtDSHInputDevInitParam(SLWExtDSHInputDevInitParam* param, int* err, uint32_t timeout);
  // A latency factor below 0.01 is kept as 0.01.
  int SetExtDSHInputDevInitParam(const SLWExtDSHInputDevInitParam& param, int* err,
                                 uint32_t timeout);
  int GetDxDisplayParam(SLWDxDisplayParam* param, int* err, uint32_t timeout);
  int SetDxDisplayParam(const SLWDxDisplayParam& param, int* err, uint32_t timeout);
  // Changes the kept record in place under the lock taken exclusively (single-field setters).
  int ChangeDxDisplayParam(const std::function<void(SLWDxDisplayParam&)>& change, int* err,
                           uint32_t timeout);
  // The whole kept display-output record out (lock shared) and in (lock exclusive, no time-out;
  // null puts back the defaults). 1; -2 when not initialised, else the lock's result.
  int GetDx9Param(SLWDxDisplayParam* param, uint32_t timeout);
  int SetDx9Param(const SLWDxDisplayParam* param);
  // Refuses (-2 with 13) a record whose counter frequency is not above 0 or whose frame rate
  // lies outside 0.001..1000; the object then keeps its own.
  int SetFrameClockParam(const SLWFrameClockParam& param, int* err, uint32_t timeout);
  // Gives the kept frame clock its time base (SLWFrameClockParam::Calibrate); its frame rate and
  // flags stay. The start does it before the options are read. 1, or the copy's result.
  int CalibrateFrameClock(int* err, uint32_t timeout);

  // --- system services (system_services.cpp) ------------------------------------------------
  // Shuts the machine down or restarts it as the request says (no lock). 1; -2 with 12 when not
  // initialised, 13 for a null request, 37 when this process may not do it, 48 when the
  // shutdown was refused.
  int ShutdownSystem(const SLWShutdownRequest* request, int* err);
  // Makes the start script load the calibration-set file at the host program's next start: the
  // script's first "lwdevelop" gets /L: with the quoted name. 1 with 0 also when the script
  // starts no "lwdevelop" (unchanged). Errors: 12, 13 null or empty name or one that cannot be
  // quoted in the script, 15 not ".lws" or ".lwe", 70 lock, 16 the script cannot be read or
  // replaced, 43 no memory, 81 empty script, 74 the new script could not be written (the old one
  // stays). The file is replaced only once the new one is complete.
  int PatchStartScript(const char* calibSetFile, int* err, uint32_t timeout);
  // Null clears the path; an absolute path (or one with a colon) is kept as it stands; a name is
  // looked up with the file search for reading and the path found kept. 1; -2 when not
  // initialised, not found or longer than 259 units (the old path stays).
  int SetStartScriptPath(const char16_t* path);
  // Copies the start-script path into a 260-unit buffer (shared lock): 1; -2 with 12 or 13
  // (null buffer); the lock result with 70.
  int GetStartScriptPath(char16_t* buffer, int* err, uint32_t timeout);

  // --- window classes ----------------------------------------------------------------------
  // Registers the class of an entry whose kind and both names are filled, or adds a reference
  // to the class already registered under that narrow name (result 1, error 77; the entry
  // receives the shared atom and reference count). Errors: 12 not initialised, 13 kind outside
  // 0..7 or a name empty, 70 lock, 6 no instance handle, 49 the registration or the table
  // insertion failed (after a failed insertion the class is unregistered again and the entry
  // cleared to kind 8).
  int RegisterWindowClass(SLWWindowClassEntry* entry, int* err, uint32_t timeout);
  // Fills a fresh entry with the kind and its names and registers it; 13 for a kind outside
  // 0..7, otherwise as RegisterWindowClass.
  int RegisterWindowClassKind(int32_t kind, SLWWindowClassEntry* entry, int* err, uint32_t timeout);
  // Drops one reference of the named class; at none left, unregisters the class and removes its
  // row. 1; -2 when not initialised, the name is empty, there is no instance handle, the class is
  // not in the table or unregistering failed (the row then stays, without references, so that
  // the still registered class can be taken again and a later release tries once more); the lock
  // result when the lock is not obtained.
  int ReleaseWindowClass(const char* className, uint32_t timeout);

  // --- folders, search and temporary files (core_folders.cpp) -------------------------------
  // Fills the folders with their defaults (construction does).
  void InitFolders();
  // Copy the host folder into a 260-character buffer; null buffer 13.
  int GetHostFolder(char* buffer, int* err, uint32_t timeout);
  int GetHostFolderW(char16_t* buffer, int* err, uint32_t timeout);
  // Copy the data folder: null buffer or size 0 give 5; 75 when it does not fit (buffer emptied).
  int GetDataFolder(char* buffer, uint32_t size, int* err, uint32_t timeout);
  int GetDataFolderW(char16_t* buffer, uint32_t size, int* err, uint32_t timeout);
  // Null or empty resets the folder to its default (the set flag keeps its value); otherwise
  // the path with a trailing '/', 74 when it does not fit (a 259-character path stays without
  // its '/'); any non-empty path sets the flag.
  int SetDataFolder(const char* path, int* err, uint32_t timeout);
  int IsDataFolderSet(int32_t* isSet, int* err, uint32_t timeout);
  // Copy the temporary folder into a 260-character buffer: null buffer 5, 75 when it does not
  // fit. The wide form reports no error number.
  int GetTempFolder(char* buffer, int* err, uint32_t timeout);
  int GetTempFolderW(char16_t* buffer, uint32_t timeout);
  int SetTempFolder(const char* path, int* err);
  // Copy the default export folder into a 260-character buffer (empty when none is set): null
  // buffer 5, 75 when it does not fit.
  int GetExportFolder(char* buffer, int* err, uint32_t timeout);
  int SetWebFolder(const char* path, int* err);
  int IsWebFolderSet(int32_t* isSet, int* err);
  // Null or empty clears both forms; more than 259 characters 13.
  int SetRegistryPathExtension(const char16_t* extension, int* err, uint32_t timeout);
  // The search over host folder, its parent, data folder, drive and common application-data
  // folders (access 0 exists, 1 read, 2 write, 3 both). *path receives a malloc'ed text (free
  // it with std::free) and *length its length; 37 when it cannot be allocated, 21 not found.
  int SearchFileW(int32_t access, const char16_t* name, const char16_t* extension, char16_t** path,
                  uint32_t* length, int* err, uint32_t timeout);
  int SearchFileA(int32_t access, const char* name, const char* extension, char** path,
                  uint32_t* length, int* err, uint32_t timeout);
  // SearchFileA for read access with the registry path extension, into a 260-character buffer:
  // null buffer or name 13, a path longer than 260 characters 13, 21 not found.
  int FindFileA(char* buffer, const char* name, int* err, uint32_t timeout);
  // The directory "data" found for write access, with a trailing '/'; -2 otherwise.
  int FindDataDirectory(char* buffer, int* err, uint32_t timeout);
  // Deletes the files matching the mask ("*.tmp" when null or empty) in the temporary folder.
  // 1, or -2 (an empty temporary folder is 5).
  int DeleteTempFiles(const char* mask, int* err, uint32_t timeout);
  // The folder steps of the core's start: the data folder is created user-only (the host folder
  // when it is empty or cannot be made); the temporary folder becomes data folder + "Temp/",
  // else host folder + "Temp/", else the host folder; its "*.tmp" files are deleted.
  void PrepareStartFolders(uint32_t timeout);

  // The data-set registry of the runtime object this one lives in (null without one); the
  // behaviour requests and interaction exchanges find their data sets there.
  LWRunTimeEnvironement::SLWDataSetRegistry* DataSetRegistry() const;

  // --- behaviour requests and interactions (behaviour_requests.cpp) -------------------------
  // The front-end object writes data sets under its own identity (never dereferenced).
  LWRunTimeEnvironement::CLWAgent* WriterIdentity() {
    return reinterpret_cast<LWRunTimeEnvironement::CLWAgent*>(this);
  }
  // Writes the request into the request slot of "APP"; with wait, waits for the serving agent's
  // result (pumping the thread's window messages for origin 1). Not waiting: 1 posted; waiting:
  // the result (0 or more). 0 with 12 (not initialised) or 13 (category outside 1..28); -1 with
  // 71 (no completion), 23 ("APP" not found), 18 (not started, not writable or not locked), 74
  // (the slot holds a waited request), 72 (the wait failed, timed out or the result was
  // negative), 23 (the core is stopping: refused, or stopped before serving it). A waited request
  // travels with the core's own copies of its blocks, which come back into the caller's blocks
  // when it is answered in time; the caller's record is never written.
  int PostBehaviourRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request, int* err,
                           bool wait, uint32_t timeout);
  // As PostBehaviourRequest, with a hand-over already holding what the core takes over (a stream
  // or a save's temporary file); null for none.
  int PostRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request,
                  std::unique_ptr<LWRunTimeEnvironement::SLWRequestHandOver> prepared, int* err,
                  bool wait, uint32_t timeout);
  // Starts the XML script at path (script_start.cpp): on the first idle script host (message
  // 42), else on a new one the root scheduler creates (category 1, code 3; it also starts the
  // network controller when networking is on). 1 started; 0 with 9 when every host runs a script
  // and the root scheduler refuses a new one (the core serves presentations); -2 with 12 (not
  // initialised), 13 (empty or too long a path), 21 (no readable file there), or the post's
  // error.
  int StartScript(const char* path, int* err, uint32_t timeout);
  // The interaction exchange; origin is the answer origin stored with the write (1 front end,
  // 2 network peer, 0 inside the core). Results and errors as the exports of the same names.
  int SetInteractNotify(int32_t id, int32_t value, int* err, uint32_t timeout, int32_t origin);
  int GetInteractNotify(int32_t* value, int32_t id, int* err, uint32_t timeout);
  int SetInteractData(int32_t id, int32_t member, const SLWUMA_GUICtrlData* block, int* err,
                      uint32_t timeout, int32_t origin);
  int GetInteractData(SLWUMA_GUICtrlData* block, int32_t id, int32_t member, int* err,
                      uint32_t timeout);
  int GetInteractionHostAddr(char* buffer, uint32_t size, int32_t id, int* err, uint32_t timeout);

  // --- agents --------------------------------------------------------------------------------
  // Tells every other agent that agent is gone: one completion tagged with it, and the
  // synchronous detach message (17) to every started registered agent whose loop runs but
  // caller, then to every device agent with a controller, through the registries of agent's
  // runtime object. Used by the root scheduler (caller) once an ended agent was taken out of its
  // registry. 1; -2 for a missing agent or runtime object, or when the completion cannot be
  // made.
  int DetachAgentEverywhere(LWRunTimeEnvironement::CLWAgent* agent,
                            const LWRunTimeEnvironement::CLWAgent* caller, uint32_t timeout);

  // --- device parameter lists ----------------------------------------------------------------
  // The cameras and displays of the devices file with their intrinsic models, poses,
  // camera-space conversions, extern files and extended parameters; `lock` guards them (shared
  // for reading and serialising, exclusive for changes). Freed with the object.
  SLWInputDeviceParamList inputDevices;
  SLWOutputDeviceParamList outputDevices;
  // The 3D markers of LW3DMarkerDef.ini, in file order.
  SLW3DMarkerList markers;
  // --- devices and marker files (device_files.cpp, device_params.cpp) ---------------------------
  // Device kinds: 0 a display (found by name and core name), 2 a camera; others 13. Errors beyond
  // the common ones: 13 a bad argument, 21 not found, 37 no node memory, 43 no memory, 48 the XML
  // DOM not available, 75 the file did not load or an element failed, 81 no markers.
  // LWDevices.ini into both lists; a file not found or not loaded leaves them as they were.
  int ReadDevicesFile(uint32_t timeout, bool initialiseCom, int* err);
  // Both lists into LWDevices.ini, replaced whole: as text, or through the XML DOM.
  int WriteDevicesFile(int* err, uint32_t timeout);
  int WriteDevicesFileDom(uint32_t timeout, int* err);
  int GetDisplayIntrinsics(SLWIntrinsicParameter* target, int32_t kind, const char* name,
                           int32_t width, int32_t height, const char* coreName, int* err,
                           uint32_t timeout);
  int GetDevicePose(SLWPoseRecord* target, int32_t kind, int32_t width, int32_t height,
                    const char* name, const char* coreName, int* err, uint32_t timeout);
  int SetDeviceIntrinsics(const SLWIntrinsicParameter& entry, const char* name, int32_t kind,
                          const char* coreName, uint32_t timeout);
  int SetDevicePose(const SLWPoseRecord& pose, int32_t kind, const char* name, const char* coreName,
                    int* err, uint32_t timeout);
  int SetCameraSpaceConvert(const SLWCameraSpaceConvertParam& entry, const char* cameraName,
                            uint32_t timeout);
  // The extern record, the extended parameters of a display (coreName optional) and the
  // conversion of a camera for width x height; the output is zeroed first. 13 empty name, 17 the
  // lock, 21 not found (the conversion: -2 without an error number).
  int GetDeviceInfo(const char* name, const char* coreName, SLWExternParameter* record, int* err,
                    uint32_t timeout);
  int GetOutputDeviceParam(const char* name, const char* coreName, SLWExtendedParameter* block,
                           int* err, uint32_t timeout);
  int GetInputDeviceMode(const char* name, int32_t width, int32_t height,
                         SLWCameraSpaceConvertParam* entry, uint32_t timeout);
  // CameraImagePerSampleQ of the geometric correction; 3 when it cannot be read.
  int GetCameraImagePerSampleQ(int32_t* count, uint32_t timeout);
  int CopyInputDeviceList(SLWInputDeviceParamList* target, int* err, uint32_t timeout);
  int CopyOutputDeviceList(SLWOutputDeviceParamList* target, int* err, uint32_t timeout);
  int ReplaceInputDeviceList(const SLWInputDeviceParamList& source, int* err, uint32_t timeout);
  int ReplaceOutputDeviceList(const SLWOutputDeviceParamList& source, int* err, uint32_t timeout);
  // --- display content, input images and thumbnails (display_content.cpp, input_images.cpp,
  // thumbnail_exports.cpp) ---------------------------------------------------------------------
  // The content sources of the presenting agents, in the order they were set.
  SLWDisplayContentList displayContents;
  // A fresh node for the source (any old one of that id removed), telling target (when given and
  // enabled) through window (null: the front-end window). 1; -2 not initialised or id < 0; -1 no
  // memory; else the lock's result.
  int SetDisplayContentSource(int32_t sourceId, lwos::HWND window,
                              const SLWContentNotifyTarget* target, uint32_t timeout);
  // Appends length bytes of 512-byte records to the source's block; with notify, a target of
  // mode 1 gets WM_LW_PROGRESS ((source id << 16) + 6) once the lock is released. 1; -2 not
  // initialised, no such source or the records not appended; else the lock's result.
  int AddDisplayContentInfo(int32_t sourceId, int32_t notify, const uint8_t* records,
                            uint32_t length, uint32_t timeout);
  // A deep copy of the source's block with its source id and summary. 1; -2 with 12, 13 (no
  // block or id < 0), 21 (no such source) or 43; the lock's result with 70.
  int GetDisplayContentInfo(SLWUMA_GUICtrlData* block, int32_t sourceId, int* err,
                            uint32_t timeout);

  // --- merges from a remote core (device_merges.cpp) --------------------------------------
  // Stores the 1044-byte record as the extern record of the display of that name and second key
  // (one without second key when it is null or empty), appending the display when it is new.
  // 1 with 0; -2 with 12, 13 (empty name) or 37 (no memory); the lock's result with 17.
  int SetDeviceRecord(const char* name, const char* secondKey, const SLWExternParameter& record,
                      int* err, uint32_t timeout);
  // The named nodes of list merge into the node of the same name (and core name) or move over
  // from list. 1 with 0; -2 with 12, 13 or 37; the lock's result with 17.
  int MergeDeviceList(SLWOutputDeviceParamList* list, int* err, uint32_t timeout);
  // The displays of one core (coreName) become the nodes of list, which move over; the other
  // cores' displays stay. 1 with 0; -2 with 13 (no core name); the lock's result with 17.
  int ReplaceCoreDeviceList(SLWOutputDeviceParamList* list, const char* coreName, int* err,
                            uint32_t timeout);
  int MergeIntrinsicList(SLWInputDeviceParamList* list, int* err, uint32_t timeout);
  // Appends the transfer form of the camera list (kind 2) or the display list (kind 0) to block
  // (shared lock). 1; -2 with 12, 13 (another kind, no block) or 43 (nothing appended); the
  // lock's result with 17.
  int SerializeDeviceList(int32_t kind, SLWArray<uint8_t>* block, int* err, uint32_t timeout);
  // LW3DMarkerDef.ini into the marker table (waits for the lock without time-out): 1 only when
  // every marker was usable.
  int ReadMarkerFile();
  int GetMarkerDefs(SLW3DMarkerArray* target, uint32_t timeout);
  int GetMarkerCount(int32_t* count, int* err, uint32_t timeout);
  int GetMarkerRange(SLW3DMarkerArray* target, int32_t firstId, uint32_t count, int* err,
                     uint32_t timeout);
  // --- custom content spaces (content_spaces.cpp, content_spaces_file.cpp) -------------------
  // Names are exact and unique; adding a space of an existing name replaces its content in
  // place. Errors beyond the common ones: 13 a bad record, block, pose or a null name, 21 not
  // found, 37 the pose could not be set up, 43 no memory, 74 the list not updated, 81 none.
  int SetCustomContentSpace(const SLWUMA_CustomContentSpaceCont& record, int* err,
                            uint32_t timeout);
  int DeleteCustomContentSpace(const char* name, int* err, uint32_t timeout);
  // A type-56 block: init buffer the count, work buffer the 368-byte records in list order.
  int GetCustomCntSpaceListInfo(SLWUMA_GUICtrlData* block, int* err, uint32_t timeout);
  int SetCustomCntSpace3DModelFileUseParam(const SLWUMA_GUICtrlData* block, const char* name,
                                           int* err, uint32_t timeout);
  int GetCustomCntSpace3DModelFileUseParam(SLWUMA_GUICtrlData* block, const char* name, int* err,
                                           uint32_t timeout);
  int SetCustomCntSpacePerspViewPoseParam(const SLWUMA_PerspViewProjectPoseParam& pose,
                                          const char* name, int* err, uint32_t timeout);
  int GetCustomCntSpacePerspViewPoseParam(SLWUMA_PerspViewProjectPoseParam* pose, const char* name,
                                          int* err, uint32_t timeout);
  // A deep copy of the named space into target (cleared first): 13 empty name, 21, 75.
  int GetContentSpace(const char* name, SLWContentSpace* target, int* err, uint32_t timeout);
  // Adds or replaces a copy of source (the checks of the export, no error number).
  int SetContentSpace(const SLWContentSpace& source, uint32_t timeout);
  // The valid first model pose of the named space (target zeroed first); -2 otherwise.
  int GetContentSpacePose(const char* name, SLWPoseRecord* target, uint32_t timeout);
  // The records of the kind-1 spaces.
  int ListTextureContentSpaces(SLWArray<SLWContentSpaceInfo>* records, int* err, uint32_t timeout);
  // LWContentSpaces.ini: written whole from the list (null or empty path: the default file),
  // read back replacing it.
  int SaveCustomContentSpacesXMLText(const char16_t* path, int* err, uint32_t timeout);
  int LoadCustomContentSpacesXML(bool initialiseCom, int* err, uint32_t timeout);
};

}  // namespace lw
