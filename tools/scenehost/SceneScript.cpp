/*
 * Runs a small line-based scene language: it checks the text, builds and fills channels from it,
 * drives frames and prints results. Parse splits each line into words, collects the errors and
 * sorts good lines into general, show and wait statements. Apply then carries out the general ones
 * in file order, so a line can name channels that the scene already had or that an earlier line
 * made. RunFrame, FinishFrames, Wait and Show work from what Apply left: the name table, the call
 * lists, the pictures and the drawing. The apply steps read numbers again without testing the
 * result, so they depend on Parse having accepted the statements.
 */
#include "SceneScript.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "BuiltinChannels.h"
#include "DeviceChannels.h"
#include "Probes.h"
#include "SceneFiles.h"
#include "ValueReader.h"
#include "d3d9software.h"
#include "d3dx9tex.h"

namespace {

// The scene host's probe: a value that counts how often it was called, so a scene can show
// which trigger links fired. A worker thread may call it while the host thread reads it
// (wait), so the count is atomic.
class CallCounter : public Daz_FloatChannel {
 public:
  void CallChannel() override {
    float count = _count.load();
    // A failed exchange puts the current value into `count`, so the empty loop retries with a
    // fresh number. A separate load and store could lose a call made by another thread in between.
    while (!_count.compare_exchange_weak(count, count + 1.0f)) {
    }
  }
  float GetFloat() override { return _count.load(); }
  void SetFloat(float value) override { _count.store(value); }

 private:
  std::atomic<float> _count{0.0f};
};

// The argument counts leave out the keyword itself; `usage` is what the user sees when the count
// is wrong.
struct Syntax {
  const char* keyword;
  size_t minArgs;
  size_t maxArgs;
  const char* usage;
};

// Parse refuses a keyword that is not listed here. The table bounds only the number of words:
// "device" with three arguments passes it and is refused by ReadDrawing. A new general statement
// also needs a branch in ApplyOne, or applying it ends in an error.
const Syntax kSyntax[] = {
    {"channel", 2, 2, "channel NAME TYPE"},
    {"float", 2, 2, "float NAME VALUE"},
    {"vector", 4, 4, "vector NAME X Y Z"},
    {"text", 2, 2, "text NAME TEXT"},
    {"wtext", 2, 2, "wtext NAME TEXT"},
    {"matrix", 17, 17, "matrix NAME M11 M12 M13 M14 M21 ... M44"},
    {"setting", 4, 1000000, "setting NAME TAG int|float|text VALUE [TAG KIND VALUE]..."},
    {"link", 3, 4, "link PARENT LINK CHILD [POSITION]"},
    {"call", 1, 1000000, "call NAME..."},
    {"group", 2, 1000000, "group NAME CHANNEL..."},
    {"at", 2, 1000000, "at FRAME NAME..."},
    {"frames", 1, 1, "frames COUNT"},
    {"show", 2, 2, "show NAME float|vector|text|wtext|matrix|name"},
    {"wait", 2, 3, "wait NAME VALUE [SECONDS]"},
    {"device", 2, 5, "device WIDTH HEIGHT [R G B]"},
    {"camera", 7, 7, "camera EX EY EZ AX AY AZ FOVY"},
    {"screen", 1, 1000000, "screen FILE [FRAME...]"},
    {"mesh", 3, 7, "mesh NAME grid SX SZ NX NZ [lines] | mesh NAME box SX SY SZ N | mesh NAME obj FILE [16|32]"},
    {"texture", 2, 1000000, "texture STAGE FILE [NAME...]"},
    {"material", 4, 4, "material R G B A"},
    {"view", 1, 1, "view NAME"},
    {"projection", 1, 1, "projection NAME"},
    {"picture", 3, 1000000, "picture NAME FILE FRAME..."},
    {"points", 1, 1000000, "points NAME X Y Z ..."},
    {"values", 1, 1000000, "values NAME V ..."},
};

// Show treats a kind it has no branch for as "name", so a kind added here needs a branch there as
// well.
const char* kShowKinds[] = {"float", "vector", "text", "wtext", "matrix", "name"};

// Splits a line into words: blanks separate, "#" starts a comment, double quotes hold a word
// with blanks (escapes \" \\ \n \t \r).
bool Tokenize(const std::string& line, std::vector<std::string>& words, std::string& error) {
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Seen only where a word would start, so a#b is one word while a #b is a word and a comment.
    if (c == '#') break;
    std::string word;
    // A quoted word may be empty. It is still added to the list, which is why Parse tests names
    // for being empty.
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q != '\\') {
          word.push_back(q);
          continue;
        }
        // A backslash at the end of the line leaves `closed` false and is reported as unterminated
        // text.
        if (i >= n) break;
        char e = line[i++];
        switch (e) {
          case '"': word.push_back('"'); break;
          case '\\': word.push_back('\\'); break;
          case 'n': word.push_back('\n'); break;
          case 't': word.push_back('\t'); break;
          case 'r': word.push_back('\r'); break;
          default:
            error = std::string("unknown escape \\") + e;
            return false;
        }
      }
      if (!closed) {
        error = "unterminated quoted text";
        return false;
      }
      // Refuses "a"b, which could be meant as one word or two; a comment may follow the closing
      // quote directly.
      if (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
        error = "quoted text must be followed by a blank";
        return false;
      }
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        if (line[i] == '"') {
          error = "a quote inside a word";
          return false;
        }
        word.push_back(line[i++]);
      }
    }
    words.push_back(word);
  }
  return true;
}

// Takes the whole word or fails, and leaves `out` alone on failure. The words "inf" and "nan"
// pass, as strtof knows them, so callers that need a finite number test for that themselves.
bool ParseFloat(const std::string& text, float& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE) return false;
  out = v;
  return true;
}

// Digits only: no sign, blank or fraction. Ten digits at most fit a 64-bit long, so strtol cannot
// overflow there before `max` is compared. Zero passes, and callers that count from 1 test for it.
bool ParseCount(const std::string& text, long max, long& out) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > max) return false;
  out = v;
  return true;
}

