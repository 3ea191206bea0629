#include "core/api/exports/network_exports.h"

#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/runtime/base/error_numbers.h"

namespace {

using lw::ELWServerKind;

lw::SLWNetworkServices* Services(int* err) {
  if (lw::GlobalCoreRuntime == nullptr) {
    lw::SetError(err, lw::kErrNotInitialised);
    return nullptr;
  }
  return &lw::GlobalCoreRuntime->networkServices;
}

int Port(ELWServerKind kind, int32_t& port, int* err, uint32_t timeout) {
  lw::SLWNetworkServices* services = Services(err);
  if (services == nullptr) {
    port = 0;
    return lw::kStatusFailed;
  }
  return services->GetServerPort(kind, &port, err, timeout);
}

int Address(ELWServerKind kind, char* buffer, uint32_t size, int* err, uint32_t timeout) {
  lw::SLWNetworkServices* services = Services(err);
  return services != nullptr ? services->GetServerAddress(kind, buffer, size, err, timeout)
                             : lw::kStatusFailed;
}

}  // namespace

LW_API int LWGetReceiveBufferSize_NCI(uint32_t& size, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWNetworkServices* services = Services(err);
    if (services == nullptr) {
      size = 0;
      return lw::kStatusFailed;
    }
    return services->GetNciReceiveBufferSize(&size, err, timeout);
  });
}

LW_API int LWGetPortNumber_NCI(int32_t& port, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1,
                         [&]() -> int { return Port(ELWServerKind::kNci, port, err, timeout); });
}
LW_API int LWGetPortNumber_UDP(int32_t& port, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1,
                         [&]() -> int { return Port(ELWServerKind::kUdp, port, err, timeout); });
}
LW_API int LWGetPortNumber_HTTP(int32_t& port, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1,
                         [&]() -> int { return Port(ELWServerKind::kHttp, port, err, timeout); });
}

LW_API int LWGetPortNumber_NII(int32_t& port, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWNetworkServices* services = Services(err);
    if (services == nullptr) {
      port = 0;
      return lw::kStatusFailed;
    }
    return services->GetNiiPort(&port, err, timeout);
  });
}

LW_API int LWGetHostAddress_NCI(char* buffer, uint32_t size, int* err, uint32_t timeout) {
  return lw::GuardExport(
      err, -1, [&]() -> int { return Address(ELWServerKind::kNci, buffer, size, err, timeout); });
}
LW_API int LWGetHostAddress_UDP(char* buffer, uint32_t size, int* err, uint32_t timeout) {
  return lw::GuardExport(
      err, -1, [&]() -> int { return Address(ELWServerKind::kUdp, buffer, size, err, timeout); });
}
LW_API int LWGetHostAddress_HTTP(char* buffer, uint32_t size, int* err, uint32_t timeout) {
  return lw::GuardExport(
      err, -1, [&]() -> int { return Address(ELWServerKind::kHttp, buffer, size, err, timeout); });
}

LW_API int LWIsNCIAvailable(int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWNetworkServices* services = Services(err);
    return services != nullptr ? services->IsNciAvailable(err, timeout) : 0;
  });
}

LW_API int LWGetKnownNetworkIPList(lw::SLWUMA_GUICtrlData& block, int* err) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWNetworkServices* services = Services(err);
    return services != nullptr ? services->GetKnownIPList(&block, err) : 0;
  });
}
