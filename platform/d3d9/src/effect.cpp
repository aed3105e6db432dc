// D3DX effects over the effect text parser: parameter values by name, the current technique
// and the Begin / pass / End sequence. Nothing of a pass reaches the device.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "d3d9software.h"
#include "d3dx9effect.h"
#include "device_child.h"
#include "win32/errors.h"

namespace {

using d3d9::EffectParameterType;

// Builds an effect from a file and then keeps its state in memory. D3DXCreateEffectFromFileA reads
// the file, hands the text to ParseEffectText and moves the result into an Effect, whose
// constructor copies each parameter's initial value into a list that the setters change and the
// getters read. Handles are plain names, looked up by their characters. The technique, the begun
// flag and the open pass form a small state machine: SetTechnique before Begin, then BeginPass and
// EndPass in pairs, then End. RecordOf gives other code a view of the live record.
class Effect final : public d3d9::DeviceChild<ID3DXEffect> {
 public:
  Effect(IDirect3DDevice9* device, d3d9::EffectText text) : DeviceChild(device) {
    _record.text = std::move(text);
    // Runs over the record's copy because text has been moved from by now. Find pairs parameter i
    // with value i, so neither list may be reordered or resized later.
    for (const d3d9::EffectParameter& p : _record.text.parameters) _values.push_back({p.initial, nullptr});
  }
  const d3d9::EffectRecord& Record() const { return _record; }

  // The handle points into the stored name, so it lasts as long as the effect and can be passed
  // straight back to SetTechnique, which compares characters.
  D3DXHANDLE GetTechniqueByName(const char* name) override {
    const d3d9::EffectTechnique* t = Technique(name);
    return t ? t->name.c_str() : nullptr;
  }
  D3DXHANDLE GetCurrentTechnique() override { return _record.text.techniques[_current].name.c_str(); }
  HRESULT SetTechnique(D3DXHANDLE technique) override {
    const d3d9::EffectTechnique* t = Technique(technique);
    // Refused between Begin and End, because the pass count has been given out and an open pass
    // was checked against the current technique.
    if (!t || _record.begun) return D3DERR_INVALIDCALL;
    // t points into the vector, so its distance from the first element is the index.
    _current = static_cast<size_t>(t - _record.text.techniques.data());
    return D3D_OK;
  }

  HRESULT Begin(UINT* passes, DWORD) override {
    if (_record.begun) return D3DERR_INVALIDCALL;
    _record.begun = true;
    if (passes) *passes = PassCount();
    return D3D_OK;
  }
  HRESULT BeginPass(UINT pass) override {
    // An openPass of -1 stands for no open pass, so passes can't nest. With two passes, 0 and 1
    // are accepted and 2 is refused.
    if (!_record.begun || _record.openPass >= 0 || pass >= PassCount()) return D3DERR_INVALIDCALL;
    _record.openPass = static_cast<int>(pass);
    return D3D_OK;
  }
  HRESULT EndPass() override {
    if (_record.openPass < 0) return D3DERR_INVALIDCALL;
    _record.openPass = -1;
    return D3D_OK;
  }
  HRESULT End() override {
    if (!_record.begun) return D3DERR_INVALIDCALL;
    _record.begun = false;
    // Also closes a pass that is still open, so an EndPass after End fails.
    _record.openPass = -1;
    return D3D_OK;
  }

  HRESULT OnLostDevice() override {
    ++_record.lostCalls;
    _record.lost = true;
    return D3D_OK;
  }
  HRESULT OnResetDevice() override {
    ++_record.resetCalls;
    _record.lost = false;
    return D3D_OK;
  }

