// Effects read from effect text: what parses and what is refused, parameter values by name,
// techniques and their passes, references, the fail switch and device resets.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "d3d9software.h"
#include "d3dx9.h"
#include "win32/errors.h"

using channelstest::ScratchPath;

namespace {

// Each test writes effect text to a scratch file, loads it through D3DXCreateEffectFromFileA on a
// software device, and checks the result in two ways: through the ID3DXEffect calls a program
// would make, and through the record that d3d9::RecordOf gives for the parsed text and the begin,
// pass and lost state. The fixture owns the device, and each test releases the effects it creates.
// Most tests share the text below and rely on its shape: six parameters, a first technique with
// two passes and a second with one. A change to it therefore changes the numbers they expect.
const char* const kEffect = R"(// Two techniques over a few parameters.
float Strength = 0.25f;
float3 Tint : DIFFUSE = {1, 0.5, 0};
float4 Light = float4(0, -1, 0, 1);
float4x4 World : WORLD = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
float Plain;
texture Picture;
sampler PictureSampler = sampler_state { Texture = <Picture>; MinFilter = Linear; };

struct VS_OUTPUT { float4 position : POSITION; };

VS_OUTPUT MainVS(float4 p : POSITION) {
  VS_OUTPUT o;
  if (p.x > 0) { o.position = mul(p, World); } else { o.position = p; }
  return o;
}

technique RenderSceneNoTexture {
  pass P0 {
    VertexShader = compile vs_2_0 MainVS();
    ZEnable = true;
  }
  pass P1 { AlphaBlendEnable = false; }
}

technique Glow { pass Only { CullMode = None; } }
)";

// GoogleTest builds a new fixture for each test, so a failure switch or a lost state set on the
// device in one test does not reach the next. The destructor gives back the reference that Create
// returned.
struct Effects : ::testing::Test {
  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::Create(64, 64);
  ~Effects() override { device->Release(); }

  // The temporary stream is destroyed at the end of its statement, so the file is flushed and
  // closed before the path is handed to the loader. Binary mode keeps the bytes as given, which
  // the line numbers and the exact size limit tested below depend on. A second write under the
  // same name replaces the first.
  static std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(ScratchPath(name), std::ios::binary) << text;
    return ScratchPath(name);
  }
  // Uses EXPECT because the ASSERT macros need a function returning void. A failed creation can
  // therefore return null, and callers assert on the pointer before using it. The caller owns the
  // reference returned.
  ID3DXEffect* Create(const std::string& text) {
    ID3DXEffect* effect = nullptr;
    EXPECT_EQ(D3DXCreateEffectFromFileA(device, Write("effect.fx", text).c_str(), nullptr, nullptr,
                                        D3DXFX_NOT_CLONEABLE, nullptr, &effect, nullptr),
              D3D_OK);
    return effect;
  }
  // Counts the passes of the current technique with a balanced Begin and End, so the effect is
  // left closed. It must not be called between another Begin and End, because a nested Begin is
  // refused. The starting 99 matches no technique here, so a Begin that leaves the count unwritten
  // shows up.
  static UINT Passes(ID3DXEffect* effect) {
    UINT passes = 99;
    EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
    return passes;
  }
};

}  // namespace

