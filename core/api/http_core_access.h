#pragma once
// What the HTTP control server's pages and actions reach of the runtime object: installed by
// the core's start-up as the owner of the HTTP acceptor's and the UDP receiver's contexts.
#include "core/network/http/http_server.h"

namespace lw {

struct SLWCoreRuntime;

class CoreHttpAccess : public SLWHttpCoreAccess {
 public:
  explicit CoreHttpAccess(SLWCoreRuntime* runtime) : runtime_(runtime) {}
  int32_t CoreId(uint32_t timeout) override;
  SLWNetworkServices* Services() override;
  LWRunTimeEnvironement::SLWDataSetRegistry* DataSets() override;
  LWRunTimeEnvironement::SLWAgentRegistry* Agents() override;
  LWRunTimeEnvironement::SLWDeviceAgentRegistry* DeviceAgents() override;
  LWRunTimeEnvironement::CLWAgent* Reader() override;
  int ReadCalibrations(std::vector<SLWHttpCalibRow>* rows, int* err, uint32_t timeout) override;
  int AppendLog(const char* text, uint32_t timeout) override;
  int DataExchangeFolder(char* buffer, size_t size, uint32_t timeout) override;
  // Hands "LnkRD.lnk" of the module folder to the desktop's opener (xdg-open), with the module
  // folder as working folder; error 37 when the file is missing or the opener cannot start.
  int OpenRemoteDesktopShortcut(int* err) override;
  bool PostBehaviourRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request, bool wait,
                            uint32_t timeout) override;
  int SetPresentation(bool on, bool wait, uint32_t timeout) override;
  bool PostFrontendNotice(ELWFrontendNotice notice, uint32_t timeout) override;
  bool SetDefaultCalibFileName(const char* name, uint32_t timeout) override;
  bool LastCalibSetPath(char* buffer, size_t size, uint32_t timeout) override;
  bool ShutdownSystem(bool restart, const char* message) override;
  // The front-end object's web folder, the document folder of the server: 1, else 0 and empty.
  int WebFolder(char (&buffer)[260], uint32_t timeout);

 private:
  SLWCoreRuntime* runtime_;
};

}  // namespace lw
