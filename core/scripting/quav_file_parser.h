#pragma once
// Installation files ("quav.ini", an XML document whatever its extension): a finished
// projection installation described for scripts, with a working folder, the screen's geometry,
// the views (what content is shown where), the units (devices with a network address) and the
// assignments that tie a view to a target display and a unit. Scripts refer to its entries
// through variables: "$", the installation name, "$", tokens separated by "$", and a closing
// "$" ($hall$assign$left$, $hall$geometry$matrix$).
//
// The outputs' user names and passwords are data of the installation: they are stored as read
// and never written, logged or shown.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "platform/xml/xml_dom.h"

namespace lw {

struct SLWQUAV_View {
  char name[72];
  char pose[260];     // a file
  char content[260];  // a file
};

struct SLWQUAV_Unit {
  int32_t master;
  char name[72];
  char mac[72];
  char ip[72];
  int32_t port;
};

struct SLWQUAV_Output {
  SLWQUAV_Unit unit;
  char username[72];
  char password[72];
};

inline constexpr int32_t kQuavTargetNone = 5;

struct SLWQUAV_Assign {
  SLWQUAV_View view;  // a copy of the view it names
  char16_t targetName[72];
  int32_t targetKind;     // sd 0, file 1, camera 2, dc 3, sc 4, 5 none
  SLWQUAV_Unit unit;      // the unit it names, zero when none
  SLWQUAV_Output output;  // the output named as the view, zero when none
};

bool IsCompleteView(const SLWQUAV_View& view);
bool IsCompleteUnit(const SLWQUAV_Unit& unit);
bool IsValidAssign(const SLWQUAV_Assign& assign);

// "sd" 0, "file" 1, "camera" 2, "dc" 3, "sc" 4 ignoring case; anything else (and null) 5.
int32_t LookupTargetKind(const char16_t* text);

// Skips "$" from the cursor and copies the characters up to the next "$" into out (terminated),
// leaving the cursor on that "$". 0 when the text ends first or the token does not fit.
int NextVariableToken(size_t* cursor, const char* text, size_t length, char* out, size_t outSize);

}  // namespace lw

namespace LWRunTimeEnvironement {

class CLWSWS_INI_FileParserBase {
 public:
  CLWSWS_INI_FileParserBase();
  virtual ~CLWSWS_INI_FileParserBase();
  CLWSWS_INI_FileParserBase(const CLWSWS_INI_FileParserBase&) = delete;
  CLWSWS_INI_FileParserBase& operator=(const CLWSWS_INI_FileParserBase&) = delete;

  // Unloaded, path and present bits emptied; the name stays.
  virtual void Reset();
  virtual void Clear();
  virtual int Complete();
  // Resets and keeps the path: 1; 0 with err 5 for an empty path.
  virtual int Load(const char* filePath, int32_t* err);
  // A pointer into the parser for a variable without its installation name; null and 0 here.
  virtual int ResolveVariable(const void** out, const char* text, size_t length);

  int32_t bConstructed = 0;
  int32_t bLoaded = 0;
  char path[260] = {};
  int32_t fPresent = 0;  // bit 0 a working folder was read, bit 1 a geometry
  char name[72] = {};    // the name scripts refer to the file by
  CLWSWS_INI_FileParserBase* next = nullptr;
  CLWSWS_INI_FileParserBase* previous = nullptr;
};

class CLWSWS_QUAV_FileParser : public CLWSWS_INI_FileParserBase {
 public:
  CLWSWS_QUAV_FileParser();
  ~CLWSWS_QUAV_FileParser() override;

  void Reset() override;  // lists emptied, their storage kept
  void Clear() override;  // lists emptied and freed
  // Completes relative paths against the working folder; 0 when not loaded or when the folder
  // has no room for its separator.
  int Complete() override;
  // 1 loaded; 0 with err 5 (empty path), 109 (not readable), 75 (not well-formed XML) or 43
  // (no memory). Incomplete records are skipped.
  int Load(const char* filePath, int32_t* err) override;
  // $assign$<view>$ (an SLWQUAV_Assign), $assigns$ (the SLWArray of them), $geometry$model$ and
  // $geometry$matrix$ (the texts); the first token ignoring case.
  int ResolveVariable(const void** out, const char* text, size_t length) override;

  const lw::SLWQUAV_View* FindQuavView(const char* viewName) const;
  const lw::SLWQUAV_Output* FindQuavOutput(const char* outputName) const;
  const lw::SLWQUAV_Assign* FindQuavAssign(const char* viewName) const;
  // The WB units, then the CTRL units, then the outputs; 0 with a zeroed record when none.
  int FindQuavUnit(const char* unitName, lw::SLWQUAV_Unit* out) const;

  char directory[260] = {};
  char model[260] = {};
  char matrix[260] = {};
  lw::SLWArray<lw::SLWQUAV_View> views;
  lw::SLWArray<lw::SLWQUAV_Unit> wbUnits;
  lw::SLWArray<lw::SLWQUAV_Unit> ctrlUnits;
  lw::SLWArray<lw::SLWQUAV_Output> outputs;
  lw::SLWArray<lw::SLWQUAV_Assign> assigns;

 private:
  int LoadDocument(const lwos::xml::Document& document, int32_t* err);
};

// Resolves a script variable through a host's list of installation files: the first token
// names the file (the first in the list with that name, compared exactly), whose
// ResolveVariable takes the rest from the "$" that ends the token. 1 with the pointer, else 0.
int ResolveInstallationVariable(const CLWSWS_INI_FileParserBase* head, const char* text,
                                const void** out);

}  // namespace LWRunTimeEnvironement

namespace lw {
struct SLWSWS_ScriptSourceTarget;

// The source and target of a presenter from an assignment of a loaded installation file: the
// view's content as a file source, the assignment's target, and the unit's ip when the unit is
// complete. IsValidSourceTarget; 0 without a loaded parser, a text or an assignment.
int FillSourceTargetFromAssignment(LWRunTimeEnvironement::CLWSWS_QUAV_FileParser* parser,
                                   const char* text, size_t length,
                                   SLWSWS_ScriptSourceTarget* record);
}  // namespace lw