TEST_F(Effects, TextsThatParseAndTextsThatDoNot) {
  // One text and its expected outcome. For an accepted text errorLine is not looked at, and for a
  // refused one the first name is not.
  struct Case {
    const char* name;
    const char* text;
    int techniques;      // -1: refused
    unsigned errorLine;  // of a refused text
    const char* first = "T";  // the first technique's name
  };
  const Case cases[] = {
      {"the full effect", kEffect, 2, 0, "RenderSceneNoTexture"},
      {"comments hide what they hold",
       "/* technique Hidden { pass A { } }\n } { */ technique T // { unclosed\n { pass P { } }", 1, 0},
      {"a function body with braces in strings and nested blocks",
       "float4 F(float2 uv : TEXCOORD0) : COLOR { if (uv.x) { return \"}\"; } return 1; }\n"
       "technique T { pass P { PixelShader = compile ps_2_0 F(); } }", 1, 0},
      {"a technique with no passes", "technique Empty { }", 1, 0, "Empty"},
      {"an empty text", "", -1, 1},
      {"no technique", "float a = 1;\nfloat4 F() { return 0; }\n", -1, 3},
      {"a missing semicolon", "float a = 1\ntechnique T { pass P { } }", -1, 2},
      {"an initialiser without a value", "float a = ;\ntechnique T { pass P { } }", -1, 1},
      {"an initialiser of the wrong size", "float3 a = {1, 2};\ntechnique T { pass P { } }", -1, 1},
      {"a state without a value", "technique T {\n pass P {\n ZEnable = ; } }", -1, 3},
      {"an unterminated function", "technique T { pass P { } }\nfloat4 F() {\n { return 0; }", -1, 2},
      {"an unterminated pass", "technique T {\n pass P { ZEnable = true;\n", -1, 2},
      {"an unterminated comment", "technique T { pass P { } }\n/* to the end", -1, 2},
      {"mismatched brackets", "float4 F() { return (1 }; }\ntechnique T { pass P { } }", -1, 1},
      {"a type the effects do not keep", "int count = 2;\ntechnique T { pass P { } }", -1, 1},
      {"a parameter defined twice", "float a;\nfloat a;\ntechnique T { pass P { } }", -1, 2},
      {"a technique defined twice", "technique T { }\ntechnique T { }", -1, 2},
      {"something else inside a technique", "technique T { ZEnable = true; }", -1, 1},
      {"a preprocessor line", "#define X 1\ntechnique T { pass P { } }", -1, 1},
      {"a byte outside the text", "technique T { pass P { } }\n\x01", -1, 2},
      {"a number out of range", "float a = 1e39;\ntechnique T { pass P { } }", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("case.fx", c.text);
    // Both pointers start as non-null junk, so the null checks below prove that the call wrote
    // them: the effect is cleared on refusal, and the error buffer is cleared on success.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(0x1);
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(0x1);
    const HRESULT hr = D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0, nullptr, &effect, &errors);
    if (c.techniques < 0) {
      EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
      EXPECT_EQ(effect, nullptr);
      ASSERT_NE(errors, nullptr);
      const std::string message(static_cast<const char*>(errors->GetBufferPointer()));
      EXPECT_EQ(message.rfind(path + "(" + std::to_string(c.errorLine) + "): error: ", 0), 0u) << message;
      // The buffer's size counts the terminating zero, which is also what lets the pointer above
      // be read as a C string.
      EXPECT_EQ(errors->GetBufferSize(), message.size() + 1);
      errors->Release();
      continue;
    }
    // An assertion, because the lines below would otherwise work on a null effect.
    ASSERT_EQ(hr, D3D_OK);
    EXPECT_EQ(errors, nullptr);
    const d3d9::EffectRecord* record = d3d9::RecordOf(effect);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text.techniques.size(), static_cast<size_t>(c.techniques));
    EXPECT_EQ(record->text.techniques[0].name, c.first);
    effect->Release();
  }
}

