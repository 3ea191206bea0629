/*
 * Drives the XML document wrapper through its public calls: trees are built node by node or loaded
 * from text, byte strings and files, then queried, edited and written out, with each result
 * compared to exact values. Node handles work on the tree of their Document, so an edit through a
 * node shows in the document's later output. Failure takes two forms that the tests keep apart:
 * loading and saving return false, while misuse of a handle, a bad name or a malformed query
 * throws DomError. The file tests work in a temporary folder that their fixture makes and removes.
 */
#include "platform/xml/xml_dom.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/comma_locale_test_support.h"

namespace lwos::xml {
namespace {

// Binary mode keeps zero bytes and line ends as stored, which the UTF-16 comparison relies on. A
// file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class XmlDomFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("lw_xml_dom_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string PathOf(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST(XmlDom, BuildsOrderedAttributesFromTypedValues) {
  Document doc;
  // Given in single quotes, yet expected in double quotes below: the instruction is parsed into
  // attributes, not kept as raw text.
  doc.AppendProcessingInstruction("xml", "version='1.0' encoding='UTF-8'");
  Node root = doc.AppendElement("orvane");
  Node screen = root.AppendElement("Screen");
  screen.SetAttribute("width", int32_t{-1920});
  // 4000000000 lies above the int32_t range and the next value is 2^64 - 1, so a detour through a
  // signed or a floating-point type would show in the text.
  screen.SetAttribute("count", uint32_t{4000000000u});
  screen.SetAttribute("big", uint64_t{18446744073709551615u});
  // The float is written with seven significant digits (1.777778), while the double 0.1 must not
  // show its binary rounding tail.
  screen.SetAttribute("ratio", 1.7777778f);
  screen.SetAttribute("exact", 0.1);
  screen.SetAttribute("name", u"Bildschirm \u00e4");
  screen.SetAttribute("width", int32_t{1920});  // replaced in place, order kept

  EXPECT_EQ(screen.AttributeNames(),
            (std::vector<std::string>{"width", "count", "big", "ratio", "exact", "name"}));
  std::vector<std::string> visited;
  // The callback takes no captures; the result vector travels through the void* context and is
  // cast back inside.
  screen.ForEachAttribute(
      [](void* context, std::string_view name, std::string_view value) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(name) + "=" +
                                                                   std::string(value));
      },
      &visited);
  EXPECT_EQ(visited,
            (std::vector<std::string>{"width=1920", "count=4000000000", "big=18446744073709551615",
                                      "ratio=1.777778", "exact=0.1", "name=Bildschirm \xc3\xa4"}));
  EXPECT_EQ(doc.ToUtf8(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><orvane><Screen width=\"1920\" "
            "count=\"4000000000\" big=\"18446744073709551615\" ratio=\"1.777778\" exact=\"0.1\" "
            "name=\"Bildschirm \xc3\xa4\"/></orvane>");
  EXPECT_EQ(screen.Attribute16("name"), std::u16string(u"Bildschirm \u00e4"));
  EXPECT_EQ(screen.Attribute("missing"), std::nullopt);
  EXPECT_EQ(screen.Attribute("Width"), std::nullopt) << "names compare exactly";
}

TEST(XmlDom, SelectsChildrenAndAbsolutePaths) {
  Document doc;
  // The u prefix picks the UTF-16 overload, which matches the encoding the text declares.
  ASSERT_TRUE(doc.LoadXml(
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
      u"<orvane><lumacore><data n=\"1\"/><x><data n=\"9\"/></x><data n=\"2\"/></lumacore>"
      u"</orvane>"));
  Node core = doc.SelectSingleNode("/orvane/lumacore");
  ASSERT_TRUE(core);
  NodeList data = core.SelectNodes("data");
  ASSERT_EQ(data.size(), 2u) << "relative selection takes direct children only";
  EXPECT_EQ(data[0].Attribute("n"), "1");
  EXPECT_EQ(data[1].Attribute("n"), "2");
  // An absolute query from a deep node starts at the document root.
  EXPECT_EQ(data[0].SelectSingleNode("/orvane/lumacore/x/data").Attribute("n"), "9");
  EXPECT_TRUE(core.SelectSingleNode("nothing").IsEmpty()) << "no match is no failure";
  EXPECT_TRUE(core.SelectNodes("nothing").empty());
  EXPECT_EQ(core.OwnerDocument().Kind(), NodeKind::kDocument);
  // The document node has no owner and answers with an empty handle; asking an empty handle for
  // its owner throws instead, as the error-code test expects.
  EXPECT_TRUE(doc.Root().OwnerDocument().IsEmpty());
  EXPECT_EQ(core.Parent().Name(), "orvane");
}

