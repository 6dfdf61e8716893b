// The search-result scanner and the JSON string unescaper on canned replies.

#include <HttpKit/EsSearchResultParser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::elasticsearch::unescapeJsonString;

// One delivered hit, with the fields in the order of the onHit arguments because the collector
// fills it by position. A field the reply does not give stays empty. The type is the "type" inside
// "_source", not the "_type" of the hit.
struct Hit {
  std::string id, source, score, highlight, type;
  bool operator==(const Hit& o) const {
    return id == o.id && source == o.source && score == o.score && highlight == o.highlight &&
           type == o.type;
  }
};

// Lets gtest print hits, also inside vectors, when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Hit& h) {
  return out << "{" << h.id << "|" << h.source << "|" << h.score << "|" << h.highlight << "|"
             << h.type << "}";
}

// Copies each hit as it is delivered, so the results outlive the parser's own buffers.
class Collector : public qz::elasticsearch::SearchResultParserInterface {
public:
  std::vector<Hit> hits;

protected:
  void onHit(const std::string& id, const std::string& source, const std::string& score,
             const std::string& highlight, const std::string& type) override {
    hits.push_back({id, source, score, highlight, type});
  }
};

// All that a caller can observe of one scan, gathered so that scans of the same reply cut
// differently can be compared.
struct Outcome {
  std::vector<Hit> hits;
  bool added = false;
  bool finished = false;
  std::string report;
  int total = 0;
  std::string scroll;
  std::string error;
};

/// Feeds the reply in pieces cut at the given offsets.
Outcome Scan(const std::string& reply, std::vector<std::size_t> cuts = {}) {
  Collector parser;
  // The end of the reply is the last cut, so without other cuts the reply goes in as one piece.
  // Cuts must be ascending and within the reply; a cut at 0 or at the end adds an empty piece,
  // which the parser has to accept.
  cuts.push_back(reply.size());
  Outcome out;
  out.added = true;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // A copy of each piece alone, so that reading past it shows under asan.
    const std::vector<char> piece(reply.begin() + static_cast<long>(from),
                                  reply.begin() + static_cast<long>(cut));
    // addData stands before the &&, so the remaining pieces are still fed after a failure. One
    // refused piece makes added false for good.
    out.added = parser.addData(piece.data(), piece.size()) && out.added;
    from = cut;
  }
  out.finished = parser.finish(&out.report);
  out.hits = parser.hits;
  out.total = parser.getTotalHitCount();
  out.scroll = parser.getScrollId();
  out.error = parser.getErrorMessage();
  return out;
}

// Holds several traps: a "total" in "_shards" before the real one, a "_type" beside the "type" of
// the source, a closing brace inside a string, an escaped quote in an id, and a second hit with
// its fields in another order and a null score.
const std::string kReply =
    R"({"_scroll_id":"c2Nyb2xs\u003d","took":3,"_shards":{"total":5,"successful":5},)"
    R"("hits":{"total":2,"max_score":1.5,"hits":[)"
    R"({"_index":"i","_type":"_doc","_id":"caf\u00e9\"1","_score":1.5,)"
    R"("_source":{"type":"part","id":"a","n":{"x":[1,{"y":"}"}]}},"highlight":{"t":["<em>a</em>"]}},)"
    R"({"_id":"\ud83d\ude00","_source":{"id":"b","type":"asm"},"_score":null}]}})";

