// The boolean operation of the surface service. The inputs are checked here; the intersection
// and classification run in a worker process, because the library asserts (and so aborts) on
// some degenerate inputs. The worker sends the result back through a pipe as vertices and
// triangles; the host never waits for it longer than the service's time-out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Daz_GTS.h"
#include "Defines/UsefulDefines.h"

namespace {

constexpr uint32_t kMagic = 0x42535447;  // "GTSB"
constexpr uint32_t kEnd = 0x444E4547;    // "GEND"
constexpr int32_t kDone = 0;
constexpr int32_t kOpenCurve = 1;
// Far above any scene's surface; a longer answer is not a result.
constexpr size_t kMaxAnswer = size_t(1) << 30;

void Refuse(const std::string& why) { ShowDebugMessage(("GTS: boolean operation refused: " + why).c_str(), 1); }
void Fail(const std::string& why) { ShowDebugMessage(("GTS: boolean operation failed: " + why).c_str(), 1); }

// Why a surface does not bound a solid, or "" when it does. The self-intersection test is
// for inputs only: the slivers along a result's seam can make it answer yes.
std::string Unfit(GtsSurface* s, bool input = true) {
  if (!gts_surface_is_closed(s)) return "is not closed";
  if (!gts_surface_is_manifold(s)) return "is not manifold";
  if (!gts_surface_is_orientable(s)) return "is not orientable";
  if (!input) return "";
  if (GtsSurface* crossing = gts_surface_is_self_intersecting(s)) {
    gts_object_destroy(GTS_OBJECT(crossing));
    return "intersects itself";
  }
  return "";
}

using gtswalk::Faces;

GtsVertex* AnyVertex(GtsSurface* s) {
  std::vector<GtsVertex*> vertices = gtswalk::Vertices(s);
  return vertices.empty() ? nullptr : vertices[0];
}

// Worker side: the answer, written whole or not at all.
class Answer {
 public:
  void Put(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    _bytes.insert(_bytes.end(), p, p + n);
  }
  void PutU32(uint32_t v) { Put(&v, 4); }
  void Face(GtsFace* face, bool reverse) {
    GtsVertex *a, *b, *c;
    gts_triangle_vertices(GTS_TRIANGLE(face), &a, &b, &c);
    if (reverse) std::swap(b, c);
    for (GtsVertex* v : {a, b, c}) {
      auto found = _index.emplace(v, static_cast<uint32_t>(_vertices.size()));
      if (found.second) _vertices.push_back(v);
      _triangles.push_back(found.first->second);
    }
  }
  bool Send(int fd, int32_t status) {
    PutU32(kMagic);
    Put(&status, 4);
    PutU32(static_cast<uint32_t>(_vertices.size()));
    for (GtsVertex* v : _vertices) {
      const double xyz[3] = {GTS_POINT(v)->x, GTS_POINT(v)->y, GTS_POINT(v)->z};
      Put(xyz, sizeof(xyz));
    }
    PutU32(static_cast<uint32_t>(_triangles.size() / 3));
    if (!_triangles.empty()) Put(_triangles.data(), _triangles.size() * 4);
    PutU32(kEnd);
    size_t sent = 0;
    while (sent < _bytes.size()) {
      const ssize_t n = write(fd, _bytes.data() + sent, _bytes.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  std::vector<uint8_t> _bytes;
  std::unordered_map<GtsVertex*, uint32_t> _index;
  std::vector<GtsVertex*> _vertices;
  std::vector<uint32_t> _triangles;
};

// In the worker: the faces of each input in its class's region of the other.
void Work(GtsSurface* first, GtsSurface* second, GtsBooleanOperation firstClass, GtsBooleanOperation secondClass,
          int fd) {
  // The faces of an inside region face the other way once they bound the result with faces of
  // an outside region (the hole of a difference).
  const bool reverseFirst = firstClass == GTS_1_IN_2 && secondClass == GTS_2_OUT_1;
  const bool reverseSecond = secondClass == GTS_2_IN_1 && firstClass == GTS_1_OUT_2;
  Answer answer;
  const bool firstEmpty = gts_surface_face_number(first) == 0;
  const bool secondEmpty = gts_surface_face_number(second) == 0;
  GNode* firstTree = firstEmpty ? nullptr : gts_bb_tree_surface(first);
  GNode* secondTree = secondEmpty ? nullptr : gts_bb_tree_surface(second);
  GtsSurfaceInter* crossing = nullptr;
  if (firstTree && secondTree)
    crossing = gts_surface_inter_new(gts_surface_inter_class(), first, second, firstTree, secondTree, FALSE, FALSE);
  if (!crossing || !crossing->edges) {
    // Nothing crosses: each input lies wholly inside or outside the other; an empty one is outside.
    const bool firstInside = firstTree && secondTree &&
                             gts_point_is_inside_surface(GTS_POINT(AnyVertex(first)), secondTree, FALSE);
    const bool secondInside = firstTree && secondTree &&
                              gts_point_is_inside_surface(GTS_POINT(AnyVertex(second)), firstTree, FALSE);
    if ((firstClass == GTS_1_IN_2) == firstInside)
      for (GtsFace* f : Faces(first)) answer.Face(f, reverseFirst);
    if ((secondClass == GTS_2_IN_1) == secondInside)
      for (GtsFace* f : Faces(second)) answer.Face(f, reverseSecond);
    answer.Send(fd, kDone);
    return;
  }
  gboolean closed = TRUE;
  if (!gts_surface_inter_check(crossing, &closed) || !closed) {
    answer.Send(fd, kOpenCurve);
    return;
  }
  for (int side = 0; side < 2; ++side) {
    GtsSurface* part = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(), gts_vertex_class());
    gts_surface_inter_boolean(crossing, part, side == 0 ? firstClass : secondClass);
    for (GtsFace* f : Faces(part)) answer.Face(f, side == 0 ? reverseFirst : reverseSecond);
  }
  answer.Send(fd, kDone);
}

// Host side: reads what the worker sends until it closes the pipe or the deadline passes.
enum class Ending { Answered, TimedOut, Broken };

Ending ReadAnswer(int fd, std::chrono::steady_clock::time_point deadline, std::vector<uint8_t>& bytes) {
  uint8_t chunk[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Ending::TimedOut;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Ending::Broken;
    if (ready == 0) continue;
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return Ending::Broken;
    if (n == 0) return Ending::Answered;
    if (bytes.size() + static_cast<size_t>(n) > kMaxAnswer) return Ending::Broken;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

// Waits for the worker to end until the deadline, then ends it; it is always reaped.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& killed) {
  int status = 0;
  killed = false;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
    if (std::chrono::steady_clock::now() >= deadline) break;
    pollfd none{-1, 0, 0};
    poll(&none, 0, 5);
  }
  kill(pid, SIGKILL);
  killed = true;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : _bytes(bytes) {}
  bool Get(void* out, size_t n) {
    if (_bytes.size() - _at < n) return false;
    std::memcpy(out, _bytes.data() + _at, n);
    _at += n;
    return true;
  }
  bool U32(uint32_t& v) { return Get(&v, 4); }
  size_t Left() const { return _bytes.size() - _at; }

 private:
  const std::vector<uint8_t>& _bytes;
  size_t _at = 0;
};

// The worker's answer as a new surface of the first input's classes; null when it is not whole.
GtsSurface* Rebuild(const std::vector<uint8_t>& bytes, GtsSurface* like) {
  Reader in(bytes);
  uint32_t magic = 0, vertexCount = 0, triangleCount = 0, end = 0;
  int32_t status = -1;
  if (!in.U32(magic) || magic != kMagic || !in.Get(&status, 4)) return Fail("incomplete result"), nullptr;
  if (status == kOpenCurve) return Fail("the intersection is not a closed curve"), nullptr;
  if (status != kDone || !in.U32(vertexCount) || in.Left() / 24 < vertexCount)
    return Fail("incomplete result"), nullptr;
  std::vector<double> xyz(size_t(vertexCount) * 3);
  if (vertexCount) in.Get(xyz.data(), xyz.size() * sizeof(double));
  if (!in.U32(triangleCount) || in.Left() / 12 < triangleCount) return Fail("incomplete result"), nullptr;
  std::vector<uint32_t> corners(size_t(triangleCount) * 3);
  if (triangleCount) in.Get(corners.data(), corners.size() * 4);
  if (!in.U32(end) || end != kEnd || in.Left() != 0) return Fail("incomplete result"), nullptr;
  for (uint32_t c : corners)
    if (c >= vertexCount) return Fail("incomplete result"), nullptr;

  GtsSurface* result = gts_surface_new(GTS_SURFACE_CLASS(GTS_OBJECT(like)->klass), like->face_class,
                                       like->edge_class, like->vertex_class);
  std::vector<GtsVertex*> vertices(vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i)
    vertices[i] = gts_vertex_new(result->vertex_class, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  for (uint32_t t = 0; t < triangleCount; ++t)
    Daz_GTS::AddTriangle(result, vertices[corners[3 * t]], vertices[corners[3 * t + 1]], vertices[corners[3 * t + 2]]);
  // Vertices that no face took (none in a whole answer) would leak.
  for (GtsVertex* v : vertices)
    if (!v->segments) gts_object_destroy(GTS_OBJECT(v));
  return result;
}

}  // namespace

GtsSurface* Daz_GTS::ApplyBooleanOperation(GtsSurface* first, GtsSurface* second, GtsBooleanOperation firstClass,
                                           GtsBooleanOperation secondClass) {
  if (!first || !second) return nullptr;
  if (first == second) return Refuse("the first and the second surface are the same surface"), nullptr;
  if ((firstClass != GTS_1_OUT_2 && firstClass != GTS_1_IN_2) ||
      (secondClass != GTS_2_OUT_1 && secondClass != GTS_2_IN_1))
    return Refuse("the region classes do not name the first and the second surface"), nullptr;
  for (int i = 0; i < 2; ++i) {
    const std::string why = Unfit(i == 0 ? first : second);
    if (!why.empty()) return Refuse(std::string(i == 0 ? "the first" : "the second") + " surface " + why), nullptr;
  }

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return Fail("no pipe to a worker"), nullptr;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return Fail("no worker process"), nullptr;
  }
  if (pid == 0) {
    close(pipeEnds[0]);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGPIPE, SIG_IGN);
    if (_workerHook) _workerHook();
    Work(first, second, firstClass, secondClass, pipeEnds[1]);
    _exit(0);
  }
  close(pipeEnds[1]);
  // Not a number or negative: no time at all; at most a day.
  const double seconds = _booleanTimeout > 0 ? std::min(static_cast<double>(_booleanTimeout), 86400.0) : 0.0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<uint8_t> bytes;
  const Ending ending = ReadAnswer(pipeEnds[0], deadline, bytes);
  close(pipeEnds[0]);
  bool killed = false;
  const int status = Reap(pid, ending == Ending::Answered ? deadline : std::chrono::steady_clock::now(), killed);
  if (ending == Ending::TimedOut || (killed && ending == Ending::Answered))
    return Fail(FormatString("no answer within %g s", _booleanTimeout)), nullptr;
  if (WIFSIGNALED(status) && !killed)
    return Fail(FormatString("the worker was ended by signal %d", WTERMSIG(status))), nullptr;
  if (ending != Ending::Answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Fail("incomplete result"), nullptr;
  GtsSurface* result = Rebuild(bytes, first);
  // Faces that touch in a plane can leave the library's classification ambiguous: a result that
  // does not bound a solid is not one.
  if (result && gts_surface_face_number(result) > 0 && !Unfit(result, false).empty()) {
    Fail("the result " + Unfit(result, false) + " (the inputs touch where they meet?)");
    gts_object_destroy(GTS_OBJECT(result));
    return nullptr;
  }
  return result;
}