TEST(XmlDom, PlainNamesAndXPathSelectTheSame) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<r><a n=\"1\"/><!--c--><b/><a n=\"2\">t<a n=\"3\"/></a></r>"));
  Node root = doc.DocumentElement();
  EXPECT_EQ(root.SelectSingleNode("a").Attribute("n"), "1");
  EXPECT_EQ(root.SelectSingleNode("./a").Attribute("n"), "1");
  ASSERT_EQ(root.SelectNodes("a").size(), 2u);
  // Both forms must give the elements with n=1 and n=2 only. The one with n=3 is a grandchild of
  // r, which the // query on the next line does reach, hence 3 there.
  EXPECT_EQ(root.SelectNodes("a"), root.SelectNodes("./a"));
  EXPECT_EQ(doc.SelectNodes("//a").size(), 3u);
  EXPECT_EQ(doc.SelectSingleNode("r"), root);
  EXPECT_TRUE(root.RemoveChild(root.SelectSingleNode("b")));
  EXPECT_TRUE(root.SelectSingleNode("b").IsEmpty());
  // The n=3 element is in the tree but below another a, so the removal is refused and the text
  // compared next still holds it.
  EXPECT_FALSE(root.RemoveChild(doc.SelectSingleNode("//a[@n='3']"))) << "not a direct child";
  EXPECT_EQ(doc.ToUtf8(), "<r><a n=\"1\"/><!--c--><a n=\"2\">t<a n=\"3\"/></a></r>");
}

TEST(XmlDom, FailedCallsRaiseTheDomErrorCode) {
  Document doc;
  Node root = doc.AppendElement("root");
  Node empty;
  struct Case {
    const char* what;
    std::function<void()> call;
    HRESULT code;
  };
  // E_POINTER stands for a call on an empty handle, E_FAIL for a call that reached a real node but
  // was refused. The cases share one document, whose root element already exists; that is why
  // appending "other" must fail.
  const Case cases[] = {
      {"attribute on empty handle", [&] { empty.SetAttribute("a", int32_t{1}); }, E_POINTER},
      {"select on empty handle", [&] { (void)empty.SelectSingleNode("a"); }, E_POINTER},
      {"append on empty handle", [&] { (void)empty.AppendElement("a"); }, E_POINTER},
      {"read on empty handle", [&] { (void)empty.Attribute("a"); }, E_POINTER},
      {"owner of empty handle", [&] { (void)empty.OwnerDocument(); }, E_POINTER},
      {"bad element name", [&] { (void)root.AppendElement("a b"); }, E_FAIL},
      {"empty attribute name", [&] { root.SetAttribute("", int32_t{1}); }, E_FAIL},
      {"attribute name with quote", [&] { root.SetAttribute("a\"", int32_t{1}); }, E_FAIL},
      {"second root element", [&] { (void)doc.AppendElement("other"); }, E_FAIL},
      {"bad xpath", [&] { (void)root.SelectNodes("]["); }, E_FAIL},
      {"attribute on document", [&] { doc.Root().SetAttribute("a", int32_t{1}); }, E_FAIL},
  };
  for (const Case& c : cases) {
    // Only DomError is caught. A call that throws nothing is recorded as a failure and the loop
    // goes on with the next case.
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const DomError& e) {
      EXPECT_EQ(e.Error(), c.code) << c.what;
    }
  }
}

TEST(XmlDom, EscapesValuesAndReadsThemBack) {
  Document doc;
  Node root = doc.AppendElement("r");
  // The value holds all five characters that have predefined XML entities. Just the round trip is
  // checked, not which of them the writer escapes.
  root.SetAttribute("v", "a<b & \"c\" 'd'>");
  Document again;
  ASSERT_TRUE(again.LoadXml(doc.ToUtf8()));
  EXPECT_EQ(again.DocumentElement().Attribute("v"), "a<b & \"c\" 'd'>");
}

