// The message writer: its stores, adders, timer, text writers and life cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include "DebugRender.h"
#include "MessageWriter.h"
#include "crt.h"
#include "d3d9software.h"

namespace {

using d3d9::SoftwareDevice;

class MessageWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reports outlive a single test, and some tests expect none or exactly one, so each starts
    // from an empty list.
    crt::ClearAssertReports();
    writer = MessageWriter::Create();
  }
  void TearDown() override {
    MessageWriter::Destroy(writer);
    // The index is shared by the whole program. A test that sets it to 5 would otherwise pass that
    // on to later tests, which expect new messages under container 1.
    DebugRender::activeContainerIndex = 1;
  }
  MessageWriter* writer = nullptr;
};

const D3DXVECTOR4 kWhite(1, 1, 1, 1);

TEST_F(MessageWriterTest, DefaultsAfterCreation) {
  EXPECT_EQ(writer->GetState(), ResourceState::Lost);
  const MessageWriter::SETTINGS& s = writer->GetSettings();
  EXPECT_FALSE(s.quickLogTop);
  EXPECT_TRUE(s.quickLogRight);
  EXPECT_EQ(s.quickLogMarginX, 10);
  EXPECT_EQ(s.quickLogHold, 10.0f);
  EXPECT_EQ(s.quickLogFade, 1.0f);
  EXPECT_EQ(s.colours[2], Math::Vec3(1, 0, 0));
  EXPECT_EQ(s.debugX, 10);
  EXPECT_EQ(s.debugY, 100);
  EXPECT_EQ(s.debugColour, 0xFFFFFFFFu);
  EXPECT_EQ(writer->GetTextWritersCount(), 1u);
  EXPECT_EQ(writer->GetLineHeight(), 12);
  const MessageWriter::MESSAGEPLAIN& m = writer->GetMessagePlain(0);
  EXPECT_EQ(m.state, 0);
  EXPECT_EQ(m.width, -1);
  EXPECT_EQ(m.container, -1);
  EXPECT_EQ(m.BG->GetState(), ResourceState::Lost);
  EXPECT_TRUE(crt::AssertReports().empty());
}

TEST_F(MessageWriterTest, ScreenAndWorldRingsOverwriteTheirOldestSlot) {
  EXPECT_EQ(writer->AddMessage(nullptr, 0, 0, kWhite), 3);
  EXPECT_EQ(writer->AddMessageWC(nullptr, Math::Vec3(0.0f), kWhite), 3);
  // A null text returns 3 and takes no slot, so the counter has not moved.
  EXPECT_EQ(writer->GetSettings().plainNext, 0);
  // Prepared before the slot is filled, to show below which fields survive an add.
  writer->GetMessagePlain(0).SetBackground(1, 2, 3, 4, Math::Vec3(0.0f), 0.5f);
  // The ring has 512 slots, so message 512 is the first to wrap: it lands in slot 0 over "m0" and
  // leaves the counter at 1.
  for (int i = 0; i < 513; ++i)
    ASSERT_EQ(writer->AddMessage(("m" + std::to_string(i)).c_str(), i, 2 * i, D3DXVECTOR4(1.5f, 0, 0, 1)), 0);
  const MessageWriter::MESSAGEPLAIN& first = writer->GetMessagePlain(0);
  EXPECT_EQ(first.text, "m512");
  EXPECT_EQ(first.x, 512);
  EXPECT_EQ(first.state, 2);
  // Colour parts are not clamped: 1.5 * 255 = 382.5 is cut to 382 = 0x17E, and only the low byte
  // 0x7E stays in red.
  EXPECT_EQ(first.colour, 0xFF7E0000u);
  EXPECT_EQ(first.container, 1);
  // Fields the adder does not name keep the slot's values.
  EXPECT_EQ(first.bgPending, 1);
  EXPECT_EQ(first.marginBottom, 4);
  EXPECT_EQ(writer->GetSettings().plainNext, 1);

  // The container is taken from the active index at the moment of the add, so it has to be set
  // before the call.
  DebugRender::activeContainerIndex = 5;
  ASSERT_EQ(writer->AddMessageWC("w", Math::Vec3(1, 2, 3), kWhite), 0);
  const MessageWriter::MESSAGEPLAIN& world = writer->GetMessagePlainWC(0);
  EXPECT_EQ(world.container, 5);
  EXPECT_EQ(world.isWorld, 1);
  EXPECT_EQ(world.worldPos, Math::Vec3(1, 2, 3));
  writer->ClearMessages();
  EXPECT_FALSE(writer->GetMessagePlain(0).IsShown());
  EXPECT_FALSE(writer->GetMessagePlainWC(0).IsShown());
}

