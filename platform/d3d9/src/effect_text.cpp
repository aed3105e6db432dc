// The effect text parser. Only what the effects keep is read: parameter declarations,
// techniques and their passes. Functions, structures and sampler blocks are skipped by brace
// matching over the tokens, so shader code is never checked.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9software.h"

namespace d3d9 {
namespace {

// Turns effect text into an EffectText in two steps. Tokenise cuts the whole text into tokens that
// hold offsets rather than copies, closed by an End token; Parser then walks them with one
// position, _at, and picks a rule at the top level from the next token. The rules consume tokens
// through Next, Accept and Expect and append finished techniques and parameters to the result.
// Errors are thrown as SyntaxError, which ParseEffectText turns into a line and a message, so
// nothing half parsed gets out. The text must outlive the parser.
struct Token {
  enum Kind { End, Name, Number, String, Punct } kind = End;
  size_t at = 0;  // offset of the token in the text
  size_t size = 0;
  unsigned line = 0;
};

struct SyntaxError {
  unsigned line;
  std::string what;
};

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// One pass over the bytes, counting lines on the way. Blanks and comments leave no token; an error
// carries the line on which the bad item starts.
std::vector<Token> Tokenise(const char* text, size_t size) {
  std::vector<Token> tokens;
  unsigned line = 1;
  size_t i = 0;
  while (i < size) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      while (i < size && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < size && text[i + 1] == '*') {
      const unsigned start = line;
      // Stepping over both opening characters first keeps the star of the opener from also serving
      // as the star of the closer.
      i += 2;
      while (i < size && !(text[i] == '*' && i + 1 < size && text[i + 1] == '/')) {
        if (text[i] == '\n') ++line;
        ++i;
      }
      // Uses the line the comment opened on, since line has by now moved to the end of the text.
      if (i >= size) throw SyntaxError{start, "unterminated comment"};
      i += 2;
      continue;
    }
    Token t;
    t.at = i;
    t.line = line;
    if (IsNameStart(c)) {
      t.kind = Token::Name;
      while (i < size && IsNameChar(text[i])) ++i;
    } else if (IsDigit(c) || (c == '.' && i + 1 < size && IsDigit(text[i + 1]))) {
      t.kind = Token::Number;
      while (i < size && IsDigit(text[i])) ++i;
      if (i < size && text[i] == '.') {
        ++i;
        while (i < size && IsDigit(text[i])) ++i;
      }
      if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is taken only when a digit follows. In 1e+5 j lands on the 5; in 1e the e
        // is left behind and trips the malformed check below.
        size_t j = i + 1;
        if (j < size && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < size && IsDigit(text[j])) {
          i = j;
          while (i < size && IsDigit(text[i])) ++i;
        }
      }
      if (i < size && (text[i] == 'f' || text[i] == 'F' || text[i] == 'h' || text[i] == 'H')) ++i;
      // A name can't start right after a number: 2x is an error, not 2 followed by x.
      if (i < size && IsNameChar(text[i])) throw SyntaxError{line, "malformed number"};
    } else if (c == '"') {
      t.kind = Token::String;
      ++i;
      while (i < size && text[i] != '"' && text[i] != '\n') ++i;
      // A string must end on its own line. Its token keeps both quotes, so Is can't mistake a
      // quoted word for a keyword.
      if (i >= size || text[i] != '"') throw SyntaxError{line, "unterminated string"};
      ++i;
    } else if (c == '#') {
      throw SyntaxError{line, "preprocessor directives are not supported"};
    } else if (c > ' ' && c < 0x7F) {
      // Each mark is a token of its own, so -1 arrives as a minus and a number, and ParseNumber
      // has to join them.
      t.kind = Token::Punct;
      ++i;
    } else {
      throw SyntaxError{line, "unexpected character"};
    }
    t.size = i - t.at;
    tokens.push_back(t);
  }
  // With this closing token the list is never empty, and Peek has something to return when asked
  // for a token past the last one.
  Token end;
  end.at = size;
  end.line = line;
  tokens.push_back(end);
  return tokens;
}

