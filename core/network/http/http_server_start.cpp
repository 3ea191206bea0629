// The start and stop of the HTTP control server, members of the network services that live
// with the server.
#include <cstring>

#include "core/network/http/http_server.h"
#include "core/network/services/network_services.h"

namespace lw {

int SLWNetworkServices::StartHttpServer(const SLWNetHandlerParam* param, void* owner,
                                        const char* htdocsFolder) {
  if (initialised != 1 || param == nullptr || param->uidCore < 0 || param->port == 0 ||
      param->tmWaitForNTH == 0 || param->tmWaitForCore == 0 || owner == nullptr) {
    return 0;
  }
  SLWNetHandlerParam record = SLWNetHandlerParam::TcpAcceptorDefaults();
  record.uidCore = param->uidCore;
  record.port = param->port;
  record.tmWaitForNTH = param->tmWaitForNTH;
  record.tmWaitIO = param->tmWaitForNTH;
  record.tmWaitForCore = param->tmWaitForCore;
  record.bUseWaitingCoreRequests = param->bUseWaitingCoreRequests;
  record.bEraseRTDataOnChange = param->bEraseRTDataOnChange;
  record.pOwner = owner;
  record.pConnCallback = reinterpret_cast<void*>(&HandleHttpConnection);
  const size_t hostLength = strnlen(param->hostName, sizeof param->hostName);
  if (hostLength == sizeof param->hostName) return 0;
  if (hostLength > 0) {
    std::memcpy(record.hostName, param->hostName, hostLength + 1);
  } else if (GetFirstKnownAddress(record.hostName, param->tmWaitForNTH) != 1) {
    return 0;
  }
  SetHtdocsFolder(htdocsFolder);
  int err = 0;
  if (httpAcceptor.Start(&record, &err) != 1) return 0;
  if (SetHostAddress(ELWServerKind::kHttp, record.hostName, nullptr, record.tmWaitForNTH) != 1) {
    httpAcceptor.Stop(record.tmWaitForNTH, &err);
    return 0;
  }
  return 1;
}

int SLWNetworkServices::StopHttpServer(int* err, uint32_t timeout) {
  return StopServer(&httpAcceptor, ELWServerKind::kHttp, err, timeout);
}

}  // namespace lw