// UTF-8 to code points; false on a malformed sequence, an overlong form or a surrogate.
bool DecodeUtf8(const std::string& in, std::wstring& out) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    uint32_t cp;
    size_t extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before the loop would read past it.
    if (in.size() - i - 1 < extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char f = static_cast<unsigned char>(in[i + k]);
      if ((f & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then 0x20AC.
      cp = (cp << 6) | (f & 0x3F);
    }
    // The smallest code point that needs each length, indexed by the number of extra bytes. C0 80
    // decodes to 0, which is below 0x80 and so overlong.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // One wchar_t takes a whole code point, which relies on wchar_t having 32 bits, as on Linux.
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
  return true;
}

// The reverse of DecodeUtf8 for a zero-terminated text; 0x20AC becomes E2 82 AC. The text must not
// be null, which Show tests before it calls.
std::string EncodeUtf8(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) {
    uint32_t cp = static_cast<uint32_t>(*text);
    // Values that are no code point become U+FFFD, the replacement character, so the output stays
    // valid UTF-8.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// A text as the scene file would write it: quoted, with the same escapes.
std::string Quote(const char* text) {
  // Without quotes, so that a missing text can be told from a text that reads "null".
  if (!text) return "null";
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(*p);
    }
  }
  return out + "\"";
}

// A word "@NAME@" (capitals, digits, '_') stands for a value that a scene's play script puts in
// before it runs the scene.
const std::string* FindPlaceholder(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // Three characters is the shortest form, so "@@" is an ordinary word.
    if (word.size() < 3 || word.front() != '@' || word.back() != '@') continue;
    bool name = true;
    for (size_t i = 1; i + 1 < word.size(); ++i)
      name = name && ((word[i] >= 'A' && word[i] <= 'Z') || (word[i] >= '0' && word[i] <= '9') || word[i] == '_');
    // Points into the caller's vector, so it holds only as long as that vector is unchanged.
    if (name) return &word;
  }
  return nullptr;
}

// For "a/b.scene" it tests whether "a/play" can be executed and names it if so; otherwise the hint
// stays general.
std::string PlayHint(const std::string& sceneFile) {
  size_t slash = sceneFile.rfind('/');
  std::string play = slash == std::string::npos ? "play" : sceneFile.substr(0, slash + 1) + "play";
  if (access(play.c_str(), X_OK) == 0) return "run " + play;
  return "run the scene through its play script";
}

std::string TypeName(R3o_Channel* c) {
  ChannelType* t = c->GetChannelType();
  // The name sits in an array of fixed size; strnlen stops at the array's end even if no
  // terminating zero is found.
  return t ? std::string(t->name, strnlen(t->name, sizeof(t->name))) : std::string("unknown type");
}


// The arguments of the drawing statements (device, camera, screen, mesh), read and checked.
struct DrawingArgs {
  long width = 0, height = 0, red = 0, green = 0, blue = 0;
  D3DXVECTOR3 eye{0, 0, 0}, at{0, 0, 0};
  float fovy = 0;
  std::vector<long> frames;
  std::string shape;
  float sx = 0, sy = 0, sz = 0;
  // A box keeps its single count N in `nx`.
  long nx = 0, nz = 0;
  bool lines = false;
  std::string file;
  bool shortIndices = false;
};

// This list decides which statements Parse checks with ReadDrawing and ApplyOne passes to
// ApplyDrawing.
bool IsDrawing(const std::string& keyword) {
  return keyword == "device" || keyword == "camera" || keyword == "screen" || keyword == "mesh";
}

// Used twice for each statement: Parse wants the verdict and ApplyDrawing the values. It indexes
// words without testing for them, so the word count must have passed the syntax table first. Any
// keyword not handled earlier is read as "mesh".
bool ReadDrawing(const std::vector<std::string>& w, DrawingArgs& a, std::string& why) {
  auto number = [&](size_t i, float& out) {
    if (ParseFloat(w[i], out) && std::isfinite(out)) return true;
    why = "not a number: '" + w[i] + "'";
    return false;
  };
  auto count = [&](size_t i, long low, long high, const char* what, long& out) {
    // ParseCount tests the upper bound, so only the lower one is left to compare.
    if (ParseCount(w[i], high, out) && out >= low) return true;
    why = std::string("not ") + what + " from " + std::to_string(low) + " to " + std::to_string(high) + ": '" +
          w[i] + "'";
    return false;
  };
  auto size = [&](size_t i, float& out) {
    if (!number(i, out)) return false;
    if (out > 0 && out <= 1e6f) return true;
    why = "not a size above 0 and up to 1e6: '" + w[i] + "'";
    return false;
  };
  const std::string& keyword = w[0];
  if (keyword == "device") {
    // The table allows two to five arguments; here the colour must be complete or absent.
    if (w.size() != 3 && w.size() != 6) {
      why = "expected: device WIDTH HEIGHT [R G B]";
      return false;
    }
    if (!count(1, 1, 8192, "a width", a.width) || !count(2, 1, 8192, "a height", a.height)) return false;
    if (w.size() == 6 && (!count(3, 0, 255, "a colour byte", a.red) || !count(4, 0, 255, "a colour byte", a.green) ||
                          !count(5, 0, 255, "a colour byte", a.blue)))
      return false;
    return true;
  }
  if (keyword == "camera") {
    float v[7];
    for (size_t i = 0; i < 7; ++i)
      if (!number(i + 1, v[i])) return false;
    a.eye = D3DXVECTOR3(v[0], v[1], v[2]);
    a.at = D3DXVECTOR3(v[3], v[4], v[5]);
    a.fovy = v[6];
    // Equal points would leave the view without a direction.
    if (a.eye == a.at) {
      why = "the camera's eye and the point it looks at are the same";
      return false;
    }
    if (!(a.fovy > 0 && a.fovy < 180)) {
      why = "not a field of view between 0 and 180 degrees: '" + w[7] + "'";
      return false;
    }
    return true;
  }
  if (keyword == "screen") {
    if (w[1].empty()) {
      why = "empty file name";
      return false;
    }
    // Without frame words the list stays empty, which AddScreen takes as the last frame of the
    // run.
    for (size_t i = 2; i < w.size(); ++i) {
      long frame;
      if (!count(i, 1, 1000000000L, "a frame number", frame)) return false;
      a.frames.push_back(frame);
    }
    return true;
  }
  a.shape = w[2];
  // The table's minimum is set by the short "obj" form, so the longer shapes must be measured
  // before words 5 and 6 are read.
  if ((a.shape == "grid" || a.shape == "box") && w.size() < 7) {
    why = "expected: " + std::string(a.shape == "box" ? "mesh NAME box SX SY SZ N" : "mesh NAME grid SX SZ NX NZ [lines]");
    return false;
  }
  if (a.shape == "grid") {
    if (w.size() == 8 && w[7] != "lines") {
      why = "expected 'lines' or nothing after the grid's counts: '" + w[7] + "'";
      return false;
    }
    a.lines = w.size() == 8;
    // The tests run from left to right and stop at the first failure, so `why` describes the first
    // bad word. The largest grid has 1000 x 1000 quads, which is 2,000,000 triangles.
    return size(3, a.sx) && size(4, a.sz) && count(5, 1, 1000, "a quad count", a.nx) &&
           count(6, 1, 1000, "a quad count", a.nz);
  }
  if (a.shape == "box") {
    if (w.size() != 7) {
      why = "expected: mesh NAME box SX SY SZ N";
      return false;
    }
    return size(3, a.sx) && size(4, a.sy) && size(5, a.sz) && count(6, 1, 1000, "a quad count", a.nx);
  }
  if (a.shape == "obj") {
    if (w.size() < 4 || w.size() > 5 || w[3].empty() || (w.size() == 5 && w[4] != "16" && w[4] != "32")) {
      why = "expected: mesh NAME obj FILE [16|32]";
      return false;
    }
    a.file = w[3];
    // Without a width word the indices have 32 bits.
    a.shortIndices = w.size() == 5 && w[4] == "16";
    return true;
  }
  why = "unknown mesh shape '" + a.shape + "' (grid, box, obj)";
  return false;
}