TEST(XmlDom, TruncatedOrCorruptTextLeavesAnEmptyDocument) {
  // The text ends exactly at the root's end tag. With a trailing newline, the longest proper
  // prefix would be a complete document and the loop's expectation would not hold.
  const std::string valid = "<?xml version=\"1.0\"?>\n<a x=\"1\"><b y=\"2\">t</b><c/></a>";
  const size_t root_end = valid.size();
  for (size_t length = 0; length < root_end; ++length) {
    Document doc;
    // A first successful load gives the document something to lose: a failed load must drop the
    // earlier tree as well as the partial new one.
    ASSERT_TRUE(doc.LoadXml("<keep/>"));
    const bool loaded = doc.LoadXml(std::string_view(valid).substr(0, length));
    EXPECT_FALSE(loaded) << "length " << length;
    EXPECT_TRUE(doc.DocumentElement().IsEmpty()) << "partial tree kept at length " << length;
    EXPECT_FALSE(doc.LoadError().empty());
  }
  Document doc;
  EXPECT_TRUE(doc.LoadXml(valid));
  // In the last case y stands between the two x attributes, so a check that compares neighbours
  // alone would miss the repeat.
  for (const char* bad : {"<a></b>", "<a x=1/>", "<a><</a>", "<a/><b/>", "text", "<a x='1' x",
                          "<a x='1' x='2'/>", "<a/>junk", "<a><b x='1' y='2' x='3'/></a>"}) {
    EXPECT_FALSE(doc.LoadXml(std::string_view(bad))) << bad;
  }
}

// An element with n attributes a0 .. a<n-1>; where duplicate >= 0, the last one is named
// a<duplicate> instead.
std::string ElementWithAttributes(int n, int duplicate) {
  std::string text = "<r><e";
  for (int i = 0; i < n; ++i) {
    // For n = 3 and duplicate = 1 the element becomes <e a0="0" a1="1" a1="2"/>. The f element
    // after it reuses a0 and a1, which is legal because names need to be unique only within one
    // element.
    const int name = (i == n - 1 && duplicate >= 0) ? duplicate : i;
    text += " a" + std::to_string(name) + "=\"" + std::to_string(i) + "\"";
  }
  return text + "/><f a0=\"1\" a1=\"2\"/></r>";
}

TEST(XmlDom, DuplicateAttributesAreFoundOnShortAndLongElements) {
  struct Case {
    int attributes;
    int duplicate;  // -1: all names differ
  };
  // The repeated name sits at the start, in the middle or right before the last attribute. At
  // 20000 attributes, comparing each name with all earlier ones would take about 200 million
  // comparisons, so a slow duplicate check shows up as a slow test.
  const Case cases[] = {{1, -1},    {2, -1},        {2, 0},        {3, 1}, {8, -1},
                        {8, 0},     {9, -1},        {9, 0},        {9, 7}, {20000, -1},
                        {20000, 0}, {20000, 10000}, {20000, 19998}};
  for (const Case& c : cases) {
    Document doc;
    const bool loaded = doc.LoadXml(ElementWithAttributes(c.attributes, c.duplicate));
    EXPECT_EQ(loaded, c.duplicate < 0)
        << c.attributes << " attributes, duplicate of a" << c.duplicate;
    if (loaded) {
      EXPECT_EQ(doc.SelectSingleNode("/r/e").AttributeNames().size(),
                static_cast<size_t>(c.attributes));
    } else {
      EXPECT_EQ(doc.LoadError(), "Duplicate attribute");
    }
  }
  // The names of one element never clash with those of another, but a later short element
  // with a repeated name is still found after a long one.
  std::string text = ElementWithAttributes(20000, -1);
  Document doc;
  EXPECT_TRUE(doc.LoadXml(text));
  // The last "/>" belongs to the f element, since "</r>" does not contain that pair. The insertion
  // turns it into <f a0="1" a1="2" a1="3"/>.
  text.insert(text.rfind("/>"), " a1=\"3\"");
  EXPECT_FALSE(doc.LoadXml(text));
}

