#include "platform/models/imported_scene.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "platform/os/dynlib.h"

namespace lwos::models {
namespace {

constexpr char kSceneMagic[4] = {'L', 'W', 'S', 'C'};
constexpr char kErrorMagic[4] = {'L', 'W', 'E', 'R'};
constexpr char kProgramName[] = "lw_model_importer";

// ---------------------------------------------------------------------------------------------
// The plain form

class Writer {
 public:
  explicit Writer(FILE* out) : out_(out) {}
  bool Put(const void* data, size_t bytes) {
    ok_ = ok_ && (bytes == 0 || std::fwrite(data, 1, bytes, out_) == bytes);
    return ok_;
  }
  bool Count(size_t n) {
    if (n > std::numeric_limits<uint32_t>::max()) ok_ = false;
    const uint32_t value = static_cast<uint32_t>(n);
    return Put(&value, 4);
  }
  template <typename T>
  bool Values(const std::vector<T>& values) {
    return Put(values.data(), values.size() * sizeof(T));
  }
  bool Done() { return ok_ && std::fflush(out_) == 0; }

 private:
  FILE* out_;
  bool ok_ = true;
};

class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : at_(bytes), left_(size) {}
  bool Get(void* data, size_t bytes) {
    if (bytes > left_) return false;
    if (bytes > 0) std::memcpy(data, at_, bytes);
    at_ += bytes;
    left_ -= bytes;
    return true;
  }
  // A count of items of itemBytes each that the bytes left can hold.
  bool Count(uint32_t* n, size_t itemBytes) {
    return Get(n, 4) && (itemBytes == 0 || *n <= left_ / itemBytes);
  }
  template <typename T>
  bool Values(std::vector<T>* values, size_t n) {
    if (n > left_ / sizeof(T)) return false;
    values->resize(n);
    return Get(values->data(), n * sizeof(T));
  }
  size_t Left() const { return left_; }