TEST_F(Effects, KeepsWhatTheTextDeclares) {
  ID3DXEffect* effect = Create(kEffect);
  ASSERT_NE(effect, nullptr);
  // A reference into the effect's own record, so it must not be used after the Release at the end.
  const d3d9::EffectText& text = d3d9::RecordOf(effect)->text;
  ASSERT_EQ(text.parameters.size(), 6u);  // the sampler is no parameter
  EXPECT_EQ(text.parameters[1].name, "Tint");
  EXPECT_EQ(text.parameters[1].semantic, "DIFFUSE");
  EXPECT_EQ(text.parameters[1].type, d3d9::EffectParameterType::Float3);
  EXPECT_EQ(text.parameters[5].type, d3d9::EffectParameterType::Texture);
  ASSERT_EQ(text.techniques.size(), 2u);
  const d3d9::EffectTechnique& first = text.techniques[0];
  EXPECT_EQ(first.name, "RenderSceneNoTexture");
  ASSERT_EQ(first.passes.size(), 2u);
  EXPECT_EQ(first.passes[1].name, "P1");
  using State = std::pair<std::string, std::string>;
  // States are kept in the order written, as pairs of name and value text. The value is not
  // evaluated: "compile vs_2_0 MainVS()" stays a string, without its semicolon.
  EXPECT_EQ(first.passes[0].states,
            (std::vector<State>{{"VertexShader", "compile vs_2_0 MainVS()"}, {"ZEnable", "true"}}));

  // Initialisers give the starting values; a parameter without one starts at zero.
  float f = -1;
  EXPECT_EQ(effect->GetFloat("Strength", &f), D3D_OK);
  EXPECT_EQ(f, 0.25f);
  // f still holds 0.25 from Strength at this point, so reading 0 proves that the call wrote the
  // value.
  EXPECT_EQ(effect->GetFloat("Plain", &f), D3D_OK);
  EXPECT_EQ(f, 0.0f);
  D3DXVECTOR4 v;
  EXPECT_EQ(effect->GetVector("Tint", &v), D3D_OK);
  // GetVector on a float3 fills the fourth component with 0, not 1.
  EXPECT_EQ(v, D3DXVECTOR4(1, 0.5f, 0, 0));
  EXPECT_EQ(effect->GetVector("Light", &v), D3D_OK);
  EXPECT_EQ(v, D3DXVECTOR4(0, -1, 0, 1));
  D3DXMATRIX m;
  EXPECT_EQ(effect->GetMatrix("World", &m), D3D_OK);
  // The diagonal 2, 2, 1 and a zero beside it tell the scaling matrix in the text from an identity
  // or an all-zero start.
  EXPECT_EQ(m._11, 2.0f);
  EXPECT_EQ(m._33, 2.0f);
  EXPECT_EQ(m._44, 1.0f);
  EXPECT_EQ(m._12, 0.0f);
  // Starts non-null to show that a texture parameter nobody has set is reported as success with a
  // null texture, not as an error.
  IDirect3DBaseTexture9* t = reinterpret_cast<IDirect3DBaseTexture9*>(0x1);
  EXPECT_EQ(effect->GetTexture("Picture", &t), D3D_OK);
  EXPECT_EQ(t, nullptr);
  effect->Release();
}

