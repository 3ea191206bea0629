// A host program of the process interface, for the end-to-end tests: it makes the mapping with
// its 208-byte header, the five named events and a task buffer in its own memory, and drives the
// core by the commands it reads from standard input, one a line, answering each on standard
// output:
//   member <type> <size>          appends a zeroed member to the task buffer being built
//   word <member> <offset> <v>    writes a 32-bit word into a member
//   text <member> <offset> <s>    writes a terminated text into a member
//   buffer [none|unreadable]      publishes the built buffer (or none, or an address that is
//                                 not mapped) in the header             -> "buffer <size>"
//   task <task> <value>           writes a task and sets the request event -> "sent"
//   using <type>                  writes how the host uses the core (2: it owns the front end,
//                                 hidden), read when the core connects  -> "ok"
//   hold <task>                   takes the header lock, writes the task and sets the request
//                                 event, and keeps the lock                -> "held"
//   give                          gives the header lock back             -> "given"
//   lock <ms>                     takes the header lock (and keeps it) -> "locked" or "timeout"
//   stopped <ms>                  waits for the stop event              -> "stopped" or "timeout"
//   wait <ms>                     waits for the done event -> "done <result> <step> <percent>"
//   progress <ms>                 waits for the progress event -> "progress <step> <value> <%>"
//   dump <member>                 the member's bytes in hex, as the core may have answered
//   exit                          removes the names and ends
// Usage: lw_ipc_host <name> <task at connection> [<suffix of an event not to make, as
// "-progress">]; prints "ready <pid>" once everything exists.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ipc/host_process.h"
#include "platform/ipc/named_event.h"
#include "platform/ipc/shared_mapping.h"
#include "platform/os/sync.h"

namespace {

// The header as the core reads it (little-endian, packed to 4).
#pragma pack(push, 4)
struct Header {
  int32_t size, hostProcessId, task, taskValue, step, stepValue, percent, result, usingType;
  char names[5][32];
  uint64_t bufferAddress;
  uint32_t bufferSize;
};
#pragma pack(pop)
static_assert(sizeof(Header) == 208);

const char* const kSuffixes[5] = {"-lock", "-request", "-done", "-progress", "-stop"};

struct Member {
  int32_t type;
  std::vector<uint8_t> bytes;
};

struct Host {
  std::string name;
  lwos::SharedView view;
  Header* header = nullptr;
  lwos::HANDLE events[5] = {};
  std::vector<Member> members;
  std::vector<uint8_t> buffer;
  std::vector<size_t> offsets;  // of each member in buffer

  lwos::HANDLE Lock() const { return events[0]; }
  void Take() const { lwos::WaitForSingleObject(Lock(), 0xFFFFFFFFu); }
  void Give() const { lwos::SetEvent(Lock()); }
};

void Build(Host& h) {
  const auto n = static_cast<uint32_t>(h.members.size());
  const size_t table = 4 + size_t{8} * n;
  size_t offset = n <= 1 ? 12 : table;
  h.buffer.assign(offset, 0);
  std::memcpy(h.buffer.data(), &n, 4);
  h.offsets.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const auto size = static_cast<uint32_t>(h.members[i].bytes.size());
    std::memcpy(h.buffer.data() + 4 + 8 * i, &size, 4);
    std::memcpy(h.buffer.data() + 8 + 8 * i, &h.members[i].type, 4);
    h.offsets.push_back(h.buffer.size());
    h.buffer.insert(h.buffer.end(), h.members[i].bytes.begin(), h.members[i].bytes.end());
  }
}

void Publish(Host& h, const std::string& kind) {
  h.Take();
  if (kind == "none") {
    h.header->bufferAddress = 0;
    h.header->bufferSize = 0;
  } else if (kind == "unreadable") {
    h.header->bufferAddress = 16;  // the first page is never mapped
    h.header->bufferSize = 64;
  } else {
    Build(h);
    h.header->bufferAddress = reinterpret_cast<uintptr_t>(h.buffer.data());
    h.header->bufferSize = static_cast<uint32_t>(h.buffer.size());
  }
  const uint32_t size = h.header->bufferSize;
  h.Give();
  std::printf("buffer %u\n", size);
}

