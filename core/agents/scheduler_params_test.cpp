#include "core/agents/scheduler_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

lw::SLWCoreRuntime* FakeCore() {
  static int anchor;
  return reinterpret_cast<lw::SLWCoreRuntime*>(&anchor);
}

// The added 32-bit words of a scheduler parameter, in declaration order.
struct SchedulerCase {
  const char* name;
  int32_t type;
  std::function<std::unique_ptr<CLWAgentCreateParam>()> make;
  std::function<std::vector<int32_t*>(CLWAgentCreateParam&)> words;
  std::vector<int32_t> defaults;
};

template <typename P>
std::function<std::unique_ptr<CLWAgentCreateParam>()> Maker() {
  return [] { return std::make_unique<P>(); };
}

template <typename P>
std::function<std::vector<int32_t*>(CLWAgentCreateParam&)> Session5() {
  return [](CLWAgentCreateParam& base) {
    auto& p = static_cast<P&>(base);
    return std::vector<int32_t*>{&p.fRunFlags, &p.tOutputMode, &p.bShowStream, &p.iInterpolation,
                                 &p.tStartMode};
  };
}

template <typename P>
std::function<std::vector<int32_t*>(CLWAgentCreateParam&)> Session3() {
  return [](CLWAgentCreateParam& base) {
    auto& p = static_cast<P&>(base);
    return std::vector<int32_t*>{&p.fRunFlags, &p.tOutputMode, &p.iThirdWord};
  };
}

std::vector<int32_t*> NoWords(CLWAgentCreateParam&) {
  return {};
}

const std::vector<SchedulerCase>& Cases() {
  static const std::vector<SchedulerCase> cases = {
      {"IdleCreate", 1, Maker<CLWSAP_IdleCreate>(), NoWords, {}},
      {"SingleCalib",
       3,
       Maker<CLWSAP_SingleCalib>(),
       Session5<CLWSAP_SingleCalib>(),
       {0, 3, 0, 0, 0}},
      {"ScatterCalib", 4, Maker<CLWSAP_ScatterCalib>(), Session3<CLWSAP_ScatterCalib>(), {0, 3, 0}},
      {"MultiCalib", 5, Maker<CLWSAP_MultiCalib>(), Session5<CLWSAP_MultiCalib>(), {0, 3, 0, 0, 0}},
      {"3DModelCalib", 6, Maker<CLWSAP_3DModelCalib>(), Session3<CLWSAP_3DModelCalib>(), {0, 3, 0}},
      {"RoundCaveCalib",
       7,
       Maker<CLWSAP_RoundCaveCalib>(),
       Session5<CLWSAP_RoundCaveCalib>(),
       {0, 3, 0, 0, 0}},
      {"NetCalib", 8, Maker<CLWSAP_NetCalib>(), Session5<CLWSAP_NetCalib>(), {0, 3, 0, 0, 0}},
      {"Presenter", 9, Maker<CLWSAP_Presenter>(), Session3<CLWSAP_Presenter>(), {0, 3, 0}},
      {"NetPresenter",
       10,
       Maker<CLWSAP_NetPresenter>(),
       Session3<CLWSAP_NetPresenter>(),
       {0, 3, 0}},
      {"GUIService", 11, Maker<CLWSAP_GUIService>(), NoWords, {}},
      {"NetworkController", 12, Maker<CLWSAP_NetworkController>(), NoWords, {}},
      {"InterfaceStorage",
       13,
       Maker<CLWSAP_InterfaceStorage>(),
       [](CLWAgentCreateParam& b) {
         return std::vector<int32_t*>{&static_cast<CLWSAP_InterfaceStorage&>(b).iWord1};
       },
       {3}},
      {"DirectRenderer",
       14,
       Maker<CLWSAP_DirectRenderer>(),
       [](CLWAgentCreateParam& b) {
         return std::vector<int32_t*>{&static_cast<CLWSAP_DirectRenderer&>(b).fFlags};
       },
       {0}},
      {"CalibCommerce", 15, Maker<CLWSAP_CalibCommerce>(), NoWords, {}},
      {"3DModelTreating",
       16,
       Maker<CLWSAP_3DModelTreating>(),
       [](CLWAgentCreateParam& b) {
         auto& p = static_cast<CLWSAP_3DModelTreating&>(b);
         return std::vector<int32_t*>{&p.fRunFlags, &p.tOutputMode, &p.tStartMode, &p.iExtra};
       },
       {0, 3, 0, 1}},
      {"ScriptHost",
       17,
       Maker<CLWSAP_ScriptHost>(),
       [](CLWAgentCreateParam& b) {
         return std::vector<int32_t*>{&static_cast<CLWSAP_ScriptHost&>(b).fScriptFlags};
       },
       {0}},
  };
  return cases;
}

std::vector<int32_t> Values(const std::vector<int32_t*>& words) {
  std::vector<int32_t> values;
  for (int32_t* w : words) values.push_back(*w);
  return values;
}

void Scribble(const std::vector<int32_t*>& words) {
  for (size_t i = 0; i < words.size(); ++i) *words[i] = 100 + static_cast<int32_t>(i);
}

void FillBase(CLWAgentCreateParam& p) {
  ASSERT_TRUE(p.SetName("SA_TEST"));
  p.entityId = 1010;
  p.core = FakeCore();
  p.pParent = reinterpret_cast<CLWAgent*>(&p);
  p.fControllerFlags = 2;
  ASSERT_EQ(p.vNotifyParams.PushBack(SLWNotifyParam{}), 1);
  ASSERT_EQ(p.vSubscribeSets.PushBack(nullptr), 1);
}