TEST(EsSearchResultParser, ReadsHitsTotalAndScrollIdOfAReply) {
  const Outcome out = Scan(kReply);
  EXPECT_TRUE(out.added);
  EXPECT_TRUE(out.finished) << out.report;
  EXPECT_EQ(out.total, 2); // not the 5 of "_shards"
  EXPECT_EQ(out.scroll, "c2Nyb2xs\\u003d");
  ASSERT_EQ(out.hits.size(), 2u);
  EXPECT_EQ(out.hits[0], (Hit{"caf\xC3\xA9\"1", R"({"type":"part","id":"a","n":{"x":[1,{"y":"}"}]}})",
                              "1.5", R"({"t":["<em>a</em>"]})", "part"}));
  // The pair d83d, de00 is one code point: 0x10000 + (0x3d << 10) + 0x200 = 0x1F600, four bytes in
  // UTF-8.
  EXPECT_EQ(out.hits[1].id, "\xF0\x9F\x98\x80");
  EXPECT_EQ(out.hits[1].source, R"({"id":"b","type":"asm"})");
  // The score is handed over as text, so null arrives as the word and not as an empty string.
  EXPECT_EQ(out.hits[1].score, "null");
  EXPECT_EQ(out.hits[1].type, "asm");
}

TEST(EsSearchResultParser, CutsAtEveryByteGiveTheSameHits) {
  const Outcome whole = Scan(kReply);
  // Both ends are included, so an empty first and an empty last piece are tried as well.
  for (std::size_t cut = 0; cut <= kReply.size(); ++cut) {
    const Outcome out = Scan(kReply, {cut});
    ASSERT_EQ(out.hits, whole.hits) << "cut at " << cut;
    ASSERT_TRUE(out.finished) << "cut at " << cut << " " << out.report;
    ASSERT_EQ(out.total, 2);
    ASSERT_EQ(out.scroll, whole.scroll);
  }
  // Feeds single bytes. The parser then has to carry all its state, half-read keys and escapes
  // included, from one call to the next.
  std::vector<std::size_t> everyByte;
  for (std::size_t cut = 1; cut < kReply.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(Scan(kReply, everyByte).hits, whole.hits);
}

// Pins the whole report, since its counters are what tells where a scan ended: open braces, open
// brackets, the nesting of "hits", the value being awaited and the error flag.
TEST(EsSearchResultParser, FaultyRepliesAreReported) {
  struct Case {
    const char* name;
    std::string reply;
    bool added;
    std::string report;
    std::string error;
  };
  // Ends with the brace that closes the hit. Without that last byte the root, the outer "hits" and
  // the hit are open, hence the 3 braces and 1 bracket of the first report.
  const std::string hit = R"({"hits":{"total":1,"hits":[{"_id":"a","_source":{"id":"a"}})";
  // The total is returned as an int, and 99999999999 exceeds 2147483647, so it is an error rather
  // than a wrapped number. For a top-level "error" the message is the raw reply from just behind
  // the key's letters, so it begins with the key's closing quote, and the scan runs to the last
  // brace, leaving 0 open.
  const std::vector<Case> cases = {
      {"cut inside a hit", hit.substr(0, hit.size() - 1), true,
       "Finish error : { => 3, [ => 1, hittag => 2, nextis => 0, error => 0", ""},
      {"lone high surrogate", R"({"hits":{"total":1,"hits":[{"_id":"\ud83d","_score":1}]}})",
       false, "Finish error : { => 3, [ => 1, hittag => 2, nextis => 0, error => 1",
       "json to utf8 conversion error"},
      {"lone low surrogate", R"({"hits":{"total":1,"hits":[{"_id":"x\ude00y"}]}})", false,
       "Finish error : { => 3, [ => 1, hittag => 2, nextis => 0, error => 1",
       "json to utf8 conversion error"},
      {"second total", R"({"hits":{"total":1,"total":2,"hits":[]}})", false,
       "Finish error : { => 2, [ => 0, hittag => 1, nextis => 0, error => 1", ""},
      {"total overflows", R"({"hits":{"total":99999999999,"hits":[]}})", false,
       "Finish error : { => 2, [ => 0, hittag => 1, nextis => 0, error => 1", ""},
      {"scroll id missing", R"({"_scroll_id":)", true,
       "Finish error : { => 1, [ => 0, hittag => 0, nextis => 2, error => 0", ""},
      {"top-level error", R"({"error":{"type":"index_not_found"},"status":404})", false,
       "Finish error : { => 0, [ => 0, hittag => 0, nextis => 0, error => 1",
       R"(":{"type":"index_not_found"},"status":404})"},
  };
  for (const auto& c : cases) {
    const Outcome out = Scan(c.reply);
    EXPECT_EQ(out.added, c.added) << c.name;
    EXPECT_FALSE(out.finished) << c.name;
    EXPECT_EQ(out.report, c.report) << c.name;
    // An empty error in the table means that the message is not checked, not that it must be
    // empty.
    if (!c.error.empty()) {
      EXPECT_EQ(out.error, c.error) << c.name;
    }
    EXPECT_TRUE(out.hits.empty()) << c.name;
  }
}

