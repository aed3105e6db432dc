// The LED board command and service through the stand-in host, over the vendor library's
// simulated boards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Daz_LampStatus.h"
#include "Daz_VovEzada.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "VovEzada.h"

namespace {

using Mode = Daz_VovEzada::Mode;

// Each test gets two simulated boards, both plugins and an empty scene. The fixture makes no
// service: a test calls Service() itself, because some check what a command gives before one
// exists.
class LedScene : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service asks for the board count once, when it initialises, so the number must be in
    // place before a test uses it.
    VovEzadaSetBoardCount(2);
    VovEzadaReset();
    for (const char* name : {"LampStatus", "LampPanel"}) {
      std::string error;
      ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/" + name + ".so", error)) << error;
    }
    scene = std::make_unique<R3oScene>(&plugins);
    globalEngine->ClearDebugMessages();
  }
  void TearDown() override {
    scene.reset();
    // Done here rather than at the end of the test that hides the library, so a test that stops
    // early does not leave it hidden for the next.
    Win32HideModule("VovEzada.dll", false);
  }

  R3o_Channel* Service() { return scene->CreateChannel(Daz_LampStatus::TypeGuid()); }
  // The mode is written as a 4-byte block, low byte first, so SetLedState is 02 00 00 00. It is
  // set before the children are attached because the links belong to the mode; children[i] goes on
  // link i.
  Daz_VovEzada* Command(Mode mode, const std::vector<R3o_Channel*>& children = {}) {
    std::string error;
    auto* c = static_cast<Daz_VovEzada*>(scene->CreateChannel(Daz_VovEzada::TypeGuid(), &error));
    EXPECT_NE(c, nullptr) << error;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(mode), 0, 0, 0};
    EXPECT_TRUE(scene->Reconfigure(c, {{"MODE", bytes}}, error)) << error;
    for (size_t i = 0; i < children.size(); ++i) c->SetChild(children[i], static_cast<int>(i));
    return c;
  }
  Daz_FloatChannel* Value(float v) {
    auto* f = static_cast<Daz_FloatChannel*>(scene->CreateChannel(HostTypes::Value));
    f->SetFloat(v);
    return f;
  }
  Daz_StringChannel* Text(const char* t) {
    auto* s = static_cast<Daz_StringChannel*>(scene->CreateChannel(HostTypes::Text));
    s->SetString(t);
    return s;
  }
  // Builds a new command with new value channels for each call, so what carries over between calls
  // is the state in the service. Gives 1 when a word was sent and 0 when it was refused.
  float SetLed(float device, float led, float on) {
    return Command(Mode::SetLedState, {Value(device), Value(led), Value(on)})->GetFloat();
  }
  float GetLed(float device, float led) { return Command(Mode::GetLedState, {Value(device), Value(led)})->GetFloat(); }

  // Declared before the scene, which holds a pointer to it, so that it is also destroyed after the
  // scene.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

TEST_F(LedScene, ModesAndTheirLinks) {
  Service();
  Daz_VovEzada* c = Command(Mode::GetDeviceData);
  EXPECT_STREQ(c->GetChannelName(), "PAC_Get Device Data");
  ASSERT_EQ(c->GetChildCount(), 8);
  EXPECT_STREQ(c->GetChildCreateType(7)->linkName, "Device Path");
  EXPECT_EQ(c->GetChildCreateType(0)->argument, 1);
  EXPECT_EQ(c->GetChildCreateType(4)->argument, 0);
  EXPECT_EQ(Command(Mode::GetDeviceCount)->GetFloat(), 2.0f);
  EXPECT_EQ(Command(Mode::SetLedState)->GetChildCreateType(1)->linkName, std::string("0 <= LED < 16"));
}

