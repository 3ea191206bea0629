#pragma once
// The XML DOM of the system: documents, nodes and XPath selections over pugixml.
//
// Documents and nodes are counted references: a Node keeps its document alive, so a node handle
// may outlive the Document object it came from. Copying a handle never copies the tree.
//
// Errors, as the system's readers and writers expect them:
// - A failed DOM call raises DomError (dom_error.h) with the DOM's error code: any call on an
//   empty node handle (E_POINTER), an element or attribute name that is not an XML name or a
//   node kind that cannot take the call (E_FAIL), an XPath query that does not compile (E_FAIL),
//   memory that runs out (E_OUTOFMEMORY).
// - Selecting nothing is no failure: SelectSingleNode gives an empty handle, SelectNodes an empty
//   list, a missing attribute an empty optional.
// - Loading and saving report their outcome as a bool (the DOM's load and save results); a
//   document that fails to load is left empty.
//
// Text: names and values are UTF-8 (the system's 8-bit text); the ...16 forms take and give
// UTF-16 for the wide strings of the records. Numbers become attribute text through the
// locale-free conversions of variant.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/utf_text.h"

#include "platform/xml/dom_error.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace lwos::xml {

enum class NodeKind { kNone, kDocument, kElement, kText, kCData, kComment, kProcessingInstruction };

enum class Encoding {
  kUtf8,     // UTF-8 without byte-order mark
  kUtf16Le,  // UTF-16 little-endian without byte-order mark
};

class Node;
using NodeList = std::vector<Node>;

class Node {
 public:
  Node() = default;  // the empty handle

  explicit operator bool() const { return node_ != nullptr; }
  bool IsEmpty() const { return node_ == nullptr; }
  // Both handles refer to the same node (or both are empty).
  bool operator==(const Node& other) const { return node_ == other.node_; }

  NodeKind Kind() const;     // kNone for the empty handle
  std::string Name() const;  // element name or processing-instruction target; "" otherwise
  // Name() == name without building the name's string (false for the empty handle).
  bool NameIs(std::string_view name) const;
  // Where the node began in the text its document was parsed from, in bytes of its UTF-8 form;
  // -1 for the empty handle and for nodes made after parsing.
  int64_t SourceOffset() const;

  // The document node this node belongs to; an empty handle for a document node itself.
  Node OwnerDocument() const;
  Node Parent() const;  // empty for a document node

  // Creates an element in no namespace and appends it as the last child (elements of the same
  // name already there stay). Allowed on a document without root element and on elements.
  Node AppendElement(std::string_view name);
  // Removes a child (and everything below it) from this node; false when it is not a child.
  // Handles to the removed nodes must not be used afterwards.
  bool RemoveChild(const Node& child);
  // Creates an element in no namespace and places it before reference, a child of this element;
  // an empty reference appends it. E_FAIL when reference is not a child.
  Node InsertElementBefore(std::string_view name, const Node& reference);
  // Moves child (a child of this element) before reference (another child; empty: to the end).
  // False when either is not a child of this element or both are the same node.
  bool MoveChildBefore(const Node& child, const Node& reference);
  // The next and previous sibling elements of any name (empty handles at the ends).
  Node NextElement() const;
  Node PreviousElement() const;
  // Moves this handle on to its next sibling element (empty at the end), as
  // `node = node.NextElement()` does, without taking a new reference to the document: a walk
  // over many thousand siblings.
  void ToNextElement();

  // Sets an attribute from a typed value: an attribute of the same name is replaced in place,
  // otherwise the new one follows the existing attributes, so attributes keep the order in
  // which they were first set.
  void SetAttribute(std::string_view name, std::string_view value);
  void SetAttribute(std::string_view name, std::u16string_view value);
  void SetAttribute(std::string_view name, const char* value) {
    SetAttribute(name, std::string_view(value));
  }
  void SetAttribute(std::string_view name, const char16_t* value) {
    SetAttribute(name, std::u16string_view(value));
  }
  void SetAttribute(std::string_view name, int32_t value);
  void SetAttribute(std::string_view name, uint32_t value);
  void SetAttribute(std::string_view name, int64_t value);
  void SetAttribute(std::string_view name, uint64_t value);
  void SetAttribute(std::string_view name, float value);
  void SetAttribute(std::string_view name, double value);
  void SetAttribute(std::string_view name, bool value) = delete;  // say which integer is meant