// A field read as text (scroll id, hit id, source type) that holds another
// value has none: the next text of the reply is not taken for it, and the
// hits stay, however the reply is cut.
TEST(EsSearchResultParser, ANonTextFieldHasNoValue) {
  // Carries no braces of the root object: each case puts a scroll id field before it and closes
  // the root after it.
  const std::string hits = R"("hits":{"total":1,"hits":[{"_id":"a","_source":{"id":"a"},"_score":2}]})";
  const Hit plain{"a", R"({"id":"a"})", "2", "", ""};
  // In the last two cases the text following the "_id" value is the key "_source"; a scanner that
  // merely waits for the next string would deliver that as the id. A null or false "type" likewise
  // gives no type, while the source keeps it verbatim.
  const struct {
    std::string reply;
    std::string scroll;
    Hit hit;
  } cases[] = {
      {R"({"_scroll_id":null,)" + hits + "}", "", plain},
      {R"({"_scroll_id" : 12 ,)" + hits + "}", "", plain},
      {R"({"_scroll_id":{"a":"b"},)" + hits + "}", "", plain},
      {R"({"_scroll_id":["x"],)" + hits + "}", "", plain},
      {R"({"_scroll_id": "s1",)" + hits + "}", "s1", plain},
      {R"({"hits":{"total":1,"hits":[{"_id":null,"_source":{"type":null,"id":"b"},"_score":1}]}})", "",
       Hit{"", R"({"type":null,"id":"b"})", "1", "", ""}},
      {R"({"hits":{"total":1,"hits":[{"_id":7,"_source":{"type":false,"id":"b"},"_score":1}]}})", "",
       Hit{"", R"({"type":false,"id":"b"})", "1", "", ""}},
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut <= c.reply.size(); ++cut) {
      const Outcome out = Scan(c.reply, {cut});
      ASSERT_TRUE(out.added) << c.reply << " cut at " << cut;
      ASSERT_TRUE(out.finished) << c.reply << " cut at " << cut << " " << out.report;
      ASSERT_EQ(out.scroll, c.scroll) << c.reply << " cut at " << cut;
      ASSERT_EQ(out.hits, std::vector<Hit>{c.hit}) << c.reply << " cut at " << cut;
    }
  }
}

TEST(EsSearchResultParser, EveryTruncationOfAReplyFailsToFinish) {
  const Outcome whole = Scan(kReply);
  for (std::size_t length = 0; length + 1 < kReply.size(); ++length) {
    const Outcome out = Scan(kReply.substr(0, length));
    // Neither part alone is a failure: a prefix may already have delivered complete hits. What
    // must not happen is that a shortened reply both finishes and gives the full result.
    ASSERT_FALSE(out.finished && out.hits == whole.hits) << "length " << length;
    ASSERT_LE(out.hits.size(), whole.hits.size());
  }
}

