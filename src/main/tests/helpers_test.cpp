// Messages and helpers, the plug-in type record, the singleton and the live-object count.
#include <gtest/gtest.h>


#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "ChannelExtension.h"
#include "Defines/Singleton.h"
#include "ExportClasses.h"
#include "PluginExport.h"
#include "Scene.h"
#include "ScratchFolder.h"

// A declaration is enough: the class only serves as a template argument whose name appears in
// messages.
class Daz_VovEzada;
CHANNEL_CLASS_NAME(Daz_VovEzada);

namespace {

// Assertion reports arrive at level 1; LogMessage names its level itself.
std::vector<std::string> Sink(int level) { return globalEngine->GetDebugMessages(level); }

class HelperTest : public ::testing::Test {
 protected:
  // The engine is global, so messages left by an earlier test would otherwise count in this one.
  void SetUp() override { globalEngine->ClearDebugMessages(); }
};

// The pointer from FormatString is held across calls that build assertion texts, which would
// change it if both used the same buffer.
TEST_F(HelperTest, FormatStringResultOutlivesALaterAssertionReport) {
  const char* result = FormatString("InvalidlLinkIndex.Link[%d]", 7);
  EXPECT_STREQ(result, "InvalidlLinkIndex.Link[7]");
  AssertBufBegin("ChannelBaseGuidMatch");
  // The append returns the whole text, head included, and not just the part added. Begin and
  // append put nothing in the sink; only AssertReport does, which is why one message is expected
  // below.
  EXPECT_STREQ(AssertBufAppend("%s", "ch"), "ChannelBaseGuidMatch().ch");
  AssertReport("ChannelExtension<class Daz_FloatChannel>::VerifyLink", "child", __FILE__, __LINE__);
  EXPECT_STREQ(result, "InvalidlLinkIndex.Link[7]");
  EXPECT_EQ(Sink(1), std::vector<std::string>{"ChannelExtension<class Daz_FloatChannel>::VerifyLink().child"});
}

TEST_F(HelperTest, FailedConditionIsCopiedAsPlainCharacters) {
  int value = 3;
  // The backslashes and the %d reach the report inside the condition's source text. Used as a
  // format, that text would lose its percent signs or read arguments that do not exist.
  const char* path = "C:\\scenes\\%d";
  CF_ASSERT("Check", value % 2 == 0);
  CF_ASSERT("Check", std::strcmp(path, "C:\\scenes\\%d") != 0);
  CF_ASSERT("Check", value == 3);  // holds: nothing reported
  EXPECT_EQ(Sink(1), (std::vector<std::string>{"Check().value % 2 == 0",
                                               "Check().std::strcmp(path, \"C:\\\\scenes\\\\%d\") != 0"}));
}

TEST_F(HelperTest, AssertionMessagesWithArguments) {
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // first argument in two.
  CF_ASSERT_MSG((TemplateHead<Daz_FloatChannel, Daz_VovEzada>("MultiModeChannel", "AddMode")),
                "ModeAlreadyExists.Mode[%u]", 4u);
  EXPECT_EQ(Sink(1), std::vector<std::string>{
                         "MultiModeChannel<class Daz_FloatChannel,class Daz_VovEzada>::AddMode().ModeAlreadyExists.Mode[4]"});
  EXPECT_EQ(TemplateHead<Daz_FloatChannel>("ChannelExtension", "CE_SetSelf"),
            "ChannelExtension<class Daz_FloatChannel>::CE_SetSelf");
  EXPECT_EQ((TemplateHead<Daz_FloatChannel, Daz_VovEzada>("MultiModeChannel", "~MultiModeChannel")),
            "MultiModeChannel<class Daz_FloatChannel,class Daz_VovEzada>::~MultiModeChannel");
  // With a null second argument the head stands alone, without the "()." that the one-argument
  // form adds.
  EXPECT_STREQ(AssertBufBegin("Head alone", nullptr), "Head alone");
}

TEST_F(HelperTest, FormattingBounds) {
  std::string big(30000, 'x');
  // 20479 characters and the terminator fill 20480 bytes.
  EXPECT_EQ(std::strlen(FormatString("%s", big.c_str())), 20479u);
  AssertBufBegin("Head");
  // The bound covers head and addition together: "Head()." takes 7 characters, so 20472 of the x's
  // remain.
  EXPECT_EQ(std::strlen(AssertBufAppend("%s", big.c_str())), 20479u);
  // This form keeps one character more than the two above.
  EXPECT_EQ(std::strlen(AssertBufPrint("%s", big.c_str())), 20480u);

  char small[5];
  // Five bytes hold four characters and the terminator, so "abc-42" is cut to "abc-".
  EXPECT_EQ(SafeSprintf(small, sizeof(small), "%s-%d", "abc", 42), small);
  EXPECT_STREQ(small, "abc-");
  char untouched[3] = {'a', 'b', '\0'};
  // With size 0 not even a terminator is written.
  SafeSprintf(untouched, 0, "%s", "zz");
  EXPECT_STREQ(untouched, "ab");
  const char* none = nullptr;
  EXPECT_STREQ(FormatString(none, 0), "");
  EXPECT_EQ(SafeSprintf(nullptr, 4, "%d", 1), nullptr);
  // The older headers' form reports nothing of its own for these.
  EXPECT_TRUE(Sink(1).empty());
}

TEST_F(HelperTest, LogMessageLevels) {
  LogMessage("zero", 0);
  LogMessage("two", 2);
  // Level 4 shows up in none of the sinks 0 to 3 read below, and the null text at level 1 leaves
  // that sink empty.
  LogMessage("dropped", 4);
  LogMessage(nullptr, 1);
  EXPECT_EQ(Sink(0), std::vector<std::string>{"zero"});
  EXPECT_EQ(Sink(2), std::vector<std::string>{"two"});
  EXPECT_TRUE(Sink(1).empty());
  EXPECT_TRUE(Sink(3).empty());
}

TEST_F(HelperTest, LinkHelpers) {
  R3oScene scene;
  R3o_Channel* value = scene.CreateChannel(HostTypes::Value);
  EXPECT_TRUE(ChannelBaseGuidMatch(value, HostTypes::Value));
  EXPECT_FALSE(ChannelBaseGuidMatch(value, HostTypes::Text));
  EXPECT_TRUE(Sink(1).empty());  // a mismatch is the caller's to report
  const char* noGroup = GetChannelGroupName(value);
  ASSERT_NE(noGroup, nullptr);
  EXPECT_STREQ(noGroup, "");
  R3o_ChannelGroup group("Dock", "dock.scene");
  value->SetChannelGroup(&group);
  EXPECT_STREQ(GetChannelGroupName(value), "Dock");

  EXPECT_FALSE(ChannelBaseGuidMatch(nullptr, HostTypes::Value));
  EXPECT_EQ(GetChannelGroupName(nullptr), nullptr);
  // The reports stand in call order, one for each null channel.
  EXPECT_EQ(Sink(1), (std::vector<std::string>{"ChannelBaseGuidMatch().ch", "GetChannelGroupName().ch"}));
}

TEST_F(HelperTest, InitChildCreationSetsEveryDefault) {
  ChildInfo info;
  ChildCreation byPointer, byReference;
  // Both records are filled with values other than the defaults, so a field that InitChildCreation
  // skips shows up below.
  for (ChildCreation* r : {&byPointer, &byReference}) {
    std::memset(r->acceptedType.name, 'x', sizeof(r->acceptedType.name));
    r->acceptedType.typeGuid = HostTypes::Text;
    r->acceptedType.type = 3;
    r->createIndex = 4;
    r->flag1 = r->flag2 = r->hasExistingInfo = 1;
    std::memset(r->linkName, 'y', sizeof(r->linkName));
    r->furtherGuid = HostTypes::Matrix;
    r->existingInfo = &info;
    r->argument = 9;
  }
  InitChildCreation(&byPointer);
  // The pointer and the reference form must set the same defaults.
  InitChildCreation(byReference);
  for (ChildCreation* r : {&byPointer, &byReference}) {
    EXPECT_STREQ(r->acceptedType.name, "");
    EXPECT_EQ(r->acceptedType.typeGuid, HostTypes::AnyType);
    EXPECT_EQ(r->acceptedType.baseGuid, HostTypes::AnyType);
    EXPECT_EQ(r->acceptedType.type, 7);
    EXPECT_EQ(r->createIndex, -1);
    EXPECT_EQ(r->flag1 + r->flag2 + r->hasExistingInfo, 0);
    // Compares the whole array and not just the text up to the first zero, so a 'y' left behind
    // the terminator is found.
    EXPECT_EQ(std::string(r->linkName, sizeof(r->linkName)), std::string(sizeof(r->linkName), '\0'));
    EXPECT_EQ(r->furtherGuid, GUID{});
    EXPECT_EQ(r->existingInfo, nullptr);
    EXPECT_EQ(r->argument, 1);
  }
}

class LogFileTest : public HelperTest {
 protected:
  // Read in binary to see the bytes as written. A file that cannot be opened gives "", the same as
  // an empty one.
  std::string Contents() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path = channelstest::ScratchPath("framework_log.txt");
};

// std::tm counts years from 1900 and months from 0, so March 2011 is stored as year 111, month 2.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST_F(LogFileTest, AppendLogLineWritesTheStampThenTheTextAsItStands) {
  // The %s must come out unchanged, since the text is not a format. The caller also supplies the
  // line end: the second text has none, and none is added.
  EXPECT_EQ(AppendLogLine(path.c_str(), "first %s\n", At(2011, 3, 2, 9, 5, 3)), 0);
  EXPECT_EQ(AppendLogLine(path.c_str(), "second", At(2099, 12, 31, 23, 59, 58)), 0);
  EXPECT_EQ(Contents(), "11/03/02 09:05:03 > first %s\n99/12/31 23:59:58 > second");