  // The attribute's text, or nothing when the element has no attribute of that name (names are
  // compared exactly). On a node that is not an element: nothing.
  std::optional<std::string> Attribute(std::string_view name) const;
  std::optional<std::u16string> Attribute16(std::string_view name) const;
  // Removes the attribute; false when there was none.
  bool RemoveAttribute(std::string_view name);
  // Attribute names in document order.
  std::vector<std::string> AttributeNames() const;
  // Hands every attribute's name and text to visit, in document order, without copying them
  // (the views stay valid until the attribute changes): one pass for a reader that wants many
  // attributes of one element.
  using AttributeVisitor = void (*)(void* context, std::string_view name, std::string_view value);
  void ForEachAttribute(AttributeVisitor visit, void* context) const;
  // The same with the name and text as the DOM holds them (zero-terminated, valid as the views
  // above), for a reader that tells many thousand attributes apart without measuring each name.
  using AttributeTextVisitor = void (*)(void* context, const char* name, const char* value);
  void ForEachAttributeText(AttributeTextVisitor visit, void* context) const;
  // The first `room` attributes' names and texts in document order (as ForEachAttributeText
  // hands them over) into names and texts; the number of attributes the element has, which may
  // be more than were stored.
  size_t AttributeTexts(const char** names, const char** texts, size_t room) const;

  // The concatenated text of the node's text and CDATA children (for a text node: its own).
  std::string Text() const;
  // Replaces the element's children by one text node.
  void SetText(std::string_view text);

  // XPath 1.0 selections. A relative query ("data", "Screen/rROI") starts at this node, an
  // absolute one ("/orvane/lumacore") at the document root, whatever node it is called on.
  // SelectSingleNode gives the first match in document order.
  Node SelectSingleNode(std::string_view query) const;
  NodeList SelectNodes(std::string_view query) const;

 private:
  friend class Document;
  Node(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct* node)
      : document_(std::move(document)), node_(node) {}

  std::shared_ptr<pugi::xml_document> document_;
  pugi::xml_node_struct* node_ = nullptr;
};

class Document {
 public:
  Document();  // an empty document
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  ~Document();

  // Parse a whole text. On failure (not well-formed: no or several root elements, text beside
  // the root, an attribute twice, broken markup) the document is empty and the result false.
  // Entity references other than the predefined and numeric ones are kept as text; no external
  // entity or DTD is ever fetched. The UTF-16 form ignores an encoding declaration.
  bool LoadXml(std::u16string_view text);
  bool LoadXml(std::string_view utf8_text);
  // Parse a file (UTF-8 path); the encoding comes from its byte-order mark or declaration.
  bool Load(const std::string& path);
  // Parse the bytes of a file read by the caller; the encoding comes from the byte-order mark
  // or the declaration, as with Load.
  bool LoadBytes(std::string_view bytes);
  // Description of the last load failure ("" after a successful load).
  const std::string& LoadError() const { return load_error_; }
  // Where the last text load failed: the line (from 1; 0 when the failure has no place, as in
  // an empty text or a file load) and that line's text without its line end.
  int32_t LoadErrorLine() const { return load_error_line_; }
  const std::string& LoadErrorSourceText() const { return load_error_source_; }

  // Write the document as it stands (no declaration is added; append one with
  // AppendProcessingInstruction("xml", ...)). indent: one element per line, two-blank indents.
  bool Save(const std::string& path, Encoding encoding = Encoding::kUtf8,
            bool indent = false) const;
  std::string ToUtf8(bool indent = false) const;
  std::u16string ToUtf16(bool indent = false) const;
  // The bytes Save would write: UTF-8, or UTF-16 little-endian behind its byte-order mark.
  std::string ToBytes(Encoding encoding, bool indent = false) const;

  // Appends a processing instruction to the document's top level. Target "xml" makes the XML
  // declaration, its data the pseudo-attributes ("version='1.0' encoding='UTF-16'"); a
  // declaration replaces an earlier one and always stands first.
  Node AppendProcessingInstruction(std::string_view target, std::string_view data);

  Node Root() const;             // the document node
  Node DocumentElement() const;  // the root element, or an empty handle
  Node AppendElement(std::string_view name) { return Root().AppendElement(name); }
  Node SelectSingleNode(std::string_view query) const { return Root().SelectSingleNode(query); }
  NodeList SelectNodes(std::string_view query) const { return Root().SelectNodes(query); }

 private:
  bool FinishLoad(const void* parse_result, std::string_view source,
                  const std::u16string_view* wide_source);

  std::shared_ptr<pugi::xml_document> document_;
  std::string load_error_;
  int32_t load_error_line_ = 0;
  std::string load_error_source_;
};

// The text conversions the layer uses (platform/os/utf_text.h).
using lwos::Utf16ToUtf8;
using lwos::Utf8ToUtf16;

}  // namespace lwos::xml