// The scanner reads long replies in blocks: an escape or a string end is
// read the same wherever it falls in one.
TEST(EsSearchResultParser, EscapesAtEveryOffsetOfALongReply) {
  // The announced total is the number of hits built below. Each hit has one more padding byte than
  // the last, which moves its escapes through the offsets.
  std::string reply = R"({"hits":{"total":128,"hits":[)";
  std::vector<Hit> expected;
  for (std::size_t pad = 0; pad < 128; ++pad) {
    if (pad != 0) reply += ",";
    // In the reply this is an escaped quote and an escaped backslash; the expected id holds the
    // two plain characters.
    const std::string id = std::string(pad, 'i') + R"(\"\\)";
    // The first string ends in an escaped backslash right before its closing quote, so the scanner
    // has to count backslashes instead of looking at the last one. The brace and bracket inside it
    // must not change the nesting.
    const std::string source =
        R"({"s":")" + std::string(pad, 'x') + R"(\\\"{[\\","t":"\\","type":"p\"q"})";
    reply += R"({"_id":")" + id + R"(","_score":1,"_source":)" + source + "}";
    // The id is decoded, but source and type are expected raw: the type keeps the backslash before
    // its quote.
    expected.push_back({std::string(pad, 'i') + "\"\\", source, "1", "", R"(p\"q)"});
  }
  reply += "]}}";
  const Outcome out = Scan(reply);
  EXPECT_TRUE(out.added);
  EXPECT_TRUE(out.finished) << out.report;
  EXPECT_EQ(out.total, 128);
  EXPECT_EQ(out.hits, expected);
  // Three pieces, cut at the same distance from both ends. The reply is far longer than 400 bytes,
  // so the cuts stay in ascending order.
  for (std::size_t cut = 1; cut < 200; ++cut)
    ASSERT_EQ(Scan(reply, {cut, reply.size() - cut}).hits, expected) << "cut at " << cut;
}

// A value a key announces (a text, null, a number, a scalar ended by a comma
// or a brace) is read the same wherever it ends in a block of the scan, and
// wherever the reply is cut.
TEST(EsSearchResultParser, AnnouncedValuesAtEveryOffsetOfABlock) {
  // The score is the raw text between the colon and the comma or brace that ends it, so " 1.5 "
  // keeps its spaces. The scroll id and the type stay escaped, whereas the id is decoded.
  const struct {
    std::string scroll; // the top-level scroll id field
    std::string fields; // the hit's fields
    std::string scrollId;
    Hit hit;
  } cases[] = {
      {R"("_scroll_id" :  "s\"1\\")", "\"_id\":\t\"a\\u00e9\\\\\",\"_score\":2", R"(s\"1\\)",
       {"a\xC3\xA9\\", "", "2", "", ""}},
      {R"("_scroll_id":null)", R"("_id" : null ,"_score": 1.5 )", "", {"", "", " 1.5 ", "", ""}},
      {R"("_scroll_id":12)", R"("_source":{"type": 5,"n":"x"},"_id":7,"_score":3)", "",
       {"", R"({"type": 5,"n":"x"})", "3", "", ""}},
      {R"("_scroll_id":"u")", R"("_source":{"type":"p\"q\\"},"_id":"c")", "u",
       {"c", R"({"type":"p\"q\\"})", "", "", R"(p\"q\\)"}},
      // A text that reads like a key announces a value only up to the comma.
      {R"("_scroll_id":"v")", R"("k":"_id","_id":"d","_score":1)", "v", {"d", "", "1", "", ""}},
      // A text "_source" keeps its capture open to the hit's end: the score
      // inside it is not read.
      {R"("_scroll_id":"t")", R"("_source":"s","_score":3,"_id":"b")", "t",
       {"b", R"(":"s","_score":3,"_id":"b"})", "", "", ""}},
  };
  for (const auto& c : cases) {
    for (std::size_t pad = 0; pad < 64; ++pad) {
      // The leading "p" field only shifts what follows. Its 64 lengths place each announced value
      // at different offsets of the scanned blocks, and the inner loop adds each cut to each of
      // them.
      const std::string reply = R"({"p":")" + std::string(pad, 'p') + R"(",)" + c.scroll +
                                R"(,"hits":{"total":1,"hits":[{)" + c.fields + "}]}}";
      for (std::size_t cut = 0; cut <= reply.size(); ++cut) {
        const Outcome out = Scan(reply, {cut});
        ASSERT_TRUE(out.finished) << reply << " cut at " << cut << " " << out.report;
        ASSERT_EQ(out.total, 1) << reply << " cut at " << cut;
        ASSERT_EQ(out.scroll, c.scrollId) << reply << " cut at " << cut;
        ASSERT_EQ(out.hits, std::vector<Hit>{c.hit}) << reply << " cut at " << cut;
      }
    }
  }
}

