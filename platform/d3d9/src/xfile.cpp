// The .x file saver: a small parser of template text, a checker that walks a data object's
// bytes through its template, and the text writer.
#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "d3dx9xof.h"

namespace {

// One dims entry for each bracket pair, in order: "array FLOAT m[4][4];" gives {"4", "4"}, which
// the writer multiplies into 16 elements in a row.
struct Member {
  std::string type;  // a primitive or a template's name
  std::string name;
  std::vector<std::string> dims;  // empty: not an array; each a number or an earlier member
};

struct Template {
  std::string name;
  GUID id{};
  std::vector<Member> members;
};

// Shared by the XFile, its save objects and their data objects. Both maps are filled together and
// nothing is erased, so a name found through nameOf is present in byName.
struct Registry {
  std::map<std::string, Template> byName;
  std::map<GUID, std::string> nameOf;
};

// 0 means "not a primitive"; callers then take the type for a template's name. Names are
// case-sensitive.
size_t PrimitiveSize(const std::string& type) {
  static const std::map<std::string, size_t> sizes = {
      {"WORD", 2}, {"DWORD", 4}, {"FLOAT", 4}, {"DOUBLE", 8}, {"CHAR", 1},
      {"UCHAR", 1}, {"BYTE", 1}, {"SWORD", 2}, {"SDWORD", 4}};
  auto it = sizes.find(type);
  return it == sizes.end() ? 0 : it->second;
}

// ---- Template text ------------------------------------------------------------------------

class TemplateParser {
 public:
  // Keeps pointers into the caller's text, which must outlive the parser. The text needs no
  // terminator, as reads are bounded by _end.
  TemplateParser(const char* text, size_t size) : _p(text), _end(text + size) {}

  // Appends each finished template to `out`. On failure the earlier ones remain there, so the
  // caller must not use `out` unless this returns true.
  bool Parse(std::vector<Template>& out) {
    SkipSpace();
    if (Remaining() >= 4 && std::strncmp(_p, "xof ", 4) == 0) {
      // The header: "xof 0303txt 0032", text form only.
      if (Remaining() < 16 || std::strncmp(_p + 8, "txt ", 4) != 0) return false;
      _p += 16;
    }
    for (;;) {
      std::string word;
      if (!Next(word)) return true;
      if (word != "template") return false;
      Template t;
      if (!Next(t.name) || !IsIdentifier(t.name)) return false;
      if (!Expect("{") || !Expect("<")) return false;
      // The GUID is gathered character by character because Next does not accept the hyphens in
      // it.
      std::string guid;
      while (_p < _end && *_p != '>') guid += *_p++;
      if (_p >= _end || !GuidFromString(guid.c_str(), t.id)) return false;
      ++_p;
      for (;;) {
        std::string token;
        if (!Next(token)) return false;
        if (token == "}") break;
        if (token == "[") {  // restrictions or an open template: children are not checked
          while (_p < _end && *_p != ']') ++_p;
          if (_p >= _end) return false;
          ++_p;
          continue;
        }
        Member m;
        if (token == "array") {
          if (!Next(m.type)) return false;
        } else {
          m.type = token;
        }
        if (!IsIdentifier(m.type) || !Next(m.name) || !IsIdentifier(m.name)) return false;
        std::string sep;
        if (!Next(sep)) return false;
        // Brackets are taken only after the word "array". In "DWORD x[3];" the "[" is left in
        // `sep`, and the test for ";" below refuses the template.
        while (sep == "[" && token == "array") {
          std::string dim;
          if (!Next(dim) || !Expect("]")) return false;
          m.dims.push_back(dim);
          if (!Next(sep)) return false;
        }
        if (sep != ";" || (token == "array" && m.dims.empty())) return false;
        t.members.push_back(m);
      }
      out.push_back(t);
    }
  }

 private:
  size_t Remaining() const { return static_cast<size_t>(_end - _p); }
  // Refuses punctuation and numbers, and names with a point, which Next lets into a token. The
  // casts matter: a negative char is not a valid argument to the ctype functions.
  static bool IsIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
  }
  void SkipSpace() {
    while (_p < _end) {
      if (std::isspace(static_cast<unsigned char>(*_p))) {
        ++_p;
      } else if (*_p == '#' || (*_p == '/' && Remaining() > 1 && _p[1] == '/')) {
        while (_p < _end && *_p != '\n') ++_p;
      } else {
        break;
      }
    }
  }
  // A token is one punctuation mark or a run of letters, digits, "_" and ".". Any other character
  // yields an empty token and false, without moving on.
  bool Next(std::string& token) {
    SkipSpace();
    token.clear();
    // A NUL ends the text, so a size that counts the terminator works too. The test must come
    // before strchr, which would find a NUL in its own list and return it as a token.
    if (_p >= _end || *_p == '\0') return false;
    if (std::strchr("{}[];<>,", *_p)) {
      token = *_p++;
      return true;
    }
    while (_p < _end && (std::isalnum(static_cast<unsigned char>(*_p)) || *_p == '_' || *_p == '.')) token += *_p++;
    return !token.empty();
  }
  // Consumes the token even when it differs, so it suits callers that give up on false.
  bool Expect(const char* what) {
    std::string token;
    return Next(token) && token == what;
  }

