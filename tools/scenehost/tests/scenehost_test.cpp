// The scene host end to end: scenes described in text, run, shown, saved and loaded again;
// bad lines reported with their numbers; plug-in folders listed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScratchFolder.h"

namespace {

// Keeps the two output streams apart, so a test can require that a failed run printed nothing on
// standard output.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A missing file gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

using channelstest::ScratchPath;

// The name is the suffix plus .txt, and a second scene with the same suffix replaces the first.
// Tests that need two scenes at once use two suffixes.
std::string WriteScene(const std::string& suffix, const std::string& text) {
  std::string path = ScratchPath(suffix + ".txt");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Runs the scene host with arguments already quoted for the shell, from the folder given.
Result Host(const std::string& args, const std::string& folder = ".") {
  // The shell opens these files after changing to the folder given, so the scratch paths have to
  // hold from there.
  std::string out = ScratchPath("host.out"), err = ScratchPath("host.err");
  std::string command =
      "cd '" + folder + "' && '" + SCENEHOST_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
  Result r;
  int raw = std::system(command.c_str());
  // Unpacks the exit code from the wait status; -1 can't be mistaken for 0, 1 or 2, the codes the
  // tests expect.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

// The environment variable has to be set, as a null pointer can't become a string.
std::string TestPlugins() { return std::getenv("CHANNELS_TEST_PLUGIN_DIR"); }

}  // namespace

TEST(SceneHost, BuiltinSceneShowsEveryKindOfValue) {
  // Types are given by name, by quoted name and by GUID, and both narrow and wide text are set, so
  // the shows below can also ask for the kind that was not set.
  std::string scene = WriteScene("scene", R"(# built-in channels only
channel total   Value
channel offset  "Value Vector"
channel place   {2F605354-314D-4775-86E4-1F733550B227}
channel label   Text        # a comment after a statement
channel greeting Text
float total 0.1
vector offset 1 -2.5 3e3
matrix place 1 0 0 0  0 1 0 0  0 0 1 0  4 5 6 1
text label "say \"hi\"\tnow"
wtext greeting "h\u00e9llo \U0001F600"
show total float
show offset vector
show place matrix
show label text
show label wtext
show greeting wtext
show greeting text
show place name
)");
  // The scene text holds the characters themselves, not escapes.
  std::string text = Slurp(scene);
  // A raw string keeps the escape as six plain characters; they are exchanged for the letter's two
  // UTF-8 bytes. The second escape is ten characters and becomes four bytes.
  text.replace(text.find("\\u00e9"), 6, "\xC3\xA9");
  text.replace(text.find("\\U0001F600"), 10, "\xF0\x9F\x98\x80");
  // Writes the changed text over the same file. This has to come before the run, or the host would
  // read the escapes.
  std::ofstream(scene, std::ios::binary) << text;

  Result r = Host("run '" + scene + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // Numbers come out in their short form, 3e3 as 3000, and text comes out quoted with its escapes.
  // A channel holding one kind of text shows null for the other.
  EXPECT_EQ(r.out,
            "total float 0.1\n"
            "offset vector 1 -2.5 3000\n"
            "place matrix 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1\n"
            "label text \"say \\\"hi\\\"\\tnow\"\n"
            "label wtext null\n"
            "greeting wtext \"h\xC3\xA9llo \xF0\x9F\x98\x80\"\n"
            "greeting text null\n"
            "place name \"place\"\n");
}

TEST(SceneHost, PluginSceneRunsSavesAndLoads) {
  std::string first = WriteScene("first", R"(
channel d "Host Test Doubler"
channel in Value
channel a Text
channel b {BE69CCC4-CFC1-4362-AC81-767D199BBFC3}
float in 4
link d Input in
link d Items a
link d 1 b
frames 3
show d float
show d name
)");
  std::string saved = ScratchPath("saved.r3o");
  Result r = Host("run '" + first + "' --plugins '" + TestPlugins() + "' --save '" + saved + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The results fit twice the input plus one for each linked item: 2 * 4 + 2 = 10. Three frames
  // give the same as one, so nothing may add up between frames.
  EXPECT_EQ(r.out, "d float 10\nd name \"d\"\n");

  // The saved scene keeps its links: a new input gives a new result.
  std::string second = WriteScene("second", R"(
float in -1
call d
show d float
show in float
)");
  r = Host("run '" + second + "' --plugins '" + TestPlugins() + "' --load '" + saved + "' --frames 2");
  EXPECT_EQ(r.status, 0) << r.err;
  // 2 * -1 + 2 = 0: the two items came back with the file. The scene makes no channels, so the
  // names d and in come from the file as well.
  EXPECT_EQ(r.out, "d float 0\nin float -1\n");

  // Without the plug-in the file cannot be loaded.
  r = Host("run '" + second + "' --plugins '" + ScratchPath("no-plugins") + "' --load '" + saved + "'");
  // The saved file names a type that only the plug-in supplies, so the load has to fail and not go
  // on without that channel.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no channel type"), std::string::npos) << r.err;
}

// A child at a link the channel never declared is linked (so no longer a root the scene calls
// by itself) and stays linked through a save and a load.
TEST(SceneHost, ChildAtAnUndeclaredLinkIsKeptThroughSaveAndLoad) {
  std::string first = WriteScene("undeclared", R"(
channel d "Host Test Doubler"
channel held "Host Test Doubler"
channel loose "Host Test Doubler"
channel in Value
float in 4
link held Input in
link loose Input in
link d 3 held
show held float
show loose float
)");
  std::string saved = ScratchPath("undeclared.r3o");
  Result r = Host("run '" + first + "' --plugins '" + TestPlugins() + "' --save '" + saved + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // held is a child now, and d does not call what sits at its undeclared link 3, so it keeps 0.
  // loose is still a root, is called and doubles 4 to 8.
  EXPECT_EQ(r.out, "held float 0\nloose float 8\n");

  // Only shows, no links or calls, so the same two values can come only from what the file kept.
  std::string second = WriteScene("reloaded", "show held float\nshow loose float\n");
  r = Host("run '" + second + "' --plugins '" + TestPlugins() + "' --load '" + saved + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "held float 0\nloose float 8\n");
}

TEST(SceneHost, WaitCallsFramesUntilTheValueIsReached) {
  // No frame of its own: the wait calls the first one.
  std::string scene = WriteScene("reached", R"(
channel d "Host Test Doubler"
channel in Value
float in 4
link d Input in
frames 0
wait d 8 30
show d float
)");
  Result r = Host("run '" + scene + "' --plugins '" + TestPlugins() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // With no frames asked for, d would still be 0. The wait has to call a frame itself, which
  // brings it to 8 well within the 30 seconds.
  EXPECT_EQ(r.out, "d float 8\n");

  scene = WriteScene("missed", R"(
channel d "Host Test Doubler"
channel in Value
channel t Text
float in 4
link d Input in
wait d 100 0
show d float
)");
  r = Host("run '" + scene + "' --plugins '" + TestPlugins() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(scene + ":7: channel 'd' did not reach 100 within 0 s (it is 8)"), std::string::npos) << r.err;
  // The show after the failed wait must not print.
  EXPECT_EQ(r.out, "");

  scene = WriteScene("kind", "channel t Text\nwait t 1\n");
  r = Host("run '" + scene + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(scene + ":2: channel 't' (Text) holds no value"), std::string::npos) << r.err;
}

TEST(SceneHost, BadLinesAreReportedWithTheirNumbers) {
  struct Case {
    const char* line;
    const char* message;
  };
  // These lines are wrong in themselves, so they are refused whether or not their names exist: the
  // link case uses channels that were never made. The byte cases are a byte pair UTF-8 never uses,
  // a character cut short, an encoded surrogate and an overlong form; the last sits in a comment,
  // so comments are checked too.
  const Case cases[] = {
      {"launch x", "unknown statement 'launch'"},
      {"channel x", "expected: channel NAME TYPE"},
      {"float x one", "not a number: 'one'"},
      {"float x 1e99", "not a number: '1e99'"},
      {"vector x 1 2", "expected: vector NAME X Y Z"},
      {"matrix x 1 2 3", "expected: matrix NAME"},
      {"text x \"open", "unterminated quoted text"},
      {"text x \"a\\qb\"", "unknown escape \\q"},
      {"text x \"a\"b", "quoted text must be followed by a blank"},
      {"text x a\"b", "a quote inside a word"},
      {"\xFF\xFE", "the line is not valid UTF-8"},
      {"wtext x \"\xC3\"", "the line is not valid UTF-8"},
      {"wtext x \"\xED\xA0\x80\"", "the line is not valid UTF-8"},
      {"text x ok # \xC0\x80", "the line is not valid UTF-8"},
      {"float x @PORT@", "'@PORT@' is filled in by the scene's play script: run the scene through its play script"},
      {"link a b c -1", "not a link position: '-1'"},
      {"frames many", "not a frame count: 'many'"},
      {"show x colour", "unknown value kind 'colour'"},
      {"channel \"\" Value", "empty channel name"},
      {"wait x", "expected: wait NAME VALUE [SECONDS]"},
      {"wait x high", "not a number: 'high'"},
      {"wait x 1 -1", "not a number of seconds from 0 to 86400: '-1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string scene = WriteScene("bad", std::string("channel x Value\n\n") + c.line + "\n");
    Result r = Host("run '" + scene + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(scene + ":3: " + c.message), std::string::npos) << r.err;
    // A line that can't be read stops the scene before it prints.
    EXPECT_EQ(r.out, "");
  }

  // Every bad line is reported, not only the first.
  std::string scene = WriteScene("many", "frobnicate\nchannel x Value\nfloat x ?\n");
  Result r = Host("run '" + scene + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(scene + ":1: unknown statement"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(scene + ":3: not a number"), std::string::npos) << r.err;
}

TEST(SceneHost, StatementsThatCannotBeAppliedAreReportedWithTheirNumbers) {
  struct Case {
    const char* line;
    const char* message;
  };
  // These lines are well formed and fail only against the channels made above them: d, v and t. d
  // declares two links, so 3 is an undeclared one, which is allowed below 256 but holds a single
  // channel; position 1 is therefore refused there, just as on Input.
  const Case cases[] = {
      {"channel y \"No Such Type\"", "no channel type named 'No Such Type'"},
      {"channel v Value", "a channel named 'v' exists already"},
      {"float nobody 1", "no channel named 'nobody'"},
      {"float t 1", "channel 't' (Text) holds no value"},
      {"vector v 1 2 3", "channel 'v' (Value) holds no vector"},
      {"text v hi", "channel 'v' (Value) holds no text"},
      {"matrix v 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "channel 'v' (Value) holds no matrix"},
      {"link d Output v", "channel 'd' has no link named 'Output'"},
      {"link d 256 v", "channel 'd' has no link 256 (it has 2; an undeclared link is below 256)"},
      {"link d 3 v 1", "link 3 of 'd' is not declared and holds one channel: position must be 0"},
      {"link d Input t", "link Input of 'd' accepts Value, not 't' (Text)"},
      {"link d Input v 1", "link Input of 'd' holds one channel: position must be 0"},
      {"call d nobody", "no channel named 'nobody'"},
      {"show t float", "channel 't' (Text) holds no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string scene = WriteScene(
        "bad", std::string("channel d \"Host Test Doubler\"\nchannel v Value\nchannel t Text\n") + c.line + "\n");
    Result r = Host("run '" + scene + "' --plugins '" + TestPlugins() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(scene + ":4: " + c.message), std::string::npos) << r.err;
  }
}

TEST(SceneHost, ListPrintsBuiltinsThenPluginsAndReportsRefusedLibraries) {
  Result r = Host("list '" + TestPlugins() + "'");
  // Some libraries in this folder are refused, yet listing it still succeeds; the refusals go to
  // the error stream.
  EXPECT_EQ(r.status, 0) << r.err;
  // Position 0 means the Value row opens the list, without a heading. For this channel the two
  // GUID columns are the same, while the Doubler's second one is Value's GUID.
  EXPECT_EQ(r.out.find("Value                            BE69CCC4-CFC1-4362-AC81-767D199BBFC3 "
                       "BE69CCC4-CFC1-4362-AC81-767D199BBFC3\n"),
            0u)
      << r.out;
  // The leading line break ties the match to the start of a row, so the word inside another name
  // doesn't count.
  size_t builtinText = r.out.find("\nText ");
  size_t plugin = r.out.find("\nHost Test Doubler                7C0C5A10-4E51-4B0B-9D7E-3A2F6B1C0D01 "
                             "BE69CCC4-CFC1-4362-AC81-767D199BBFC3\n");
  ASSERT_NE(builtinText, std::string::npos) << r.out;
  ASSERT_NE(plugin, std::string::npos) << r.out;
  EXPECT_LT(builtinText, plugin);
  // A refused library must not leave its type in the list.
  EXPECT_EQ(r.out.find("Host Test Null Init"), std::string::npos);
  // A library without the entry functions is accepted if it registered its types on loading, so it
  // gets a row here and no error below.
  EXPECT_NE(r.out.find("\nHostTestNoEntry.so               loaded for its registrations\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("HostTestNoEntry"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HostTestOnlyType.so' is not a channel plug-in: it lacks InitDLL"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HostTestNullInit.so': InitDLL returned no channel"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HostTestNullType.so': GetType returned null"), std::string::npos) << r.err;

  r = Host("list '" + ScratchPath("missing") + "'");
  // A folder that can't be read is an error, unlike a single library in it that is refused.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read plug-in folder"), std::string::npos) << r.err;
}

TEST(SceneHost, ListReadsTheBuildsPluginFolderByDefault) {
  // No folder is named, so the host has to fall back on its own.
  Result r = Host("list");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Value "), 0u) << r.out;
  EXPECT_EQ(r.out.find("Host Test Doubler"), std::string::npos) << r.out;  // test plug-ins stay apart
}

TEST(SceneHost, PluginFoldersLoadInOrder) {
  std::string scene = WriteScene("scene", "channel d \"Host Test Doubler\"\nchannel s SwellMaker\nshow s name\n");
  // The scene needs a type from each folder, so the second option has to add to the first and not
  // replace it. Both environment variables have to be set.
  std::string both = "--plugins '" + TestPlugins() + "' --plugins '" + std::getenv("CHANNELS_PLUGIN_DIR") + "'";
  Result r = Host("run '" + scene + "' " + both);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("s name "), std::string::npos) << r.out;
  // One folder alone lacks the other's type.
  r = Host("run '" + scene + "' --plugins '" + TestPlugins() + "'");
  // The channel line for the missing type fails, so the run ends with 1, the code for a scene that
  // went wrong, not with 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("SwellMaker"), std::string::npos) << r.err;
}

TEST(SceneHost, UsageErrorsExitWithTwo) {
  struct Case {
    const char* args;
    const char* message;  // first
    bool usage;           // then the usage
  };
  // A message shows the usage text too, except for a bad frame count, where the option itself was
  // right. x.txt is never written: a wrong option has to be found before the scene is opened, or
  // the code would be 1.
  const Case cases[] = {
      {"", "", true},
      {"frobnicate", "", true},
      {"run", "", true},
      {"list a b", "", true},
      {"run x.txt --frames", "scenehost: --frames needs a value\n", true},
      {"run x.txt --frames -3", "scenehost: not a frame count: '-3'\n", false},
      {"run x.txt --colour red", "scenehost: unknown option '--colour'\n", true},
      {"run x.txt --bogus", "scenehost: unknown option '--bogus'\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Host(c.args);
    EXPECT_EQ(r.status, 2);
    // Searching backwards from position 0 can match only at the start, so the message has to come
    // first. An empty message matches whatever is there, which leaves the usage check to judge
    // those cases.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("usage: scenehost") != std::string::npos, c.usage) << r.err;
  }
  Result r = Host("run '" + ScratchPath("missing.txt") + "'");
  // The command line is in order here and only the file is missing, so the code is 1 and not 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}

TEST(SceneHost, FrameCallsSettingsAndCounters) {
  // The at lines add calls in single frames, while the call line names what is called in each
  // frame.
  std::string scene = WriteScene("scene", R"(channel once CallCounter
channel every CallCounter
channel total Value
setting total $VAL float 2.5
at 2 once
at 3 once every
call every
frames 4
show once float
show every float
show total float
)");
  Result r = Host("run '" + scene + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // once is called in frames 2 and 3 only: 2. every is called in all four frames and once more in
  // frame 3: 5. The counts would be higher if channels were also called for being roots.
  EXPECT_EQ(r.out, "once float 2\nevery float 5\ntotal float 2.5\n");
}

// The blocks of one line come in front of the channel's own, in order: a value channel reads
// the first "$VAL" block it finds.
TEST(SceneHost, OneSettingLinePutsAllItsBlocksInFrontInOrder) {
  // Three values compete: the channel's own 9, then 2.5 and 7 from the setting line.
  std::string scene = WriteScene("scene", R"(channel total Value
float total 9
setting total $VAL float 2.5 $VAL float 7
show total float
)");
  Result r = Host("run '" + scene + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // 9 would mean the blocks went behind the channel's own, and 7 that they went in front one by
  // one, which turns their order around.
  EXPECT_EQ(r.out, "total float 2.5\n");
}

TEST(SceneHost, BadFrameCallsAndSettingsAreReportedWithTheirLines) {
  std::string scene = WriteScene("scene", R"(channel total Value
at 0 total
setting total SCMD long 2
setting total SCMD int 99999999999
setting total SCMD int 2 MODE int
setting total SCMD int 2 MODE word 3
)");
  Result r = Host("run '" + scene + "'");
  EXPECT_EQ(r.status, 1);
  // The messages are looked for one at a time, so their order on the error stream is free, but all
  // five have to be there.
  EXPECT_NE(r.err.find(":5: a setting is TAG KIND VALUE: 5 words after the name"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(":6: unknown setting kind 'word'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(":2: not a frame number"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(":3: unknown setting kind 'long'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(":4: not a 32-bit integer"), std::string::npos) << r.err;
}

TEST(SceneHost, OutFolderIsMadeAndTheCommandLinesOwnFilesStayWhereTheyWereGiven) {
  // Run from a folder of its own, with relative names for everything.
  const std::string caller = ScratchPath("caller");
  // Fails if the folder exists already, so nothing left from earlier can satisfy the checks below.
  ASSERT_TRUE(std::filesystem::create_directory(caller));
  std::ofstream(caller + "/scene.txt", std::ios::binary) << "channel v Value\nfloat v 3\nshow v float\n";
  // The output folder is two levels deep and neither level exists, so the host has to make both.
  Result r = Host("run scene.txt --out pictures/today --save saved.r3o", caller);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "v float 3\n");
  // The saved file is looked for beside the scene: --save is relative to the caller's folder, not
  // to the output folder.
  EXPECT_TRUE(std::ifstream(caller + "/saved.r3o").good());
  EXPECT_TRUE(std::filesystem::is_empty(caller + "/pictures/today"));  // made, and nothing else

  // This scene makes no channel, so v and its value 3 have to come from the loaded file, which is
  // also named from the caller's folder.
  std::ofstream(caller + "/again.txt", std::ios::binary) << "show v float\n";
  r = Host("run again.txt --out pictures/today --load saved.r3o", caller);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "v float 3\n");

  // A file where the folder should be.
  r = Host("run scene.txt --out saved.r3o/x", caller);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("scenehost: cannot use output folder 'saved.r3o/x'"), std::string::npos) << r.err;
  // The folder is checked before the scene runs, so the show line has printed nothing.
  EXPECT_EQ(r.out, "");
}

TEST(SceneHost, ASceneThatNeedsItsPlayScriptNamesIt) {
  // Running from the source folder lets the scene be named by a relative path, and the message is
  // expected to repeat it in that form.
  const std::string source = std::getenv("CHANNELS_SOURCE_DIR");
  Result r = Host("run scenes/mail/scene.txt", source);
  EXPECT_EQ(r.status, 1);
  // The number is the line in the mail scene where the placeholder stands, so it has to change
  // when lines are added or removed above it there. The play script is named beside the scene
  // file.
  EXPECT_NE(r.err.find("scenes/mail/scene.txt:10: '@PORT@' is filled in by the scene's play script: run scenes/mail/play"),
            std::string::npos)
      << r.err;
}