// The statements that load files, set device state, take pictures of meshes or fill probes.
bool IsAsset(const std::string& keyword) {
  return keyword == "texture" || keyword == "material" || keyword == "view" || keyword == "projection" ||
         keyword == "picture" || keyword == "points" || keyword == "values";
}

// The other asset statements only read or fill channels and so work in a scene without a device.
bool NeedsDevice(const std::string& keyword) {
  return keyword == "texture" || keyword == "material" || keyword == "view" || keyword == "projection";
}

// Like ReadDrawing, it serves both the check and the apply step. What `numbers` holds depends on
// the keyword: the stage of a texture, the four parts of a material, the frames of a picture, or
// the items of a list. For "view" and "projection" it stays empty.
bool ReadAsset(const std::vector<std::string>& w, std::vector<float>& numbers, std::string& why) {
  const std::string& keyword = w[0];
  numbers.clear();
  auto floats = [&](size_t from) {
    for (size_t i = from; i < w.size(); ++i) {
      float f;
      if (!ParseFloat(w[i], f) || !std::isfinite(f)) {
        why = "not a number: '" + w[i] + "'";
        return false;
      }
      numbers.push_back(f);
    }
    return true;
  };
  if (keyword == "texture") {
    long stage;
    if (!ParseCount(w[1], 7, stage)) {
      why = "not a texture stage from 0 to 7: '" + w[1] + "'";
      return false;
    }
    if (w[2].empty()) {
      why = "empty file name";
      return false;
    }
    for (size_t i = 3; i < w.size(); ++i)
      if (w[i].empty()) {
        why = "empty channel name";
        return false;
      }
    numbers.push_back(float(stage));
    return true;
  }
  if (keyword == "material") return floats(1);
  if (keyword == "picture") {
    if (w[2].empty()) {
      why = "empty file name";
      return false;
    }
    for (size_t i = 3; i < w.size(); ++i) {
      long frame;
      if (!ParseCount(w[i], 1000000000L, frame) || frame < 1) {
        why = "not a frame number (from 1): '" + w[i] + "'";
        return false;
      }
      numbers.push_back(float(frame));
    }
    return true;
  }
  if (keyword == "points" || keyword == "values") {
    if (!floats(2)) return false;
    // "points NAME" with no numbers passes, as 0 is a multiple of 3, and hands an empty list to
    // the channel.
    if (keyword == "points" && numbers.size() % 3 != 0) {
      why = "points come in threes (X Y Z): " + std::to_string(numbers.size()) + " numbers";
      return false;
    }
    return true;
  }
  return true;  // view, projection: a channel name, checked when applied
}

}  // namespace

std::string FormatFloat(float value) {
  // Taken out first because nan equals nothing, itself included, so the loop below would find no
  // match for it.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[48];
  // Looks for the shortest text that reads back as the same float: 0.1f stops at one digit as
  // "0.1" instead of "0.100000001". Nine significant digits are enough for any float.
  int precision = 1;
  for (; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof(buf), "%.*g", precision, static_cast<double>(value));
    if (std::strtof(buf, nullptr) == value) break;
  }
  // Whole numbers of up to 16 digits read better without an exponent: 3000, not 3e+03.
  int exponent = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // 3000 matches at precision 1 as "3e+03"; its exponent is 3, so it is printed again with 4
  // digits as "3000". Small values such as 1e-05 have a negative exponent and keep their form.
  if (std::strchr(buf, 'e') && exponent >= precision && exponent < 16)
    std::snprintf(buf, sizeof(buf), "%.*g", exponent + 1, static_cast<double>(value));
  return buf;
}