TEST_F(MessageWriterTest, QuickLogRing) {
  writer->QuickLog(nullptr);
  // The null text before the loop takes no slot. The 65 texts then fill 64 slots and wrap once:
  // "q64" replaces "q0" and the next slot is 1.
  for (int i = 0; i < 65; ++i) writer->QuickLog(("q" + std::to_string(i)).c_str());
  EXPECT_EQ(writer->GetSettings().quickLogNext, 1);
  const MessageWriter::MESSAGENORMAL& q = writer->GetQuickLogMessage(0);
  EXPECT_EQ(q.text, "q64");
  EXPECT_EQ(q.state, 2);
  EXPECT_EQ(q.red, 1.0f);
  EXPECT_EQ(q.green, 0.0f);
  // Times are kept as rates, one over the seconds: the default hold of 10 gives 0.1.
  EXPECT_EQ(q.rateHold, 0.1f);

  writer->SetQuickLogTimes(0.0f, std::nanf(""));
  // Changing the times also starts the ring again at slot 0, so "now" replaces "q64".
  EXPECT_EQ(writer->GetSettings().quickLogNext, 0);
  writer->QuickLog("now");
  const MessageWriter::MESSAGENORMAL& z = writer->GetQuickLogMessage(0);
  // Both a time of 0 and a NaN end up as this large finite rate, so no infinity or NaN reaches the
  // timer.
  EXPECT_EQ(z.rateHold, 999999.875f);
  EXPECT_EQ(z.rateOut, 999999.875f);
  // With a hold of 0 it starts fading on the first update.
  writer->Update(0.01f);
  EXPECT_EQ(z.state, 3);
}

TEST_F(MessageWriterTest, TimedMessageFadeSequence) {
  // One second of fading in, two of holding and one of fading out. With steps of 0.5 these times
  // and their rates are exact in binary, so the fades can be compared for equality.
  int slot = writer->AddMessageNormal(0, "timed", 5, 6, Math::Vec3(0, 1, 0), 1, 2, 1, DT_CENTER, 0.5f, 0, 0);
  EXPECT_EQ(slot, 0);
  const MessageWriter::MESSAGENORMAL& m = writer->normal[0][0];
  EXPECT_EQ(m.state, 1);
  struct Step {
    float fade;
    int state;
  } steps[] = {{0, 1}, {0.5f, 1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 3}, {1, 3}, {0.5f, 3}, {0, 0}};
  for (int i = 0; i < 11; ++i) {
    writer->Update(0.5f);
    EXPECT_EQ(m.fade, steps[i].fade) << "update " << i + 1;
    EXPECT_EQ(m.state, steps[i].state) << "update " << i + 1;
  }
  // The ring moves on to slot 1 although slot 0 has just finished; an add does not look for a free
  // slot.
  EXPECT_EQ(writer->AddMessageNormal(0, "b", 0, 0, Math::Vec3(0.0f), 1, 1, 1, 0, 1, 0, 0), 1);
}