TEST_F(Effects, ValuesRoundTripByNameAndOnlyByTheirOwnType) {
  ID3DXEffect* effect = Create(kEffect);
  ASSERT_NE(effect, nullptr);
  D3DXMATRIX m;
  // Fills the rows with 1 to 16. The entries all differ, so a transposed copy would be caught: row
  // 0 column 1 holds 2, and row 1 column 0 holds 5.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i + 1);
  // The last component is not zero on purpose. Light must return the 0.5, while Tint, a float3,
  // must drop it and read back as (1, 0, 0, 0).
  const D3DXVECTOR4 v(1, 0, 0, 0.5f);
  EXPECT_EQ(effect->SetFloat("Strength", 3.5f), D3D_OK);
  EXPECT_EQ(effect->SetVector("Light", &v), D3D_OK);
  EXPECT_EQ(effect->SetVector("Tint", &v), D3D_OK);  // a float3 keeps the leading three
  EXPECT_EQ(effect->SetMatrix("World", &m), D3D_OK);
  IDirect3DTexture9* texture = nullptr;
  // The test owns this first reference, which the count at the end of the test includes.
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  EXPECT_EQ(effect->SetTexture("Picture", texture), D3D_OK);

  // Every wrong-typed or unknown call fails and changes nothing.
  struct Wrong {
    // Pairs a call's result with a label, so a failure in the loop names the call that caused it.
    const char* name;
    HRESULT result;
  };
  // The calls run while the array is being filled, in the order listed, and the loop below merely
  // compares their results. The lambdas provide a local variable for the getters to write to.
  const Wrong wrong[] = {
      {"SetFloat on a vector", effect->SetFloat("Light", 9)},
      {"SetFloat on a matrix", effect->SetFloat("World", 9)},
      {"SetFloat unknown", effect->SetFloat("Nothing", 9)},
      {"SetFloat null name", effect->SetFloat(nullptr, 9)},
      {"SetFloat on a technique", effect->SetFloat("Glow", 9)},
      {"SetVector on a float", effect->SetVector("Strength", &v)},
      {"SetVector on a matrix", effect->SetVector("World", &v)},
      {"SetVector null vector", effect->SetVector("Light", nullptr)},
      {"SetMatrix on a vector", effect->SetMatrix("Light", &m)},
      {"SetMatrix on a texture", effect->SetMatrix("Picture", &m)},
      {"SetTexture on a float", effect->SetTexture("Strength", texture)},
      {"SetTexture on the sampler", effect->SetTexture("PictureSampler", texture)},
      {"GetFloat on a vector", [&] { float f; return effect->GetFloat("Light", &f); }()},
      {"GetFloat null out", effect->GetFloat("Strength", nullptr)},
      {"GetMatrix on a float", [&] { D3DXMATRIX x; return effect->GetMatrix("Strength", &x); }()},
      {"GetTexture on a matrix", [&] { IDirect3DBaseTexture9* x; return effect->GetTexture("World", &x); }()},
  };
  for (const Wrong& w : wrong) EXPECT_EQ(w.result, D3DERR_INVALIDCALL) << w.name;

  float f = 0;
  // The values set before the refused calls are read back here. A refused setter that still wrote,
  // such as SetFloat with 9, would show up now.
  EXPECT_EQ(effect->GetFloat("Strength", &f), D3D_OK);
  EXPECT_EQ(f, 3.5f);
  D3DXVECTOR4 got;
  EXPECT_EQ(effect->GetVector("Light", &got), D3D_OK);
  EXPECT_EQ(got, v);
  EXPECT_EQ(effect->GetVector("Tint", &got), D3D_OK);
  EXPECT_EQ(got, D3DXVECTOR4(1, 0, 0, 0));
  D3DXMATRIX gotMatrix;
  EXPECT_EQ(effect->GetMatrix("World", &gotMatrix), D3D_OK);
  EXPECT_EQ(gotMatrix, m);
  IDirect3DBaseTexture9* gotTexture = nullptr;
  EXPECT_EQ(effect->GetTexture("Picture", &gotTexture), D3D_OK);
  EXPECT_EQ(gotTexture, texture);

  // The effect holds the texture it was given, and the caller of GetTexture gets one more.
  EXPECT_EQ(texture->AddRef(), 4u);
  // The three references left belong to the test, the effect and gotTexture. Releasing gotTexture
  // and then the effect leaves one, so the final Release returns 0 only if the effect lets go of
  // its texture when it is destroyed.
  EXPECT_EQ(texture->Release(), 3u);
  gotTexture->Release();
  effect->Release();
  EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(Effects, TechniquesGiveTheirPassesToBegin) {
  ID3DXEffect* effect = Create(kEffect);
  ASSERT_NE(effect, nullptr);
  // With no SetTechnique call made, the first technique in the text is the current one.
  EXPECT_STREQ(effect->GetCurrentTechnique(), "RenderSceneNoTexture");
  EXPECT_EQ(Passes(effect), 2u);

  EXPECT_EQ(effect->GetTechniqueByName("Missing"), nullptr);
  EXPECT_EQ(effect->GetTechniqueByName("Strength"), nullptr);  // a parameter is no technique
  // The handle is passed straight back to SetTechnique, and the pass count drops from 2 to 1 as
  // proof of the switch.
  const D3DXHANDLE glow = effect->GetTechniqueByName("Glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(effect->SetTechnique(glow), D3D_OK);
  EXPECT_EQ(Passes(effect), 1u);

  // An unknown name keeps the current technique.
  EXPECT_EQ(effect->SetTechnique("Missing"), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetTechnique(nullptr), D3DERR_INVALIDCALL);
  EXPECT_STREQ(effect->GetCurrentTechnique(), "Glow");
  EXPECT_EQ(Passes(effect), 1u);

  // Names are taken as text, not only as the handles given out.
  const std::string name = "RenderSceneNoTexture";
  // The string has its own storage, so its address differs from the handles the effect gives out,
  // and the match must be made on the characters.
  EXPECT_EQ(effect->SetTechnique(name.c_str()), D3D_OK);
  EXPECT_EQ(Passes(effect), 2u);
  effect->Release();
}

TEST_F(Effects, PassesRunOnlyInsideBeginAndEnd) {
  ID3DXEffect* effect = Create(kEffect);
  ASSERT_NE(effect, nullptr);
  // The record is read again after later calls, so begun and openPass below show the effect's
  // state as it changes.
  const d3d9::EffectRecord* record = d3d9::RecordOf(effect);
  // Nothing has begun yet, so opening a pass, closing one and ending are all refused.
  EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->EndPass(), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);

  // The pass count is optional: a null pointer is accepted.
  EXPECT_EQ(effect->Begin(nullptr, D3DXFX_DONOTSAVESTATE), D3D_OK);
  EXPECT_TRUE(record->begun);
  EXPECT_EQ(effect->Begin(nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetTechnique("Glow"), D3DERR_INVALIDCALL);  // the passes begun stay as they are
  // The current technique has passes 0 and 1, so 2 is the first index out of range.
  EXPECT_EQ(effect->BeginPass(2), D3DERR_INVALIDCALL);
  // Passes may be opened in any order, here 1 before 0, but one must be closed before another
  // opens.
  EXPECT_EQ(effect->BeginPass(1), D3D_OK);
  EXPECT_EQ(record->openPass, 1);
  EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->EndPass(), D3D_OK);
  EXPECT_EQ(effect->EndPass(), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->BeginPass(0), D3D_OK);
  EXPECT_EQ(effect->End(), D3D_OK);  // closes the open pass too
  EXPECT_FALSE(record->begun);
  // -1 stands for no open pass, since 0 is a valid index.
  EXPECT_EQ(record->openPass, -1);
  EXPECT_EQ(effect->EndPass(), D3DERR_INVALIDCALL);

  // Nothing of a pass reaches the device.
  EXPECT_TRUE(device->Draws().empty());
  effect->Release();
}

TEST_F(Effects, ReferencesAndTheDevice) {
  // Later counts are compared with this starting value, so the test does not depend on how many
  // references the fixture holds.
  const ULONG deviceRefs = device->RefCount();
  ID3DXEffect* effect = Create(kEffect);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(device->RefCount(), deviceRefs + 1);
  EXPECT_EQ(effect->AddRef(), 2u);
  EXPECT_EQ(effect->Release(), 1u);
  IDirect3DDevice9* owner = nullptr;
  EXPECT_EQ(effect->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, device);
  // GetDevice adds a reference for the caller. Without this Release the device count at the end
  // would be one too high.
  owner->Release();

  // A lost device resets while the effect lives: it holds nothing of the default pool.
  EXPECT_EQ(effect->OnLostDevice(), D3D_OK);
  // OnLostDevice and OnResetDevice go around the device's Reset, and the record's lost flag is set
  // by the first and cleared by the second.
  EXPECT_TRUE(d3d9::RecordOf(effect)->lost);
  device->LoseDevice();
  device->RegainDevice();
  EXPECT_EQ(device->Reset(nullptr), D3D_OK);
  EXPECT_EQ(effect->OnResetDevice(), D3D_OK);
  EXPECT_FALSE(d3d9::RecordOf(effect)->lost);
  EXPECT_EQ(d3d9::RecordOf(effect)->lostCalls, 1u);
  EXPECT_EQ(d3d9::RecordOf(effect)->resetCalls, 1u);
  // The effect still works after the reset, with its technique and passes kept.
  EXPECT_EQ(Passes(effect), 2u);

  // The last Release destroys the effect, which gives its device reference back, so the count
  // returns to the starting value.
  EXPECT_EQ(effect->Release(), 0u);
  EXPECT_EQ(device->RefCount(), deviceRefs);
  EXPECT_EQ(d3d9::RecordOf(nullptr), nullptr);
}

TEST_F(Effects, MissingFilesBadArgumentsAndTheFailSwitch) {
  const std::string path = Write("effect.fx", kEffect);
  ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(0x1);
  // The junk pointer must come back null even though the file could not be opened.
  EXPECT_EQ(D3DXCreateEffectFromFileA(device, ScratchPath("none.fx").c_str(), nullptr, nullptr, 0, nullptr, &effect,
                                      nullptr),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(effect, nullptr);
  // The path of a folder exists but cannot be read as a file, and gets the same code as a missing
  // file.
  EXPECT_EQ(D3DXCreateEffectFromFileA(device, channelstest::ScratchFolder().c_str(), nullptr, nullptr, 0, nullptr,
                                      &effect, nullptr),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // The device, the path and the effect pointer are required. These three calls leave out one
  // each, with the other two valid.
  EXPECT_EQ(D3DXCreateEffectFromFileA(nullptr, path.c_str(), nullptr, nullptr, 0, nullptr, &effect, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateEffectFromFileA(device, nullptr, nullptr, nullptr, 0, nullptr, &effect, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr),
            D3DERR_INVALIDCALL);

  // The second creation fails with the switch's code and leaves nothing behind.
  device->FailCreation(E_OUTOFMEMORY, 1);
  ID3DXEffect* first = nullptr;
  // The switch's second argument is the number of creations let through first. With 1 this one
  // succeeds, and the failure is still pending afterwards.
  ASSERT_EQ(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0, nullptr, &first, nullptr), D3D_OK);
  EXPECT_TRUE(device->CreationFailurePending());
  // Taken after the first effect exists, so its reference is included and the failed creation must
  // leave the count exactly here.
  const ULONG deviceRefs = device->RefCount();
  EXPECT_EQ(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0, nullptr, &effect, nullptr),
            E_OUTOFMEMORY);
  EXPECT_EQ(effect, nullptr);
  EXPECT_FALSE(device->CreationFailurePending());
  EXPECT_EQ(device->RefCount(), deviceRefs);
  // The switch fires once: the same call succeeds again with no need to reset anything.
  ASSERT_EQ(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0, nullptr, &effect, nullptr), D3D_OK);
  effect->Release();
  first->Release();
}

// A text is read up to its limit: one byte more and it is refused, whatever it holds.
TEST_F(Effects, TextsBeyondTheLimitAreRefused) {
  // A complete technique comes first and the padding sits in a closed comment, so the size is the
  // one thing that can get the longer text refused.
  const std::string technique = "technique T { pass P { } }\n";
  for (size_t extra : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(extra);
    std::string text = technique + "/*";
    // Two bytes are left for the closing comment mark, so the finished text is exactly the limit
    // plus extra. The assertion below guards this sum.
    text.resize(d3d9::kMaxEffectTextSize + extra - 2, ' ');
    text += "*/";
    ASSERT_EQ(text.size(), d3d9::kMaxEffectTextSize + extra);
    const std::string path = Write("large.fx", text);
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0, nullptr, &effect, &errors);
    if (extra == 0) {
      ASSERT_EQ(hr, D3D_OK);
      effect->Release();
      continue;
    }
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    const std::string message(static_cast<const char*>(errors->GetBufferPointer()));
    // Looks for the phrase alone, so the wording around it and the limit's value can change.
    EXPECT_NE(message.find("larger than"), std::string::npos) << message;
    errors->Release();
  }
}