// Outside a string a backslash is a byte like any other: the quote after it
// opens a string.
TEST(EsSearchResultParser, ABackslashOutsideAStringEscapesNothing) {
  // The quote after the backslash opens a string that holds a brace, and the next brace ends the
  // hit. Were the quote taken as escaped, the first brace would end the hit and the second quote
  // would open a string that never closes, so the reply could not finish.
  const std::string reply =
      R"({"hits":{"total":1,"hits":[{"_id":"a","_source":{"id":"a"} \"}"}]}})";
  for (std::size_t cut = 0; cut <= reply.size(); ++cut) {
    const Outcome out = Scan(reply, {cut});
    ASSERT_TRUE(out.finished) << "cut at " << cut << " " << out.report;
    ASSERT_EQ(out.hits, (std::vector<Hit>{{"a", R"({"id":"a"})", "", "", ""}})) << "cut at " << cut;
  }
}

// Once the reply is known to be wrong the scan stops where the capture that
// kept it going ends: no hit after that, and the report tells where.
TEST(EsSearchResultParser, AFailedScanStopsWhereItsCaptureEnds) {
  // In the "error" replies four objects open one after another, and the innermost "reason" closes
  // first. The expected 3 braces and 1 bracket are the nesting right after that, with the root,
  // "error" and the array element still open.
  const struct {
    const char* name;
    std::string reply;
    std::string report;
  } cases[] = {
      // A text "_source" keeps the capture open past the failed id.
      {"hit after a failed id",
       R"({"hits":{"total":2,"hits":[{"_source":"s","_id":"\q","h":{"a":1}},)"
       R"({"_id":"b","_source":{"id":"b"}}]}})",
       "Finish error : { => 3, [ => 1, hittag => 2, nextis => 0, error => 1"},
      {"error with nested reasons",
       R"({"error":{"failed_shards":[{"reason":{"type":"x"}}],"type":"t"},"status":400})",
       "Finish error : { => 3, [ => 1, hittag => 0, nextis => 0, error => 1"},
      // ... also where a stray backslash has the block read run by run.
      {"error with a stray backslash",
       R"({"error":{"failed_shards":[{"reason":{"type":"x"}}] \ ,"type":"t"}})",
       "Finish error : { => 3, [ => 1, hittag => 0, nextis => 0, error => 1"},
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut <= c.reply.size(); ++cut) {
      const Outcome out = Scan(c.reply, {cut});
      ASSERT_FALSE(out.added) << c.name << " cut at " << cut;
      // The report has to be the same for each cut, so the place where the scan stops may not
      // depend on how the pieces arrive.
      ASSERT_EQ(out.report, c.report) << c.name << " cut at " << cut;
      ASSERT_TRUE(out.hits.empty()) << c.name << " cut at " << cut;
    }
  }
}

// Forty plain characters give a long run to copy before the first special byte, which must then be
// handled at its right place.
TEST(UnescapeJsonString, LongPlainTextBeforeAnEscapeOrAWideByte) {
  const std::string plain(40, 'x');
  const std::string cases[][2] = {
      {plain, plain},
      {plain + R"(\u00e9\n)", plain + "\xC3\xA9\n"},
      {plain + "\xC3\xA9" + plain, plain + "\xC3\xA9" + plain},
  };
  for (const auto& c : cases) {
    std::string text = c[0];
    char* end = unescapeJsonString(text.data(), text.data() + text.size(), text.data(),
                                   text.data() + text.size(), nullptr);
    ASSERT_NE(end, nullptr) << c[0];
    EXPECT_EQ(std::string(text.data(), end), c[1]);
  }
  // The byte 0xFF does not occur in UTF-8, so the failure has to be found after the long plain
  // run.
  std::string bad = plain + "\xFF";
  std::string error;
  EXPECT_EQ(unescapeJsonString(bad.data(), bad.data() + bad.size(), bad.data(),
                               bad.data() + bad.size(), &error),
            nullptr);
  EXPECT_EQ(error, "Invalid UTF-8");
}