TEST_F(XmlDomFiles, SavesUtf16WithoutByteOrderMarkAndLoadsItBack) {
  Document doc;
  doc.AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-16\"");
  doc.AppendElement("r").SetAttribute("n", u"\u20ac");
  const std::string path = PathOf("u16.xml");
  ASSERT_TRUE(doc.Save(path, Encoding::kUtf16Le));
  const std::string bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 4u);
  // '<' is 0x3C and is stored low byte first as 3C 00. A byte-order mark would put FF FE here.
  EXPECT_EQ(bytes[0], '<');
  EXPECT_EQ(bytes[1], '\0') << "UTF-16LE, no byte-order mark";
  std::u16string expected = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r n=\"\u20ac\"/>";
  // Takes the memory of the char16_t literal as the expected bytes, which is UTF-16LE on a
  // little-endian machine.
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected.data()),
                               expected.size() * sizeof(char16_t)));

  Document back;
  // With no mark at the start, the loader has to recognise UTF-16 from the content itself.
  ASSERT_TRUE(back.Load(path));
  EXPECT_EQ(back.DocumentElement().Attribute16("n"), std::u16string(u"\u20ac"));

  // The encoding argument decides the bytes, even though the document was given a UTF-16
  // declaration.
  ASSERT_TRUE(doc.Save(PathOf("u8.xml"), Encoding::kUtf8));
  EXPECT_EQ(ReadBytes(PathOf("u8.xml")).substr(0, 5), "<?xml");
  // Save does not create missing folders; it returns false, as Load does for a missing file.
  EXPECT_FALSE(doc.Save(PathOf("no/such/folder/x.xml")));
  EXPECT_FALSE(back.Load(PathOf("missing.xml")));
}

TEST(XmlDom, ProcessingInstructionsAndText) {
  Document doc;
  doc.AppendElement("r").SetText("hello & bye");
  doc.AppendProcessingInstruction("xml-stylesheet", "href=\"a.xsl\"");
  // The declaration is appended last but must be written first, while the stylesheet instruction
  // stays after the root, where it was added.
  doc.AppendProcessingInstruction("xml", "version='1.0'");
  EXPECT_EQ(doc.ToUtf8(),
            "<?xml version=\"1.0\"?><r>hello &amp; bye</r><?xml-stylesheet href=\"a.xsl\"?>");
  EXPECT_EQ(doc.DocumentElement().Text(), "hello & bye");
  EXPECT_THROW(doc.AppendProcessingInstruction("xml", "version=1.0"), DomError);
}

TEST(XmlDom, NodeKeepsItsDocumentAlive) {
  // Declared outside the block so that it outlives the Document object; the handle must keep the
  // tree alive for the read after the block.
  Node kept;
  {
    Document doc;
    ASSERT_TRUE(doc.LoadXml("<a><b v=\"7\"/></a>"));
    kept = doc.SelectSingleNode("/a/b");
  }
  EXPECT_EQ(kept.Attribute("v"), "7");
}

TEST(XmlDom, NumbersIgnoreTheProcessLocale) {
  // While this object lives, a locale-aware formatter would write 0,5. Where no such locale can be
  // had, the test is skipped, as it would prove nothing.
  lw::testing::ScopedCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale installed or buildable";
  Document doc;
  Node root = doc.AppendElement("r");
  // 0.5 and -2.25 are exact in binary, so the decimal separator is the one thing that could
  // differ.
  root.SetAttribute("f", 0.5f);
  root.SetAttribute("d", -2.25);
  EXPECT_EQ(root.Attribute("f"), "0.5");
  EXPECT_EQ(root.Attribute("d"), "-2.25");
}

TEST(XmlUtf, ConvertsBothWays) {
  // One character for each UTF-8 length from one to four bytes; the last needs a surrogate pair in
  // UTF-16.
  const std::u16string wide = u"a\u00e4\u20ac\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(wide)), wide);
  // The literals are split because a hex escape takes every hex digit that follows, and 'a' is
  // one.
  EXPECT_EQ(Utf8ToUtf16("\xff"
                        "a"),
            u"\ufffd"
            "a");
  // E2 82 are the first two bytes of the three-byte euro sign; each stray byte gets its own
  // replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xe2\x82"), u"\ufffd\ufffd") << "truncated sequence";
  EXPECT_EQ(Utf16ToUtf8(u"\xd800x"), "\xef\xbf\xbdx") << "lone surrogate";
}

