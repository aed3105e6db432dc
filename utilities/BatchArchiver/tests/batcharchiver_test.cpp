// The pool-group save channel through the stand-in host: a group saved on every read and
// loaded into a new scene, the reads that save nothing, and the scene host's group statement.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "FileIO.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"

using channelstest::FileText;
using channelstest::MakeChannel;
using channelstest::MakeValue;
using channelstest::ScratchPath;

namespace {

// Marks an instance link without a child. It cannot be not-a-number, which compares unequal even
// to itself and is also one of the instances tested.
const float kUnlinked = std::numeric_limits<float>::infinity();

// Loads only the archiver's plugin; the Text and Value channels linked to it need no plugin of
// their own.
class BatchArchiverScene : public ::testing::Test {
 protected:
  BatchArchiverScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/BatchArchiver.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
  }

  // A null text leaves the channel without a string, which is a different case from setting an
  // empty one.
  Daz_StringChannel* Text(const char* text) {
    auto* t = MakeChannel<Daz_StringChannel>(*scene, "Text");
    if (t && text) t->SetString(text);
    return t;
  }

  // An archiver with its three links; a null text leaves a link empty, kUnlinked the instance.
  Daz_FloatChannel* Archiver(const char* pool, float instance, const char* file) {
    // Made before its link children, so it stands first in the scene's channel list.
    // SavesItsLinksButNoValue finds the channels by this order.
    auto* archiver = MakeChannel<Daz_FloatChannel>(*scene, "BatchArchiver");
    if (!archiver) return nullptr;
    if (pool) archiver->SetChild(Text(pool), 0);
    if (instance != kUnlinked) archiver->SetChild(MakeValue(*scene, instance), 1);
    if (file) archiver->SetChild(Text(file), 2);
    return archiver;
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

TEST_F(BatchArchiverScene, SavesTheGroupOnEveryReadAndTheFileLoadsIntoANewScene) {
  Daz_FloatChannel* speed = MakeValue(*scene, 3.5f);
  speed->SetChannelName("speed");
  Daz_StringChannel* label = Text("first");
  label->SetChannelName("label");
  // Belongs to the scene but not to the group, so its absence after loading shows that only the
  // group was written.
  MakeValue(*scene, 7.0f)->SetChannelName("left out");
  R3o_PoolGroup* group = scene->AddPoolGroup("pool");
  group->AddChannel(speed);
  group->AddChannel(label);
  const std::string file = ScratchPath("pool.r3o");
  // With no child on the instance link the archiver asks for instance 0, the first group named
  // "pool".
  Daz_FloatChannel* archiver = Archiver("pool", kUnlinked, file.c_str());
  ASSERT_NE(archiver, nullptr);

  // Two reads in one render pass both save: the second file holds what changed in between.
  globalEngine->BeginRenderPass();
  EXPECT_EQ(archiver->GetFloat(), 1.0f);
  // Changes both channels between the reads. If the second read did not save, the file would still
  // hold 3.5 and "first".
  speed->SetFloat(4.5f);
  label->SetString("second");
  EXPECT_EQ(archiver->GetFloat(), 1.0f);
  EXPECT_EQ(archiver->Daz_FloatChannel::GetFloat(), 1.0f);

  R3oScene loaded(&plugins);
  std::string error;
  ASSERT_TRUE(loaded.Load(file, error)) << error;
  ASSERT_EQ(loaded.Channels().size(), 2u);
  auto* speed2 = dynamic_cast<Daz_FloatChannel*>(loaded.FindByName("speed"));
  auto* label2 = dynamic_cast<Daz_StringChannel*>(loaded.FindByName("label"));
  ASSERT_TRUE(speed2 && label2);
  EXPECT_EQ(speed2->GetFloat(), 4.5f);
  EXPECT_STREQ(label2->GetString(), "second");
  EXPECT_EQ(loaded.FindByName("left out"), nullptr);
}

TEST_F(BatchArchiverScene, ReadsThatFindNoGroupOrNoTextGiveZeroAndWriteNothing) {
  Daz_FloatChannel* first = MakeValue(*scene, 1.0f);
  Daz_FloatChannel* second = MakeValue(*scene, 2.0f);
  // Adding a second group under the same name gives it the next instance number: the group holding
  // 1 is instance 0 and the one holding 2 is instance 1.
  scene->AddPoolGroup("pool")->AddChannel(first);
  scene->AddPoolGroup("pool")->AddChannel(second);
  scene->AddPoolGroup("empty name");
  const std::string file = ScratchPath("out.r3o");
  // NoChild and NoText both give the archiver a null file name, so it looks for no group. Named
  // with "" gives a string that is not null, so the refusal comes from the save itself.
  enum FileLink { NoChild, NoText, Named };
  // The saved value tells which instance was picked: 1.9 is cut to 1 and saves the group holding
  // 2, while -0.5 is cut to 0 and saves the group holding 1.
  struct Case {
    const char* what;
    const char* pool;  // null: no child on the link
    float instance;
    FileLink fileLink;
    const char* fileName;  // in the scratch folder; "" an empty text
    float result;
    float saved;  // the value the file holds (0: the file holds no channel)
  } cases[] = {
      {"instance 0 by default", "pool", kUnlinked, Named, "out.r3o", 1, 1},
      {"instance 1", "pool", 1, Named, "out.r3o", 1, 2},
      {"instance 1.9 truncated", "pool", 1.9f, Named, "out.r3o", 1, 2},
      {"instance -0.5 truncated to 0", "pool", -0.5f, Named, "out.r3o", 1, 1},
      {"an empty group", "empty name", 0, Named, "out.r3o", 1, 0},
      {"an unknown name", "other", 0, Named, "out.r3o", 0, 0},
      {"a name in another case", "Pool", 0, Named, "out.r3o", 0, 0},
      {"a wrong instance", "pool", 2, Named, "out.r3o", 0, 0},
      {"a negative instance", "pool", -1, Named, "out.r3o", 0, 0},
      {"a not-a-number instance", "pool", std::nanf(""), Named, "out.r3o", 0, 0},
      {"no pool name child", nullptr, 0, Named, "out.r3o", 0, 0},
      {"no file name child", "pool", 0, NoChild, nullptr, 0, 0},
      {"a file name channel without text", "pool", 0, NoText, nullptr, 0, 0},
      {"an empty file name", "pool", 0, Named, "", 0, 0},
      {"a folder that does not exist", "pool", 0, Named, "no/such/folder/out.r3o", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file left by an earlier case would load and make a read that saved nothing look like a
    // save.
    std::filesystem::remove(file);
    // The file link is left empty here, because the helper cannot make a Text channel without
    // text; the case's fileLink decides it below.
    Daz_FloatChannel* archiver = Archiver(c.pool, c.instance, nullptr);
    ASSERT_NE(archiver, nullptr);
    const std::string fileName = c.fileName && *c.fileName ? ScratchPath(c.fileName) : std::string();
    if (c.fileLink != NoChild) archiver->SetChild(Text(c.fileLink == Named ? fileName.c_str() : nullptr), 2);
    // 0.5 is neither possible result, so the later check proves that the read stored its value in
    // the failing cases too.
    archiver->Daz_FloatChannel::SetFloat(0.5f);
    EXPECT_EQ(archiver->GetFloat(), c.result);
    EXPECT_EQ(archiver->Daz_FloatChannel::GetFloat(), c.result);
    R3oScene loaded;
    std::string error;
    // The load must succeed exactly when the read gave 1, so this also checks that a read giving 0
    // left no file behind.
    EXPECT_EQ(loaded.Load(file, error), c.result == 1.0f) << error;
    if (c.result == 1.0f) {
      // An empty group still saves: the result is 1 and the file loads with no channels.
      ASSERT_EQ(loaded.Channels().size(), c.saved == 0 ? 0u : 1u);
      if (c.saved != 0) {
        EXPECT_EQ(static_cast<Daz_FloatChannel*>(loaded.Channels()[0])->GetFloat(), c.saved);
      }
    }
  }
}

TEST_F(BatchArchiverScene, SavesItsLinksButNoValue) {
  const std::string file = ScratchPath("pool.r3o");
  Daz_FloatChannel* archiver = Archiver("pool", 0, file.c_str());
  // The read needs an existing group to store 1. That 1 makes the 0 after loading meaningful: the
  // value was not carried over.
  scene->AddPoolGroup("pool")->AddChannel(archiver->GetChild(0));
  ASSERT_EQ(archiver->GetFloat(), 1.0f);
  const std::string sceneFile = ScratchPath("scene.r3o");
  std::string error;
  ASSERT_TRUE(scene->Save(sceneFile, error)) << error;
  // Reads the file's records without building channels, so the saved blocks can be inspected
  // directly.
  R3oFileLoader saved;
  ASSERT_TRUE(saved.ReadFile(sceneFile, error)) << error;
  ASSERT_EQ(saved.ChannelCount(), scene->Channels().size());
  // The archiver was made first; the value channel of its instance link saves a value.
  EXPECT_TRUE(saved.ChannelAt(0).blocks.empty());
  // Records follow the order of making: archiver 0, pool name 1, instance 2, file name 3.
  EXPECT_FALSE(saved.ChannelAt(2).blocks.empty());

  R3oScene loaded(&plugins);
  ASSERT_TRUE(loaded.Load(sceneFile, error)) << error;
  auto* again = dynamic_cast<Daz_FloatChannel*>(loaded.Channels()[0]);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->GetChannelName(), "BatchArchiver");
  // The qualified call reads the stored value; a plain GetFloat would save the group again.
  EXPECT_EQ(again->Daz_FloatChannel::GetFloat(), 0.0f);
  ASSERT_NE(again->GetChild(2), nullptr);
  EXPECT_STREQ(static_cast<Daz_StringChannel*>(again->GetChild(2))->GetString(), file.c_str());
  R3o_List list;
  again->DoDependencyInit(&list);
  // Only Text is listed, although link 1 takes a Value channel.
  EXPECT_EQ(list.typeDependencies, std::vector<GUID>{HostTypes::Text});
}

// The status stays -1 when the command did not exit normally, so it cannot be mistaken for a real
// exit code.
struct HostRun {
  int status = -1;
  std::string out, err;
};

// Runs the scene host from the scratch folder, so relative paths in the arguments start there. The
// arguments go to the shell as given, and callers put their own quotes around paths.
HostRun Host(const std::string& args) {
  const std::string out = ScratchPath("host.out"), err = ScratchPath("host.err");
  const std::string command = "cd '" + channelstest::ScratchFolder() + "' && '" + SCENEHOST_PATH + "' " + args +
                              " >'" + out + "' 2>'" + err + "'";
  // The call returns a wait status, not the exit code, hence the macros in the next statement.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, FileText(out), FileText(err)};
}

// The temporary stream closes at the end of its statement, so the text is in the file before a
// host run reads it.
std::string Write(const std::string& name, const std::string& text) {
  const std::string path = ScratchPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(BatchArchiverHost, GroupStatementsMakeInstancesThatTheArchiverSavesAndALoadReads) {
  // The two group lines share a name and make instances 0 and 1. The value 1 in "which" therefore
  // picks the group with heading and spare, not the one with speed.
  const std::string scene = Write("save.txt", R"(channel speed Value
channel heading Value
channel spare Value
float speed 12
float heading 270
float spare 1
group pool speed
group pool heading spare
channel name Text
text name pool
channel which Value
float which 1
channel file Text
text file saved/pool.r3o
channel save BatchArchiver
link save "Pool name" name
link save "Instance number" which
link save Filename file
call save
show save float
)");
  // The folder is made first because a save into a missing folder fails and would show 0.
  std::filesystem::create_directories(ScratchPath("out/saved"));
  HostRun saved = Host("run '" + scene + "' --out out");
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "save float 1\n");
  // The output folder is where relative names resolve.
  ASSERT_TRUE(std::filesystem::exists(ScratchPath("out/saved/pool.r3o")));

  const std::string shown = Write("show.txt", "show heading float\nshow spare float\n");
  // This script creates no channels, so both values can only come from the loaded file.
  HostRun loaded = Host("run '" + shown + "' --load out/saved/pool.r3o --frames 0");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, "heading float 270\nspare float 1\n");
  // Speed was in instance 0, so failing to find it shows that the other instance stayed out of the
  // file.
  HostRun missing = Host("run '" + Write("speed.txt", "show speed float\n") + "' --load out/saved/pool.r3o");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no channel named 'speed'"), std::string::npos) << missing.err;
}

// The faulty statement is on the second line of each text, so ":2:" checks the line number as well
// as the message.
TEST(BatchArchiverHost, BadGroupStatementsAreReportedWithTheirLines) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"channel a Value\ngroup pool\n", ":2: expected: group NAME CHANNEL..."},
      {"channel a Value\ngroup pool a b\n", ":2: no channel named 'b'"},
      {"channel a Value\ngroup pool a a\n", ":2: channel 'a' is named twice in the group"},
      {"channel a Value\ngroup \"\" a\n", ":2: empty group name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HostRun run = Host("run '" + Write("bad.txt", c.text) + "'");
    EXPECT_EQ(run.status, 1);
    // Searched for inside the error text, so whatever the host prints before the line number does
    // not matter.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