TEST(UnescapeJsonString, EscapesCodePointsAndFailures) {
  struct Case {
    std::string in;
    const char* out; // null: fails
    const char* error;
  };
  // Surrogates are accepted only as a high one directly followed by a low one; alone, reversed or
  // with a letter between they fail. A trailing 0xC3 announces one more byte that is not there and
  // is reported apart from 0xFF, which cannot start a character.
  const std::vector<Case> cases = {
      {R"(plain)", "plain", ""},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t", ""},
      {R"(\u0041\u00e9\u20AC)", "A\xC3\xA9\xE2\x82\xAC", ""},
      {R"(\ud83d\ude00!)", "\xF0\x9F\x98\x80!", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9", ""},
      {R"(\ud83d)", nullptr, "Invalid code point"},
      {R"(\ud83dx)", nullptr, "Invalid code point"},
      {R"(\ude00\ud83d)", nullptr, "Invalid code point"},
      {R"(\u00g1)", nullptr, "Invalid escape sequence"},
      {R"(\u00)", nullptr, "Invalid escape sequence"},
      {R"(\x)", nullptr, "Invalid escape sequence"},
      {R"(end\)", nullptr, "Invalid escape sequence"},
      {"bad\xC3", nullptr, "Not enough space"},
      {"bad\xFF", nullptr, "Invalid UTF-8"},
  };
  for (const auto& c : cases) {
    // A buffer as long as the input is enough, since no escape decodes to more bytes than it takes
    // up.
    std::vector<char> buffer(c.in.size());
    std::string error;
    char* end = unescapeJsonString(c.in.data(), c.in.data() + c.in.size(), buffer.data(),
                                   buffer.data() + buffer.size(), &error);
    if (c.out == nullptr) {
      EXPECT_EQ(end, nullptr) << c.in;
      EXPECT_EQ(error, c.error) << c.in;
      // A failing case has no output to compare, so the in-place run is done for the successful
      // ones only.
      continue;
    }
    ASSERT_NE(end, nullptr) << c.in << " " << error;
    EXPECT_EQ(std::string(buffer.data(), end), c.out) << c.in;
    // In place gives the same bytes.
    std::string inPlace = c.in;
    end = unescapeJsonString(inPlace.data(), inPlace.data() + inPlace.size(), inPlace.data(),
                             inPlace.data() + inPlace.size(), nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(inPlace.data(), end), c.out) << c.in;
  }
}

// The output may start exactly where the input does, but not one byte into it: there, writing
// would overwrite input that is still to be read.
TEST(UnescapeJsonString, RefusesOverlapAndShortOutput) {
  std::string text = "abcdef";
  std::string error;
  EXPECT_EQ(unescapeJsonString(text.data(), text.data() + 4, text.data() + 1, text.data() + 6,
                               &error),
            nullptr);
  EXPECT_EQ(error, "Invalid pointers");
  // Three bytes for four plain characters: the call fails instead of returning a shortened text.
  char out[3];
  EXPECT_EQ(unescapeJsonString(text.data(), text.data() + 4, out, out + 3, &error), nullptr);
  EXPECT_EQ(error, "Output buffer is too small");
  // An empty input needs no room and returns the output start, so a null result stands for failure
  // alone.
  EXPECT_EQ(unescapeJsonString(text.data(), text.data(), out, out, &error), out);
}

} // namespace
