/*
 * Holds an XML tree in pugixml and gives access to it through handles that pair a raw node pointer
 * with a shared pointer to the whole document. The text and file loads end in one routine that
 * takes the parser's result, applies stricter checks of its own, and either keeps the tree or
 * empties it and records the error. Edits check the node and the name before they touch the tree,
 * and report trouble by throwing DomError. Selections answer a bare element name by walking the
 * children and leave other queries to pugixml's XPath. A load replaces the tree inside the same
 * shared document, so node handles taken before it must not be used after it.
 */
#include "platform/xml/xml_dom.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "platform/xml/variant.h"

namespace lwos::xml {
namespace {

// Declarations, processing instructions and comments are off in parse_default; without these flags
// they would vanish between loading and saving. With parse_fragment the parser also accepts a text
// without any element, so NotWellFormed has to refuse that case itself. Text made up of blanks
// alone is not kept, so line breaks between top-level nodes do not count as text.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments |
    pugi::parse_fragment;  // keeps text beside the root, so that NotWellFormed sees it

// Accepts null: pugixml then gives an empty handle whose type is node_null and whose name is "".
// Callers that must refuse an empty handle use Checked instead.
pugi::xml_node Wrap(pugi::xml_node_struct* node) {
  return pugi::xml_node(node);
}

pugi::xml_node Checked(pugi::xml_node_struct* node) {
  if (node == nullptr) throw DomError(E_POINTER);
  return pugi::xml_node(node);
}

// Bytes from 0x80 up belong to multi-byte UTF-8 characters. They pass without being decoded, so
// names in other scripts are accepted.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Names go into the tree unescaped, so anything that is not an XML name would make the saved
// text unreadable: refuse it as the DOM does.
void CheckName(std::string_view name) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and fail
  // the test for 0x80 and above.
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) throw DomError(E_FAIL);
  for (char c : name) {
    if (!IsNameChar(static_cast<unsigned char>(c))) throw DomError(E_FAIL);
  }
}

// A query that is one element name selects the child elements of that name; it is answered
// without compiling an XPath expression (readers ask this per element of large documents).
bool IsPlainName(std::string_view query) {
  // "data" is plain, while "Screen/rROI", "@id", "." and "text()" go to XPath because of their
  // punctuation. A colon is refused at every position, the first included, since in XPath it marks
  // a prefix or an axis.
  if (query.empty() || !IsNameStart(static_cast<unsigned char>(query[0]))) return false;
  for (char c : query) {
    if (!IsNameChar(static_cast<unsigned char>(c)) || c == ':') return false;
  }
  return true;
}

// name == text, compared up to the name's end and the character after it, so that the text is
// never measured: most names that differ do so at their first characters.
bool NameEquals(std::string_view name, const char* text) {
  for (size_t i = 0; i < name.size(); ++i) {
    // The test for the terminator stops a name that itself holds a zero character from matching it
    // and reading on past the end of text.
    if (text[i] != name[i] || text[i] == '\0') return false;
  }
  // The text must end where the name ends: "Rect" against "Rect2" agrees for four characters, then
  // finds '2' here and fails.
  return text[name.size()] == '\0';
}

bool IsElementNamed(pugi::xml_node node, std::string_view name) {
  return node.type() == pugi::node_element && NameEquals(name, node.name());
}

// The first attribute of that name. A name as long as names usually are goes to the parser's
// own search, which walks the attributes without a call per attribute; a name holding a zero
// character names no attribute.
pugi::xml_attribute FindAttribute(pugi::xml_node element, std::string_view name) {
  // Gives the name the terminator pugixml needs without allocating memory. Names of up to 63 bytes
  // fit; longer ones and the empty name take the loop below.
  char text[64];
  if (!name.empty() && name.size() < sizeof text) {
    // pugixml would read the copy only up to the zero, so a name "a\0b" would wrongly find the
    // attribute "a".
    if (std::memchr(name.data(), '\0', name.size()) != nullptr) return {};
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    return element.attribute(text);
  }
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (NameEquals(name, a.name())) return a;
  }
  return {};
}

