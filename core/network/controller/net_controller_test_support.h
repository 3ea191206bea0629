#pragma once
// A started core whose network controller controls that same core over loopback, for the tests
// of the controller and of those who reach other cores through it: a requester without thread,
// and the fixture that starts the core with its NCI server and its controller.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/requests/display_compounds.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_message.h"
#include "core/network/services/net_test_support.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"

namespace LWRunTimeEnvironement::controller_test {

inline constexpr uint32_t kControllerWaitMs = 10000;

// A requester without a thread: the controller's answers wait in its queue. Not started, it is
// left for the agent registry to start.
struct Requester {
  lwbench::BenchAgent agent;
  explicit Requester(int32_t id, bool start = true) {
    CLWAgentCreateParam param;
    char name[32];
    std::snprintf(name, sizeof name, "NETCTRL-USER-%d", id);
    param.SetName(name);
    param.entityId = 9000 + id;
    param.core = lw::GlobalCoreRuntime;
    param.timeout = 5000;
    agent.role = kRoleInterfaceAgent;
    EXPECT_EQ(agent.Create(&param), 1);
    if (start) {
      EXPECT_EQ(agent.Start(nullptr), 1);
    }
  }
};

// A listening socket on 127.0.0.last at port, for a scripted remote core (-1 on failure).
inline int ListenOnLoopback(uint16_t port, uint8_t last) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(0x7F000000u | last);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 1);
  return listener;
}

// Reads one request from fd and answers it with a bare head from sender (edit, when given, may
// change the reply first); the request's header into *h. False when no request came.
inline bool AnswerWithBareHead(int* fd, uint8_t* buffer, size_t size, const char* sender,
                               lw::SLWNciHeader* h,
                               const std::function<void(lw::SLWArray<uint8_t>*)>& edit = {}) {
  lw::SLWArray<uint8_t> request;
  int err = 0;
  if (lw::ReceiveNciMessage(&request, 10, fd, 1, buffer, size, &err, 10) != 1) return false;
  lw::ReadNciHeader(request, h);
  lw::SLWArray<uint8_t> reply;
  lw::BuildNciReply(&reply, sender, h->code, h->requestId, 0, 0);
  if (edit) edit(&reply);
  lw::SendAll(fd, reply.data, static_cast<size_t>(reply.count), 5);
  return true;
}

// A remote core on 127.0.0.last that answers every request of its one connection with a bare
// head (a core with nothing to list) until the end of the link, or until End, which closes the
// connection as the system of a core that ended closes it.
struct BareCore {
  int listener = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  BareCore(uint16_t port, uint8_t last) : listener(ListenOnLoopback(port, last)) {
    char name[16];
    std::snprintf(name, sizeof name, "127.0.0.%u", static_cast<unsigned>(last));
    thread = std::thread([this, sender = std::string(name)] {
      if (lw::WaitSocketReadable(&listener, 10) != 1) return;
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      uint8_t buffer[4096];
      while (!stop) {
        // Polled in slices, so that End is taken between two requests.
        if (lw::WaitSocketReadable(&fd, 0.05) != 1) continue;
        lw::SLWNciHeader h;
        if (!AnswerWithBareHead(&fd, buffer, sizeof buffer, sender.c_str(), &h)) break;
        if (h.code == lw::kNciEndOfLink) break;
      }
      lw::CloseSocketHandle(&fd);
    });
  }
  void End() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
  ~BareCore() {
    End();
    lw::CloseSocketHandle(&listener);
  }
};

class ControllerCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        lw::testing_support::PrepareStaticCoreStart("lw-netctrl", &base, &data));
    runtime = lw::GlobalCoreRuntime;
    savedNci = lw::GlobalNciParam;
    ASSERT_NO_FATAL_FAILURE(lw::testing_support::WarmUpCoreOnce(&data));
    threadsBefore = lw::nettest::Threads();
    descriptorsBefore = lw::nettest::OpenDescriptors();
    lw::GlobalNciParam.uidCore = 0;
    lw::GlobalNciParam.tmWaitNetwork = 5000;
    data.bUseNci = 1;
    // Kept until the core is stopped: the controller's server binds its port only when it
    // starts, well after the core's.
    nciReserved = std::make_unique<lw::nettest::ReservedPort>();
    niiReserved = std::make_unique<lw::nettest::ReservedPort>();
    ASSERT_NE(nciReserved->port, 0);
    ASSERT_NE(niiReserved->port, 0);
    data.portNci = nciReserved->port;
    niiPort = niiReserved->port;
    data.portNii = niiPort;
    std::snprintf(data.strNciIp, sizeof data.strNciIp, "127.0.0.1");
    PrepareStart(&data);
    ASSERT_EQ(LWInit(&data), 0);
    SLWUMA_BehaviourRequest start;
    start.category = 1;
    start.code = 1;
    int err = 0;
    ASSERT_EQ(LWBehaviourRequest(start, &err, 1, kControllerWaitMs), 1) << err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      controller = static_cast<CLWSA_NetworkController*>(runtime->agentRegistry.FindByType(
          kNetworkControllerAgentType, kControllerWaitMs, nullptr));
      if (controller != nullptr && controller->LoadStep() == 1) break;
      std::this_thread::yield();
    }
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->LoadStep(), 1) << "activated and through its start step";
  }
  // Called just before the core starts: what a fixture adds to its start data.
  virtual void PrepareStart(SLWAppFrontendData*) {}
  void TearDown() override {
    LWTerminate(0xFFFFFFFFu);
    nciReserved.reset();
    niiReserved.reset();
    EXPECT_EQ(runtime->networkServices.controllers.count, 0);
    EXPECT_LE(lw::nettest::SettledThreads(threadsBefore), threadsBefore) << "no thread left";
    EXPECT_LE(lw::nettest::SettledDescriptors(descriptorsBefore), descriptorsBefore);
    lw::GlobalNciParam = savedNci;
    lw::GlobalRuntimeOptions.bUseNci = 0;
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }

  // Queues a request for the controller without waiting for its answer; false when it could
  // not be written.
  bool Send(Requester* from, int32_t command, const char* core,
            const std::vector<uint8_t>& payload = {}) {
    auto* node = new lw::SLWNetCtrlRequest();
    node->command = command;
    node->bWantsResult = 1;
    node->pRequester = &from->agent;
    std::snprintf(node->remoteCore, sizeof node->remoteCore, "%s", core);
    if (!payload.empty()) {
      node->payload.Reserve(static_cast<uint32_t>(payload.size()), false);
      std::memcpy(node->payload.data, payload.data(), payload.size());
      node->payload.count = static_cast<int32_t>(payload.size());
    }
    CLWDataSet* config = nullptr;
    int err = 0;
    if (runtime->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &from->agent, true, &config,
                                            kControllerWaitMs, &err) != 1) {
      delete node;
      return false;
    }
    config->WriteLocked(&from->agent, kChannelNetRequest, &node);
    CLWDataSet::UnlockAndNotify(&from->agent, config, nullptr, false);
    delete node;
    return true;
  }
  // Queues a request and waits (bounded) for its answer; the answer, or null.
  std::unique_ptr<lw::SLWNetCtrlRequest> Ask(Requester* from, int32_t command, const char* core,
                                             const std::vector<uint8_t>& payload = {}) {
    if (!Send(from, command, core, payload)) return nullptr;
    if (!lw::nettest::AwaitNetQueue(&from->agent, 20)) return nullptr;
    CLWDataSet* config = nullptr;
    int err = 0;
    lw::SLWNetCtrlRequest* answer = nullptr;
    if (runtime->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &from->agent, true, &config,
                                            kControllerWaitMs, &err) == 1) {
      config->ReadLocked(&from->agent, kChannelNetReply, &answer);
      CLWDataSet::UnlockAndNotify(&from->agent, config, nullptr, false);
    }
    return std::unique_ptr<lw::SLWNetCtrlRequest>(answer);
  }
  int Error(Requester* from, int32_t command, const char* core,
            const std::vector<uint8_t>& payload = {}) {
    auto answer = Ask(from, command, core, payload);
    return answer != nullptr ? answer->error : -1;
  }
  int32_t Controllers() {
    return lw::nettest::LinkedControllers(runtime->networkServices, kControllerWaitMs);
  }
  bool ControllersBecome(int32_t count) {
    return lw::nettest::ControllersBecome(runtime->networkServices, count, std::chrono::seconds(10),
                                          kControllerWaitMs);
  }
  // The controller's published remote cores: name and connected flag of each.
  std::vector<std::pair<std::string, int32_t>> RemoteCores() {
    std::vector<std::pair<std::string, int32_t>> cores;
    CLWDataSet* own = nullptr;
    int err = 0;
    if (runtime->dataSetRegistry.FindByName(kNetworkControllerName, &own, kControllerWaitMs,
                                            &err) != 1) {
      return cores;
    }
    SLWDataSetHold hold(own, false, &user.agent, kControllerWaitMs);
    lw::SLWRemoteCoreList list;
    if (!hold.IsHeld() || own->ReadLocked(&user.agent, kChannelRemoteCoreList, &list) != 1) {
      return cores;
    }
    for (auto* c = list.cores.head; c != nullptr; c = c->next) {
      cores.emplace_back(c->name, c->bConnected);
    }
    list.Clear();
    return cores;
  }
  // Writes a record into the core's display records, as the requester from.
  void StoreRecord(Requester* from, lw::SLWCalibData* record) {
    CLWDataSet* store = nullptr;
    ASSERT_NO_FATAL_FAILURE(FindResources(&store));
    SLWDataSetHold hold(store, true, &from->agent, kControllerWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    EXPECT_GE(store->WriteLocked(&from->agent, kChannelCalibEntry, record), 0);
  }
  // The store tells records apart by their names.
  static void NameRecord(lw::SLWCalibData* record, char16_t tag) {
    const char16_t name[] = {u'r', u'e', u'c', tag};
    std::copy_n(name, 4, record->name);
    std::copy_n(name, 4, record->PrjInfo.descStr);
    std::copy_n(name, 4, record->PrjInfo.uidStr);
  }
  // A calibrated display (4 x 4 maps of the pixel format, a 3 x 3 grid) of the compound, stored
  // as user: the core keeps a compound only while its displays are stored. colour: its colour
  // correction's kind (-1 the default).
  void StoreCompoundDisplay(int32_t display, int32_t compound, int32_t format,
                            int32_t colour = -1) {
    lw::SLWImageDesc image;
    ASSERT_EQ(lw::SLWImageDesc::Set(&image, "map", 4, 4, format, 1, 0, 0, 0), 1);
    lw::SLWCalibData record;
    NameRecord(&record, u'd');
    record.PrjInfo.resID = display;
    record.MethDesc.tCorrGeom = 1;
    if (colour >= 0) record.MethDesc.tCorrColor = colour;
    record.MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
    record.compoundID = compound;
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&record.VCDef, 2.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
    ASSERT_EQ(lw::SLWImage::Create(&record.CamBmp, &image, 1), 1);
    ASSERT_EQ(lw::SLWImage::Create(&record.PrjBmp, &image, 1), 1);
    ASSERT_NO_FATAL_FAILURE(StoreRecord(&user, &record));
  }
  // What the core calibrated before: the display (maps of the pixel format) and its display
  // compound (complete) over it alone.
  void StoreDisplayCompound(int32_t display, int32_t compoundId, int32_t format) {
    ASSERT_NO_FATAL_FAILURE(StoreCompoundDisplay(display, compoundId, format));
    lw::SLWCalibData compound;
    NameRecord(&compound, u'c');
    compound.PrjInfo.resID = 60;
    compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
    compound.compoundID = compoundId;
    auto* node = new lw::SLWCalibDisplayNode();
    node->srcPrjInfo.resID = display;
    compound.ScatterCalib.PushBack(node);
    ASSERT_NO_FATAL_FAILURE(StoreRecord(&user, &compound));
  }
  // A display compound of one calibrated display (its maps of that pixel format) as a member of
  // the run's super compound (its number super, a 3 x 3 grid, created at created when given),
  // both stored as user, as the core's taking in of the super compound leaves them.
  void StoreSuperCompoundOver(int32_t display, int32_t compound, int32_t super, int32_t format,
                              const lwos::SYSTEMTIME* created = nullptr) {
    ASSERT_NO_FATAL_FAILURE(StoreCompoundDisplay(display, compound, format, 0));
    lw::SLWCalibData member;
    NameRecord(&member, u'c');
    member.PrjInfo.resID = 60;
    member.MethDesc.fExtCalib =
        lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound | kExtCalibSuperCompoundMember;
    member.compoundID = compound;
    member.superCompoundID = super;
    auto* node = new lw::SLWCalibDisplayNode();
    node->srcPrjInfo.resID = display;
    member.ScatterCalib.PushBack(node);
    ASSERT_NO_FATAL_FAILURE(StoreRecord(&user, &member));
    lw::SLWCalibData whole;
    NameRecord(&whole, u's');
    whole.PrjInfo.resID = 61;
    whole.MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
    whole.compoundID = super;
    whole.superCompoundID = super;
    if (created != nullptr) whole.tmCreated = *created;
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&whole.VCDef, 2.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
    auto* part = new lw::SLWCalibDisplayNode();
    part->tScatterCorr = lw::kScatterCorrMemberCompound;
    part->tileID = compound;
    whole.ScatterCalib.PushBack(part);
    ASSERT_NO_FATAL_FAILURE(StoreRecord(&user, &whole));
  }
  // Hands look the first of the core's records (read as user) that which picks; a failure,
  // told with what, when the store runs out before one.
  template <typename Which, typename Look>
  void LookAtRecord(Which which, const std::string& what, Look look) {
    CLWDataSet* store = nullptr;
    ASSERT_NO_FATAL_FAILURE(FindResources(&store));
    SLWDataSetHold hold(store, false, &user.agent, kControllerWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    for (int32_t i = 0;; ++i) {
      SLWCalibEntryAccess access;
      access.index = i;
      ASSERT_EQ(store->ReadLocked(&user.agent, kChannelCalibEntryAddress, &access), 1);
      ASSERT_NE(access.pRecord, nullptr) << what;
      if (!which(*access.pRecord)) continue;
      look(*access.pRecord);
      return;
    }
  }
  void FindResources(CLWDataSet** store) {
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, store,
                                                  kControllerWaitMs, nullptr),
              1);
  }
  bool FeatureRegistered() {
    int32_t id = -1;
    int err = 0;
    return runtime->dataSetRegistry.GetIdByName("127.0.0.1_RCFEAT", &id, kControllerWaitMs, &err) ==
               1 &&
           id >= 0;
  }

  std::string base;
  SLWAppFrontendData data{};
  lw::SLWCoreRuntime* runtime = nullptr;
  lw::SLWNciParam savedNci;
  int threadsBefore = 0;
  int descriptorsBefore = 0;
  uint16_t niiPort = 0;
  std::unique_ptr<lw::nettest::ReservedPort> nciReserved;
  std::unique_ptr<lw::nettest::ReservedPort> niiReserved;
  CLWSA_NetworkController* controller = nullptr;
  Requester user{1};
  Requester other{2};
};

}  // namespace LWRunTimeEnvironement::controller_test
