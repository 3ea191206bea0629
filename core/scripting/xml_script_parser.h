#pragma once
// The XML script document and its parser: a root element `Orvane` holding an optional `File`
// (version and build), named parameter blocks (`define`) and the tasks (`task`) the script host
// runs in document order. Every node keeps a counted reference to its own DOM element, so the
// parameter readers (script_params.h) read the elements while the parser lives.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>

#include "core/formats/text_helpers.h"
#include "platform/xml/xml_dom.h"

namespace lw {
struct SLWSWS_ScriptDeviceRef;
struct SLWSWS_ScriptSourceTarget;
struct SLWSWS_ScriptFilePair;
struct SLWSWS_ScriptModelParam;
struct SLWSWS_ScriptModelTreatParam;
struct SLWSWS_ScriptCalibParam;
struct SLWSWS_ScriptFileParam;
struct SLWSWS_ScriptExportParam;

// Present bits of a node header.
inline constexpr int32_t kScriptHasType = 0x01;
inline constexpr int32_t kScriptHasSubtype = 0x02;
inline constexpr int32_t kScriptHasState = 0x04;
inline constexpr int32_t kScriptHasIdTask = 0x08;
inline constexpr int32_t kScriptHasName = 0x10;
inline constexpr int32_t kScriptHasCore = 0x20;

struct SLWSWS_ScriptNodeHeader {
  int32_t fPresent;
  int32_t type;     // ELWSWS_ScriptType
  int32_t subtype;  // ELWSWS_ScriptSubtype
  int32_t state;    // ELWSWS_ScriptState
  int32_t idTask;
  char name[72];
  char core[72];  // a remote core
};

// Error numbers of the script readers (the core's shared numbering).
inline constexpr int32_t kErrScriptMissing = 5;    // empty path, no element, no task
inline constexpr int32_t kErrScriptNoDefine = 13;  // a task's `use` names no define
inline constexpr int32_t kErrScriptNoMemory = 43;
inline constexpr int32_t kErrScriptBadNode = 48;  // a define or task the script cannot run
inline constexpr int32_t kErrScriptNotXml = 75;
inline constexpr int32_t kErrScriptUnreadable = 109;

// The largest script file the parser reads; a larger one is refused as unreadable rather than
// read whole into memory.
inline constexpr size_t kMaxScriptBytes = size_t{64} << 20;
// The whole file as UTF-8 text; false when it is no regular file, cannot be read, is larger than
// kMaxScriptBytes or is not text of the current locale, with *cause (when given) saying which.
// A script is 8-bit text of the current locale: in a UTF-8 locale, and in the C locale (whose
// 8-bit text is UTF-8 too), it must be UTF-8 already; in any other (Latin-1, say) each character
// is converted from the locale's encoding, so that the names it gives reach the files as UTF-8.
// A text that begins with the UTF-8 byte-order mark is UTF-8 whatever the locale.
bool ReadScriptFile(const char* path, std::string* text, std::string* cause = nullptr);
// Units of the error text Load fills.
inline constexpr size_t kScriptErrorTextUnits = 1024;

}  // namespace lw

namespace LWRunTimeEnvironement {

struct SLWSWS_XmlScriptParser;

// Storage for script nodes, kept between scripts: per kind of node, the largest block given back
// (up to kKeptScriptNodeBytes) is held for the next load instead of going back to the system, so
// that loading a large script again neither faults its memory in afresh nor grows its block
// step by step. Thread-safe.
inline constexpr size_t kKeptScriptNodeBytes = size_t{8} << 20;

struct SLWSWS_KeptNodeStorage {
  std::mutex lock;
  void* storage = nullptr;
  size_t bytes = 0;
  SLWSWS_KeptNodeStorage() = default;
  SLWSWS_KeptNodeStorage(const SLWSWS_KeptNodeStorage&) = delete;
  SLWSWS_KeptNodeStorage& operator=(const SLWSWS_KeptNodeStorage&) = delete;
  ~SLWSWS_KeptNodeStorage() { ::operator delete(storage); }
};
// A block of at least bytes (the kept one when it is large enough); its size in *granted.
void* TakeScriptNodeStorage(SLWSWS_KeptNodeStorage& kept, size_t bytes, size_t* granted);
void ReturnScriptNodeStorage(SLWSWS_KeptNodeStorage& kept, void* storage, size_t granted);

// Nodes of one kind in one block, each made in place as the parser reaches its element and
// deleted together: a script of many thousand tasks is read in one walk, and each node is
// written once while its element is read rather than cleared beforehand.
template <typename Node>
class CLWSWS_ScriptNodeBlock {
 public:
  CLWSWS_ScriptNodeBlock() = default;
  ~CLWSWS_ScriptNodeBlock() { reset(); }
  CLWSWS_ScriptNodeBlock(const CLWSWS_ScriptNodeBlock&) = delete;
  CLWSWS_ScriptNodeBlock& operator=(const CLWSWS_ScriptNodeBlock&) = delete;