// The common path of the SetAttribute overloads. Node kind and name are checked before the search,
// so a refused call leaves the element unchanged. The std::string copies supply the terminator
// that a string_view does not promise.
void SetAttributeText(pugi::xml_node_struct* node, std::string_view name, std::string_view text) {
  pugi::xml_node element = Checked(node);
  if (element.type() != pugi::node_element) throw DomError(E_FAIL);
  CheckName(name);
  pugi::xml_attribute attribute = FindAttribute(element, name);
  if (!attribute) {
    attribute = element.append_attribute(std::string(name).c_str());
    if (!attribute) throw DomError(E_OUTOFMEMORY);
  }
  if (!attribute.set_value(std::string(text).c_str())) throw DomError(E_OUTOFMEMORY);
}

// Collects what pugixml writes during a save, which may arrive in several pieces. The string
// belongs to the caller and must outlive the writer.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string* out) : out_(out) {}
  void write(const void* data, size_t size) override {
    // The size has to be passed on, because UTF-16 output contains zero bytes that would end a
    // plain C string early.
    out_->append(static_cast<const char*>(data), size);
  }

 private:
  std::string* out_;
};

// An element with two attributes of the same name. Short elements, the usual ones, compare
// their few names pairwise; longer ones look each name up in a hash set of the names before it,
// so that an element with very many attributes costs time in proportion to their number.
bool HasDuplicateAttribute(pugi::xml_node element) {
  constexpr size_t kPairwiseLimit = 8;
  size_t count = 0;
  // Counting stops at nine, which is enough to pick the method, so a very long attribute list is
  // not walked in full here.
  for (pugi::xml_attribute a = element.first_attribute(); a && count <= kPairwiseLimit;
       a = a.next_attribute()) {
    ++count;
  }
  if (count <= kPairwiseLimit) {
    // With at most eight names this makes no more than 28 comparisons and allocates nothing.
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
        if (std::strcmp(a.name(), b.name()) == 0) return true;
      }
    }
    return false;
  }
  // The views point at the names inside the tree, which does not change during the check, so no
  // name is copied.
  std::unordered_set<std::string_view> names;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (!names.insert(a.name()).second) return true;
  }
  return false;
}

// pugixml accepts some texts that are not well-formed documents; the DOM refuses them, so the
// readers see only documents with one root element, no text beside it and no attribute twice.
const char* NotWellFormed(const pugi::xml_document& document, ptrdiff_t* offset) {
  int elements = 0;
  for (pugi::xml_node top : document.children()) {
    // The counter goes up for elements only, because the type test comes first; the second element
    // ends the check with its own position.
    if (top.type() == pugi::node_element && ++elements == 2) {
      *offset = top.offset_debug();
      return "Several root elements";
    }
    if (top.type() == pugi::node_pcdata || top.type() == pugi::node_cdata) {
      // The text's place is where its first non-blank character stands.
      const std::string_view value = top.value();
      // With "<a/>  x" the text node starts at offset 4 and its value is "  x"; two blanks move
      // the reported place to 6, where the x stands. The min covers a value without any other
      // character.
      const size_t blanks = std::min(value.find_first_not_of(" \t\r\n"), value.size());
      *offset = top.offset_debug() < 0 ? -1 : top.offset_debug() + static_cast<ptrdiff_t>(blanks);
      return "Text outside the root element";
    }
  }
  // The offset is left at -1 here, which FinishLoad takes as the end of the text.
  if (elements == 0) return "No document element found";
  const pugi::xml_node root = document.document_element();
  pugi::xml_node node = root;
  // For <r><a><b/></a><c/></r> the order is r, a, b, then up to a and across to c, then up to r,
  // where the walk ends.
  while (node) {
    if (HasDuplicateAttribute(node)) {
      *offset = node.offset_debug();
      return "Duplicate attribute";
    }
    // Depth-first walk without recursion, so deep documents cannot exhaust the stack.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    // The climb has to end at the root. Stepping to the root's own siblings would leave the
    // subtree, and a later climb would never meet the root again.
    if (node == root) break;
    node = node.next_sibling();
  }
  return nullptr;
}

// Without format_no_declaration pugixml would write a default declaration for a tree that has
// none. A declaration node that is in the tree is still written.
unsigned SaveFlags(bool indent) {
  return (indent ? pugi::format_indent : pugi::format_raw) | pugi::format_no_declaration;
}

}  // namespace