TEST(XmlDom, ALoadFailureNamesItsLineAndThatLinesText) {
  struct Case {
    std::string text;
    int32_t line;
    std::string source;
  };
  const Case cases[] = {
      {"<a>\n<b>\n</c>\n</a>", 3, "</c>"},
      {"<a>\r\n  <b x=1/>\r\n</a>", 2, "  <b x=1/>"},
      {"<a/>\n<b/>", 2, "<b/>"},
      {"<a/>\n\njunk", 3, "junk"},
      {"<a>\n<e x='1' x='2'/>\n</a>", 2, "<e x='1' x='2'/>"},
      {"<!-- only a comment -->", 1, "<!-- only a comment -->"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    Document doc;
    EXPECT_FALSE(doc.LoadXml(std::string_view(c.text))) << c.text;
    EXPECT_EQ(doc.LoadErrorLine(), c.line) << c.text;
    EXPECT_EQ(doc.LoadErrorSourceText(), c.source) << c.text;
    // The same text as UTF-16 must give the same line number and the same UTF-8 source text.
    Document wide;
    EXPECT_FALSE(wide.LoadXml(std::u16string_view(Utf8ToUtf16(c.text)))) << c.text;
    EXPECT_EQ(wide.LoadErrorLine(), c.line) << c.text;
    EXPECT_EQ(wide.LoadErrorSourceText(), c.source) << c.text;
  }
  Document doc;
  ASSERT_FALSE(doc.LoadXml("<a>\n</b>"));
  // A successful load clears the error details left by the failed one before it.
  ASSERT_TRUE(doc.LoadXml("<a/>"));
  EXPECT_EQ(doc.LoadErrorLine(), 0);
  EXPECT_EQ(doc.LoadErrorSourceText(), "");
}

TEST(XmlDom, AWalkInPlaceMeetsTheElementsNextElementMeetsAndNamesCompareWithoutCopies) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml(std::string_view(
      "<r><task a=\"1\" b='x &amp; y'/><!--c--><define/>text<?pi d?><tasks/></r>")));
  std::vector<std::string> walked;
  // ToNextElement moves the handle itself, passing over comments, text and instructions. After the
  // last element the handle is empty, which ends the loop.
  for (Node n = doc.DocumentElement().SelectSingleNode("*"); n; n.ToNextElement()) {
    walked.push_back(n.Name());
    // The element "tasks" begins with "task", so a comparison of the beginning alone would be
    // caught here.
    EXPECT_EQ(n.NameIs("task"), n.Name() == "task");
    EXPECT_FALSE(n.NameIs("")) << n.Name();
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"task", "define", "tasks"}));
  // NameIs on an empty handle just answers false, but ToNextElement throws, so a walk has to test
  // the handle before each step.
  EXPECT_FALSE(Node().NameIs("task"));
  Node empty;
  EXPECT_THROW(empty.ToNextElement(), DomError);

  std::vector<std::string> visited;
  doc.DocumentElement().SelectSingleNode("task").ForEachAttributeText(
      [](void* context, const char* name, const char* value) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(name) + "=" + value);
      },
      &visited);
  EXPECT_EQ(visited, (std::vector<std::string>{"a=1", "b=x & y"}));

  const Node task = doc.DocumentElement().SelectSingleNode("task");
  const char* names[2] = {};
  const char* texts[2] = {};
  ASSERT_EQ(task.AttributeTexts(names, texts, 2), 2u);
  EXPECT_STREQ(names[1], "b");
  EXPECT_STREQ(texts[1], "x & y");
  const char* first[1] = {};
  const char* firstText[1] = {};
  // A result larger than the room passed in tells the caller that attributes were left out.
  EXPECT_EQ(task.AttributeTexts(first, firstText, 1), 2u) << "the count of all, the first stored";
  EXPECT_STREQ(first[0], "a");
  EXPECT_EQ(doc.DocumentElement().SelectSingleNode("define").AttributeTexts(names, texts, 2), 0u);
}