class Parser {
 public:
  Parser(const char* text, size_t size) : _text(text), _tokens(Tokenise(text, size)) {}

  EffectText Parse() {
    EffectText parsed;
    while (Peek().kind != Token::End) {
      if (Is(Peek(), ";")) {
        Next();
      } else if (Is(Peek(), "technique")) {
        Next();
        ParseTechnique(parsed);
      } else if (Is(Peek(), "struct")) {
        Next();
        ExpectName("a structure name");
        SkipBlock();
        Expect(";");
      } else if (IsSamplerType(Peek())) {
        Next();
        ExpectName("a sampler name");
        // The block is optional, so a bare sampler declaration passes too. Neither form is stored.
        if (Accept("=")) {
          if (!Is(Peek(), "sampler_state")) Fail(Peek(), "expected sampler_state");
          Next();
          SkipBlock();
        }
        Expect(";");
      } else {
        ParseDeclaration(parsed);
      }
    }
    // Effect starts at techniques[0] without a check of its own and depends on this one.
    if (parsed.techniques.empty()) Fail(Peek(), "no technique");
    return parsed;
  }

 private:
  const Token& Peek(size_t ahead = 0) const {
    const size_t i = _at + ahead;
    return i < _tokens.size() ? _tokens[i] : _tokens.back();
  }
  const Token& Next() {
    const Token& t = Peek();
    // Stays on the End token once there, so a loop has to test for End itself or it would not
    // finish.
    if (_at + 1 < _tokens.size()) ++_at;
    return t;
  }
  std::string Text(const Token& t) const { return std::string(_text + t.at, t.size); }
  bool Is(const Token& t, const char* text) const {
    // Compares the whole token, so float doesn't match float4.
    return t.kind != Token::End && t.size == std::strlen(text) && std::memcmp(_text + t.at, text, t.size) == 0;
  }
  bool Accept(const char* text) {
    if (!Is(Peek(), text)) return false;
    Next();
    return true;
  }
  [[noreturn]] void Fail(const Token& t, const std::string& what) const {
    std::string found = t.kind == Token::End ? "the end of the text" : "'" + Text(t).substr(0, 32) + "'";
    throw SyntaxError{t.line, what + " before " + found};
  }
  void Expect(const char* text) {
    if (!Accept(text)) Fail(Peek(), std::string("expected '") + text + "'");
  }
  std::string ExpectName(const char* what) {
    if (Peek().kind != Token::Name) Fail(Peek(), std::string("expected ") + what);
    return Text(Next());
  }
  bool IsSamplerType(const Token& t) const {
    for (const char* name : {"sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE"})
      if (Is(t, name)) return true;
    return false;
  }

  // From an opening bracket to its match, with the other kinds of bracket balanced inside.
  void SkipBalanced(const char* open) {
    // Kept so that a block without an end is reported where it opened.
    const Token& first = Peek();
    Expect(open);
    // A stack of the closers still due. After { and ( a } is an error, because ) is due first; the
    // loop ends when the outermost closer is popped.
    std::vector<char> closers{open[0] == '{' ? '}' : ')'};
    while (!closers.empty()) {
      const Token& t = Next();
      if (t.kind == Token::End) Fail(first, "unterminated block");
      // Brackets inside quotes are part of a String token, so they are passed over here and don't
      // upset the balance.
      if (t.kind != Token::Punct) continue;
      const char c = _text[t.at];
      if (c == '{') closers.push_back('}');
      else if (c == '(') closers.push_back(')');
      else if (c == '}' || c == ')') {
        if (c != closers.back()) Fail(t, "unbalanced brackets");
        closers.pop_back();
      }
    }
  }
  void SkipBlock() { SkipBalanced("{"); }