  // Mode "w" empties the file, so only the new stamp is left for the pattern, which has to match
  // the entire contents.
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteLogStamp(file), 0);  // the clock's own time
  std::fclose(file);
  EXPECT_TRUE(std::regex_match(Contents(), std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d > )"))) << Contents();
}

TEST_F(LogFileTest, NothingIsWrittenWithoutAPathATextOrAStream) {
  EXPECT_EQ(WriteLogStamp(nullptr), 1);
  EXPECT_EQ(AppendLogLine(nullptr, "text"), 1);
  EXPECT_EQ(AppendLogLine(path.c_str(), nullptr), 1);
  // The file cannot be opened because its folder does not exist; that returns 1 like a missing
  // argument.
  EXPECT_EQ(AppendLogLine(channelstest::ScratchPath("no-such-folder/x/log.txt").c_str(), "text"), 1);
  EXPECT_EQ(Contents(), "");
}

TEST(PluginEntry, TypeRecordKeepsSeventyEightCharacters) {
  ChannelType record;
  // Set beforehand to show that the fill clears it.
  record.reserved = 5;
  std::string longName(100, 'n');
  const GUID type = MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_EQ(FillChannelType(record, longName.c_str(), type, HostTypes::Value), &record);
  EXPECT_EQ(std::string(record.name), std::string(78, 'n'));
  EXPECT_EQ(record.typeGuid, type);
  EXPECT_EQ(record.baseGuid, HostTypes::Value);
  EXPECT_EQ(record.type, 7);
  EXPECT_EQ(record.flags, 0u);
  EXPECT_EQ(record.reserved, 0u);
  FillChannelType(record, "Short", type, type, 1, 1);
  EXPECT_STREQ(record.name, "Short");
  // "Short" ends at index 5. Without the clearing of the record, the n's of the first name would
  // still stand at indices 6 to 77.
  EXPECT_EQ(std::string(record.name + 5, sizeof(record.name) - 5), std::string(sizeof(record.name) - 5, '\0'));
  EXPECT_EQ(record.type, 1);
  EXPECT_EQ(record.flags, 1u);
}