// An attribute is found by its whole name only: names that begin or end alike, names longer
// than usual, the empty name and names holding a zero character.
TEST(XmlDom, AttributesAreFoundByTheirWholeName) {
  Document doc;
  const std::string longName(100, 'n');
  const std::string longerName = longName + "x";
  ASSERT_TRUE(doc.LoadXml("<r i=\"1\" id=\"2\" idx=\"3\" xid=\"4\" " + longName + "=\"5\" " +
                          longerName + "=\"6\"/>"));
  Node r = doc.DocumentElement();
  // The explicit lengths keep the zero character inside the name; a lookup through a C string
  // would stop there and wrongly find id or i. The long names have 100 and 101 characters, the
  // second beginning with the first, and the last case has 99.
  const struct {
    std::string_view name;
    std::optional<std::string> text;
  } cases[] = {
      {"i", "1"},
      {"id", "2"},
      {"idx", "3"},
      {"xid", "4"},
      {"d", std::nullopt},
      {"idxx", std::nullopt},
      {"", std::nullopt},
      {std::string_view("id\0x", 4), std::nullopt},
      {std::string_view("i\0", 2), std::nullopt},
      {longName, "5"},
      {longerName, "6"},
      {std::string_view(longName).substr(1), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.substr(0, 8)) + " of " + std::to_string(c.name.size()));
    EXPECT_EQ(r.Attribute(c.name), c.text);
    EXPECT_EQ(r.Attribute16(c.name).has_value(), c.text.has_value());
  }
  r.SetAttribute("id", 7);
  EXPECT_EQ(r.Attribute("id"), "7");
  EXPECT_EQ(r.Attribute("idx"), "3");
  EXPECT_EQ(r.AttributeNames().size(), 6u) << "replaced in place";
  EXPECT_TRUE(r.RemoveAttribute("idx"));
  EXPECT_FALSE(r.RemoveAttribute("idx"));
  EXPECT_EQ(r.Attribute("xid"), "4");
}

TEST(XmlDom, InsertsAndMovesChildrenInPlace) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml(std::string_view("<r><a/><!--c--><b/><c/></r>")));
  Node root = doc.DocumentElement();
  const Node a = root.SelectSingleNode("a");
  Node b = root.SelectSingleNode("b");
  const Node c = root.SelectSingleNode("c");
  EXPECT_EQ(a.NextElement(), b) << "the comment is passed over";
  EXPECT_EQ(b.PreviousElement(), a);
  EXPECT_FALSE(c.NextElement());
  root.InsertElementBefore("x", b);
  // An empty reference handle means "at the end", for inserting here and for moving below.
  root.InsertElementBefore("y", Node());
  EXPECT_EQ(doc.ToUtf8(), "<r><a/><!--c--><x/><b/><c/><y/></r>");
  // Moving c before a gives c, a, comment, x, b, y; moving a to the end then gives the order
  // expected below. The two refused moves must change nothing.
  EXPECT_TRUE(root.MoveChildBefore(c, a));
  EXPECT_TRUE(root.MoveChildBefore(a, Node()));
  EXPECT_FALSE(root.MoveChildBefore(b, b));
  EXPECT_FALSE(root.MoveChildBefore(root, a)) << "not a child";
  EXPECT_EQ(doc.ToUtf8(), "<r><c/><!--c--><x/><b/><y/><a/></r>");
  // a is a sibling of b, not its child. Inserting throws for such a reference, whereas
  // MoveChildBefore reports a refused move with false.
  EXPECT_THROW(b.InsertElementBefore("z", a), DomError) << "a reference that is no child";
}

TEST(XmlDom, BytesInEitherEncodingLoadAgain) {
  Document doc;
  doc.AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-16\"");
  doc.AppendElement("r").SetAttribute("n", u"\u00e4");
  const std::string wide = doc.ToBytes(Encoding::kUtf16Le);
  ASSERT_GE(wide.size(), 2u);
  // Unlike the file written by Save, the UTF-16 bytes made here start with a byte-order mark.
  EXPECT_EQ(wide.substr(0, 2), "\xFF\xFE");
  for (const std::string& bytes : {wide, doc.ToBytes(Encoding::kUtf8)}) {
    Document again;
    ASSERT_TRUE(again.LoadBytes(bytes));
    EXPECT_EQ(again.DocumentElement().Attribute16("n"), u"\u00e4");
  }
  Document bad;
  EXPECT_FALSE(bad.LoadBytes("<r>"));
  EXPECT_FALSE(bad.DocumentElement());
}

}  // namespace
}  // namespace lwos::xml