  void ParseTechnique(EffectText& parsed) {
    EffectTechnique technique;
    const Token& nameToken = Peek();
    technique.name = ExpectName("a technique name");
    // Effect looks techniques up by name and would reach only the first of two equal ones.
    for (const EffectTechnique& other : parsed.techniques)
      if (other.name == technique.name) Fail(nameToken, "technique '" + technique.name + "' defined twice");
    const Token& open = Peek();
    Expect("{");
    while (!Accept("}")) {
      // Accept is false at the end of the text too; without this test the message would ask for a
      // pass instead of pointing at the open brace.
      if (Peek().kind == Token::End) Fail(open, "unterminated block");
      if (!Is(Peek(), "pass")) Fail(Peek(), "expected 'pass'");
      Next();
      EffectPass pass;
      pass.name = ExpectName("a pass name");
      const Token& passOpen = Peek();
      Expect("{");
      while (!Accept("}")) {
        if (Peek().kind == Token::End) Fail(passOpen, "unterminated block");
        pass.states.push_back(ParseState());
      }
      technique.passes.push_back(std::move(pass));
    }
    parsed.techniques.push_back(std::move(technique));
  }

  // STATE [ '[' INDEX ']' ] = VALUE ;  the value kept as written, up to the ';' outside brackets.
  std::pair<std::string, std::string> ParseState() {
    std::string name = ExpectName("a state name");
    if (Accept("[")) {
      if (Peek().kind != Token::Number) Fail(Peek(), "expected a state index");
      // The name is put together without blanks, so World [ 0 ] becomes World[0].
      name += "[" + Text(Next()) + "]";
      Expect("]");
    }
    Expect("=");
    const Token& first = Peek();
    size_t end = first.at;
    int depth = 0;
    // For VertexShader = compile vs_2_0 Main(); the value is compile vs_2_0 Main(). A semicolon
    // inside brackets is met at a depth above 0 and belongs to the value.
    while (!(depth == 0 && Is(Peek(), ";"))) {
      const Token& t = Next();
      if (t.kind == Token::End) Fail(first, "unterminated state");
      if (Is(t, "(") || Is(t, "{")) ++depth;
      if (Is(t, ")") || Is(t, "}")) {
        if (depth == 0) Fail(t, "expected ';'");
        --depth;
      }
      // end follows the last token taken, so blanks and comments before the semicolon are dropped,
      // while those between tokens stay.
      end = t.at + t.size;
    }
    if (end == first.at) Fail(Peek(), "expected a state value");
    Next();
    return {name, std::string(_text + first.at, end - first.at)};
  }

  // TYPE NAME [: SEMANTIC] [= INITIALISER] ;  or a function  TYPE NAME ( ... ) [: SEMANTIC] { ... }
  void ParseDeclaration(EffectText& parsed) {
    const Token& typeToken = Peek();
    if (typeToken.kind != Token::Name) Fail(typeToken, "expected a declaration");
    Next();
    const Token& nameToken = Peek();
    const std::string name = ExpectName("a name");
    // A bracket after the name marks a function. This comes before the type is checked, so void or
    // another return type passes. A body must follow.
    if (Is(Peek(), "(")) {
      SkipBalanced("(");
      if (Accept(":")) ExpectName("a semantic");
      SkipBlock();
      return;
    }
    static const std::pair<const char*, EffectParameterType> kTypes[] = {
        {"float", EffectParameterType::Float},       {"float2", EffectParameterType::Float2},
        {"float3", EffectParameterType::Float3},     {"float4", EffectParameterType::Float4},
        {"float4x4", EffectParameterType::Float4x4}, {"texture", EffectParameterType::Texture}};
    EffectParameter parameter;
    parameter.name = name;
    bool known = false;
    for (const auto& [text, type] : kTypes)
      if (Is(typeToken, text)) {
        parameter.type = type;
        known = true;
      }
    if (!known) Fail(typeToken, "unsupported parameter type '" + Text(typeToken).substr(0, 32) + "'");
    // Find matches on the name before it looks at the type, so a second parameter of the same name
    // could not be reached.
    for (const EffectParameter& other : parsed.parameters)
      if (other.name == name) Fail(nameToken, "parameter '" + name + "' defined twice");
    if (Accept(":")) parameter.semantic = ExpectName("a semantic");
    if (Accept("=")) {
      if (parameter.type == EffectParameterType::Texture) Fail(Peek(), "a texture takes no initialiser");
      const Token& first = Peek();
      std::vector<float> values;
      ParseInitialiser(values);
      const unsigned components = EffectParameterComponents(parameter.type);
      // The count must be exact, as a single value isn't spread: float3 v = 1; is refused and
      // float3 v = {1, 2, 3}; is taken.
      if (values.size() != components)
        Fail(first, "the initialiser of '" + name + "' needs " + std::to_string(components) + " values");
      std::copy(values.begin(), values.end(), parameter.initial.begin());
    }
    Expect(";");
    parsed.parameters.push_back(std::move(parameter));
  }

