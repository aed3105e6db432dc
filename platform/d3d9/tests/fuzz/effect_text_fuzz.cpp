// Effect text of any bytes. Parsing must end without a fault; a text that parses has a
// technique, and written out again in the form the parser reads it parses to the same effect.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "d3d9software.h"

namespace {

// Feeds arbitrary bytes to ParseEffectText and aborts when a promise about the result is broken,
// which the fuzzer records as a crash; unlike assert, this also works in builds with NDEBUG. A
// refused text must come with a line, a message and no techniques. An accepted one is turned back
// into source by Write, parsed a second time and compared field by field by Same, so anything the
// parser keeps but cannot read back is found.
void Check(bool ok) {
  if (!ok) std::abort();
}

// There is no default case, so a compiler can warn when a type is added without its keyword. A
// value outside the enumeration gives an empty string.
const char* TypeName(d3d9::EffectParameterType type) {
  switch (type) {
    case d3d9::EffectParameterType::Float: return "float";
    case d3d9::EffectParameterType::Float2: return "float2";
    case d3d9::EffectParameterType::Float3: return "float3";
    case d3d9::EffectParameterType::Float4: return "float4";
    case d3d9::EffectParameterType::Float4x4: return "float4x4";
    case d3d9::EffectParameterType::Texture: return "texture";
  }
  return "";
}

std::string Write(const d3d9::EffectText& parsed) {
  std::string out;
  for (const d3d9::EffectParameter& p : parsed.parameters) {
    out += std::string(TypeName(p.type)) + " " + p.name;
    if (!p.semantic.empty()) out += " : " + p.semantic;
    // A type without number components gets no initialiser. A Float3 of 1, 0.5 and 0 is written as
    // " = {1, 0.5, 0}".
    if (const unsigned n = d3d9::EffectParameterComponents(p.type)) {
      out += " = {";
      for (unsigned i = 0; i < n; ++i) {
        char number[32];
        // Nine significant digits are enough for a float to read back as the same value, which the
        // exact comparison in Same relies on.
        std::snprintf(number, sizeof number, "%s%.9g", i ? ", " : "", static_cast<double>(p.initial[i]));
        out += number;
      }
      out += "}";
    }
    out += ";\n";
  }
  for (const d3d9::EffectTechnique& t : parsed.techniques) {
    out += "technique " + t.name + " {\n";
    for (const d3d9::EffectPass& pass : t.passes) {
      out += "  pass " + pass.name + " {\n";
      for (const auto& [name, value] : pass.states) out += "    " + name + " = " + value + ";\n";
      out += "  }\n";
    }
    out += "}\n";
  }
  return out;
}

// Order matters, since entries are compared index by index. The sizes are compared first so that b
// is not read past its end.
bool Same(const d3d9::EffectText& a, const d3d9::EffectText& b) {
  if (a.parameters.size() != b.parameters.size() || a.techniques.size() != b.techniques.size()) return false;
  for (size_t i = 0; i < a.parameters.size(); ++i) {
    const d3d9::EffectParameter &p = a.parameters[i], &q = b.parameters[i];
    if (p.name != q.name || p.semantic != q.semantic || p.type != q.type || p.initial != q.initial) return false;
  }
  for (size_t i = 0; i < a.techniques.size(); ++i) {
    const d3d9::EffectTechnique &s = a.techniques[i], &t = b.techniques[i];
    if (s.name != t.name || s.passes.size() != t.passes.size()) return false;
    for (size_t j = 0; j < s.passes.size(); ++j)
      if (s.passes[j].name != t.passes[j].name || s.passes[j].states != t.passes[j].states) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  d3d9::EffectText parsed;
  unsigned line = 0;
  std::string error;
  const bool ok = d3d9::ParseEffectText(reinterpret_cast<const char*>(data), size, parsed, line, error);
  if (!ok) {
    // Lines count from 1, so a line still at its starting 0 means the parser refused the text
    // without saying where.
    Check(line >= 1 && !error.empty() && parsed.techniques.empty());
    return 0;
  }
  Check(!parsed.techniques.empty() && error.empty());
  const std::string again = Write(parsed);
  d3d9::EffectText reparsed;
  Check(d3d9::ParseEffectText(again.data(), again.size(), reparsed, line, error));
  Check(Same(parsed, reparsed));
  return 0;
}