  HRESULT SetFloat(D3DXHANDLE parameter, float value) override {
    Value* v = Find(parameter, EffectParameterType::Float);
    if (!v) return D3DERR_INVALIDCALL;
    v->numbers[0] = value;
    return D3D_OK;
  }
  HRESULT GetFloat(D3DXHANDLE parameter, float* value) override {
    Value* v = value ? Find(parameter, EffectParameterType::Float) : nullptr;
    if (!v) return D3DERR_INVALIDCALL;
    *value = v->numbers[0];
    return D3D_OK;
  }
  HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override {
    unsigned components = 0;
    Value* v = vector ? FindVector(parameter, components) : nullptr;
    if (!v) return D3DERR_INVALIDCALL;
    const float given[4] = {vector->x, vector->y, vector->z, vector->w};
    // Stores as many components as the parameter has: a Float2 given (1, 2, 3, 4) keeps 1 and 2,
    // and GetVector then returns (1, 2, 0, 0).
    std::copy(given, given + components, v->numbers.begin());
    return D3D_OK;
  }
  HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) override {
    unsigned components = 0;
    Value* v = vector ? FindVector(parameter, components) : nullptr;
    if (!v) return D3DERR_INVALIDCALL;
    float out[4] = {0, 0, 0, 0};
    std::copy(v->numbers.begin(), v->numbers.begin() + components, out);
    *vector = D3DXVECTOR4(out[0], out[1], out[2], out[3]);
    return D3D_OK;
  }
  HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
    Value* v = matrix ? Find(parameter, EffectParameterType::Float4x4) : nullptr;
    if (!v) return D3DERR_INVALIDCALL;
    // Sixteen floats in memory order, row by row, so numbers[4] is m[1][0].
    std::memcpy(v->numbers.data(), &matrix->m[0][0], sizeof(float) * 16);
    return D3D_OK;
  }
  HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) override {
    Value* v = matrix ? Find(parameter, EffectParameterType::Float4x4) : nullptr;
    if (!v) return D3DERR_INVALIDCALL;
    std::memcpy(&matrix->m[0][0], v->numbers.data(), sizeof(float) * 16);
    return D3D_OK;
  }
  HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
    Value* v = Find(parameter, EffectParameterType::Texture);
    if (!v) return D3DERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped; otherwise setting the texture
    // already held could destroy it in between. Null clears the parameter.
    if (texture) texture->AddRef();
    if (v->texture) v->texture->Release();
    v->texture = texture;
    return D3D_OK;
  }
  HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) override {
    Value* v = texture ? Find(parameter, EffectParameterType::Texture) : nullptr;
    if (!v) return D3DERR_INVALIDCALL;
    // The caller gets a reference of its own to release. A texture parameter that was never set
    // gives null with D3D_OK.
    if (v->texture) v->texture->AddRef();
    *texture = v->texture;
    return D3D_OK;
  }

 private:
  struct Value {
    std::array<float, 16> numbers;
    IDirect3DBaseTexture9* texture;  // holds a reference
  };

  // Runs before the base destructor, so the textures are released while the device reference is
  // still held.
  ~Effect() override {
    for (Value& v : _values)
      if (v.texture) v.texture->Release();
  }

  UINT PassCount() const { return static_cast<UINT>(_record.text.techniques[_current].passes.size()); }
  const d3d9::EffectTechnique* Technique(const char* name) const {
    if (!name) return nullptr;
    for (const d3d9::EffectTechnique& t : _record.text.techniques)
      if (t.name == name) return &t;
    return nullptr;
  }
  Value* Find(const char* name, EffectParameterType type) {
    if (!name) return nullptr;
    const auto& parameters = _record.text.parameters;
    // The parser refuses duplicate parameter names, so the first match decides; a match of another
    // type gives null, not a conversion.
    for (size_t i = 0; i < parameters.size(); ++i)
      if (parameters[i].name == name) return parameters[i].type == type ? &_values[i] : nullptr;
    return nullptr;
  }
  Value* FindVector(const char* name, unsigned& components) {
    for (EffectParameterType type :
         {EffectParameterType::Float2, EffectParameterType::Float3, EffectParameterType::Float4})
      if (Value* v = Find(name, type)) {
        components = d3d9::EffectParameterComponents(type);
        return v;
      }
    return nullptr;
  }

  d3d9::EffectRecord _record;
  std::vector<Value> _values;  // one per parameter, in the same order
  size_t _current = 0;         // the first technique; a parsed text always has one
};

// The buffer includes the terminating zero, hence size + 1. A caller that passed no errors pointer
// is not a failure.
HRESULT ErrorText(ID3DXBuffer** errors, const std::string& text) {
  if (!errors) return D3D_OK;
  if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(text.size() + 1), errors))) return E_OUTOFMEMORY;
  std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
  return D3D_OK;
}

}  // namespace

namespace d3d9 {

// The cast yields null for a null pointer or another ID3DXEffect class. The record belongs to the
// effect, so the pointer must not outlive it.
const EffectRecord* RecordOf(ID3DXEffect* effect) {
  const auto* own = dynamic_cast<const Effect*>(effect);
  return own ? &own->Record() : nullptr;
}

}  // namespace d3d9

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* file, const D3DXMACRO*, ID3DXInclude*,
                                  DWORD, ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors) {
  if (errors) *errors = nullptr;
  if (!effect) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  if (!device || !file || pool) return D3DERR_INVALIDCALL;
  struct stat info {};
  if (stat(file, &info) != 0 || !S_ISREG(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

  d3d9::SoftwareDevice::Creation creation(d3d9::SoftwareDevice::From(device));
  if (FAILED(creation.Result())) return creation.Result();

  // One byte beyond the limit is enough for the parser to refuse the text.
  std::ifstream in(file, std::ios::binary);
  std::string text(d3d9::kMaxEffectTextSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount is what was really read, so a shorter file loses the zero padding and the parser sees
  // its exact size.
  text.resize(static_cast<size_t>(in.gcount()));
  d3d9::EffectText parsed;
  unsigned line = 0;
  std::string what;
  const bool ok = d3d9::ParseEffectText(text.data(), text.size(), parsed, line, what);
  if (!ok) {
    // Gives a message such as water.fx(12): error: expected ';' before 'pass'.
    ErrorText(errors, std::string(file) + "(" + std::to_string(line) + "): error: " + what);
    return D3DXERR_INVALIDDATA;
  }
  *effect = new Effect(device, std::move(parsed));
  return D3D_OK;
}