TEST_F(LedScene, SetLedStateRefusesWhatIsNoLedAndSendsTheWholeWord) {
  Service();
  struct Case {
    float device, led, on;
    float result;
  };
  // The order of the rows matters, since each accepted row changes the board's kept word: on board
  // 1, LED 3 gives 0x0008, adding LED 5 gives 0x0028, and clearing LED 3 leaves 0x0020. Fractions
  // are cut off, so 1.9 is board 1 and 5.7 is LED 5; an on value of 0.5 switches on, 0 and -1
  // switch off.
  const Case cases[] = {
      {2, 0, 1, 0},      // two boards: 0 and 1
      {-1, 0, 1, 0},     //
      {0, 16, 1, 0},     //
      {0, -1, 1, 0},     //
      {std::nanf(""), 0, 1, 0},
      {1, 3, 1, 1},      // 0x0008
      {1.9f, 5, 0.5f, 1},  // device 1, LED 5 on: 0x0028
      {1, 3, 0, 1},      // off: 0x0020
      {1, 5.7f, -1, 1},  // LED 5 off: 0x0000
      {0, 15, 1, 1},     // board 0: 0x8000
  };
  for (const Case& c : cases) EXPECT_EQ(SetLed(c.device, c.led, c.on), c.result) << c.device << " " << c.led;
  // Comparing the full lists also shows that the five refused rows sent nothing: four words for
  // board 1 and one for board 0 match the five accepted rows.
  EXPECT_EQ(VovEzadaStateWords(1), (std::vector<uint16_t>{0x0008, 0x0028, 0x0020, 0x0000}));
  EXPECT_EQ(VovEzadaStateWords(0), (std::vector<uint16_t>{0x8000}));
  // A missing child: nothing sent, 0.
  EXPECT_EQ(Command(Mode::SetLedState, {Value(0), Value(1)})->GetFloat(), 0.0f);
  EXPECT_EQ(VovEzadaStateWords(0).size(), 1u);
}

TEST_F(LedScene, GetLedStateReadsTheKeptState) {
  Service();
  EXPECT_EQ(GetLed(0, 4), 0.0f);
  EXPECT_EQ(SetLed(0, 4, 1), 1.0f);
  // Counted after the LED is set, so a library call made by any of the reads below would show as a
  // difference.
  const size_t calls = VovEzadaCalls().size();
  EXPECT_EQ(GetLed(0, 4), 1.0f);
  EXPECT_EQ(GetLed(0.5f, 4.2f), 1.0f);
  EXPECT_EQ(GetLed(1, 4), 0.0f);
  // LED 16 is out of range and reads as 0, the same as an LED that is off.
  EXPECT_EQ(GetLed(0, 16), 0.0f);
  EXPECT_EQ(VovEzadaCalls().size(), calls);  // the boards are not asked
  EXPECT_EQ(Command(Mode::GetLedState, {Value(0)})->GetFloat(), 0.0f);
}

TEST_F(LedScene, DeviceDataOfABoardAndOfOneThatDoesNotExist) {
  Service();
  // Link 0 takes the board number and the other seven receive its data. The -1 and "-" values
  // stand there so that a link left unwritten shows up.
  std::vector<R3o_Channel*> links{Value(1), Value(-1), Value(-1), Value(-1), Text("-"), Text("-"), Text("-"), Text("-")};
  Daz_VovEzada* data = Command(Mode::GetDeviceData, links);
  EXPECT_EQ(data->GetFloat(), 0.0f);
  // The three numbers, 5824, 1504 and 257, are small enough for a float to hold exactly, so
  // comparing for equality works.
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(links[1])->GetFloat(), static_cast<float>(0x16C0));
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(links[2])->GetFloat(), static_cast<float>(0x05DF + 1));
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(links[3])->GetFloat(), static_cast<float>(0x0101));
  EXPECT_STREQ(static_cast<Daz_StringChannel*>(links[5])->GetString(), "LED Board 16 rev 1");
  EXPECT_STREQ(static_cast<Daz_StringChannel*>(links[6])->GetString(), "VE-1600-0001");
  // Board 5 is not one of the two, so the read must fail before any link is written; "kept" is
  // there to prove it.
  static_cast<Daz_FloatChannel*>(links[0])->SetFloat(5);
  static_cast<Daz_StringChannel*>(links[6])->SetString("kept");
  EXPECT_EQ(data->GetFloat(), 105.0f);
  EXPECT_STREQ(static_cast<Daz_StringChannel*>(links[6])->GetString(), "kept");
  const std::string message = globalEngine->LastDebugMessage(1);
  // rfind from position 0 can match only at the start, so this checks that the message begins with
  // the channel's prefix.
  EXPECT_EQ(message.rfind("PAC_Get Device Data.CGR["), 0u) << message;
  EXPECT_NE(message.find("].GetDeviceData() failed"), std::string::npos) << message;
  // The first link that refuses its field stops the writing.
  data->SetChild(Text("not a value"), 2);
  // Board 0 exists, so the failure now comes from link 2, which holds a text channel where a
  // number belongs. Link 6 comes after it and keeps its text.
  static_cast<Daz_FloatChannel*>(links[0])->SetFloat(0);
  EXPECT_EQ(data->GetFloat(), 105.0f);
  EXPECT_NE(globalEngine->LastDebugMessage(1).find("].ProductID"), std::string::npos);
  EXPECT_STREQ(static_cast<Daz_StringChannel*>(links[6])->GetString(), "kept");
  EXPECT_EQ(Command(Mode::GetDeviceData)->GetFloat(), 105.0f);
  EXPECT_NE(globalEngine->LastDebugMessage(1).find("].DeviceID"), std::string::npos);
}

