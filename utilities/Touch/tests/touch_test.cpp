// The touch channel with messages sent to the engine's render window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "Touch.h"

namespace {

// Messages that reached the host's procedure, in order of arrival; SetUp empties it for each test.
std::vector<UINT> hostMessages;

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  hostMessages.push_back(message);
  return DefWindowProc(window, message, wParam, lParam);
}

// Packs x into the low 16 bits and y into the high 16. Going through uint16_t keeps the sign bits
// of a negative x out of y's half: Position(-1, -1) has 0xFFFF in both.
LPARAM Position(int x, int y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                             static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

class TouchScene : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/Touch.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    window = globalEngine->GetRenderWindow();
    // Must be in place before the first read, because the hook saves whatever procedure the window
    // has at that moment. Hooked() compares with it as well.
    SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProcedure));
    hostMessages.clear();
    globalEngine->ClearDebugMessages();
    Win32SetDigitizer(1);
    touch = Make();
    position = static_cast<Daz_VectorChannel*>(scene->CreateChannel(HostTypes::ValueVector));
    // A position that no test sends, so a match in a later check shows that the channel wrote to
    // the link.
    position->SetVector(D3DXVECTOR3(9, 9, 9));
    touch->SetChild(position, 0);
  }
  void TearDown() override {
    scene.reset();
    Win32SetDigitizer(0);
    Win32HideModule("User32.dll", false);
  }

  Daz_FloatChannel* Make() {
    std::string error;
    auto* c = static_cast<Daz_FloatChannel*>(scene->CreateChannel(Touch::TypeGuid(), &error));
    EXPECT_NE(c, nullptr) << error;
    return c;
  }
  // True for any procedure other than HostProcedure; it does not tell which one is installed.
  bool Hooked() const { return GetWindowLongPtr(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&HostProcedure); }
  LRESULT Gesture(DWORD id, SHORT x = 0, SHORT y = 0) {
    GESTUREINFO info{};
    info.dwID = id;
    info.ptsLocation = {x, y};
    return SendMessage(window, WM_GESTURE, 0, reinterpret_cast<LPARAM>(Win32MakeGestureInfo(info)));
  }
  D3DXVECTOR3 At() const { return position->GetVector(); }
  // Exact matches only, each adding 1. SetUp clears the messages, so those of earlier tests do not
  // count.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& m : globalEngine->GetDebugMessages(1)) n += m == text;
    return n;
  }

  PluginRegistry plugins;
  // Declared after plugins, which it points to, so it is destroyed before them even without
  // TearDown.
  std::unique_ptr<R3oScene> scene;
  HWND window = nullptr;
  Daz_FloatChannel* touch = nullptr;
  Daz_VectorChannel* position = nullptr;
};

// The second menu replaces the position of the first while the code stays 7, and both messages
// still reach the host.
TEST_F(TouchScene, ContextMenusFromKeyboardAndMouse) {
  EXPECT_EQ(touch->GetFloat(), 0.0f);
  ASSERT_TRUE(Hooked());
  EXPECT_EQ(Win32SetWindowPosFlags(window),
            std::vector<UINT>{SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE});
  SendMessage(window, WM_CONTEXTMENU, 0, Position(-1, -1));
  EXPECT_EQ(touch->GetFloat(), 7.0f);
  EXPECT_EQ(At(), D3DXVECTOR3(-1, -1, 0));
  SendMessage(window, WM_CONTEXTMENU, 0, Position(120, 45));
  EXPECT_EQ(touch->GetFloat(), 7.0f);
  EXPECT_EQ(At(), D3DXVECTOR3(120, 45, 0));
  EXPECT_EQ(hostMessages, (std::vector<UINT>{WM_CONTEXTMENU, WM_CONTEXTMENU}));
}

TEST_F(TouchScene, GesturesGiveTheirCodesAndAreNotHandedOn) {
  touch->GetFloat();
  EXPECT_EQ(Gesture(GID_BEGIN), 0);
  EXPECT_EQ(touch->GetFloat(), 0.0f);
  EXPECT_EQ(Gesture(GID_PAN, 30, 40), 0);
  EXPECT_EQ(touch->GetFloat(), 3.0f);
  EXPECT_EQ(At(), D3DXVECTOR3(30, 40, 0));
  EXPECT_EQ(Gesture(GID_END), 0);
  EXPECT_EQ(touch->GetFloat(), 0.0f);
  // GID_BEGIN and GID_END each logged it once; the pan between them has a code and logged nothing.
  EXPECT_EQ(Count("Touch: unknown gesture"), 2);
  const std::pair<DWORD, float> codes[] = {{GID_ZOOM, 2}, {GID_PAN, 3}, {GID_ROTATE, 4}, {GID_TWOFINGERTAP, 5},
                                           {GID_PRESSANDTAP, 6}, {99, 0}};
  // No reset is needed between gestures, since each overwrites the code. The id 99 takes the
  // default case and gives 0.
  for (const auto& c : codes) {
    Gesture(c.first);
    EXPECT_EQ(touch->GetFloat(), c.second) << c.first;
  }
  EXPECT_TRUE(hostMessages.empty());
  // Every record that was read has been closed, including those of gestures without a code.
  EXPECT_EQ(Win32OpenGestureInfos(), 0);
  // A record that cannot be read goes on to the host.
  SendMessage(window, WM_GESTURE, 0, 12345);
  EXPECT_EQ(hostMessages, std::vector<UINT>{WM_GESTURE});
}