  const char* _p;
  const char* _end;
};

// ---- Data check and text ------------------------------------------------------------------

// Puts ".0" into a number written without a point, before its exponent.
void PointIn(char* text, size_t size) {
  if (std::strpbrk(text, ".ni")) return;  // has a point, or is nan or inf
  const size_t length = std::strlen(text);
  // Room for two more characters and the terminator.
  if (length + 3 > size) return;
  char* e = std::strchr(text, 'e');
  const size_t at = e ? static_cast<size_t>(e - text) : length;
  // Moves the exponent and the terminator up by two: in "1e+10" the five bytes from "e" on shift,
  // giving "1.0e+10". Without an exponent just the terminator moves, and "1" becomes "1.0".
  std::memmove(text + at + 2, text + at, length - at + 1);
  text[at] = '.';
  text[at + 1] = '0';
}

// Walks the bytes with one cursor, _offset, which nested structures share and nothing rewinds, so
// a writer serves for a single Write.
class DataWriter {
 public:
  DataWriter(const Registry& registry, const uint8_t* data, size_t size) : _reg(registry), _data(data), _size(size) {}

  // The members' text, one per line at the indent; false when the bytes do not fit.
  bool Write(const Template& t, const std::string& indent, std::string& out) {
    if (!Struct(t, indent, true, out, 0)) return false;
    // Every byte must be used: data longer than the template describes fails just as short data
    // does.
    return _offset == _size;
  }

 private:
  // Writes the members in order, each closed by ";". With `lines` each gets its own indented line,
  // as at the top level; nested structures are written without breaks.
  bool Struct(const Template& t, const std::string& indent, bool lines, std::string& out, int depth) {
    if (depth > 16) return false;  // a template that holds itself
    // Values of the members read so far that are not arrays, for use as array sizes. The map is
    // local to this structure, so a nested template cannot name a count of the one around it.
    std::map<std::string, uint64_t> counts;
    for (const Member& m : t.members) {
      if (lines) out += indent;
      uint64_t n = 1;
      for (const std::string& d : m.dims) {
        uint64_t dim = 0;
        if (std::isdigit(static_cast<unsigned char>(d[0]))) {
          dim = std::strtoull(d.c_str(), nullptr, 10);
        } else {
          auto it = counts.find(d);
          if (it == counts.end()) return false;
          dim = it->second;
        }
        // The limit is the size of the whole object, and it also bounds the loop for elements that
        // use no bytes. Element checks what is left before each read.
        n *= dim;
        if (n > _size) return false;  // more elements than bytes left
      }
      const bool structured = PrimitiveSize(m.type) == 0;
      // A count of 0 writes no element, just the closing ";".
      for (uint64_t i = 0; i < n; ++i) {
        // An array of structures at the top level puts each on its own line. Two three-float
        // vectors come out as "1.0;2.0;3.0;," and then "4.0;5.0;6.0;;": the last ";" closes the
        // array, the one before it the member z.
        if (i > 0) out += structured && lines ? ",\n" + indent : ",";
        uint64_t value = 0;
        if (!Element(m.type, value, out, depth)) return false;
        if (m.dims.empty()) counts[m.name] = value;
      }
      out += ";";
      if (lines) out += "\n";
    }
    return true;
  }

