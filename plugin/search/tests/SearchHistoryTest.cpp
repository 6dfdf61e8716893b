/*
 * Drives a SearchHistory over string lists that it edits in place but doesn't own: setList binds a
 * list, addEntry puts a text at the front, and the queries read from the bound list. The tests
 * therefore check the list itself, either a plain QStringList or the one inside the session
 * settings. With a null list bound, additions are dropped and queries return nothing.
 */
#include <LumerisPlugin/SearchHistory.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <gtest/gtest.h>

namespace {

using kv::client::SearchHistory;

TEST(SearchHistory, KeepsTheMostRecentHundredWithoutDuplicates) {
  kv::client::SessionSettingsModel settings;
  SearchHistory history;
  history.setList(settings.editSearchHistory());
  for (int i = 0; i < 100; ++i) history.addEntry(QString::number(i));
  ASSERT_EQ(settings.getSearchHistory().size(), 100);
  EXPECT_EQ(settings.getSearchHistory().front(), "99");
  EXPECT_EQ(settings.getSearchHistory().back(), "0");

  history.addEntry(QStringLiteral("100"));
  ASSERT_EQ(settings.getSearchHistory().size(), 100);
  EXPECT_EQ(settings.getSearchHistory().front(), "100");
  EXPECT_EQ(settings.getSearchHistory().back(), "1") << "the oldest dropped";

  // "50" is already in the list, so it moves to the front instead of being added: one copy goes,
  // one comes, and the size stays at 100.
  history.addEntry(QStringLiteral("50"));
  EXPECT_EQ(settings.getSearchHistory().size(), 100);
  EXPECT_EQ(settings.getSearchHistory().mid(0, 3), (QStringList{"50", "100", "99"}));
  EXPECT_EQ(settings.getSearchHistory().count("50"), 1);
  EXPECT_TRUE(settings.getTaskSearchHistory().isEmpty()) << "the other history is its own list";
}

TEST(SearchHistory, EarlierDuplicatesInAStoredListAreTakenOut) {
  // A session file may hold the same text twice.
  QStringList stored{"a", "b", "a", "c", "a"};
  SearchHistory history;
  history.setList(&stored);
  history.addEntry(QStringLiteral("a"));
  EXPECT_EQ(stored, (QStringList{"a", "b", "c"}));

  // A session file written elsewhere may hold more than the maximum.
  QStringList longStored;
  for (int i = 0; i < 150; ++i) longStored.append(QString::number(i));
  history.setList(&longStored);
  // 150 entries plus "new" are cut to 100, so "0" to "98" stay behind it and the 51 texts from
  // "99" on go.
  history.addEntry(QStringLiteral("new"));
  ASSERT_EQ(longStored.size(), 100);
  EXPECT_EQ(longStored.front(), "new");
  EXPECT_EQ(longStored.back(), "98");
}

TEST(SearchHistory, EntriesForTheSearchField) {
  QStringList stored{"abc", "Abd", "zeta", "ab", "alpha", "abz"};
  SearchHistory history;
  struct Case {
    const char* prefix;
    int count;
    QStringList entries;
  };
  const Case cases[] = {
      {"ab", 15, {"abc", "ab", "abz"}}, // case-sensitive, history order
      {"ab", 2, {"abc", "ab"}},
      {"", 3, {"abc", "Abd", "zeta"}},
      {"q", 15, {}},
      {"ab", 0, {}},
  };
  history.setList(&stored);
  for (const Case& c : cases)
    EXPECT_EQ(history.getEntriesStartingWith(QString::fromUtf8(c.prefix), c.count), c.entries)
        << c.prefix;
  EXPECT_EQ(history.getFirstEntries(true, 3), (QStringList{"abc", "Abd", "zeta"}));
  // With false the entries come sorted, capitals first, but only after the first three have been
  // taken in history order; sorting first would have put "ab" second.
  EXPECT_EQ(history.getFirstEntries(false, 3), (QStringList{"Abd", "abc", "zeta"}));
  EXPECT_EQ(history.getFirstEntries(true, 100), stored);

  history.setList(nullptr);
  history.addEntry(QStringLiteral("lost"));
  EXPECT_TRUE(history.getFirstEntries(true, 15).isEmpty());
  EXPECT_TRUE(history.getEntriesStartingWith(QString(), 15).isEmpty());
  EXPECT_EQ(stored.size(), 6);
}

} // namespace