// Reads on after a bad line so that one run reports the errors of the whole file, at most one for
// a line. The result depends on `errors` being empty at the end, so entries the caller left in it
// also make it false.
bool SceneScript::Parse(const std::string& text, const std::string& fileName, std::vector<std::string>& errors) {
  _fileName = fileName;
  // Files a scene reads are relative to its own folder, wherever the host runs (and even
  // after it enters its output folder).
  const size_t slash = fileName.find_last_of('/');
  // "a/b.scene" gives "a", "/b.scene" gives "/", and a name without a slash gives ".".
  std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + (slash == 0 ? 1 : 0));
  char* absolute = realpath(folder.c_str(), nullptr);
  // When the folder cannot be resolved, the path is kept as it was written.
  _sceneFolder = absolute ? absolute : folder;
  std::free(absolute);
  _statements.clear();
  _shows.clear();
  _waits.clear();
  // The count for a scene without a "frames" line; when there are several such lines, the last one
  // holds.
  _frames = 1;
  size_t start = 0;
  int lineNumber = 0;
  bool seenDevice = false;
  // `end` stops at the text's size when no newline is left, so `start` then becomes size + 1 and
  // ends the loop. A final newline just adds one empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    auto fail = [&](const std::string& message) {
      errors.push_back(_fileName + ":" + std::to_string(lineNumber) + ": " + message);
    };
    SceneStatement s;
    s.line = lineNumber;
    std::string error;
    std::wstring decoded;
    // Only the verdict counts here. Words are cut at ASCII characters, so each stays valid UTF-8
    // and ApplyOne can decode one without testing the result.
    if (!DecodeUtf8(line, decoded)) {
      fail("the line is not valid UTF-8 (a scene file is read as UTF-8)");
      continue;
    }
    if (!Tokenize(line, s.words, error)) {
      fail(error);
      continue;
    }
    if (s.words.empty()) continue;
    // Tested before the keyword and the numbers, so a scene started without its play script gets
    // this hint instead of a complaint such as "not a number".
    if (const std::string* placeholder = FindPlaceholder(s.words)) {
      fail("'" + *placeholder + "' is filled in by the scene's play script: " + PlayHint(_fileName));
      continue;
    }
    const std::string& keyword = s.words[0];
    const Syntax* syntax = nullptr;
    for (const Syntax& candidate : kSyntax)
      if (keyword == candidate.keyword) syntax = &candidate;
    if (!syntax) {
      fail("unknown statement '" + keyword + "'");
      continue;
    }
    size_t args = s.words.size() - 1;
    if (args < syntax->minArgs || args > syntax->maxArgs) {
      fail(std::string("expected: ") + syntax->usage);
      continue;
    }
    bool ok = true;
    if (keyword != "frames") {
      // The first argument names a channel (or the link's parent); so does every "call" word.
      size_t names = keyword == "call" || keyword == "group" ? args : keyword == "at" || (IsDrawing(keyword) && keyword != "mesh") ? 0 : 1;
      if (keyword == "at") {
        long frame;
        if (!ParseCount(s.words[1], 1000000000L, frame) || frame < 1) {
          fail("not a frame number (from 1): '" + s.words[1] + "'");
          ok = false;
        }
        // The words after the frame number are channel names; they get their own loop because the
        // general one below checks names from word 1 on.
        for (size_t i = 2; i <= args && ok; ++i)
          if (s.words[i].empty()) {
            fail("empty channel name");
            ok = false;
          }
      }
      for (size_t i = 1; i <= names; ++i)
        if (s.words[i].empty()) {
          fail(keyword == "group" && i == 1 ? "empty group name" : "empty channel name");
          ok = false;
          break;
        }
    }
    // Leaves before the checks by keyword, so a line is not reported twice.
    if (!ok) continue;
    float f;
    if (keyword == "float" || keyword == "vector" || keyword == "matrix") {
      // Accepts nan and inf, since only ParseFloat is asked; the drawing and asset statements also
      // demand finite values.
      for (size_t i = 2; i < s.words.size() && ok; ++i)
        if (!ParseFloat(s.words[i], f)) {
          fail("not a number: '" + s.words[i] + "'");
          ok = false;
        }
    } else if (IsDrawing(keyword)) {
      // The values are dropped after the check, and ApplyDrawing reads them again from the words.
      DrawingArgs drawing;
      std::string why;
      if (!ReadDrawing(s.words, drawing, why)) {
        fail(why);
        ok = false;
      } else if (keyword == "device" && seenDevice) {
        fail("a scene has one device");
        ok = false;
      } else if ((keyword == "camera" || keyword == "screen") && !seenDevice) {
        fail("'" + keyword + "' needs a 'device' line before it");
        ok = false;
      }
      // A faulty device line does not count, so the camera and screen lines after it are reported
      // too.
      seenDevice = seenDevice || (ok && keyword == "device");
    } else if (IsAsset(keyword)) {
      std::vector<float> numbers;
      std::string why;
      if (!ReadAsset(s.words, numbers, why)) {
        fail(why);
        ok = false;
      } else if (NeedsDevice(keyword) && !seenDevice) {
        fail("'" + keyword + "' needs a 'device' line before it");
        ok = false;
      }
    } else if (keyword == "setting") {
      // The first two words are the keyword and the name. "TAG int 5 TAG2" is four words after the
      // name, 4 % 3 = 1, and so is refused.
      if ((s.words.size() - 2) % 3 != 0) {
        fail("a setting is TAG KIND VALUE: " + std::to_string(s.words.size() - 2) + " words after the name");
        ok = false;
      }
      for (size_t t = 2; ok && t + 2 < s.words.size(); t += 3) {
        const std::string& tag = s.words[t];
        const std::string& kind = s.words[t + 1];
        const std::string& value = s.words[t + 2];
        long whole;
        if (tag.empty()) {
          fail("empty tag");
          ok = false;
        } else if (kind == "int") {
          char* end = nullptr;
          errno = 0;
          whole = std::strtol(value.c_str(), &end, 10);
          // errno catches what does not fit a long, and the comparisons what does not fit 32 bits.
          // The test for an empty value is needed because strtol would stop at its terminating
          // zero, as after a good number.
          if (value.empty() || *end || errno || whole < INT32_MIN || whole > INT32_MAX) {
            fail("not a 32-bit integer: '" + value + "'");
            ok = false;
          }
        } else if (kind == "float") {
          if (!ParseFloat(value, f)) {
            fail("not a number: '" + value + "'");
            ok = false;
          }
        } else if (kind != "text") {
          fail("unknown setting kind '" + kind + "' (int, float, text)");
          ok = false;
        }
      }
    } else if (keyword == "link") {
      // The link itself may be a name or a number and is looked up when applied, since the
      // parent's links are not known while parsing.
      long position;
      if (s.words[3].empty()) {
        fail("empty channel name");
        ok = false;
      } else if (s.words[2].empty()) {
        fail("empty link name");
        ok = false;
      } else if (args == 4 && !ParseCount(s.words[4], 0x7FFFFFFF, position)) {
        fail("not a link position: '" + s.words[4] + "'");
        ok = false;
      }
    } else if (keyword == "frames") {
      long count;
      // Zero frames are accepted.
      if (!ParseCount(s.words[1], 1000000000L, count)) {
        fail("not a frame count: '" + s.words[1] + "'");
        ok = false;
      } else {
        _frames = static_cast<int>(count);
      }
    } else if (keyword == "wait") {
      if (!ParseFloat(s.words[2], f)) {
        fail("not a number: '" + s.words[2] + "'");
        // Written as a negated range so that nan, which fails both comparisons, is refused too.
        ok = false;
      } else if (args == 3 && (!ParseFloat(s.words[3], f) || !(f >= 0.0f && f <= 86400.0f))) {
        fail("not a number of seconds from 0 to 86400: '" + s.words[3] + "'");
        ok = false;
      }
    } else if (keyword == "show") {
      bool known = false;
      for (const char* kind : kShowKinds) known = known || s.words[2] == kind;
      if (!known) {
        fail("unknown value kind '" + s.words[2] + "' (float, vector, text, wtext, matrix, name)");
        ok = false;
      }
    }
    if (!ok) continue;
    // These two go into lists of their own, which Show and Wait walk in file order; Apply does not
    // see them. "frames" has already left its count in `_frames`.
    if (keyword == "show")
      _shows.push_back(s);
    else if (keyword == "wait")
      _waits.push_back(s);
    else if (keyword != "frames")
      _statements.push_back(s);
  }
  return errors.empty();
}