TEST_F(MessageWriterTest, TimedMessagesTakeAKnownWriterOnly) {
  ASSERT_EQ(writer->AddTextWriter("Mono", 0, 20, 400, 0, 0, 0, 0), 0);
  ASSERT_EQ(writer->GetTextWritersCount(), 2u);
  // Two writers exist, so only indices 0 and 1 are known. 7 and -1 fall back to the default writer
  // 0, and the message is still added.
  writer->AddMessageNormal(7, "a", 0, 0, Math::Vec3(0.0f), 1, 1, 1, 0, 1, 0, 0);
  writer->AddMessageNormal(1, "b", 0, 0, Math::Vec3(0.0f), 1, 1, 1, 0, 1, 0, 0);
  writer->AddMessageNormal(-1, "c", 0, 0, Math::Vec3(0.0f), 1, 1, 1, 0, 1, 0, 0);
  EXPECT_EQ(writer->normal[0][0].writer, 0);
  EXPECT_EQ(writer->normal[0][1].writer, 1);
  EXPECT_EQ(writer->normal[0][2].writer, 0);
  int wc = writer->AddMessageNormalWC(1, "w", Math::Vec3(4, 5, 6), Math::Vec3(1, 1, 1), 0, 0, 0, 0, 1, 0, 0);
  // World messages live in the second store with a counter of their own: the three screen messages
  // before it do not shift the slot.
  EXPECT_EQ(wc, 0);
  EXPECT_EQ(writer->normal[1][0].isWorld, 1);
  // A fade-in time of 0 becomes the same large finite rate as in the quick log.
  EXPECT_EQ(writer->normal[1][0].rateIn, 999999.875f);
}

// The type text decides how the untyped pointer is read, so the two must agree. A trailing v reads
// three floats and applies the format to each; a plain b reads a 32-bit flag. Whatever cannot be
// matched to a single known conversion gives a fixed text and the value is not formatted.
TEST_F(MessageWriterTest, DebugValues) {
  const float vec[3] = {1, 2, 3};
  const int32_t five = 5, zero = 0;
  const float half = 0.5f;
  struct Case {
    const char* format;
    const char* typeSpec;
    const void* value;
    const char* line;
  } cases[] = {
      {"speed %s", "%.2fv", vec, "speed 1.00, 2.00, 3.00"},
      {"speed %s", "%d", nullptr, "speed NULL"},
      {"speed %s", "%5d", &five, "speed     5"},
      {"speed %s", "b", &five, "speed TRUE [5]"},
      {"speed %s", "b", &zero, "speed FALSE [0]"},
      {"speed %s", "b", nullptr, "speed INVALID VALUE"},
      {"speed %s", "%.1f", &half, "speed 0.5"},
      {"speed %s", "%x", &five, "speed type not detected"},
      {"speed %s", "", &five, "speed type not detected"},
      {"speed %s", "%d%d", &five, "speed type not detected"},
      {"speed %s", "%lld", &five, "speed type not detected"},
      {"speed %s", "%*d", &five, "speed type not detected"},
      {"speed %s", "%.2fv", nullptr, "speed INVALID VALUE"},
      {"%s at 100%%", "%s", "full", "full at 100%"},
      {"two %s %s", "%d", &five, "two %s %s"},
      {"none %d", "%d", &five, "none %d"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typeSpec);
    // Each case then writes slot 0 and must leave the counter at 1, also where the type is not
    // detected.
    writer->GetSettings().debugNext = 0;
    writer->AddDebugValue(k.format, k.typeSpec, k.value);
    const MessageWriter::MESSAGEPLAIN& line = writer->debugLines[0];
    // The outer format takes the value only when it has exactly one %s and no other conversion;
    // there "%%" becomes "%". With two, or with a %d, the format itself is the line, unchanged.
    EXPECT_EQ(line.text, k.line);
    EXPECT_EQ(line.state, 2);
    EXPECT_EQ(line.bgPending, 1);
    EXPECT_EQ(line.bgAlpha, 0.3f);
    EXPECT_EQ(writer->GetSettings().debugNext, 1);
  }
  // A null format or type text adds no line, unlike a null value, which is reported in the line.
  writer->AddDebugValue(nullptr, "%d", &five);
  writer->AddDebugValue("x %s", nullptr, &five);
  EXPECT_EQ(writer->GetSettings().debugNext, 1);

  // Over-long texts are cut at 63 and 127 characters.
  std::string longText(200, 'a');
  // The value is cut first, at 63, and the finished line afterwards, at 127. In the second case
  // the 150 leading characters already fill the line, so nothing of the value is left.
  writer->AddDebugValue("%s", "%s", longText.c_str());
  EXPECT_EQ(writer->debugLines[1].text, std::string(63, 'a'));
  std::string longFormat = std::string(150, 'b') + "%s";
  writer->AddDebugValue(longFormat.c_str(), "%d", &five);
  EXPECT_EQ(writer->debugLines[2].text, std::string(127, 'b'));
}

