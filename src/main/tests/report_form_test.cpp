// Built once per report form (CHANNELS_REPORT_FORM): where an assertion report goes.
#include <gtest/gtest.h>

#include <string>

#include "ChannelExtension.h"
#include "Scene.h"

class Daz_FormProbe;
CHANNEL_CLASS_NAME(Daz_FormProbe);

class Daz_FormProbe : public R3o_Channel, public ChannelExtension<Daz_FormProbe> {
 public:
  Daz_FormProbe() {
    CE_SetSelf(this);
    CreateValueLink("Value in");
  }
};

namespace {

// A constant, not a preprocessor branch, so both sets of expectations compile in each form of the
// test and only the matching one is applied.
constexpr bool kRunTimeReport = CHANNELS_REPORT_FORM == CHANNELS_REPORT_CRT;

class ReportFormTest : public ::testing::Test {
 protected:
  // Both report stores outlive a test, and the tests compare their whole contents, so a report
  // left by an earlier one would break the match.
  void SetUp() override {
    globalEngine->ClearDebugMessages();
    crt::ClearAssertReports();
  }
  std::vector<std::string> Sink() { return globalEngine->GetDebugMessages(1); }
  std::vector<std::string> RunTime() {
    std::vector<std::string> out;
    for (const crt::AssertReport& r : crt::AssertReports()) out.push_back(r.expression);
    return out;
  }
  using Texts = std::vector<std::string>;
};

TEST_F(ReportFormTest, FailedConditionGoesToTheSinkAndInTheNewerFormToTheRunTime) {
  // Holds the number of the line below, so the assertion must stay directly under it. Being
  // positive, it also makes line < 0 fail.
  int line = __LINE__ + 1;
  CF_ASSERT("Check", line < 0);
  EXPECT_EQ(Sink(), Texts{"Check().line < 0"});
  if (kRunTimeReport) {
    auto reports = crt::AssertReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, "(line < 0) && 0");
    EXPECT_NE(reports[0].file.find("report_form_test.cpp"), std::string::npos);
    EXPECT_EQ(reports[0].line, line);
  } else {
    EXPECT_TRUE(RunTime().empty());
  }
}

TEST_F(ReportFormTest, TypeMismatchOfALink) {
  R3oScene scene;
  auto* probe = static_cast<Daz_FormProbe*>(scene.Adopt(new Daz_FormProbe));
  // A text channel on link 0, which was made as a value link, gives CE_GetValue a type it must
  // refuse.
  probe->SetChild(scene.CreateChannel(HostTypes::Text), 0);
  float value = 1.0f;
  EXPECT_FALSE(probe->CE_GetValue(value, 0));
  EXPECT_EQ(Sink(), Texts{"ChannelExtension<class Daz_FormProbe>::VerifyLink().ChannelBaseGuidMatch().Failed.Link[0]"});
  EXPECT_EQ(RunTime(), kRunTimeReport ? Texts{"(ChannelBaseGuidMatch().Failed.Link[0]) && 0"} : Texts{});
}

TEST_F(ReportFormTest, NullFormatsRaiseOnlyTheRunTimeReport) {
  const char* none = nullptr;
  char buffer[8];
  // Each call passes one null pointer: the two null formats give the two Src reports, the null
  // buffer gives the Dest report, in call order.
  FormatString(none, 0);
  SafeSprintf(buffer, sizeof(buffer), none, 0);
  SafeSprintf(nullptr, 4, "%d", 1);
  EXPECT_TRUE(Sink().empty());
  EXPECT_EQ(RunTime(), kRunTimeReport ? (Texts{"(Src) && 0", "(Src) && 0", "(Dest) && 0"}) : Texts{});
}

}  // namespace