// Returns false so that a caller can write `return Where(...)` to report and fail at once.
bool SceneScript::Where(const SceneStatement& s, const std::string& message, std::string& error) const {
  error = _fileName + ":" + std::to_string(s.line) + ": " + message;
  return false;
}

// Returns null with `error` set in two cases: the name is unknown, or its entry is null, which
// marks a name that several channels share. A shared name is therefore an error only for a
// statement that uses it.
R3o_Channel* SceneScript::Channel(const SceneStatement& s, const std::string& name, std::string& error) const {
  auto it = _byName.find(name);
  if (it == _byName.end()) {
    Where(s, "no channel named '" + name + "'", error);
    return nullptr;
  }
  if (!it->second) Where(s, "more than one channel is named '" + name + "'", error);
  return it->second;
}

// With "call A" and "at 3 B", frame 3 calls B and then A, and other frames call A. The scene's
// roots are used only when there is neither kind of line; with "at" lines alone, a frame that none
// of them lists calls nothing.
std::vector<R3o_Channel*> SceneScript::CallsForFrame(long frame, const R3oScene& scene) const {
  auto at = _frameCalls.find(frame);
  if (_callOrder.empty() && _frameCalls.empty()) return scene.Roots();
  std::vector<R3o_Channel*> calls;
  if (at != _frameCalls.end()) calls = at->second;
  calls.insert(calls.end(), _callOrder.begin(), _callOrder.end());
  return calls;
}

// Stops at the first statement that fails. Those before it stay applied, so after an error the
// scene is partly built.
bool SceneScript::Apply(R3oScene& scene, std::string& error) {
  _byName.clear();
  _callOrder.clear();
  _frameCalls.clear();
  for (R3o_Channel* c : scene.Channels()) {
    const char* name = c->GetChannelName();
    // A channel without a name cannot be addressed by a statement.
    if (!name || !*name) continue;
    auto inserted = _byName.emplace(name, c);
    if (!inserted.second) inserted.first->second = nullptr;  // ambiguous
  }
  for (const SceneStatement& s : _statements)
    if (!ApplyOne(scene, s, error)) return false;
  return true;
}