class Registry : public CoreFramework::Singleton<Registry> {
 public:
  Registry() { ++constructed; }
  ~Registry() override { ++destroyed; }
  void ReleaseInst() override { ++released; }
  static int constructed, destroyed, released;
};
// The counters run on for the whole program, so the exact numbers below hold only while no other
// test builds a Registry.
int Registry::constructed = 0, Registry::destroyed = 0, Registry::released = 0;

TEST(SingletonTest, CreateReplaceDestroy) {
  EXPECT_FALSE(Registry::IsInitialized());
  Registry* first = Registry::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Registry::Instance(), first);
  EXPECT_EQ(Registry::constructed, 1);

  // Destroy calls ReleaseInst and deletes the object, so first must not be used afterwards.
  first->Destroy();
  EXPECT_EQ(Registry::released, 1);
  EXPECT_EQ(Registry::destroyed, 1);
  EXPECT_FALSE(Registry::IsInitialized());
  Registry* fresh = Registry::Instance();
  EXPECT_EQ(Registry::constructed, 2);

  // A directly built object replaces the instance; destroying either one clears it.
  Registry* direct = new Registry;
  EXPECT_EQ(Registry::Instance(), direct);
  // The static pointer is cleared although fresh is still alive; fresh therefore has to be
  // destroyed by its own pointer below.
  Registry::DestroyInst(direct);
  EXPECT_FALSE(Registry::IsInitialized());
  Registry::DestroyInst(nullptr);
  Registry::DestroyInst(fresh);
  EXPECT_FALSE(Registry::IsInitialized());
  // The three are first, direct and fresh; the null call adds nothing.
  EXPECT_EQ(Registry::destroyed, 3);
}

class Copied : public CoreFramework::Singleton<Copied> {};

TEST(SingletonTest, CopiesLeaveTheInstanceUnchanged) {
  Copied* instance = Copied::Instance();
  {
    // Unlike plain construction, copying does not make the new object the instance.
    Copied copy(*instance);
    EXPECT_EQ(Copied::Instance(), instance);
    copy = *instance;
    EXPECT_EQ(Copied::Instance(), instance);
  }
  // The copy's destructor clears the pointer, as any T's does.
  EXPECT_FALSE(Copied::IsInitialized());
  // The object outlives the cleared pointer, so it is destroyed through the saved one; Instance()
  // would build another.
  Copied::DestroyInst(instance);
}

TEST(LaterGeneration, RefCountCountsLiveObjectsAndCopies) {
  using Extension = ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later>;
  // The count is shared by all objects of this specialization, so the test needs none alive when
  // it starts.
  EXPECT_EQ(Extension::GetRefCount(), 0u);
  {
    Daz_CountedChannel a;
    EXPECT_EQ(Extension::GetRefCount(), 1u);
    // The copy constructor has to count as well, since the copy's destructor will subtract one.
    Daz_CountedChannel b(a);
    EXPECT_EQ(Extension::GetRefCount(), 2u);
    // Assignment creates no object, so the count stays at 2.
    b = a;
    EXPECT_EQ(Extension::GetRefCount(), 2u);
  }
  EXPECT_EQ(Extension::GetRefCount(), 0u);
}

}  // namespace
