#pragma once
// Whether a channel takes a buffer of some type: a typed channel's wrong type does not compile,
// which these concepts tell without failing the build.
#include "core/agents/data_set.h"
#include "core/agents/subscription_link.h"

namespace LWRunTimeEnvironement::testing {

template <typename Channel, typename Buffer>
concept DataSetReads = requires(CLWDataSet* d, CLWAgent* a, Channel c, Buffer* b) {
  d->ReadLocked(a, c, b);
};
template <typename Channel, typename Buffer>
concept DataSetWrites = requires(CLWDataSet* d, CLWAgent* a, Channel c, const Buffer* b) {
  d->WriteLocked(a, c, b);
};
template <typename Channel, typename Buffer>
concept LinkReads = requires(CLWInterOb* l, Channel c, Buffer* b) {
  l->Read(c, b);
};
template <typename Channel, typename Buffer>
concept LinkWrites = requires(CLWInterOb* l, Channel c, const Buffer* b) {
  l->Write(c, b);
};

// Reads only into Read, writes only from Write, on the data set and on a link alike.
template <typename Channel, typename Read, typename Write, typename Other>
concept TakesOnly =
    DataSetReads<Channel, Read> && LinkReads<Channel, Read> && DataSetWrites<Channel, Write> &&
    LinkWrites<Channel, Write> && !DataSetReads<Channel, Other> &&
    !LinkReads<Channel, Other> && !DataSetWrites<Channel, Other> && !LinkWrites<Channel, Other>;

}  // namespace LWRunTimeEnvironement::testing