  // Writes one value and moves the cursor past it. `value` is set for integers alone;
  // floating-point numbers and structures leave it as it came.
  bool Element(const std::string& type, uint64_t& value, std::string& out, int depth) {
    const size_t size = PrimitiveSize(type);
    if (size == 0) {
      auto it = _reg.byName.find(type);
      if (it == _reg.byName.end()) return false;
      return Struct(it->second, std::string(), false, out, depth + 1);
    }
    // _offset never passes _size, so the subtraction cannot wrap.
    if (_size - _offset < size) return false;
    const uint8_t* p = _data + _offset;
    _offset += size;
    char text[64];
    if (type == "FLOAT") {
      float f;
      std::memcpy(&f, p, 4);
      // Nine digits read back exactly; a point always, as readers take "1,0" for one number.
      std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(f));
      PointIn(text, sizeof(text));
    } else if (type == "DOUBLE") {
      double d;
      std::memcpy(&d, p, 8);
      std::snprintf(text, sizeof(text), "%.17g", d);
      PointIn(text, sizeof(text));
    } else {
      uint64_t u = 0;
      // Assembled from little-endian bytes, lowest first. The signed types are narrowed again
      // below to recover the sign: SWORD bytes FF FF give 65535 here and -1 in the text.
      for (size_t i = 0; i < size; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
      value = u;
      if (type == "SWORD") {
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(static_cast<int16_t>(u)));
      } else if (type == "SDWORD" || type == "CHAR") {
        const int64_t s = type == "CHAR" ? static_cast<int8_t>(u) : static_cast<int32_t>(u);
        std::snprintf(text, sizeof(text), "%" PRId64, s);
      } else {
        std::snprintf(text, sizeof(text), "%" PRIu64, u);
      }
    }
    out += text;
    return true;
  }

  const Registry& _reg;
  const uint8_t* _data;
  size_t _size;
  size_t _offset = 0;
};

// The count starts at 1, which belongs to whoever created the object. The destructor is protected
// so that objects end through Release, and virtual so that the derived class's part runs.
template <class Interface>
class Counted : public Interface {
 public:
  ULONG AddRef() override { return ++_refs; }
  ULONG Release() override {
    // The result is kept in a local because the object may be gone by the time it is returned.
    const ULONG left = --_refs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> _refs{1};
};

class SaveData;

// What an object and the save object have in common: their children.
struct Children {
  explicit Children(int depth) : depth(depth) {}
  int depth;  // of the objects added here
  // Holds one reference to each child. This struct does not give them back: the owner's destructor
  // has to.
  std::vector<SaveData*> list;
  HRESULT Add(const std::shared_ptr<Registry>& reg, const GUID& templateId, const char* name, size_t size,
              const void* data, ID3DXFileSaveData** object);
};

// One data object. Its bytes are turned into text as soon as it is added, so the caller's buffer
// is not needed afterwards; the text of its children is gathered when the file is saved.
class SaveData : public Counted<ID3DXFileSaveData> {
 public:
  SaveData(std::shared_ptr<Registry> reg, const GUID& type, std::string templateName, std::string name, int depth)
      : _reg(std::move(reg)),
        _type(type),
        _templateName(std::move(templateName)),
        _name(std::move(name)),
        _depth(depth),
        _children(depth + 1) {}

  HRESULT AddDataObject(const GUID& templateId, const char* name, const GUID*, size_t size, const void* data,
                        ID3DXFileSaveData** object) override {
    return _children.Add(_reg, templateId, name, size, data, object);
  }
  // With a null name this reports the size needed, terminator included. A buffer that is too small
  // is refused and *size stays as it was.
  HRESULT GetName(char* name, size_t* size) override {
    if (!size) return E_POINTER;
    if (name) {
      if (*size < _name.size() + 1) return D3DXFERR_BADVALUE;
      std::memcpy(name, _name.c_str(), _name.size() + 1);
    }
    *size = _name.size() + 1;
    return S_OK;
  }
  HRESULT GetType(GUID* type) override {
    if (!type) return E_POINTER;
    *type = _type;
    return S_OK;
  }

  // The data's text, checked against the template.
  bool SetData(const uint8_t* data, size_t size) {
    DataWriter writer(*_reg, data, size);
    // The members sit one space deeper than the object's own braces.
    return writer.Write(_reg->byName.at(_templateName), std::string(static_cast<size_t>(_depth + 1), ' '), _text);
  }

  // Appends the object as "Type name {", its members, its children in the order they were added,
  // and "}". An unnamed object has just the type before the brace.
  void Text(std::string& out) const {
    const std::string indent(static_cast<size_t>(_depth), ' ');
    out += indent + _templateName;
    if (!_name.empty()) out += " " + _name;
    out += " {\n" + _text;
    for (const SaveData* child : _children.list) child->Text(out);
    out += indent + "}\n";
  }

 private:
  ~SaveData() override {
    // Drops the parent's reference only; a child that the caller still holds lives on.
    for (SaveData* child : _children.list) child->Release();
  }

