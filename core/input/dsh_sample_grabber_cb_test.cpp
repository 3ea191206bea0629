// The grabber's callback object on its own: creation, the interfaces it answers for and its
// reference count.
#include "core/input/dsh_sample_grabber_cb.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "core/input/dsh_video_player.h"

namespace LWRunTimeEnvironement {
namespace {

// Differs from both ids the object answers for, so QueryInterface has to refuse it.
constexpr lwos::IID kOtherInterface = {
    0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Walks one object from creation to its last reference; the returned counts are the evidence,
// since the counter itself is private.
TEST(DshSampleGrabberCB, CreationRefusesAMissingPlayerOrResult) {
  CLWOSS_DSH_Video player;
  EXPECT_EQ(ILWOSS_DSH_SampleGrabberCB::Create(&player, nullptr), lwos::E_INVALIDARG);
  // A non-null marker that is compared but not dereferenced: had Create left the result alone on
  // failure, made would still hold it and the null check below would fail.
  auto* untouched = reinterpret_cast<ILWOSS_DSH_SampleGrabberCB*>(&player);
  ILWOSS_DSH_SampleGrabberCB* made = untouched;
  EXPECT_EQ(ILWOSS_DSH_SampleGrabberCB::Create(nullptr, &made), lwos::E_INVALIDARG);
  EXPECT_EQ(made, nullptr);
  ASSERT_EQ(ILWOSS_DSH_SampleGrabberCB::Create(&player, &made), lwos::S_OK);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->AddRef(), 2u) << "created with one reference, the caller's";
  EXPECT_EQ(made->Release(), 1u);
  EXPECT_EQ(made->BufferCB(0.0, nullptr, 0), lwos::S_OK);
  // A player without an agent takes no frame: nothing is published.
  EXPECT_EQ(made->SampleCB(0.0, nullptr), lwos::S_FALSE);
  // The object has deleted itself here, so made dangles; the 0 comes from a local copy of the
  // count.
  EXPECT_EQ(made->Release(), 0u) << "the last reference ends the object";
}

TEST(DshSampleGrabberCB, QueryInterfaceHandsOutItselfForItsOwnInterfacesOnly) {
  CLWOSS_DSH_Video player;
  ILWOSS_DSH_SampleGrabberCB* object = nullptr;
  ASSERT_EQ(ILWOSS_DSH_SampleGrabberCB::Create(&player, &object), lwos::S_OK);
  struct Case {
    const char* name;
    lwos::IID id;
    lwos::HRESULT result;
    bool itself;
  };
  const Case cases[] = {
      {"IUnknown", lwos::IID_IUnknown, lwos::S_OK, true},
      {"ISampleGrabberCB", IID_ISampleGrabberCB, lwos::S_OK, true},
      {"another interface", kOtherInterface, lwos::E_NOINTERFACE, false},
      {"the null id", lwos::IID{}, lwos::E_NOINTERFACE, false},
  };
  // The count the object should have: 1 from Create, plus 1 for each accepted id, so 3 after the
  // table.
  uint32_t references = 1;
  for (const Case& c : cases) {
    // Starts non-null, so a refused id passes only if QueryInterface wrote null itself.
    void* answer = &player;
    EXPECT_EQ(object->QueryInterface(c.id, &answer), c.result) << c.name;
    if (c.itself) {
      EXPECT_EQ(answer, static_cast<ISampleGrabberCB*>(object)) << c.name;
      ++references;
    } else {
      EXPECT_EQ(answer, nullptr) << c.name;
    }
    // AddRef and Release are used as a pair to read the count without changing it.
    EXPECT_EQ(object->AddRef(), references + 1) << c.name << ": a reference for each answer";
    EXPECT_EQ(object->Release(), references) << c.name;
  }
  EXPECT_EQ(object->QueryInterface(lwos::IID_IUnknown, nullptr), lwos::E_INVALIDARG);
  EXPECT_EQ(object->AddRef(), references + 1) << "no reference without a result";
  // The check above left one extra reference, so this counts 4 down to 0 and ends the object.
  for (uint32_t left = references + 1; left > 0; --left) EXPECT_EQ(object->Release(), left - 1);
}

// The sink's streaming thread and the loader's thread count on the same object.
TEST(DshSampleGrabberCB, ReferencesFromManyThreadsAddUp) {
  CLWOSS_DSH_Video player;
  ILWOSS_DSH_SampleGrabberCB* object = nullptr;
  ASSERT_EQ(ILWOSS_DSH_SampleGrabberCB::Create(&player, &object), lwos::S_OK);
  constexpr int kThreads = 4;
  constexpr int kRounds = 100000;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([object, &start] {
      start.arrive_and_wait();  // all count at once
      // Each thread adds before it releases, and the caller's reference stays, so the count cannot
      // touch 0 while threads run.
      for (int i = 0; i < kRounds; ++i) object->AddRef();
      for (int i = 0; i < kRounds / 2; ++i) object->Release();
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 1 + 4 * 50000 = 200001; a lost update in either direction would change it.
  const uint32_t held = 1 + kThreads * (kRounds / 2);
  EXPECT_EQ(object->AddRef(), held + 1);
  for (uint32_t left = held + 1; left > 0; --left) object->Release();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
