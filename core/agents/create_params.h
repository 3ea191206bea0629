#pragma once
// Create parameters of an agent (CLWAgentCreateParam) and the helpers with which agents and data
// sets accept a parameter object of their own class only.
//
// Every concrete parameter class sets its type number (kType) in its constructor. A created
// agent refuses an object of another type with error 3 (AcceptParam); the data sets refuse one
// without an error number (ParamOfType). The concrete classes are grouped by what they create:
// scheduler_params.h, process_agent_params.h, interface_agent_params.h, data_set_params.h.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/agents/entity.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWDataSet;

using DataSetPointerArray = lw::SLWArray<CLWDataSet*, lw::ZeroFilledValues<CLWDataSet*>>;
using NotifyParamArray = lw::SLWArray<SLWNotifyParam>;

// Create parameters of an agent. The creator fills the class's own fields, CLWAgent::InitAgentParam
// fills name, core object, entity id, time-out and parent. Data sets to subscribe to at creation
// go into vSubscribeSets with one notification record each in vNotifyParams.
class CLWAgentCreateParam : public CLWParam {
 public:
  DataSetPointerArray vSubscribeSets;
  NotifyParamArray vNotifyParams;  // one per data set, room for 5 at first
  CLWAgent* pParent = nullptr;
  // Handed to an interface agent's controller stack; also the peer value with which the factory
  // attaches a new interface agent to its creator.
  int32_t fControllerFlags = 0;

  // Kind 0 (agent), entity-lock flag 0.
  CLWAgentCreateParam();
  ~CLWAgentCreateParam() override;

  // Full reset of the whole object.
  int Reset() override { return Reset(true); }
  // Empties both arrays (their room stays), entity-lock flag, parent and controller flags 0; with
  // full also the CLWParam defaults, which set the entity-lock flag to 1 again, so IsValid
  // refuses the object until the creator clears it. 1.
  virtual int Reset(bool full);
  // True (1) when the entity id is not -1, the halt-event flag is set, the entity-lock flag is
  // clear, the core object is set and both arrays have the same count.
  int IsValid() override;

 protected:
  // Ends a concrete class's Reset: the base part too when full. 1.
  int ResetBase(bool full) {
    if (full) CLWAgentCreateParam::Reset(true);
    return 1;
  }
};

// How a field check refuses a parameter: the error number goes into its error word; -1.
inline int RefuseParam(CLWParam& param, int error) {
  param.error = error;
  return -1;
}

// True when param is given and carries the type number.
inline bool IsParamOfType(const CLWParam* param, int32_t type) {
  return param != nullptr && param->paramType == type;
}

// The parameter object as its concrete class P when its type number is P::kType, else null.
template <typename P>
P* ParamOfType(CLWParam* param) {
  return IsParamOfType(param, P::kType) ? static_cast<P*>(param) : nullptr;
}

// As ParamOfType, for the agents: a parameter of another type gets error 3.
template <typename P>
P* AcceptParam(CLWParam* param) {
  P* accepted = ParamOfType<P>(param);
  if (accepted == nullptr && param != nullptr) param->error = lw::kErrWrongParameterType;
  return accepted;
}

// Names an instance "<base>_<id>" in the parameter's name field. 1; 0 for a missing parameter
// or base name; -1 when the name would not fit 72 characters with its terminator. On 0 and -1
// the name is left as it was.
int NameInstance(CLWParam* param, const char* base, int32_t id);

// Copies text with its terminator into a fixed field of Size characters. False (field unchanged)
// when text is null or does not fit.
template <size_t Size>
bool CopyFixedText(char (&field)[Size], const char* text) {
  if (text == nullptr) return false;
  const size_t length = strnlen(text, Size);
  if (length >= Size) return false;
  std::memcpy(field, text, length);
  std::memset(field + length, 0, Size - length);
  return true;
}

// Runs copy (returning true on success) and turns exhausted memory into false.
template <typename F>
bool CopyOrFail(F&& copy) noexcept {
  try {
    return copy();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace LWRunTimeEnvironement