NodeKind Node::Kind() const {
  switch (Wrap(node_).type()) {
    case pugi::node_document:
      return NodeKind::kDocument;
    case pugi::node_element:
      return NodeKind::kElement;
    case pugi::node_pcdata:
      return NodeKind::kText;
    case pugi::node_cdata:
      return NodeKind::kCData;
    case pugi::node_comment:
      return NodeKind::kComment;
    // pugixml keeps the XML declaration as a node type of its own; readers of this layer see it as
    // a processing instruction.
    case pugi::node_pi:
    case pugi::node_declaration:
      return NodeKind::kProcessingInstruction;
    default:
      return NodeKind::kNone;
  }
}

std::string Node::Name() const {
  if (node_ == nullptr) return {};
  return Wrap(node_).name();
}

bool Node::NameIs(std::string_view name) const {
  // The null test is needed because pugixml gives "" as the name of an empty node, which would
  // otherwise equal an empty name.
  return node_ != nullptr && NameEquals(name, Wrap(node_).name());
}

// pugixml counts to an element's name, not to its opening bracket: in "<a><b/></a>" the element b
// is at 4. For text it is the place where the value begins.
int64_t Node::SourceOffset() const {
  if (node_ == nullptr) return -1;
  return static_cast<int64_t>(Wrap(node_).offset_debug());
}

Node Node::OwnerDocument() const {
  pugi::xml_node node = Checked(node_);
  if (node.type() == pugi::node_document) return {};
  return Node(document_, node.root().internal_object());
}

// For a document node the result has a null node pointer but still shares the document. It counts
// as empty all the same, because the emptiness tests and the comparison look at the node pointer
// alone.
Node Node::Parent() const {
  pugi::xml_node node = Checked(node_);
  return Node(document_, node.parent().internal_object());
}

Node Node::AppendElement(std::string_view name) {
  pugi::xml_node parent = Checked(node_);
  CheckName(name);
  if (parent.type() == pugi::node_document) {
    // Comments and processing instructions may already stand at the top level, so the search is
    // for an element and not for just any child. It runs before the append, so a refusal leaves
    // the tree as it was.
    if (parent.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
      throw DomError(E_FAIL);  // a document has one root element
    }
  } else if (parent.type() != pugi::node_element) {
    throw DomError(E_FAIL);
  }
  pugi::xml_node child = parent.append_child(pugi::node_element);
  if (!child || !child.set_name(std::string(name).c_str())) throw DomError(E_OUTOFMEMORY);
  return Node(document_, child.internal_object());
}

void Node::SetAttribute(std::string_view name, std::string_view value) {
  SetAttributeText(node_, name, value);
}
void Node::SetAttribute(std::string_view name, std::u16string_view value) {
  SetAttributeText(node_, name, Utf16ToUtf8(value));
}
// This and the numeric overloads below turn the number into text first, then follow the same path
// as a string value.
void Node::SetAttribute(std::string_view name, int32_t value) {
  SetAttributeText(node_, name, FormatInt32(value));
}
void Node::SetAttribute(std::string_view name, uint32_t value) {
  SetAttributeText(node_, name, FormatUInt32(value));
}
void Node::SetAttribute(std::string_view name, int64_t value) {
  SetAttributeText(node_, name, FormatInt64(value));
}
void Node::SetAttribute(std::string_view name, uint64_t value) {
  SetAttributeText(node_, name, FormatUInt64(value));
}
void Node::SetAttribute(std::string_view name, float value) {
  SetAttributeText(node_, name, FormatFloat(value));
}
void Node::SetAttribute(std::string_view name, double value) {
  SetAttributeText(node_, name, FormatDouble(value));
}

// An attribute with empty text is not a missing one: x="" gives an empty string, no x gives
// nullopt.
std::optional<std::string> Node::Attribute(std::string_view name) const {
  pugi::xml_attribute attribute = FindAttribute(Checked(node_), name);
  if (!attribute) return std::nullopt;
  return std::string(attribute.value());
}

std::optional<std::u16string> Node::Attribute16(std::string_view name) const {
  pugi::xml_attribute attribute = FindAttribute(Checked(node_), name);
  if (!attribute) return std::nullopt;
  return Utf8ToUtf16(attribute.value());
}

bool Node::RemoveAttribute(std::string_view name) {
  pugi::xml_node element = Checked(node_);
  pugi::xml_attribute attribute = FindAttribute(element, name);
  return attribute && element.remove_attribute(attribute);
}

bool Node::RemoveChild(const Node& child) {
  pugi::xml_node parent = Checked(node_);
  pugi::xml_node node = Checked(child.node_);
  // Only a direct child qualifies; a deeper descendant or a node of another document gives false
  // and nothing is removed.
  if (node.parent() != parent) return false;
  return parent.remove_child(node);
}