TEST_F(MessageWriterTest, PermanentMessages) {
  const float value = 3.0f;
  // The identifier field holds 32 bytes with its terminator: 31 characters fit, 32 do not.
  std::string id31(31, 'i'), id32(32, 'i');
  EXPECT_EQ(writer->PRM_Float(0, id31.c_str(), "t", &value, 1, 2, 0xFFu, 0), 0);
  EXPECT_STREQ(writer->permanent[0].identifier, id31.c_str());
  // The address is stored, not the number, so the variable must live as long as the message does.
  EXPECT_EQ(writer->permanent[0].value, &value);
  EXPECT_EQ(writer->permanent[0].used, 1);

  EXPECT_EQ(writer->PRM_Float(0, id32.c_str(), "t", &value, 1, 2, 0xFFu, 0), 1);
  EXPECT_EQ(writer->GetQuickLogMessage(0).text, "MW::PRM_Float() - permanent message identifier too long");
  EXPECT_EQ(writer->PRM_Float(0, "id", "t", nullptr, 1, 2, 0xFFu, 0), 1);
  EXPECT_EQ(writer->GetQuickLogMessage(1).text, "MW::PRM_Float() - null value pointer");
  EXPECT_EQ(writer->PRM_Float(0, nullptr, "t", &value, 1, 2, 0, 0), 1);
  EXPECT_EQ(writer->PRM_Float(0, "id", nullptr, &value, 1, 2, 0, 0), 1);
  // A null identifier or text is refused with the same code 1 but without a quick log entry, so
  // the counter stays at the two entries above.
  EXPECT_EQ(writer->GetSettings().quickLogNext, 2);
  // Refused calls must not use up a slot.
  EXPECT_EQ(writer->permanent[1].used, 0);

  // Slot 0 is taken, so 63 more fill the store. The repeated identifier is accepted each time, and
  // the unknown writer 9 falls back to 0.
  for (int i = 1; i < 64; ++i) ASSERT_EQ(writer->PRM_Float(9, "id", "t", &value, 0, 0, 0, 0), 0) << i;
  EXPECT_EQ(writer->permanent[63].writer, 0);
  // A full store refuses silently; unlike the rings it does not overwrite its oldest entry.
  EXPECT_EQ(writer->PRM_Float(0, "id", "t", &value, 0, 0, 0, 0), 1);
  EXPECT_EQ(writer->GetSettings().quickLogNext, 2);
}