bool Serve(Host& h, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "member") {
    Member m{};
    size_t size = 0;
    in >> m.type >> size;
    m.bytes.assign(size, 0);
    h.members.push_back(std::move(m));
    std::printf("ok\n");
  } else if (command == "word" || command == "text") {
    size_t index = 0;
    size_t offset = 0;
    in >> index >> offset;
    if (index >= h.members.size()) {
      std::printf("bad\n");
    } else if (command == "word") {
      int32_t value = 0;
      in >> value;
      if (offset + 4 <= h.members[index].bytes.size()) {
        std::memcpy(h.members[index].bytes.data() + offset, &value, 4);
      }
      std::printf("ok\n");
    } else {
      std::string text;
      in >> text;
      if (offset + text.size() < h.members[index].bytes.size()) {
        std::memcpy(h.members[index].bytes.data() + offset, text.c_str(), text.size() + 1);
      }
      std::printf("ok\n");
    }
  } else if (command == "buffer") {
    std::string kind;
    in >> kind;
    Publish(h, kind);
  } else if (command == "task") {
    int32_t task = 0;
    int32_t value = 0;
    in >> task >> value;
    h.Take();
    h.header->task = task;
    h.header->taskValue = value;
    h.Give();
    lwos::SetEvent(h.events[1]);
    std::printf("sent\n");
  } else if (command == "using") {
    int32_t type = 0;
    in >> type;
    h.Take();
    h.header->usingType = type;
    h.Give();
    std::printf("ok\n");
  } else if (command == "hold") {
    int32_t task = 0;
    in >> task;
    h.Take();
    h.header->task = task;
    lwos::SetEvent(h.events[1]);
    std::printf("held\n");
  } else if (command == "give") {
    h.Give();
    std::printf("given\n");
  } else if (command == "lock") {
    uint32_t ms = 0;
    in >> ms;
    std::printf(lwos::WaitForSingleObject(h.Lock(), ms) == lwos::WAIT_OBJECT_0 ? "locked\n"
                                                                               : "timeout\n");
  } else if (command == "stopped") {
    uint32_t ms = 0;
    in >> ms;
    std::printf(lwos::WaitForSingleObject(h.events[4], ms) == lwos::WAIT_OBJECT_0 ? "stopped\n"
                                                                                  : "timeout\n");
  } else if (command == "wait" || command == "progress") {
    uint32_t ms = 0;
    in >> ms;
    const lwos::HANDLE event = h.events[command == "wait" ? 2 : 3];
    if (lwos::WaitForSingleObject(event, ms) != lwos::WAIT_OBJECT_0) {
      std::printf("timeout\n");
    } else {
      h.Take();
      const Header seen = *h.header;
      h.Give();
      if (command == "wait") {
        std::printf("done %d %d %d\n", seen.result, seen.step, seen.percent);
      } else {
        std::printf("progress %d %d %d\n", seen.step, seen.stepValue, seen.percent);
      }
    }
  } else if (command == "dump") {
    size_t index = 0;
    in >> index;
    std::string hex;
    if (index < h.offsets.size()) {
      char digits[3];
      for (size_t i = 0; i < h.members[index].bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", h.buffer[h.offsets[index] + i]);
        hex += digits;
      }
    }
    std::printf("dump %s\n", hex.c_str());
  } else if (command == "exit") {
    return false;
  } else {
    std::printf("unknown\n");
  }
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Host h;
  h.name = argv[1];
  const int32_t initialTask = std::atoi(argv[2]);
  const std::string missing = argc > 3 ? argv[3] : "";
  h.view = lwos::CreateSharedMapping(h.name.c_str(), sizeof(Header));
  if (h.view.data == nullptr) return 3;
  h.header = static_cast<Header*>(h.view.data);
  for (int i = 0; i < 5; ++i) {
    const std::string event = h.name + kSuffixes[i];
    std::snprintf(h.header->names[i], sizeof h.header->names[i], "%s", event.c_str());
    if (missing == kSuffixes[i]) continue;  // named in the header, never made
    h.events[i] = lwos::CreateNamedEvent(event.c_str());
    if (h.events[i] == nullptr) return 4;
  }
  h.header->hostProcessId = static_cast<int32_t>(lwos::GetCurrentProcessId());
  h.header->task = initialTask;
  h.header->size = 208;
  // At connection with task 1 the core gives the header lock free; otherwise it is free now.
  if (initialTask != 1) h.Give();
  std::printf("ready %u\n", lwos::GetCurrentProcessId());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line) && Serve(h, line)) {
  }
  for (int i = 0; i < 5; ++i) {
    if (h.events[i] == nullptr) continue;
    lwos::RemoveNamedEvent((h.name + kSuffixes[i]).c_str());
    lwos::CloseHandle(h.events[i]);
  }
  lwos::UnmapSharedView(&h.view);
  lwos::RemoveSharedMapping(h.name.c_str());
  return 0;
}
