// Object records: type codes and class names, the keys every type reads, the keys kept in text
// order in a store shared by many records, and nesting.
#include "publication/record.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace rivaze::objects;

// Only the codes 2..24 are object types; each has its class name.
TEST(ObjectRecord, TypeCodesAndClassNames) {
  struct Case {
    int type;
    const char* name;  // nullptr: not an object type
  };
  const Case cases[] = {{-1, nullptr}, {0, nullptr}, {1, nullptr}, {2, "TFolvaneArticle"},
                        {3, "TFolvanePushBtn"}, {15, "TFolvaneTimer"}, {22, "TFolvaneFlash"},
                        {24, "TFolvaneLinkedArticle"}, {25, nullptr}, {1000, nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    if (!k.name) {
      EXPECT_EQ(className(k.type), nullptr);
      EXPECT_EQ(createRecord(k.type, nullptr), nullptr);
      continue;
    }
    EXPECT_STREQ(className(k.type), k.name);
    auto r = createRecord(k.type, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type(), k.type);
    EXPECT_STREQ(r->className(), k.name);
  }
}

// The keys every type reads set the common properties; a refused line style is ignored, the tab
// order keeps its low 16 bits; every key is also kept, and the last value of a key wins.
TEST(ObjectRecord, CommonKeysAndKeptKeys) {
  auto r = createRecord(otRect, nullptr);
  const std::vector<std::tuple<std::string_view, std::string_view, int>> keys = {
      {"NAME=", "Box", 0},       {"X=", "10", 10},          {"Y=", "-4", -4},
      {"W=", "30", 30},          {"H=", "20", 20},          {"LINESTYLE=", "3", 3},
      {"LINESTYLE=", "8", 8},    {"TABORDER=", "65537", 65537}, {"VISIBLE=", "0", 0},
      {"FILLMODE=", "1", 1},     {"CAPTION=", "first", 0},  {"CAPTION=", "second", 0},
  };
  for (const auto& [key, value, number] : keys) r->applyKey(key, value, number);
  EXPECT_EQ(r->name, "Box");
  EXPECT_EQ(r->x, 10);
  EXPECT_EQ(r->y, -4);
  EXPECT_EQ(r->width, 30);
  EXPECT_EQ(r->height, 20);
  EXPECT_EQ(r->lineStyle, 3);
  EXPECT_EQ(r->tabOrder, 1);
  EXPECT_FALSE(r->visible);
  EXPECT_TRUE(r->fillMode);
  EXPECT_TRUE(r->enabled);  // never given: its default
  EXPECT_EQ(r->keyValue("CAPTION="), std::optional<std::string_view>("second"));
  EXPECT_EQ(r->keyValue("LINESTYLE="), std::optional<std::string_view>("8"));
  EXPECT_FALSE(r->keyValue("ABSENT=").has_value());
  ASSERT_EQ(r->keys().size(), keys.size());
  std::size_t i = 0;
  for (const auto& [key, value] : r->keys()) {
    EXPECT_EQ(key, std::get<0>(keys[i])) << i;
    EXPECT_EQ(value, std::get<1>(keys[i])) << i;
    ++i;
  }
}

// Records reading their keys by turns from one store: a run that is not on top moves when it
// grows, and no record loses or mixes up a key across many blocks.
TEST(ObjectRecord, RecordsSharingAStoreKeepTheirKeys) {
  RecordKeyStore store;
  std::vector<std::unique_ptr<ObjectRecord>> records;
  for (int i = 0; i < 5; ++i) records.push_back(createRecord(otText, nullptr, &store));
  // The records keep views of the values: a deque keeps them where they are.
  std::vector<std::deque<std::string>> values(records.size());
  // Each record gets a different number of keys per turn, so runs keep overtaking each other.
  for (int turn = 0; turn < 400; ++turn)
    for (std::size_t r = 0; r < records.size(); ++r)
      for (std::size_t n = 0; n <= r % 3; ++n) {
        values[r].push_back("r" + std::to_string(r) + "t" + std::to_string(turn) + "n" + std::to_string(n));
        records[r]->applyKey("LINE=", values[r].back(), 0);
      }
  for (std::size_t r = 0; r < records.size(); ++r) {
    SCOPED_TRACE(r);
    const auto kept = records[r]->keys();
    ASSERT_EQ(kept.size(), values[r].size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      ASSERT_EQ(kept[i].first, "LINE=");
      ASSERT_EQ(kept[i].second, values[r][i]) << i;
    }
  }
}

// Groups hold children in text order; a deep nesting is released without recursion.
TEST(ObjectRecord, ChildrenInTextOrderAndDeepNesting) {
  auto group = createRecord(otGroup, nullptr);
  EXPECT_TRUE(group->holdsChildren());
  ObjectRecord* a = group->addChild(createRecord(otRect, group.get()));
  ObjectRecord* b = group->addChild(createRecord(otCircle, group.get()));
  ASSERT_EQ(group->children().size(), 2u);
  EXPECT_EQ(group->children()[0].get(), a);
  EXPECT_EQ(group->children()[1].get(), b);
  EXPECT_EQ(a->owner(), group.get());
  EXPECT_FALSE(a->holdsChildren());
  auto root = createRecord(otContainer, nullptr);
  ObjectRecord* level = root.get();
  for (int i = 0; i < 200000; ++i) level = level->addChild(createRecord(otContainer, level));
  EXPECT_EQ(level->owner()->owner()->type(), otContainer);
  root.reset();  // must not overflow the stack
}