  // Makes the next node (cleared by its constructor). When the room is used up the nodes made
  // so far first move to a block twice as large (std::bad_alloc when there is no memory).
  Node* Emplace() {
    if (made_ == capacity_) Grow();
    return Make(nodes_ + made_++);
  }
  // Deletes every node; the block goes back to the kept storage.
  void reset() {
    for (size_t k = made_; k > 0; --k) std::destroy_at(nodes_ + (k - 1));
    if (nodes_ != nullptr) ReturnScriptNodeStorage(Kept(), nodes_, granted_);
    nodes_ = nullptr;
    made_ = capacity_ = granted_ = 0;
  }

  Node* get() const { return nodes_; }
  size_t size() const { return made_; }
  Node& operator[](size_t k) const { return nodes_[k]; }

 private:
  // Given back when the program or the library that holds it ends: scripts are owned by
  // agents, which end before.
  static SLWSWS_KeptNodeStorage& Kept() {
    static SLWSWS_KeptNodeStorage kept;
    return kept;
  }

  // Default-initialised: the constructor clears what the node holds, once (a value-initialised
  // node would be zeroed as a whole first).
  static Node* Make(Node* at) { return ::new (static_cast<void*>(at)) Node; }

  void Grow() {
    size_t granted = 0;
    const size_t wanted = capacity_ == 0 ? 16 : capacity_ * 2;
    Node* nodes = static_cast<Node*>(TakeScriptNodeStorage(Kept(), wanted * sizeof(Node), &granted));
    for (size_t k = 0; k < made_; ++k) {
      Make(nodes + k)->TakeOver(nodes_[k]);
      std::destroy_at(nodes_ + k);
    }
    if (nodes_ != nullptr) ReturnScriptNodeStorage(Kept(), nodes_, granted_);
    nodes_ = nodes;
    granted_ = granted;
    capacity_ = granted / sizeof(Node);
  }

  Node* nodes_ = nullptr;
  size_t made_ = 0;
  size_t capacity_ = 0;
  size_t granted_ = 0;  // bytes of the block
};

class CLWSWS_XmlScriptNode {
 public:
  CLWSWS_XmlScriptNode() : header_{}, name_(header_.name) {}
  virtual ~CLWSWS_XmlScriptNode() = default;
  CLWSWS_XmlScriptNode(const CLWSWS_XmlScriptNode&) = delete;
  CLWSWS_XmlScriptNode& operator=(const CLWSWS_XmlScriptNode&) = delete;

  // Releases the element and zeroes the header.
  virtual void Reset();
  // Reads the header and keeps the element. 1; 0 with err 5 (no element) or 48 (no recognised
  // header attribute).
  virtual int Parse(const lwos::xml::Node& element, int32_t* err);
  // Fills the header from the element's attributes (zeroed first); nonzero when a present bit
  // is set.
  int ReadHeader(const lwos::xml::Node& element);

  const lw::SLWSWS_ScriptNodeHeader& Header() const { return header_; }
  const lwos::xml::Node& Element() const { return element_; }
  const char* Name() const { return name_; }

  // Parameter readers over the node's child elements (script_params.cpp).
  int ReadSourceTarget(lw::SLWSWS_ScriptSourceTarget* record) const;
  int ReadFilePair(lw::SLWSWS_ScriptFilePair* record) const;
  int ReadModelParam(lw::SLWSWS_ScriptModelParam* record) const;
  int ReadModelTreatParam(lw::SLWSWS_ScriptModelTreatParam* record) const;
  int ReadCalibParam(lw::SLWSWS_ScriptCalibParam* record) const;
  int ReadInteractLevel(int32_t* level) const;
  int ReadFileParam(lw::SLWSWS_ScriptFileParam* record) const;
  int ReadExportParam(lw::SLWSWS_ScriptExportParam* record) const;

