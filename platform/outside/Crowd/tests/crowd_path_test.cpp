// Paths from a pool through a member selection to a property: data found by indices, and
// the text form read back, damaged texts refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Crowd.h"

using namespace Crowd;

namespace {

// Pool "Ships", each member holding a selection "Crew" of members of pool "Sailors", each
// sailor holding a float "Age" (10 * its index + the ship's index).
struct TwoPools {
  CohortStore ships{ContextManager::GetMainContext()};
  CohortStore sailors{ContextManager::GetMainContext()};
  CohortPick crews[2] = {CohortPick(&sailors), CohortPick(&sailors)};
  Util::RefCountPtr<Property> crew, age;

  TwoPools() {
    ships.SetName("Ships");
    sailors.SetName("Sailors");
    float zero = 0;
    age = sailors.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_FLOAT, "Age", SCOPE_1, &zero), 0);
    crew = ships.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_COHORTPICK, "Crew", SCOPE_1, nullptr), 0);
    for (int i = 0; i < 4; ++i) {
      Member m = sailors.CreateMember();
      *static_cast<float*>(age->GetDataFromCohortPick(&sailors, i)) = static_cast<float>(i);
      crews[i % 2].AddMember(m);  // crew 0: sailors 0, 2; crew 1: sailors 1, 3
    }
    for (int s = 0; s < 2; ++s) {
      ships.CreateMember();
      CohortPick* pick = &crews[s];
      crew->SetDataToCohortPick(&ships, s, &pick);
    }
  }

  Path ShipCrewAge(uint32_t ship, uint32_t sailor) {
    Path path;
    path.SetDestinationProperty(age);
    path.AddRootingCohortPickFront(crew.DynamicCast<CohortPickProperty>());
    path.SetRootCohortStore(&ships);
    path.GetIndicesForManipulation()[0] = ship;
    path.GetIndicesForManipulation()[1] = sailor;
    return path;
  }
};

TEST(CrowdPath, IndicesSelectTheMemberThroughTheSelectionAndSurviveTheText) {
  TwoPools pools;
  Path path = pools.ShipCrewAge(1, 1);
  ASSERT_EQ(path.GetIndices().size(), 2u);
  float* value = static_cast<float*>(path.GetDestinationPropertyDataUsingIndices());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 3.0f);  // ship 1's crew, second sailor: sailor 3
  EXPECT_STREQ(path.GetPathName().GetText(), "Ships/Crew/Age");
  EXPECT_EQ(path.GetDestinationPropertyDataNoIndices(), nullptr);  // held per member

  std::stringstream text;
  ASSERT_TRUE(path.SaveToStream(text));
  Path read;
  std::istringstream in(text.str());
  ASSERT_TRUE(read.LoadFromStream(in)) << text.str();
  EXPECT_EQ(read.GetRootCohortStore(), &pools.ships);
  EXPECT_EQ(read.GetDestinationPropertyID(), pools.age->GetPropertyID());
  EXPECT_EQ(read.GetDestinationPropertyDataUsingIndices(), value);
  std::stringstream again;
  read.SaveToStream(again);
  EXPECT_EQ(again.str(), text.str());

  // An index beyond a level's members gives nothing, at either level.
  for (auto indices : {std::pair<uint32_t, uint32_t>{2, 0}, {0, 2}, {0, 0xFFFFFFFFu}, {0x80000000u, 0}}) {
    read.GetIndicesForManipulation()[0] = indices.first;
    read.GetIndicesForManipulation()[1] = indices.second;
    EXPECT_EQ(read.GetDestinationPropertyDataUsingIndices(), nullptr) << indices.first << " " << indices.second;
  }
  read.GetIndicesForManipulation()[0] = 0;
  read.GetIndicesForManipulation()[1] = 1;
  EXPECT_EQ(*static_cast<float*>(read.GetDestinationPropertyDataUsingIndices()), 2.0f);
}

TEST(CrowdPath, APoolPropertyAndTheShortestPath) {
  TwoPools pools;
  float flag = 4.0f;
  Util::RefCountPtr<Property> level =
      pools.sailors.CreatePoolPropertyFromParameter(Parameter(OWNER_BOUND, TYPE_FLOAT, "Level", SCOPE_0, &flag), 0);
  Path path;
  path.MakeShortestPossiblePathToProperty(level);
  EXPECT_EQ(path.GetRootCohortStore(), &pools.sailors);
  EXPECT_EQ(path.GetNumRootingCohortPicks(), 0);
  ASSERT_NE(path.GetDestinationPropertyDataNoIndices(), nullptr);
  EXPECT_EQ(*static_cast<float*>(path.GetDestinationPropertyDataNoIndices()), 4.0f);
  // A member property reached with the pool's index alone.
  path.MakeShortestPossiblePathToProperty(pools.age);
  path.GetIndicesForManipulation()[0] = 2;
  EXPECT_EQ(*static_cast<float*>(path.GetDestinationPropertyDataUsingIndices()), 2.0f);
  // A property that belongs to another pool than the one indexed reads nothing.
  path.SetRootCohortStore(&pools.ships);
  EXPECT_EQ(path.GetDestinationPropertyDataUsingIndices(), nullptr);
}

TEST(CrowdPath, DamagedTextsLeaveAnEmptyPath) {
  TwoPools pools;
  std::stringstream good;
  pools.ShipCrewAge(1, 0).SaveToStream(good);
  const std::string text = good.str();

  std::vector<std::string> damaged;
  for (size_t cut = 0; cut + 1 < text.size(); ++cut) damaged.push_back(text.substr(0, cut));  // truncated
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  damaged.push_back(replaced("indices 2", "indices 3"));   // wrong index count
  damaged.push_back(replaced("indices 2", "indices 1"));
  damaged.push_back(replaced("picks 1", "picks 2"));       // fewer picks than said
  damaged.push_back(replaced("picks 1", "picks 99999999999999999999"));  // huge
  damaged.push_back(replaced("picks 1", "picks -1"));      // not digits
  damaged.push_back(replaced("picks 1", "picks 1x"));
  damaged.push_back(replaced("root 1", "root 7"));
  damaged.push_back(replaced("root 1 ", "root 1 4294967296"));  // beyond 32 bits
  damaged.push_back(replaced(" 4 Crew", " 4000 Crew"));    // name longer than the text
  damaged.push_back(replaced(" 4 Crew", " 5000000 Crew"));
  damaged.push_back(replaced("CrowdPath 1", "CrowdPath 2"));
  damaged.push_back(replaced("dest 1", "dest x"));
  damaged.push_back("");

  for (const std::string& bad : damaged) {
    Path path = pools.ShipCrewAge(0, 0);
    std::istringstream in(bad);
    EXPECT_FALSE(path.LoadFromStream(in)) << bad;
    EXPECT_EQ(path.GetRootCohortStore(), nullptr) << bad;
    EXPECT_EQ(path.GetNumRootingCohortPicks(), 0) << bad;
    EXPECT_TRUE(path.GetIndices().empty()) << bad;
    EXPECT_TRUE(path.GetDestinationProperty().IsNull()) << bad;
  }
}

}  // namespace