// The first notification arrives at code 0: it configures the gestures and gives code 1. The zoom
// then makes the code 2, so the second one leaves 2 and (5, 6) alone and adds no configuration
// call. The host gets both.
TEST_F(TouchScene, ANotificationConfiguresAllGesturesOnlyAtCodeZero) {
  touch->GetFloat();
  GESTURENOTIFYSTRUCT notify{sizeof(GESTURENOTIFYSTRUCT), 0, window, {15, 25}, 0};
  SendMessage(window, WM_GESTURENOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
  EXPECT_EQ(touch->GetFloat(), 1.0f);
  EXPECT_EQ(At(), D3DXVECTOR3(15, 25, 0));
  std::vector<Win32GestureConfigCall> calls = Win32GestureConfigCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].window, window);
  EXPECT_EQ(calls[0].reserved, 0u);
  // Three DWORD fields of 4 bytes each.
  EXPECT_EQ(calls[0].size, 12u);
  ASSERT_EQ(calls[0].configs.size(), 1u);
  EXPECT_EQ(calls[0].configs[0].dwID, 0u);
  EXPECT_EQ(calls[0].configs[0].dwWant, GC_ALLGESTURES);
  EXPECT_EQ(calls[0].configs[0].dwBlock, 0u);
  Gesture(GID_ZOOM, 5, 6);
  notify.ptsLocation = {70, 80};
  SendMessage(window, WM_GESTURENOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
  EXPECT_EQ(touch->GetFloat(), 2.0f);
  EXPECT_EQ(At(), D3DXVECTOR3(5, 6, 0));
  EXPECT_EQ(Win32GestureConfigCalls().size(), 1u);
  EXPECT_EQ(hostMessages, (std::vector<UINT>{WM_GESTURENOTIFY, WM_GESTURENOTIFY}));
}

TEST_F(TouchScene, HostEventThreeResetsTheValueAtOnce) {
  touch->GetFloat();
  Gesture(GID_ROTATE);
  EXPECT_EQ(touch->GetFloat(), 4.0f);
  globalEngine->RaiseEvent(Touch::kResetEvent, 0);
  // The qualified call bypasses Touch::GetFloat, which would first copy the shared code. The 0
  // therefore comes from the SetFloat in DoEvent.
  EXPECT_EQ(touch->Daz_FloatChannel::GetFloat(), 0.0f);
  EXPECT_EQ(touch->GetFloat(), 0.0f);
}

TEST_F(TouchScene, HookedOnceUser32IsThereAndUnhookedWithTheLastChannel) {
  Win32HideModule("User32.dll", true);
  touch->GetFloat();
  // A failed module lookup leaves supported true, which is why the read after user32 returns can
  // still hook.
  EXPECT_FALSE(Hooked());
  Win32HideModule("User32.dll", false);
  touch->GetFloat();
  ASSERT_TRUE(Hooked());
  Daz_FloatChannel* second = Make();
  // Finds hostWndProc set and does not hook again. A second hook would save touchWndProc as the
  // host's procedure and make it call itself; the single WM_NULL below shows that this did not
  // happen.
  second->GetFloat();
  SendMessage(window, WM_NULL, 0, 0);
  EXPECT_EQ(hostMessages, std::vector<UINT>{WM_NULL});
  // The live count drops from 2 to 1, so the hook stays for the second channel; deleting that one
  // brings it to 0.
  scene->DeleteChannel(touch);
  EXPECT_TRUE(Hooked());
  scene->DeleteChannel(second);
  EXPECT_FALSE(Hooked());
}

// Last: once no digitizer was seen, the process never tries again.
TEST_F(TouchScene, WithoutADigitizerItSaysSoOnceAndStaysAtZero) {
  Win32SetDigitizer(0);
  EXPECT_EQ(touch->GetFloat(), 0.0f);
  EXPECT_EQ(touch->GetFloat(), 0.0f);
  Win32SetDigitizer(1);  // never tried again
  EXPECT_EQ(touch->GetFloat(), 0.0f);
  EXPECT_EQ(Count("Touch: not supported"), 1);
  // GetFloat writes the shared position to the link even without a hook, so the 9s from SetUp are
  // gone.
  EXPECT_EQ(At(), D3DXVECTOR3(0, 0, 0));
  EXPECT_FALSE(Hooked());
}

}  // namespace