Node Node::InsertElementBefore(std::string_view name, const Node& reference) {
  // The append path has its own rules and also allows a document node as parent. With a reference
  // given, the parent has to be an element.
  if (!reference) return AppendElement(name);
  pugi::xml_node parent = Checked(node_);
  pugi::xml_node before = Checked(reference.node_);
  CheckName(name);
  if (parent.type() != pugi::node_element || before.parent() != parent) throw DomError(E_FAIL);
  pugi::xml_node child = parent.insert_child_before(pugi::node_element, before);
  if (!child || !child.set_name(std::string(name).c_str())) throw DomError(E_OUTOFMEMORY);
  return Node(document_, child.internal_object());
}

// The node is relinked, not copied, so handles to it and to the nodes below it stay valid. Among
// a, b, c, moving c before a gives c, a, b.
bool Node::MoveChildBefore(const Node& child, const Node& reference) {
  pugi::xml_node parent = Checked(node_);
  pugi::xml_node moved = Checked(child.node_);
  if (moved.parent() != parent) return false;
  if (!reference) return static_cast<bool>(parent.append_move(moved));
  pugi::xml_node before = Checked(reference.node_);
  if (before.parent() != parent || before == moved) return false;
  return static_cast<bool>(parent.insert_move_before(moved, before));
}

Node Node::NextElement() const {
  pugi::xml_node n = Checked(node_).next_sibling();
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return Node(document_, n.internal_object());
}

// Only the node pointer changes. At the end it becomes null, and a further call then throws
// E_POINTER, so a loop must test the handle before each step.
void Node::ToNextElement() {
  pugi::xml_node n = Checked(node_).next_sibling();
  // The empty node's kind is node_null, which ends the walk as well.
  for (pugi::xml_node_type kind = n.type(); kind != pugi::node_element && kind != pugi::node_null;
       kind = n.type()) {
    n = n.next_sibling();
  }
  node_ = n.internal_object();
}

Node Node::PreviousElement() const {
  pugi::xml_node n = Checked(node_).previous_sibling();
  while (n && n.type() != pugi::node_element) n = n.previous_sibling();
  return Node(document_, n.internal_object());
}

std::vector<std::string> Node::AttributeNames() const {
  std::vector<std::string> names;
  for (pugi::xml_attribute a : Checked(node_).attributes()) names.emplace_back(a.name());
  return names;
}

// The walk steps on from the attribute just visited, so visit must not remove that attribute.
void Node::ForEachAttribute(AttributeVisitor visit, void* context) const {
  for (pugi::xml_attribute a = Checked(node_).first_attribute(); a; a = a.next_attribute()) {
    visit(context, a.name(), a.value());
  }
}

void Node::ForEachAttributeText(AttributeTextVisitor visit, void* context) const {
  // An attribute's name is never empty (the parser and SetAttribute refuse that); the empty
  // handle past the last attribute has the empty name.
  for (pugi::xml_attribute a = Checked(node_).first_attribute();; a = a.next_attribute()) {
    const char* name = a.name();
    if (name[0] == 0) return;
    visit(context, name, a.value());
  }
}

// Counting goes on after the arrays are full: with five attributes and room for three, three pairs
// are stored and 5 is returned, so a caller can come back with larger arrays. Slots beyond the
// returned count are left untouched.
size_t Node::AttributeTexts(const char** names, const char** texts, size_t room) const {
  size_t count = 0;
  for (pugi::xml_attribute a = Checked(node_).first_attribute();; a = a.next_attribute(), ++count) {
    const char* name = a.name();
    if (name[0] == 0) return count;
    if (count < room) {
      names[count] = name;
      texts[count] = a.value();
    }
  }
}

// Only direct children count, so <a>x<b>y</b>z</a> gives "xz" for a.
std::string Node::Text() const {
  pugi::xml_node node = Checked(node_);
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
  std::string text;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return text;
}

// Attributes stay, but every child goes, elements included, so handles to former children must not
// be used afterwards. An empty text still leaves one empty text node.
void Node::SetText(std::string_view text) {
  pugi::xml_node element = Checked(node_);
  if (element.type() != pugi::node_element) throw DomError(E_FAIL);
  while (element.first_child()) element.remove_child(element.first_child());
  pugi::xml_node child = element.append_child(pugi::node_pcdata);
  if (!child || !child.set_value(std::string(text).c_str())) throw DomError(E_OUTOFMEMORY);
}