// Lights a different LED on each board, then deletes the service: each board must get a word of 0
// before the library is shut down and released.
TEST_F(LedScene, ShutdownSwitchesEveryBoardOffThenClosesTheLibrary) {
  R3o_Channel* service = Service();
  EXPECT_EQ(SetLed(0, 1, 1), 1.0f);
  EXPECT_EQ(SetLed(1, 2, 1), 1.0f);
  // Two separate commands have used the library by now, yet it is loaded once, by the service they
  // share.
  EXPECT_EQ(Win32ModuleReferences("VovEzada.dll"), 1);
  scene->DeleteChannel(service);
  EXPECT_EQ(VovEzadaStateWords(0), (std::vector<uint16_t>{0x0002, 0x0000}));
  EXPECT_EQ(VovEzadaStateWords(1), (std::vector<uint16_t>{0x0004, 0x0000}));
  const std::vector<int> calls = VovEzadaCalls();
  // Without three calls the iterator below would point before the start of the list.
  ASSERT_GE(calls.size(), 3u);
  // The calls carry the ordinals the service uses: 3 sets a board's LEDs, once for each of the two
  // boards, and 2 shuts the library down.
  EXPECT_EQ(std::vector<int>(calls.end() - 3, calls.end()), (std::vector<int>{3, 3, 2}));
  EXPECT_EQ(VovEzadaShutdowns(), 1);
  EXPECT_EQ(Win32ModuleReferences("VovEzada.dll"), 0);
}

// One command channel is read before, during and after the service's life. It must follow each
// change, which a pointer kept from an earlier read would not do.
TEST_F(LedScene, TheServiceIsLookedUpOnEveryRead) {
  Daz_VovEzada* count = Command(Mode::GetDeviceCount);
  EXPECT_EQ(count->GetFloat(), 0.0f);  // no service yet
  R3o_Channel* service = Service();
  EXPECT_EQ(count->GetFloat(), 2.0f);
  scene->DeleteChannel(service);
  EXPECT_EQ(count->GetFloat(), 0.0f);  // gone: not called into
  EXPECT_EQ(SetLed(0, 0, 1), 0.0f);
}

TEST_F(LedScene, AMissingLibraryMeansNoBoardsAndNothingRetried) {
  // Hidden before the service is first used, because it tries to load the library only once.
  Win32HideModule("VovEzada.dll", true);
  R3o_Channel* service = Service();
  Daz_VovEzada* count = Command(Mode::GetDeviceCount);
  EXPECT_EQ(count->GetFloat(), 0.0f);
  EXPECT_EQ(SetLed(0, 0, 1), 0.0f);
  Win32HideModule("VovEzada.dll", false);
  EXPECT_EQ(count->GetFloat(), 0.0f);  // initialised without boards: not tried again
  scene->DeleteChannel(service);
  // Deleting the service still runs its shutdown, but with no library loaded there are no
  // functions to call.
  EXPECT_TRUE(VovEzadaCalls().empty());
}

}  // namespace