 protected:
  struct Attributes;
  template <typename>
  friend class CLWSWS_ScriptNodeBlock;
  // Parse of a node as its constructor or Reset leaves it (the parser's fresh nodes).
  int ParseCleared(const lwos::xml::Node& element, int32_t* err);
  // A node just made takes what other holds (its block grows), leaving other cleared.
  void TakeOver(CLWSWS_XmlScriptNode& other);
  int FillHeader(const Attributes& attributes);
  // Parse of an element whose attributes were gathered already.
  int ParseGathered(const lwos::xml::Node& element, const Attributes& attributes, int32_t* err);

  lw::SLWSWS_ScriptNodeHeader header_;
  lwos::xml::Node element_;
  const char* name_;
};

class CLWSWS_XmlScriptDefine final : public CLWSWS_XmlScriptNode {
 public:
  ~CLWSWS_XmlScriptDefine() override = default;
  void Reset() override;
  // The base parse; then the header needs a type and a name, else err 48.
  int Parse(const lwos::xml::Node& element, int32_t* err) override;

 private:
  friend struct SLWSWS_XmlScriptParser;
  int ParseCleared(const lwos::xml::Node& element, int32_t* err);
};

class CLWSWS_XmlScriptTask final : public CLWSWS_XmlScriptNode {
 public:
  CLWSWS_XmlScriptTask() = default;
  ~CLWSWS_XmlScriptTask() override = default;
  void Reset() override;
  // The base parse; then a known `action` whose needs the header meets (a single-object action
  // without a name becomes its form for all objects), and `use`. Else err 48.
  int Parse(const lwos::xml::Node& element, int32_t* err) override;

  int32_t Action() const { return action_; }
  const char* Use() const { return use_; }
  int32_t cursor = -1;  // advanced by the host while an action for all objects works through them

 private:
  friend struct SLWSWS_XmlScriptParser;
  template <typename>
  friend class CLWSWS_ScriptNodeBlock;
  int ParseCleared(const lwos::xml::Node& element, int32_t* err);
  void TakeOver(CLWSWS_XmlScriptTask& other);

  int32_t action_ = 0;
  char use_[72] = {};
};

struct SLWSWS_XmlScriptParser {
  SLWSWS_XmlScriptParser();
  virtual ~SLWSWS_XmlScriptParser();
  SLWSWS_XmlScriptParser(const SLWSWS_XmlScriptParser&) = delete;
  SLWSWS_XmlScriptParser& operator=(const SLWSWS_XmlScriptParser&) = delete;

  // Loads a script file: 1 loaded; 0 with err 5 (empty path), 109 (not readable, or larger than
  // kMaxScriptBytes), 75 (not well-formed XML: the reason with its line goes to errorText, a
  // buffer of kScriptErrorTextUnits units), 43 (no memory), 48 or 13 (a bad node, see the
  // node classes and CheckUse). Every failure leaves the parser cleared.
  int Load(const char* path, char16_t* errorText, int32_t* err);
  // The same from a text already in memory (the path is kept as given).
  int LoadText(std::string_view text, const char* path, char16_t* errorText, int32_t* err);
  void Clear();

  // The first define whose name equals name, ignoring case; null for an empty or null name.
  const CLWSWS_XmlScriptDefine* FindDefine(const char* name) const;
  int FindDefineIndex(const char* name, int32_t* index) const;
  // 1 when the task's `use` is empty or names a define; 0 with err 13 (no such define) or 5
  // (no task).
  int CheckUse(const CLWSWS_XmlScriptTask* task, int32_t* err) const;

  // The parsed nodes in document order.
  std::span<const CLWSWS_XmlScriptTask> Tasks() const { return {taskNodes.get(), taskCount}; }
  std::span<const CLWSWS_XmlScriptDefine> Defines() const {
    return {defineNodes.get(), defineCount};
  }
  std::span<CLWSWS_XmlScriptTask> Tasks() { return {taskNodes.get(), taskCount}; }

  char path[260] = {};
  lw::SLWFileVersion version;
  lwos::xml::Document document;
  CLWSWS_ScriptNodeBlock<CLWSWS_XmlScriptTask> taskNodes;
  size_t taskCount = 0;
  CLWSWS_ScriptNodeBlock<CLWSWS_XmlScriptDefine> defineNodes;
  size_t defineCount = 0;
};

}  // namespace LWRunTimeEnvironement