Node Node::SelectSingleNode(std::string_view query) const {
  pugi::xml_node node = Checked(node_);
  // The walk gives the same result as XPath's child step: direct children only, the first in
  // document order.
  if (IsPlainName(query)) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (IsElementNamed(child, query)) return Node(document_, child.internal_object());
    }
    return {};
  }
  try {
    pugi::xpath_node found = node.select_node(std::string(query).c_str());
    // When the query selects an attribute, node() is empty, and so is the returned handle.
    return Node(document_, found.node().internal_object());
  } catch (const pugi::xpath_exception&) {
    throw DomError(E_FAIL);
  } catch (const std::bad_alloc&) {
    throw DomError(E_OUTOFMEMORY);
  }
}

NodeList Node::SelectNodes(std::string_view query) const {
  pugi::xml_node node = Checked(node_);
  NodeList list;
  if (IsPlainName(query)) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (IsElementNamed(child, query)) list.push_back(Node(document_, child.internal_object()));
    }
    return list;
  }
  try {
    pugi::xpath_node_set found = node.select_nodes(std::string(query).c_str());
    // pugixml does not promise document order for a selected set, so it is sorted here. The walk
    // above meets the children in that order anyway.
    found.sort();
    list.reserve(found.size());
    for (const pugi::xpath_node& n : found) {
      // Attribute matches have no node of their own here; only nodes are returned.
      if (n.node()) list.push_back(Node(document_, n.node().internal_object()));
    }
  } catch (const pugi::xpath_exception&) {
    throw DomError(E_FAIL);
  } catch (const std::bad_alloc&) {
    throw DomError(E_OUTOFMEMORY);
  }
  return list;
}

Document::Document() : document_(std::make_shared<pugi::xml_document>()) {}
Document::~Document() = default;

// Must follow directly on the parse. parse_result points to a pugi::xml_parse_result. A UTF-8 text
// comes in source and a UTF-16 text in wide_source; file and byte loads pass neither, so their
// failures carry a description but no line.
bool Document::FinishLoad(const void* parse_result, std::string_view source,
                          const std::u16string_view* wide_source) {
  const auto& result = *static_cast<const pugi::xml_parse_result*>(parse_result);
  // The place of a failure: the parser's offset or the offending node's (-1: none); the end of
  // the text for a document without an element.
  ptrdiff_t offset = result ? -1 : result.offset;
  // The stricter checks run only on a tree the parser accepted, and before the reset below, since
  // they read that tree.
  const char* error = result ? NotWellFormed(*document_, &offset) : result.description();
  load_error_line_ = 0;
  load_error_source_.clear();
  if (error == nullptr) {
    load_error_.clear();
    return true;
  }
  load_error_ = error;
  document_->reset();
  // The parser counts offsets in the UTF-8 form of a wide text.
  std::string converted;
  if (wide_source != nullptr) {
    // Done only after a failure, so a good load does not pay for it. The string is declared
    // outside this block because source goes on viewing it.
    converted = Utf16ToUtf8(*wide_source);
    source = converted;
  }
  if (source.empty()) return false;
  // A negative offset stands for the end of the text, and a larger one is cut to the text's size,
  // so the scan below stays inside it.
  const size_t at =
      offset < 0 ? source.size() : std::min(static_cast<size_t>(offset), source.size());
  load_error_line_ = 1;
  size_t begin = 0;
  // For "<r>\n<a x='1' x='2'/></r>" the offending element's offset is 5. The line break at 3 lies
  // before it, so the line becomes 2 and begin 4, and the source text starts at "<a". A break
  // exactly at the offset still belongs to the line it ends.
  for (size_t i = 0; i < at; ++i) {
    if (source[i] == '\n') {
      ++load_error_line_;
      begin = i + 1;
    }
  }
  size_t end = source.find('\n', begin);
  if (end == std::string_view::npos) end = source.size();
  // Drops the first half of a "\r\n" line end. The comparison with begin keeps an empty line from
  // looking at the character before it.
  if (end > begin && source[end - 1] == '\r') --end;
  load_error_source_.assign(source.substr(begin, end - begin));
  return false;
}