  std::shared_ptr<Registry> _reg;
  GUID _type;
  std::string _templateName;
  std::string _name;
  int _depth;
  std::string _text;
  Children _children;
};

// Defined down here because it needs the complete SaveData. A node joins the list after its data
// has passed the check, so a failed call leaves the children unchanged.
HRESULT Children::Add(const std::shared_ptr<Registry>& reg, const GUID& templateId, const char* name, size_t size,
                      const void* data, ID3DXFileSaveData** object) {
  auto found = reg->nameOf.find(templateId);
  if (found == reg->nameOf.end()) return D3DXFERR_NOTFOUND;
  if (size > 0 && !data) return E_POINTER;
  SaveData* node = new (std::nothrow) SaveData(reg, templateId, found->second, name ? name : "", depth);
  if (!node) return E_OUTOFMEMORY;
  if (!node->SetData(static_cast<const uint8_t*>(data), size)) {
    // Drops the sole reference, which deletes the node.
    node->Release();
    return D3DXFERR_BADVALUE;
  }
  list.push_back(node);
  if (object) {
    // The list keeps the node's first reference; the caller gets a second one and must release it.
    node->AddRef();
    *object = node;
  }
  return S_OK;
}

class SaveObject : public Counted<ID3DXFileSaveObject> {
 public:
  SaveObject(std::shared_ptr<Registry> reg, std::string path)
      : _reg(std::move(reg)), _path(std::move(path)), _children(0) {}

  HRESULT AddDataObject(const GUID& templateId, const char* name, const GUID*, size_t size, const void* data,
                        ID3DXFileSaveData** object) override {
    return _children.Add(_reg, templateId, name, size, data, object);
  }

  // Builds the whole text before the file is opened. It can be called again after more objects are
  // added, and then rewrites the file from the start.
  HRESULT Save() override {
    std::string text = "xof 0303txt 0032\n";
    for (const SaveData* child : _children.list) {
      text += "\n";
      child->Text(text);
    }
    FILE* file = std::fopen(_path.c_str(), "wb");
    if (!file) return D3DXFERR_BADFILE;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the test so that the file is closed even after a short write. It can
    // also fail itself, when the last buffered bytes do not reach the disk.
    if (std::fclose(file) != 0 || !written) return D3DXFERR_BADFILE;
    return S_OK;
  }

 private:
  ~SaveObject() override {
    for (SaveData* child : _children.list) child->Release();
  }

  std::shared_ptr<Registry> _reg;
  std::string _path;
  Children _children;
};

class XFile : public Counted<ID3DXFile> {
 public:
  XFile() : _reg(std::make_shared<Registry>()) {}

  // All or nothing: the registry is not touched until the text has parsed and every member type is
  // known.
  HRESULT RegisterTemplates(const void* data, size_t size) override {
    if (!data) return E_POINTER;
    std::vector<Template> parsed;
    TemplateParser parser(static_cast<const char*>(data), size);
    if (!parser.Parse(parsed)) return D3DXFERR_PARSEERROR;
    // Member types must be known once the whole text is read.
    auto known = [&](const std::string& type) {
      if (PrimitiveSize(type) || type == "STRING") return true;
      if (_reg->byName.count(type)) return true;
      for (const Template& t : parsed)
        if (t.name == type) return true;
      return false;
    };
    // Looking through `parsed` as well lets a template use one defined later in the same text, or
    // itself.
    for (const Template& t : parsed)
      for (const Member& m : t.members)
        if (!known(m.type)) return D3DXFERR_PARSEERROR;
    for (const Template& t : parsed) {
      // A template registered again under the same name replaces the earlier one. Objects already
      // added keep their text.
      _reg->byName[t.name] = t;
      _reg->nameOf[t.id] = t.name;
    }
    return S_OK;
  }

  // The name is read as a narrow string. The file is not opened here, so a bad path shows up in
  // Save.
  HRESULT CreateSaveObject(const void* fileName, D3DXF_FILESAVEOPTIONS options, D3DXF_FILEFORMAT format,
                           ID3DXFileSaveObject** object) override {
    if (!fileName || !object) return E_POINTER;
    // Text files written to a named file only.
    if (options != D3DXF_FILESAVE_TOFILE || format != D3DXF_FILEFORMAT_TEXT) return E_NOTIMPL;
    SaveObject* save = new (std::nothrow) SaveObject(_reg, static_cast<const char*>(fileName));
    if (!save) return E_OUTOFMEMORY;
    *object = save;
    return S_OK;
  }

 private:
  // Shared ownership lets save objects outlive the XFile; they also see templates registered after
  // they were created.
  std::shared_ptr<Registry> _reg;
};

}  // namespace

// The caller owns the one reference the new object starts with. When memory runs out, *file is
// null.
HRESULT D3DXFileCreate(ID3DXFile** file) {
  if (!file) return E_POINTER;
  *file = new (std::nothrow) XFile();
  return *file ? S_OK : E_OUTOFMEMORY;
}