 private:
  const uint8_t* at_;
  size_t left_;
};

bool ReadMesh(Reader* in, ImportedMesh* mesh) {
  uint32_t vertices = 0, hasUv = 0, triangles = 0, otherFaces = 0;
  if (!in->Count(&vertices, 12) || !in->Get(&hasUv, 4) || !in->Count(&triangles, 12) ||
      !in->Get(&otherFaces, 4) || hasUv > 1 || otherFaces > 1) {
    return false;
  }
  mesh->otherFaces = otherFaces != 0;
  if (!in->Values(&mesh->positions, size_t{vertices} * 3) ||
      !in->Values(&mesh->uv, hasUv != 0 ? size_t{vertices} * 2 : 0) ||
      !in->Values(&mesh->triangles, size_t{triangles} * 3)) {
    return false;
  }
  for (const uint32_t index : mesh->triangles) {
    if (index >= vertices) return false;
  }
  return true;
}

// The nodes as a tree: every node but the root is the child of exactly one node listed before
// it, so that walking the children always ends.
bool ReadNodes(Reader* in, ImportedScene* scene) {
  uint32_t count = 0;
  if (!in->Count(&count, 4 + 64 + 8) || count == 0) return false;
  scene->nodes.resize(count);
  std::vector<bool> parented(count, false);
  for (uint32_t i = 0; i < count; ++i) {
    ImportedNode& node = scene->nodes[i];
    uint32_t nameBytes = 0, meshes = 0, children = 0;
    if (!in->Count(&nameBytes, 1)) return false;
    node.name.resize(nameBytes);
    if (!in->Get(node.name.data(), nameBytes) || !in->Get(node.transform, sizeof node.transform) ||
        !in->Count(&meshes, 4) || !in->Values(&node.meshes, meshes) || !in->Count(&children, 4) ||
        !in->Values(&node.children, children)) {
      return false;
    }
    for (const uint32_t child : node.children) {
      if (child <= i || child >= count || parented[child]) return false;
      parented[child] = true;
    }
    for (const uint32_t mesh : node.meshes) {
      if (mesh >= scene->meshes.size()) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The child process

// Reads the child's output until it ends, the deadline passes or it exceeds limit bytes.
enum class Outcome { kEnded, kTimedOut, kTooLarge, kFailed };

Outcome ReadAll(int fd, std::chrono::steady_clock::time_point deadline, uint64_t limit,
                std::vector<uint8_t>* bytes) {
  uint8_t buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Outcome::kTimedOut;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return Outcome::kFailed;
    if (ready <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return Outcome::kFailed;
    if (n == 0) return Outcome::kEnded;
    if (bytes->size() + static_cast<size_t>(n) > limit) return Outcome::kTooLarge;
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
}

// Waits for the child to end before the deadline; kills it (by its id) when it does not.
bool Reap(pid_t child, std::chrono::steady_clock::time_point deadline, bool killNow, int* status) {
  if (!killNow) {
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (handle >= 0) {
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{handle, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR) break;
      }
      close(handle);
    }
    // Without a process handle the output's end stands for the child's: it is leaving.
    const pid_t done = waitpid(child, status, handle >= 0 ? WNOHANG : 0);
    if (done == child) return true;
  }
  kill(child, SIGKILL);
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

std::atomic<uint32_t> defaultSeconds{ImportLimits{}.seconds};
std::atomic<uint64_t> defaultMemory{ImportLimits{}.memoryBytes};
std::atomic<uint64_t> defaultScene{ImportLimits{}.sceneBytes};

void SetLimit(int resource, uint64_t value) {
  const rlimit bound{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  setrlimit(resource, &bound);
}

}  // namespace

bool WriteImportedScene(const ImportedScene& scene, FILE* out) {
  Writer w(out);
  w.Put(kSceneMagic, 4);
  w.Count(scene.meshes.size());
  for (const ImportedMesh& mesh : scene.meshes) {
    const size_t vertices = mesh.VertexCount();
    const bool hasUv = mesh.uv.size() == vertices * 2 && vertices > 0;
    w.Count(vertices);
    w.Count(hasUv ? 1 : 0);
    w.Count(mesh.triangles.size() / 3);
    w.Count(mesh.otherFaces ? 1 : 0);
    w.Put(mesh.positions.data(), vertices * 3 * sizeof(float));
    if (hasUv) w.Values(mesh.uv);
    w.Put(mesh.triangles.data(), mesh.triangles.size() / 3 * 3 * sizeof(uint32_t));
  }
  w.Count(scene.nodes.size());
  for (const ImportedNode& node : scene.nodes) {
    w.Count(node.name.size());
    w.Put(node.name.data(), node.name.size());
    w.Put(node.transform, sizeof node.transform);
    w.Count(node.meshes.size());
    w.Values(node.meshes);
    w.Count(node.children.size());
    w.Values(node.children);
  }
  return w.Done();
}

bool WriteImportError(const std::string& message, FILE* out) {
  Writer w(out);
  w.Put(kErrorMagic, 4);
  w.Count(message.size());
  w.Put(message.data(), message.size());
  return w.Done();
}

bool ReadImportedScene(const uint8_t* bytes, size_t size, ImportedScene* scene,
                       std::string* error) {
  *scene = ImportedScene();
  Reader in(bytes, size);
  char magic[4];
  if (!in.Get(magic, 4)) return false;
  if (std::memcmp(magic, kErrorMagic, 4) == 0) {
    uint32_t length = 0;
    std::string message;
    if (!in.Count(&length, 1)) return false;
    message.resize(length);
    if (!in.Get(message.data(), length) || in.Left() != 0) return false;
    if (error != nullptr) *error = message;
    return false;
  }
  uint32_t meshes = 0;
  if (std::memcmp(magic, kSceneMagic, 4) != 0 || !in.Count(&meshes, 16)) return false;
  scene->meshes.resize(meshes);
  for (ImportedMesh& mesh : scene->meshes) {
    if (!ReadMesh(&in, &mesh)) return false;
  }
  return ReadNodes(&in, scene) && in.Left() == 0;
}

namespace detail {

bool RunImporter(const std::string& program, const std::string& path, unsigned steps,
                 ImportedScene* scene, std::string* error, const ImportLimits& limits) {
  *scene = ImportedScene();
  auto fail = [&](const std::string& why) {
    *scene = ImportedScene();
    if (error != nullptr) *error = why;
    return false;
  };
  if (access(program.c_str(), X_OK) != 0) return fail("no model importer at " + program);
  // A FIFO or device would hold the importer until its time is up: only regular files go to it.
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  const bool regular = file >= 0 && fstat(file, &st) == 0 && S_ISREG(st.st_mode);
  if (file >= 0) close(file);
  if (!regular) return fail("no regular file at " + path);
  const std::string stepText = std::to_string(steps & kAllImportSteps);
  char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                             const_cast<char*>(stepText.c_str()), nullptr};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail("no pipe for the model importer");
  const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Between fork and exec only async-signal-safe calls: everything is prepared above.
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    if (nothing >= 0) {
      dup2(nothing, STDIN_FILENO);
      dup2(nothing, STDERR_FILENO);
    }
    syscall(SYS_close_range, 3u, ~0u, 0u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space, so the limit is left to them there.
    SetLimit(RLIMIT_AS, limits.memoryBytes);
#endif
    // The processor limit's hard bound a second above it: at the soft bound the child gets
    // SIGXCPU, which is told as too long; at an equal hard bound the kernel sends SIGKILL
    // instead, which read as an abnormal end.
    const rlimit processor{static_cast<rlim_t>(limits.seconds),
                           static_cast<rlim_t>(limits.seconds) + 1};
    setrlimit(RLIMIT_CPU, &processor);
    SetLimit(RLIMIT_CORE, 0);
    execv(program.c_str(), arguments);
    _exit(127);
  }
  close(fds[1]);
  if (nothing >= 0) close(nothing);
  if (child < 0) {
    close(fds[0]);
    return fail("the model importer could not be started");
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
  std::vector<uint8_t> bytes;
  const Outcome outcome = ReadAll(fds[0], deadline, limits.sceneBytes, &bytes);
  close(fds[0]);
  int status = 0;
  const bool ended = Reap(child, deadline, outcome != Outcome::kEnded, &status);
  // The child's processor limit equals the time allowed: a child that spends it on the
  // processor ends by SIGXCPU, maybe before this side's clock runs out; it took too long too.
  const bool outOfTime = ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU;
  if (outcome == Outcome::kTimedOut || (!ended && outcome == Outcome::kEnded) || outOfTime) {
    return fail("the model importer took longer than " + std::to_string(limits.seconds) + " s on " +
                path);
  }
  if (outcome == Outcome::kTooLarge) return fail("the model importer's scene is too large");
  if (!ended || !WIFEXITED(status)) {
    return fail("the model importer ended abnormally on " + path);
  }
  // A whole scene counts whatever the exit code (a leak checker's, say) says.
  std::string message;
  if (!ReadImportedScene(bytes.data(), bytes.size(), scene, &message)) {
    return fail(message.empty() ? "the model importer gave no scene for " + path : message);
  }
  return true;
}

}  // namespace detail

void SetDefaultImportLimits(const ImportLimits& limits) {
  defaultSeconds = limits.seconds;
  defaultMemory = limits.memoryBytes;
  defaultScene = limits.sceneBytes;
}

bool ImportModelScene(const std::string& path, unsigned steps, ImportedScene* scene,
                      std::string* error) {
  ImportLimits limits;
  limits.seconds = defaultSeconds;
  limits.memoryBytes = defaultMemory;
  limits.sceneBytes = defaultScene;
  return ImportModelScene(path, steps, scene, error, limits);
}

bool ImportModelScene(const std::string& path, unsigned steps, ImportedScene* scene,
                      std::string* error, const ImportLimits& limits) {
  // The program stands beside the library (or program) that holds this code.
  const std::string self =
      lwos::GetModuleFileNameOfAddress(reinterpret_cast<const void*>(&SetDefaultImportLimits));
  const size_t slash = self.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  return detail::RunImporter(folder + "/" + kProgramName, path, steps, scene, error, limits);
}

}  // namespace lwos::models