// The order of the branches matters: statements whose first word is not an existing channel, or
// that look it up themselves, return before the shared lookup; the branches after it can rely on
// `c`.
bool SceneScript::ApplyOne(R3oScene& scene, const SceneStatement& s, std::string& error) {
  const std::vector<std::string>& w = s.words;
  const std::string& keyword = w[0];
  if (keyword == "channel") {
    // An ambiguous name has an entry as well, so it cannot be taken again either.
    if (_byName.count(w[1])) return Where(s, "a channel named '" + w[1] + "' exists already", error);
    std::string why;
    // The types compared here are created directly by the host; any other name goes to
    // CreateChannel, which gives its reason for a failure in `why`.
    R3o_Channel* c = w[2] == "CallCounter"    ? scene.Adopt(new CallCounter)
                     : w[2] == "Point List"   ? scene.Adopt(new PointList)
                     : w[2] == "Value List"   ? scene.Adopt(new ValueList)
                     : w[2] == "Value Reader" ? scene.Adopt(new ValueReader)
                                              : scene.CreateChannel(w[2], &why);
    if (!c) return Where(s, why, error);
    c->SetChannelName(w[1].c_str());
    // From here on later lines can use the name.
    _byName[w[1]] = c;
    return true;
  }
  if (keyword == "call") {
    // Several "call" lines add up in file order, and a channel named twice is called twice a
    // frame.
    for (size_t i = 1; i < w.size(); ++i) {
      R3o_Channel* c = Channel(s, w[i], error);
      if (!c) return false;
      _callOrder.push_back(c);
    }
    return true;
  }
  if (keyword == "group") {
    // Each line is a new pool group: lines of one name are its instances 0, 1, ... in order.
    std::vector<R3o_Channel*> members;
    for (size_t i = 2; i < w.size(); ++i) {
      R3o_Channel* c = Channel(s, w[i], error);
      if (!c) return false;
      if (std::find(members.begin(), members.end(), c) != members.end())
        return Where(s, "channel '" + w[i] + "' is named twice in the group", error);
      members.push_back(c);
    }
    // The group is added only after its names have been resolved, so a bad line leaves no partly
    // filled group in the scene.
    R3o_PoolGroup* group = scene.AddPoolGroup(w[1]);
    for (R3o_Channel* c : members) group->AddChannel(c);
    return true;
  }
  if (keyword == "at") {
    // Creates the frame's list on first use, so further "at" lines for the same frame append to
    // it.
    std::vector<R3o_Channel*>& calls = _frameCalls[std::strtol(w[1].c_str(), nullptr, 10)];
    for (size_t i = 2; i < w.size(); ++i) {
      R3o_Channel* c = Channel(s, w[i], error);
      if (!c) return false;
      calls.push_back(c);
    }
    return true;
  }
  if (IsDrawing(keyword)) return ApplyDrawing(scene, s, error);
  if (IsAsset(keyword)) return ApplyAsset(s, error);
  R3o_Channel* c = Channel(s, w[1], error);
  if (!c) return false;
  auto wrongKind = [&](const char* what) {
    return Where(s, "channel '" + w[1] + "' (" + TypeName(c) + ") holds no " + what, error);
  };
  if (keyword == "float") {
    // Goes by the class and not by the type's name, so a CallCounter can be set with "float" too.
    auto* v = dynamic_cast<Daz_FloatChannel*>(c);
    if (!v) return wrongKind("value");
    float f = 0;
    // The result is not tested because Parse has read the same word already.
    ParseFloat(w[2], f);
    v->SetFloat(f);
    return true;
  }
  if (keyword == "vector") {
    auto* v = dynamic_cast<Daz_VectorChannel*>(c);
    if (!v) return wrongKind("vector");
    float x = 0, y = 0, z = 0;
    ParseFloat(w[2], x);
    ParseFloat(w[3], y);
    ParseFloat(w[4], z);
    v->SetVector(D3DXVECTOR3(x, y, z));
    return true;
  }
  if (keyword == "text" || keyword == "wtext") {
    auto* t = dynamic_cast<Daz_StringChannel*>(c);
    if (!t) return wrongKind("text");
    if (keyword == "text") {
      // "text" passes the UTF-8 bytes on as they are, while "wtext" turns them into wide
      // characters first.
      t->SetString(w[2].c_str());
    } else {
      std::wstring wide;
      DecodeUtf8(w[2], wide);
      t->SetWString(wide.c_str());
    }
    return true;
  }
  if (keyword == "matrix") {
    auto* m = dynamic_cast<Daz_MatrixChannel*>(c);
    if (!m) return wrongKind("matrix");
    float values[16];
    // The words come row by row, M11 to M14 first, which is the order D3DXMATRIX takes from an
    // array.
    for (int i = 0; i < 16; ++i) ParseFloat(w[2 + i], values[i]);
    m->SetMatrix(D3DXMATRIX(values));
    return true;
  }
  if (keyword == "setting") {
    // Little-endian 4-byte values, or the text with its terminating zero, as channels save them;
    // all the blocks of one line go in front of the channel's own, in order, in one reload.
    std::vector<R3oScene::Setting> settings;
    for (size_t t = 2; t + 2 < w.size(); t += 3) {
      R3oScene::Setting setting;
      setting.tag = w[t];
      const std::string& kind = w[t + 1];
      const std::string& value = w[t + 2];
      if (kind == "text") {
        setting.data.assign(value.begin(), value.end());
        setting.data.push_back(0);
      } else {
        // Both kinds end as 32 bits. The float keeps its own bit pattern, so 1 is 0x3F800000,
        // stored as 00 00 80 3F; the integer -1 is stored as FF FF FF FF.
        uint32_t bits = 0;
        if (kind == "int") {
          bits = static_cast<uint32_t>(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
        } else {
          float number = 0;
          ParseFloat(value, number);
          std::memcpy(&bits, &number, 4);
        }
        // Shifting takes the low byte first whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) setting.data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
      }
      settings.push_back(setting);
    }
    std::string why;
    if (!scene.Reconfigure(c, settings, why)) return Where(s, "channel '" + w[1] + "': " + why, error);
    return true;
  }
  if (keyword == "link") {
    R3o_Channel* child = Channel(s, w[3], error);
    if (!child) return false;
    int index = -1;
    long number;
    // A word of digits is taken as a link number, so a declared link whose name is all digits is
    // reached by its number.
    if (ParseCount(w[2], 0x7FFFFFFF, number)) {
      // Past the declared links: a link of the channel's own that holds one child of any type.
      if (number >= c->GetChildCount() && number >= R3o_Channel::kUndeclaredLinkLimit)
        return Where(s, "channel '" + w[1] + "' has no link " + w[2] + " (it has " +
                            std::to_string(c->GetChildCount()) + "; an undeclared link is below " +
                            std::to_string(R3o_Channel::kUndeclaredLinkLimit) + ")", error);
      index = static_cast<int>(number);
    } else {
      // The search ends at the first match, so of two links with the same name the lower one is
      // used.
      for (int i = 0; i < c->GetChildCount() && index < 0; ++i) {
        const ChildCreation* record = c->GetChildCreateType(i);
        if (record && w[2] == std::string(record->linkName, strnlen(record->linkName, sizeof(record->linkName))))
          index = i;
      }
      if (index < 0) return Where(s, "channel '" + w[1] + "' has no link named '" + w[2] + "'", error);
    }
    // An undeclared link has no record, so there is no accepted type to compare and no list to
    // place the child in.
    if (index >= c->GetChildCount()) {
      if (w.size() == 5 && ParseCount(w[4], 0x7FFFFFFF, number) && number != 0)
        return Where(s, "link " + w[2] + " of '" + w[1] + "' is not declared and holds one channel: position must be 0",
                     error);
      if (!c->SetChild(child, index, 0)) return Where(s, "the link could not be set", error);
      return true;
    }
    const ChildCreation* record = c->GetChildCreateType(index);
    // Asked before SetChild so that the message can name both the type the link takes and the one
    // it was given.
    if (!c->AcceptsChild(index, child)) {
      std::string accepts(record->acceptedType.name, strnlen(record->acceptedType.name, sizeof(record->acceptedType.name)));
      // A type without a name is shown by its GUID.
      if (accepts.empty()) accepts = GuidToString(record->acceptedType.typeGuid);
      return Where(s, "link " + w[2] + " of '" + w[1] + "' accepts " + accepts + ", not '" + w[3] + "' (" +
                          TypeName(child) + ")", error);
    }
    // A negative createIndex marks a link that holds a list. Without a position word the child
    // goes after the present ones: with three in place it gets position 3.
    bool list = record->createIndex < 0;
    int position = list ? c->GetChildLinkPositionCount(index) : 0;
    if (w.size() == 5) {
      ParseCount(w[4], 0x7FFFFFFF, number);
      if (!list && number != 0)
        return Where(s, "link " + w[2] + " of '" + w[1] + "' holds one channel: position must be 0", error);
      // For a list the number is passed on as written; SetChild decides whether it will do.
      position = static_cast<int>(number);
    }
    if (!c->SetChild(child, index, position)) return Where(s, "the link could not be set", error);
    return true;
  }
  // Reached when a keyword passed the syntax table but has no branch above.
  return Where(s, "statement '" + keyword + "' cannot be applied", error);
}

bool SceneScript::ApplyDrawing(R3oScene& scene, const SceneStatement& s, std::string& error) {
  DrawingArgs a;
  std::string why;
  ReadDrawing(s.words, a, why);  // checked when parsed
  const std::string& keyword = s.words[0];
  if (keyword == "device") {
    // D3DCOLOR_XRGB sets the alpha to 255, so the frame is cleared to an opaque colour.
    D3DCOLOR clear = D3DCOLOR_XRGB(DWORD(a.red), DWORD(a.green), DWORD(a.blue));
    if (!_drawing.AddDevice(scene, UINT(a.width), UINT(a.height), clear, why)) return Where(s, why, error);
  } else if (keyword == "camera") {
    _drawing.SetCamera(a.eye, a.at, a.fovy);
  } else if (keyword == "screen") {
    // The line's position goes along because a picture is written long after this statement, when
    // a failure could not be traced to it otherwise. The file name is passed as written, not
    // through SceneFile.
    _drawing.AddScreen(s.words[1], a.frames, _fileName + ":" + std::to_string(s.line) + ": ");
  } else {
    R3o_Channel* c = Channel(s, s.words[1], error);
    if (!c) return false;
    auto* mesh = dynamic_cast<Daz_DX8_ObjectDataChannel*>(c);
    if (!mesh) return Where(s, "channel '" + s.words[1] + "' (" + TypeName(c) + ") holds no mesh", error);
    if (a.shape == "grid") {
      FillGrid(*mesh, a.sx, a.sz, int(a.nx), int(a.nz), a.lines);
    } else if (a.shape == "box") {
      FillBox(*mesh, a.sx, a.sy, a.sz, int(a.nx));
    } else {
      MeshData data;
      if (!ReadObj(SceneFile(a.file), data, why)) return Where(s, why, error);
      // 65536 vertices still fit, as their highest index is 65535.
      if (a.shortIndices && data.positions.size() > 0x10000)
        return Where(s, std::to_string(data.positions.size()) + " vertices do not fit 16-bit indices", error);
      data.Store(*mesh, D3DPT_TRIANGLELIST, a.shortIndices);
    }
  }
  return true;
}

// Drawing calls have to fall between BeginFrame and EndFrame. The hook puts BeforeCall and
// AfterCall around each call, which is how a texture can apply to certain channels only.
void SceneScript::RunFrame(R3oScene& scene, long frame) {
  _drawing.BeginFrame();
  scene.Frame(CallsForFrame(frame, scene), [this](R3o_Channel* c, bool before) {
    before ? _drawing.BeforeCall(c) : _drawing.AfterCall(c);
  });
  _drawing.EndFrame(frame);
  // Taken after the calls, so they show the vertices as this frame left them. A failed write does
  // not stop the run; the first message is kept for FinishFrames.
  for (const Picture& p : _pictures)
    if (std::find(p.frames.begin(), p.frames.end(), frame) != p.frames.end()) {
      const std::string name = PictureName(p.file, frame);
      if (!WriteVertexPicture(*p.mesh, name) && _pictureError.empty())
        _pictureError = p.where + "cannot write the picture '" + name + "'";
    }
}

// Errors of the drawing come first. After them a picture that could not be written is reported, or
// else a listed frame beyond the run: frame 5 of a run of 3. On success `error` is left empty.
bool SceneScript::FinishFrames(long lastFrame, std::string& error) {
  if (!_drawing.Finish(lastFrame, error)) return false;
  for (const Picture& p : _pictures)
    for (long f : p.frames)
      if (f > lastFrame && _pictureError.empty())
        _pictureError = p.where + "frame " + std::to_string(f) + " was not drawn (the run had " +
                        std::to_string(lastFrame) + ")";
  error = _pictureError;
  return error.empty();
}

// With the scene in "/s", "a/b.png" becomes "/s/a/b.png"; a name that starts with a slash is used
// unchanged.
std::string SceneScript::SceneFile(const std::string& name) const {
  return !name.empty() && name[0] == '/' ? name : _sceneFolder + "/" + name;
}

bool SceneScript::ApplyAsset(const SceneStatement& s, std::string& error) {
  const std::vector<std::string>& w = s.words;
  const std::string& keyword = w[0];
  std::vector<float> numbers;
  std::string why;
  ReadAsset(w, numbers, why);  // checked when parsed
  if (keyword == "material") {
    _drawing.SetMaterial(D3DCOLORVALUE{numbers[0], numbers[1], numbers[2], numbers[3]});
    return true;
  }
  if (keyword == "texture") {
    // The names are resolved before the file is loaded, so a bad name returns while there is no
    // texture to release.
    std::vector<R3o_Channel*> around;
    for (size_t i = 3; i < w.size(); ++i) {
      R3o_Channel* c = Channel(s, w[i], error);
      if (!c) return false;
      around.push_back(c);
    }
    const std::string file = SceneFile(w[2]);
    IDirect3DTexture9* texture = nullptr;
    // Parse demands a device line above this one and statements are applied in file order, so the
    // device has been added by now.
    const HRESULT hr = D3DXCreateTextureFromFileA(_drawing.Device(), file.c_str(), &texture);
    if (FAILED(hr) || !texture)
    {
      char code[16];
      std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
      return Where(s, "cannot load the picture '" + file + "' as a texture (result " + code + ")", error);
    }
    _drawing.AddTexture(static_cast<DWORD>(numbers[0]), texture, around);
    texture->Release();  // the drawing holds its own reference
    return true;
  }
  R3o_Channel* c = Channel(s, w[1], error);
  if (!c) return false;
  auto wrongKind = [&](const char* what) {
    return Where(s, "channel '" + w[1] + "' (" + TypeName(c) + ") holds no " + what, error);
  };
  if (keyword == "view" || keyword == "projection") {
    auto* m = dynamic_cast<Daz_MatrixChannel*>(c);
    if (!m) return wrongKind("matrix");
    keyword == "view" ? _drawing.SetViewChannel(m) : _drawing.SetProjectionChannel(m);
    return true;
  }
  if (keyword == "picture") {
    auto* mesh = dynamic_cast<Daz_DX8_ObjectDataChannel*>(c);
    if (!mesh) return wrongKind("mesh");
    Picture p;
    p.mesh = mesh;
    p.file = w[2];
    for (float f : numbers) p.frames.push_back(static_cast<long>(f));
    p.where = _fileName + ":" + std::to_string(s.line) + ": ";
    _pictures.push_back(p);
    return true;
  }
  if (keyword == "points") {
    auto* list = dynamic_cast<PointList*>(c);
    if (!list) return wrongKind("point list");
    std::vector<D3DXVECTOR3> points;
    // Parse made sure the count is a multiple of three, so no number is left over.
    for (size_t i = 0; i + 2 < numbers.size(); i += 3) points.emplace_back(numbers[i], numbers[i + 1], numbers[i + 2]);
    list->SetItems(points);
    return true;
  }
  // What remains here is "values", the last of the asset statements.
  auto* list = dynamic_cast<ValueList*>(c);
  if (!list) return wrongKind("value list");
  list->SetItems(numbers);
  return true;
}

// Takes the waits one after another, each with a deadline that starts when its turn comes. `frame`
// is called between the tests so that a scene which advances by frames can reach the value; time
// spent inside it counts against the deadline but is not cut short.
bool SceneScript::Wait(const std::function<void()>& frame, std::string& error) const {
  using Clock = std::chrono::steady_clock;
  for (const SceneStatement& s : _waits) {
    R3o_Channel* c = Channel(s, s.words[1], error);
    if (!c) return false;
    auto* v = dynamic_cast<Daz_FloatChannel*>(c);
    if (!v) return Where(s, "channel '" + s.words[1] + "' (" + TypeName(c) + ") holds no value", error);
    // A wait without a number of seconds lasts up to 60.
    float target = 0, seconds = 60;
    ParseFloat(s.words[2], target);
    if (s.words.size() == 4) ParseFloat(s.words[3], seconds);
    // The steady clock does not jump when the system time is changed.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(seconds));
    // Tested before the first frame, so a value already reached costs no frame. The negated form
    // treats nan as not reached.
    while (!(v->GetFloat() >= target)) {
      if (Clock::now() >= deadline)
        return Where(s, "channel '" + s.words[1] + "' did not reach " + s.words[2] + " within " +
                            FormatFloat(seconds) + " s (it is " + FormatFloat(v->GetFloat()) + ")", error);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      frame();
    }
  }
  return true;
}

// Prints one line for each statement as NAME KIND VALUE. It stops at the first failure, when the
// lines before it have already been written.
bool SceneScript::Show(FILE* out, std::string& error) const {
  for (const SceneStatement& s : _shows) {
    const std::string& name = s.words[1];
    const std::string& kind = s.words[2];
    R3o_Channel* c = Channel(s, name, error);
    if (!c) return false;
    auto wrongKind = [&](const char* what) {
      return Where(s, "channel '" + name + "' (" + TypeName(c) + ") holds no " + what, error);
    };
    std::string value;
    if (kind == "float") {
      auto* v = dynamic_cast<Daz_FloatChannel*>(c);
      if (!v) return wrongKind("value");
      value = FormatFloat(v->GetFloat());
    } else if (kind == "vector") {
      auto* v = dynamic_cast<Daz_VectorChannel*>(c);
      if (!v) return wrongKind("vector");
      D3DXVECTOR3 vec = v->GetVector();
      value = FormatFloat(vec.x) + " " + FormatFloat(vec.y) + " " + FormatFloat(vec.z);
    } else if (kind == "text" || kind == "wtext") {
      auto* t = dynamic_cast<Daz_StringChannel*>(c);
      if (!t) return wrongKind("text");
      if (kind == "text") {
        // Quoting turns line breaks into \n and \r, so such a text still takes one line of output.
        value = Quote(t->GetString());
      } else {
        const wchar_t* wide = t->GetWString();
        // Null has to be caught here because EncodeUtf8 reads through the pointer.
        value = wide ? Quote(EncodeUtf8(wide).c_str()) : "null";
      }
    } else if (kind == "matrix") {
      auto* m = dynamic_cast<Daz_MatrixChannel*>(c);
      if (!m) return wrongKind("matrix");
      D3DXMATRIX mat = m->GetMatrix();
      // Row by row, the same order in which the "matrix" statement takes its numbers.
      for (int i = 0; i < 16; ++i) value += (i ? " " : "") + FormatFloat(mat.m[i / 4][i % 4]);
    } else {
      // Parse has refused unknown kinds, so what is left is "name".
      value = Quote(c->GetChannelName());
    }
    std::fprintf(out, "%s %s %s\n", name.c_str(), kind.c_str(), value.c_str());
  }
  return true;
}