TEST_F(MessageWriterTest, TextWritersWithAndWithoutADevice) {
  SoftwareDevice* device = SoftwareDevice::Create();
  ASSERT_EQ(writer->AddTextWriter("Mono", 0, 16, 400, 0, 0, 0, 0), 0);
  C3DTextWriter* second = writer->GetTextWriter(1);
  ASSERT_NE(second, nullptr);
  // The line height is known from the requested size before there is a device; the width needs the
  // restored font and is -1 until then.
  EXPECT_EQ(second->GetLineHeight(), 16);
  EXPECT_EQ(second->GetOwner(), writer);
  EXPECT_EQ(writer->GetTextWidth(1, "ab"), -1);  // not before the restore
  EXPECT_EQ(writer->AddTextWriter(nullptr, 0, 16, 400, 0, 0, 0, 0), 3);
  EXPECT_EQ(writer->GetTextWritersCount(), 2u);

  ASSERT_EQ(writer->Restore(device), 0);
  ASSERT_TRUE(writer->IsRestored());
  EXPECT_EQ(writer->GetTextWidth(1, "ab"), 2 * 9);
  EXPECT_TRUE(writer->plainWC[511].BG->IsRestored());
  // With a device the new writer is restored at once.
  ASSERT_EQ(writer->AddTextWriter("Mono", 0, 10, 400, 8, 0, 0, 0), 0);
  // A width of 8 was asked for, so three characters measure 24.
  EXPECT_EQ(writer->GetTextWidth(2, "abc"), 24);
  // A font that cannot be made leaves a writer that draws nothing.
  device->FailCreation(E_OUTOFMEMORY, 1);
  EXPECT_EQ(writer->AddTextWriter("Mono", 0, 10, 400, 8, 0, 0, 0), 0);
  EXPECT_EQ(writer->GetTextWidth(3, "abc"), -1);
  // Only indices 0 to 3 exist by now. Measuring with a bad index gives -1 quietly, while fetching
  // the writer below gives null and one assert report.
  EXPECT_EQ(writer->GetTextWidth(4, "abc"), -1);

  EXPECT_EQ(writer->GetTextWriter(4), nullptr);
  ASSERT_EQ(crt::AssertReports().size(), 1u);
  EXPECT_EQ(crt::AssertReports()[0].expression, "(index<GetTextWritersCount()) && 0");

  writer->Lose();
  EXPECT_FALSE(writer->GetTextWriter(0)->IsRestored());
  EXPECT_FALSE(writer->quickLog[0].BG->HasDevice());
  MessageWriter::Destroy(writer);
  // Cleared so that TearDown does not destroy the same writer again.
  writer = nullptr;
  // A count of 0 shows that the destroyed writer left no reference to the device behind.
  EXPECT_EQ(device->Release(), 0u);
}

TEST_F(MessageWriterTest, RestoreOrderTextWritersThenBackgrounds) {
  SoftwareDevice* device = SoftwareDevice::Create();
  // The default writer's sprite fails: it is still restored, and so is every background.
  device->FailCreation(E_OUTOFMEMORY, 0);
  ASSERT_EQ(writer->Restore(device), 0);
  EXPECT_TRUE(writer->IsRestored());
  EXPECT_TRUE(writer->GetTextWriter(0)->IsRestored());
  EXPECT_EQ(writer->GetTextWriter(0)->GetSprite(), nullptr);
  // Samples from four stores, among them the last world slot, show that the restore ran on past
  // the failed sprite.
  for (auto* bg : {writer->quickLog[0].BG, writer->normal[1][127].BG, writer->debugLines[5].BG, writer->plain[0].BG})
    EXPECT_EQ(bg->GetDevice(), device);
  MessageWriter::Destroy(writer);
  writer = nullptr;
  EXPECT_EQ(device->Release(), 0u);
}

TEST_F(MessageWriterTest, SettingsOperations) {
  writer->SetColour(1, Math::Vec3(0.5f, 0.5f, 0.5f));
  // Indices 3 and -1 name no colour; both calls must leave the one set at index 1 alone.
  writer->SetColour(3, Math::Vec3(9, 9, 9));
  writer->SetColour(-1, Math::Vec3(9, 9, 9));
  EXPECT_EQ(writer->GetSettings().colours[1], Math::Vec3(0.5f, 0.5f, 0.5f));
  writer->GetSettings().debugX = 50;
  writer->SetDebugLinesStyle(D3DXVECTOR4(1, 0, 0, 0.5f));
  // Setting the style also puts the position back to its default, so a position of one's own has
  // to be set afterwards.
  EXPECT_EQ(writer->GetSettings().debugX, 10);
  // The alpha 0.5 * 255 = 127.5 is cut to 127 = 0x7F, not rounded up.
  EXPECT_EQ(writer->GetSettings().debugColour, 0x7FFF0000u);
  writer->GetSettings().quickLogTop = true;
  writer->GetSettings().quickLogMarginY = 30;
  writer->SetQuickLogTimes(2, 3);
  // The same holds for the quick log: new times put its corner and margins back, so those must be
  // set after the times.
  EXPECT_FALSE(writer->GetSettings().quickLogTop);
  EXPECT_EQ(writer->GetSettings().quickLogMarginY, 10);
  EXPECT_EQ(writer->GetSettings().quickLogHold, 2.0f);
}

}  // namespace