// load_buffer takes a size in bytes, hence the multiplication. It parses a copy of its own, so the
// text need not outlive the call.
bool Document::LoadXml(std::u16string_view text) {
  const pugi::xml_parse_result result = document_->load_buffer(
      text.data(), text.size() * sizeof(char16_t), kParseOptions, pugi::encoding_utf16_le);
  return FinishLoad(&result, {}, &text);
}

bool Document::LoadXml(std::string_view utf8_text) {
  const pugi::xml_parse_result result = document_->load_buffer(utf8_text.data(), utf8_text.size(),
                                                               kParseOptions, pugi::encoding_utf8);
  return FinishLoad(&result, utf8_text, nullptr);
}

// A file that cannot be opened or read also ends up as a failed parse result, with pugixml's
// description as the error.
bool Document::Load(const std::string& path) {
  const pugi::xml_parse_result result = document_->load_file(path.c_str(), kParseOptions);
  return FinishLoad(&result, {}, nullptr);
}

bool Document::LoadBytes(std::string_view bytes) {
  const pugi::xml_parse_result result =
      document_->load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
  return FinishLoad(&result, {}, nullptr);
}

// A declaration in the tree is written as it stands, whatever encoding is asked for, so the caller
// has to keep its encoding entry in step.
std::string Document::ToBytes(Encoding encoding, bool indent) const {
  std::string out;
  StringWriter writer(&out);
  if (encoding == Encoding::kUtf16Le) {
    document_->save(writer, "  ", SaveFlags(indent) | pugi::format_write_bom,
                    pugi::encoding_utf16_le);
  } else {
    document_->save(writer, "  ", SaveFlags(indent), pugi::encoding_utf8);
  }
  return out;
}

// False when the file cannot be opened or written.
bool Document::Save(const std::string& path, Encoding encoding, bool indent) const {
  const pugi::xml_encoding target =
      encoding == Encoding::kUtf16Le ? pugi::encoding_utf16_le : pugi::encoding_utf8;
  return document_->save_file(path.c_str(), "  ", SaveFlags(indent), target);
}

std::string Document::ToUtf8(bool indent) const {
  std::string out;
  StringWriter writer(&out);
  document_->save(writer, "  ", SaveFlags(indent), pugi::encoding_utf8);
  return out;
}

std::u16string Document::ToUtf16(bool indent) const {
  return Utf8ToUtf16(ToUtf8(indent));
}

Node Document::AppendProcessingInstruction(std::string_view target, std::string_view data) {
  CheckName(target);
  pugi::xml_node root = document_->root();
  if (target != "xml") {
    // Goes to the end of the top level, so it stands behind the root element if there already is
    // one.
    pugi::xml_node pi = root.append_child(pugi::node_pi);
    if (!pi || !pi.set_name(std::string(target).c_str()) ||
        !pi.set_value(std::string(data).c_str())) {
      throw DomError(E_OUTOFMEMORY);
    }
    return Node(document_, pi.internal_object());
  }
  // The declaration's pseudo-attributes: name = 'value' or name = "value", blank separated.
  pugi::xml_document parsed;
  // Lets the parser split the entries and deal with quotes and entities: "version='1.0'" becomes
  // "<d version='1.0'/>", whose one attribute is then copied over. Empty data gives a declaration
  // without entries.
  const std::string probe = "<d " + std::string(data) + "/>";
  // Checked before the old declaration is removed, so data that does not parse leaves the document
  // unchanged.
  if (!parsed.load_buffer(probe.data(), probe.size(), pugi::parse_default, pugi::encoding_utf8)) {
    throw DomError(E_FAIL);
  }
  pugi::xml_node old =
      root.find_child([](pugi::xml_node n) { return n.type() == pugi::node_declaration; });
  if (old) root.remove_child(old);
  // The declaration must come before everything else in an XML text, so it is put in front of
  // whatever the document already holds.
  pugi::xml_node declaration = root.prepend_child(pugi::node_declaration);
  if (!declaration) throw DomError(E_OUTOFMEMORY);
  for (pugi::xml_attribute a : parsed.document_element().attributes()) {
    if (!declaration.append_attribute(a.name()).set_value(a.value())) {
      throw DomError(E_OUTOFMEMORY);
    }
  }
  return Node(document_, declaration.internal_object());
}

Node Document::Root() const {
  return Node(document_, document_->internal_object());
}

Node Document::DocumentElement() const {
  return Node(document_, document_->document_element().internal_object());
}

}  // namespace lwos::xml