  // A number, a braced list (nested lists flattened) or TYPE ( list ).
  void ParseInitialiser(std::vector<float>& values, int depth = 0) {
    // Depth 0 is the initialiser itself. In {{1, 2}, {3, 4}} the numbers sit at depth 2, the
    // deepest allowed. The limit also bounds the recursion.
    if (depth > 2) Fail(Peek(), "initialiser nested too deeply");
    if (Accept("{")) {
      ParseList(values, "}", depth);
      return;
    }
    // The name isn't compared with the declared type: float4(1, 0, 0, 1) simply yields its four
    // numbers.
    if (Peek().kind == Token::Name && Is(Peek(1), "(")) {
      Next();
      Next();
      ParseList(values, ")", depth);
      return;
    }
    values.push_back(ParseNumber());
  }
  void ParseList(std::vector<float>& values, const char* close, int depth) {
    if (Accept(close)) return;
    for (;;) {
      // Tested before each item, so a flat list can reach 17 values and no more. ParseDeclaration
      // refuses 17 as well, since no type has that many components.
      if (values.size() > 16) Fail(Peek(), "too many values");
      ParseInitialiser(values, depth + 1);
      if (Accept(close)) return;
      Expect(",");
      if (Accept(close)) return;  // a trailing comma
    }
  }
  float ParseNumber() {
    bool negative = false;
    if (Accept("-")) negative = true;
    else Accept("+");
    const Token& t = Peek();
    if (t.kind != Token::Number) Fail(t, "expected a number");
    Next();
    std::string digits = Text(t);
    // Drops a type suffix, so 0.5f is converted from 0.5.
    if (!digits.empty() && std::strchr("fFhH", digits.back())) digits.pop_back();
    const float value = std::strtof(digits.c_str(), nullptr);
    // strtof returns infinity on overflow, so 1e39 is refused here. The sign is not part of the
    // token and is applied afterwards.
    if (!std::isfinite(value)) Fail(t, "number out of range");
    return negative ? -value : value;
  }

  const char* _text;
  std::vector<Token> _tokens;
  size_t _at = 0;
};

}  // namespace

// Both the number of values an initialiser must have and the number of floats the effect's vector
// calls copy. A texture has no numbers, hence 0.
unsigned EffectParameterComponents(EffectParameterType type) {
  switch (type) {
    case EffectParameterType::Float: return 1;
    case EffectParameterType::Float2: return 2;
    case EffectParameterType::Float3: return 3;
    case EffectParameterType::Float4: return 4;
    case EffectParameterType::Float4x4: return 16;
    case EffectParameterType::Texture: return 0;
  }
  // Reached only by a value outside the enumeration.
  return 0;
}

bool ParseEffectText(const char* text, size_t size, EffectText& parsed, unsigned& errorLine, std::string& error) {
  parsed = EffectText();
  errorLine = 0;
  error.clear();
  // Refused before tokenising, which bounds the size of the token list as well.
  if (size > kMaxEffectTextSize) {
    errorLine = 1;
    error = "the effect text is larger than " + std::to_string(kMaxEffectTextSize) + " bytes";
    return false;
  }
  if (!text && size > 0) {
    errorLine = 1;
    error = "no text";
    return false;
  }
  try {
    parsed = Parser(text ? text : "", size).Parse();
    return true;
  } catch (const SyntaxError& e) {
    errorLine = e.line;
    error = e.what;
    parsed = EffectText();
    return false;
  }
}

}  // namespace d3d9