TEST(SchedulerParamsTest, EachClassCarriesItsTypeAndDefaults) {
  for (const SchedulerCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto p = c.make();
    EXPECT_EQ(p->paramType, c.type);
    EXPECT_EQ(p->paramKind, kEntityKindAgent);
    EXPECT_EQ(p->bEntityLock, 0);
    EXPECT_EQ(Values(c.words(*p)), c.defaults);
  }
}

TEST(SchedulerParamsTest, ASchedulerRefusesAnotherSchedulersParameter) {
  CLWSAP_SingleCalib single;
  EXPECT_EQ(AcceptParam<CLWSAP_InterfaceStorage>(&single), nullptr);
  EXPECT_EQ(single.error, lw::kErrWrongParameterType);
  CLWSAP_InterfaceStorage storage;
  EXPECT_EQ(AcceptParam<CLWSAP_InterfaceStorage>(&storage), &storage);
}

TEST(SchedulerParamsTest, PartialResetRestoresTheAddedWordsOnly) {
  for (const SchedulerCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto p = c.make();
    FillBase(*p);
    Scribble(c.words(*p));
    EXPECT_EQ(p->Reset(false), 1);
    EXPECT_EQ(Values(c.words(*p)), c.defaults);
    EXPECT_STREQ(p->name, "SA_TEST");
    EXPECT_EQ(p->entityId, 1010);
    EXPECT_EQ(p->vNotifyParams.Count(), 1) << "the base part is left to the full reset";
    EXPECT_EQ(p->fControllerFlags, 2);
  }
}

TEST(SchedulerParamsTest, FullResetAlsoClearsTheBasePart) {
  for (const SchedulerCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto p = c.make();
    FillBase(*p);
    Scribble(c.words(*p));
    EXPECT_EQ(p->Reset(true), 1);
    EXPECT_EQ(Values(c.words(*p)), c.defaults);
    EXPECT_STREQ(p->name, "");
    EXPECT_EQ(p->entityId, -1);
    EXPECT_EQ(p->core, nullptr);
    EXPECT_EQ(p->pParent, nullptr);
    EXPECT_EQ(p->fControllerFlags, 0);
    EXPECT_EQ(p->vNotifyParams.Count(), 0);
    EXPECT_EQ(p->vSubscribeSets.Count(), 0);
    EXPECT_EQ(p->paramType, c.type);
  }
}

TEST(SchedulerParamsTest, NetworkControllerFlagsAreLeftToTheRootScheduler) {
  CLWSAP_NetworkController p;
  p.fFlags = 1;
  p.Reset(false);
  EXPECT_EQ(p.fFlags, 1);
  p.Reset(true);
  EXPECT_EQ(p.fFlags, 1);
}

TEST(SchedulerParamsTest, IdleCreateForgetsItsStartRecordOnReset) {
  CLWSAP_IdleCreate p;
  EXPECT_EQ(p.pFrontendData, nullptr);
  p.pFrontendData = reinterpret_cast<const SLWAppFrontendData*>(&p);
  p.Reset(false);
  EXPECT_EQ(p.pFrontendData, nullptr);
}

TEST(SchedulerParamsTest, MultiCalibStartBlockAndIdList) {
  CLWSAP_MultiCalib p;
  uint8_t bytes[56];
  std::memcpy(bytes, &p.startBlock, sizeof(bytes));
  auto floatAt = [&](size_t offset) {
    float f;
    std::memcpy(&f, bytes + offset, sizeof(f));
    return f;
  };
  auto wordAt = [&](size_t offset) {
    int32_t w;
    std::memcpy(&w, bytes + offset, sizeof(w));
    return w;
  };
  EXPECT_FLOAT_EQ(floatAt(20), 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(floatAt(24), 1.2f);
  EXPECT_EQ(wordAt(52), -1);
  for (size_t offset = 0; offset < 52; offset += 4) {
    if (offset == 20 || offset == 24) continue;
    EXPECT_EQ(wordAt(offset), 0) << "byte " << offset;
  }
  EXPECT_EQ(p.vIds.Count(), 0);
  EXPECT_EQ(p.vIds.capacity, 5u);

  for (int32_t id = 1; id <= 7; ++id) ASSERT_EQ(p.vIds.PushBack(id), 1);
  const uint32_t room = p.vIds.capacity;
  p.startBlock.fFlags = 1;
  p.startBlock.fDefCntRatio = 2.0f;
  p.startBlock.idFirst = 9;
  p.Reset(false);
  EXPECT_EQ(p.vIds.Count(), 0);
  EXPECT_EQ(p.vIds.capacity, room) << "the list is emptied, its room stays";
  EXPECT_EQ(std::memcmp(&p.startBlock, bytes, sizeof(bytes)), 0);
}

TEST(SchedulerParamsTest, ScriptPathTakesUpTo259CharactersAndRefusesLongerOnesWhole) {
  CLWSAP_ScriptHost p;
  EXPECT_STREQ(p.szScriptPath, "");
  const std::string longest(259, 'p');
  EXPECT_TRUE(p.SetScriptPath(longest.c_str()));
  EXPECT_EQ(std::string(p.szScriptPath), longest);

  EXPECT_TRUE(p.SetScriptPath("/scripts/start.lua"));
  EXPECT_FALSE(p.SetScriptPath(std::string(260, 'q').c_str()));
  EXPECT_STREQ(p.szScriptPath, "/scripts/start.lua") << "nothing of a refused path is written";
  EXPECT_FALSE(p.SetScriptPath(nullptr));
  EXPECT_STREQ(p.szScriptPath, "/scripts/start.lua");

  p.Reset(false);
  EXPECT_STREQ(p.szScriptPath, "");
  EXPECT_EQ(p.szScriptPath[20], 0) << "a reset leaves no rest of the old path behind";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
