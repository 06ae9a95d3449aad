// Lexer and recursive-descent parser: a text becomes a Program. Nesting is counted while parsing so that a
// hostile text ends in a syntax error, never in a stack overflow.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/expr/expr.h"
#include "foundation/expr/expr_internal.h"
#include "foundation/value/text.h"

namespace kestrel::expr_detail {
namespace {

bool is_ident_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_ident_char(char c) {
  return is_ident_start(c) || (c >= '0' && c <= '9');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

enum class T : uint8_t {
  kEnd,
  kNum,
  kStr,
  kLogical,
  kIdent,
  kLParen,
  kRParen,
  kLBrack,
  kRBrack,
  kComma,
  kArrow,
  kAt,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPercent,
  kPow,
  kDollar,
  kEq,
  kEqEq,
  kNe,
  kLt,
  kGt,
  kLe,
  kGe,
  kNot,
  kAnd,
  kOr,
};

struct Token {
  T t = T::kEnd;
  std::string_view s;
  double num = 0;
  int dec = 0;
  bool b = false;
};

// The dot words: .AND. .OR. .NOT. .T. .F. .Y. .N. Returns the token and its length, or kEnd.
T dot_word(std::string_view src, size_t pos, size_t& len, bool& truth) {
  size_t e = pos + 1;
  while (e < src.size() && is_ident_start(src[e]) && e - pos <= 4) ++e;
  if (e >= src.size() || src[e] != '.') return T::kEnd;
  std::string w = upper(src.substr(pos + 1, e - pos - 1));
  len = e - pos + 1;
  if (w == "AND") return T::kAnd;
  if (w == "OR") return T::kOr;
  if (w == "NOT") return T::kNot;
  if (w == "T" || w == "Y") {
    truth = true;
    return T::kLogical;
  }
  if (w == "F" || w == "N") {
    truth = false;
    return T::kLogical;
  }
  return T::kEnd;
}

class Lexer {
 public:
  explicit Lexer(std::string_view src, const std::string& text) : src_(src), text_(text) {}

  Token next() {
    while (pos_ < src_.size() &&
           (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r' || src_[pos_] == '\n'))
      ++pos_;
    Token tok;
    if (pos_ >= src_.size()) return tok;
    size_t start = pos_;
    char c = src_[pos_];
    auto one = [&](T t, size_t len = 1) {
      pos_ += len;
      tok.t = t;
      tok.s = src_.substr(start, len);
      operand_ = t == T::kRParen || t == T::kRBrack;
      return tok;
    };
    char n1 = pos_ + 1 < src_.size() ? src_[pos_ + 1] : '\0';
    if (is_digit(c) || (c == '.' && is_digit(n1))) return number();
    if (c == '.') {
      size_t len = 0;
      bool truth = false;
      T t = dot_word(src_, pos_, len, truth);
      if (t == T::kEnd) error();
      pos_ += len;
      tok.t = t;
      tok.b = truth;
      operand_ = t == T::kLogical;
      return tok;
    }
    if (c == '"' || c == '\'' || (c == '[' && !operand_)) {
      char close = c == '[' ? ']' : c;
      size_t e = src_.find(close, pos_ + 1);
      if (e == std::string_view::npos) error("Unterminated string");
      tok.t = T::kStr;
      tok.s = src_.substr(pos_ + 1, e - pos_ - 1);
      pos_ = e + 1;
      operand_ = true;
      return tok;
    }
    if (is_ident_start(c)) {
      size_t e = pos_;
      while (e < src_.size() && is_ident_char(src_[e])) ++e;
      tok.t = T::kIdent;
      tok.s = src_.substr(pos_, e - pos_);
      pos_ = e;
      operand_ = true;
      return tok;
    }
    switch (c) {
      case '(':
        return one(T::kLParen);
      case ')':
        return one(T::kRParen);
      case '[':
        return one(T::kLBrack);
      case ']':
        return one(T::kRBrack);
      case ',':
        return one(T::kComma);
      case '@':
        return one(T::kAt);
      case '+':
        return one(T::kPlus);
      case '-':
        return n1 == '>' ? one(T::kArrow, 2) : one(T::kMinus);
      case '*':
        return n1 == '*' ? one(T::kPow, 2) : one(T::kStar);
      case '/':
        return one(T::kSlash);
      case '%':
        return one(T::kPercent);
      case '^':
        return one(T::kPow);
      case '$':
        return one(T::kDollar);
      case '#':
        return one(T::kNe);
      case '=':
        return n1 == '=' ? one(T::kEqEq, 2) : one(T::kEq);
      case '!':
        return n1 == '=' ? one(T::kNe, 2) : one(T::kNot);
      case '<':
        if (n1 == '=') return one(T::kLe, 2);
        if (n1 == '>') return one(T::kNe, 2);
        return one(T::kLt);
      case '>':
        return n1 == '=' ? one(T::kGe, 2) : one(T::kGt);
      default:
        error();
    }
  }

  [[noreturn]] void error(const char* info = "Syntax error") const { throw ExpressionError(info, text_); }

 private:
  Token number() {
    Token tok;
    tok.t = T::kNum;
    size_t start = pos_;
    while (pos_ < src_.size() && is_digit(src_[pos_])) ++pos_;
    if (pos_ < src_.size() && src_[pos_] == '.') {
      size_t len = 0;
      bool truth = false;
      // "5.AND.x": the point begins the operator, not a fraction.
      if (pos_ + 1 < src_.size() && is_digit(src_[pos_ + 1])) {
        ++pos_;
        size_t f = pos_;
        while (pos_ < src_.size() && is_digit(src_[pos_])) ++pos_;
        tok.dec = static_cast<int>(pos_ - f);
      } else if (dot_word(src_, pos_, len, truth) == T::kEnd) {
        ++pos_;
      }
    }
    tok.s = src_.substr(start, pos_ - start);
    tok.num = std::strtod(std::string(tok.s).c_str(), nullptr);
    operand_ = true;
    return tok;
  }

  std::string_view src_;
  const std::string& text_;
  size_t pos_ = 0;
  bool operand_ = false;  // the last token ends an operand, so "[" is a subscript rather than a literal
};

class Parser {
 public:
  explicit Parser(const std::string& text) : lex_(text, text) { tok_ = lex_.next(); }

  std::unique_ptr<Node> parse_all() {
    if (tok_.t == T::kEnd) lex_.error();
    auto n = parse_or();
    if (tok_.t != T::kEnd) lex_.error();
    return n;
  }

 private:
  struct Guard {
    explicit Guard(Parser& p) : p_(p) {
      if (++p_.nesting_ > kMaxDepth) p_.lex_.error("Expression too complex");
    }
    ~Guard() { --p_.nesting_; }
    Parser& p_;
  };

  void advance() { tok_ = lex_.next(); }
  void expect(T t) {
    if (tok_.t != t) lex_.error();
    advance();
  }

  std::unique_ptr<Node> finish(std::unique_ptr<Node> n) {
    int d = 0;
    for (const auto& k : n->kids) {
      d = std::max(d, k->depth);
      if (k->runs_procedure) n->runs_procedure = true;
    }
    n->depth = d + 1;
    if (n->depth > kMaxDepth) lex_.error("Expression too complex");
    return n;
  }

  static std::unique_ptr<Node> make(Op op) {
    auto n = std::make_unique<Node>();
    n->op = op;
    return n;
  }

  std::unique_ptr<Node> binary(Op op, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
    auto n = make(op);
    n->kids.push_back(std::move(l));
    n->kids.push_back(std::move(r));
    return finish(std::move(n));
  }

  std::unique_ptr<Node> parse_or() {
    Guard g(*this);
    auto first = parse_and();
    if (tok_.t != T::kOr) return first;
    auto n = make(Op::kOr);
    n->kids.push_back(std::move(first));
    while (tok_.t == T::kOr) {
      advance();
      n->kids.push_back(parse_and());
    }
    return finish(std::move(n));
  }

  std::unique_ptr<Node> parse_and() {
    auto first = parse_not();
    if (tok_.t != T::kAnd) return first;
    auto n = make(Op::kAnd);
    n->kids.push_back(std::move(first));
    while (tok_.t == T::kAnd) {
      advance();
      n->kids.push_back(parse_not());
    }
    return finish(std::move(n));
  }

  std::unique_ptr<Node> parse_not() {
    Guard g(*this);
    if (tok_.t == T::kNot) {
      advance();
      auto n = make(Op::kNot);
      n->kids.push_back(parse_not());
      return finish(std::move(n));
    }
    return parse_rel();
  }

  std::unique_ptr<Node> parse_rel() {
    auto l = parse_add();
    for (;;) {
      Cmp c;
      switch (tok_.t) {
        case T::kEq:
          c = Cmp::kEq;
          break;
        case T::kEqEq:
          c = Cmp::kEqEq;
          break;
        case T::kNe:
          c = Cmp::kNe;
          break;
        case T::kLt:
          c = Cmp::kLt;
          break;
        case T::kGt:
          c = Cmp::kGt;
          break;
        case T::kLe:
          c = Cmp::kLe;
          break;
        case T::kGe:
          c = Cmp::kGe;
          break;
        case T::kDollar:
          c = Cmp::kIn;
          break;
        default:
          return l;
      }
      advance();
      auto n = make(Op::kCompare);
      n->cmp = c;
      n->kids.push_back(std::move(l));
      n->kids.push_back(parse_add());
      l = finish(std::move(n));
    }
  }

  std::unique_ptr<Node> parse_add() {
    auto first = parse_mul();
    if (tok_.t != T::kPlus && tok_.t != T::kMinus) return first;
    auto n = make(Op::kFold);
    n->kids.push_back(std::move(first));
    while (tok_.t == T::kPlus || tok_.t == T::kMinus) {
      n->fold_ops.push_back(tok_.t == T::kPlus ? '+' : '-');
      advance();
      n->kids.push_back(parse_mul());
    }
    return finish(std::move(n));
  }

  std::unique_ptr<Node> parse_mul() {
    auto l = parse_pow();
    for (;;) {
      Op op;
      if (tok_.t == T::kStar) {
        op = Op::kMul;
      } else if (tok_.t == T::kSlash) {
        op = Op::kDiv;
      } else if (tok_.t == T::kPercent) {
        op = Op::kMod;
      } else {
        return l;
      }
      advance();
      l = binary(op, std::move(l), parse_pow());
    }
  }

  std::unique_ptr<Node> parse_pow() {
    auto l = parse_unary();
    while (tok_.t == T::kPow) {
      advance();
      l = binary(Op::kPow, std::move(l), parse_unary());
    }
    return l;
  }

  std::unique_ptr<Node> parse_unary() {
    Guard g(*this);
    if (tok_.t == T::kMinus) {
      advance();
      auto n = make(Op::kNeg);
      n->kids.push_back(parse_unary());
      return finish(std::move(n));
    }
    if (tok_.t == T::kPlus) {
      advance();
      return parse_unary();
    }
    return parse_primary();
  }

  std::unique_ptr<Node> literal(Value v) {
    auto n = make(Op::kLiteral);
    n->literal = std::move(v);
    return n;
  }

  std::unique_ptr<Node> parse_primary() {
    Token t = tok_;
    switch (t.t) {
      case T::kNum:
        advance();
        return literal(Value::num(t.num, -1, std::min(t.dec, 15)));
      case T::kStr:
        advance();
        return literal(Value::chr(std::string(t.s)));
      case T::kLogical:
        advance();
        return literal(Value::logical(t.b));
      case T::kLParen: {
        advance();
        auto n = parse_or();
        expect(T::kRParen);
        return n;
      }
      case T::kIdent:
        advance();
        return parse_name(t.s);
      default:
        lex_.error();
    }
  }

  std::unique_ptr<Node> parse_name(std::string_view raw) {
    std::string name = upper(raw);
    if (tok_.t == T::kLParen) return parse_call(std::move(name));
    if (tok_.t == T::kArrow) {
      advance();
      if (tok_.t != T::kIdent) lex_.error();
      std::string field = upper(tok_.s);
      advance();
      if (name == "M" || name == "MEMVAR") {
        auto n = make(Op::kMemvar);
        n->name = MemVars::normal_name(field);
        return subscripts(std::move(n));
      }
      auto n = make(Op::kAliasField);
      n->alias = std::move(name);
      n->name = std::move(field);
      return n;
    }
    auto n = make(Op::kName);
    n->name = std::move(name);
    return subscripts(std::move(n));
  }

  // name[i], name[i, j], name[i][j]: an element of an array variable.
  std::unique_ptr<Node> subscripts(std::unique_ptr<Node> var) {
    if (tok_.t != T::kLBrack) return var;
    auto n = make(Op::kElement);
    n->name = MemVars::normal_name(var->name);
    while (tok_.t == T::kLBrack) {
      advance();
      n->kids.push_back(parse_or());
      while (tok_.t == T::kComma) {
        advance();
        n->kids.push_back(parse_or());
      }
      expect(T::kRBrack);
      if (n->kids.size() > 8) lex_.error();
    }
    return finish(std::move(n));
  }

  std::unique_ptr<Node> parse_call(std::string name) {
    Guard g(*this);
    advance();  // (
    const Builtin* b = find_builtin(name);
    auto n = make(b ? Op::kBuiltin : Op::kProc);
    n->builtin = b;
    n->name = b ? std::move(name) : ProcedureRegistry::normal_name(name);
    if (tok_.t != T::kRParen) {
      for (;;) {
        if (tok_.t == T::kComma || tok_.t == T::kRParen) {
          n->kids.push_back(literal(Value()));  // f(a,,b): a missing argument is nil
          n->by_ref.push_back(false);
        } else if (tok_.t == T::kAt) {
          advance();
          if (b || tok_.t != T::kIdent) lex_.error();
          auto var = make(Op::kMemvar);
          var->name = MemVars::normal_name(tok_.s);
          advance();
          n->kids.push_back(std::move(var));
          n->by_ref.push_back(true);
        } else {
          n->kids.push_back(parse_or());
          n->by_ref.push_back(false);
        }
        if (n->kids.size() > static_cast<size_t>(kMaxArgs)) lex_.error("Too many arguments");
        if (tok_.t != T::kComma) break;
        advance();
      }
    }
    expect(T::kRParen);
    int argc = static_cast<int>(n->kids.size());
    if (b && (argc < b->min_args || argc > b->max_args)) lex_.error("Argument error");
    if (b) {
      n->op =
          b->name == std::string_view("IIF") || b->name == std::string_view("IF") ? Op::kIif : Op::kBuiltin;
      if (b->runs_text) n->runs_procedure = true;
    } else {
      n->runs_procedure = true;
    }
    return finish(std::move(n));
  }

  Lexer lex_;
  Token tok_;
  int nesting_ = 0;
};

// Gives every node that builds a text its own scratch slot, and every operand whose text a later operand's
// procedure call could disturb a slot to save it in.
void assign_slots(Node& n, int& slots, bool& has_proc) {
  if (n.op == Op::kProc) has_proc = true;
  for (auto& k : n.kids) assign_slots(*k, slots, has_proc);
  if (n.op == Op::kFold || n.op == Op::kBuiltin || n.op == Op::kProc) n.scratch = slots++;
  if (n.op == Op::kFold || n.op == Op::kCompare || n.op == Op::kBuiltin) {
    n.keep.assign(n.kids.size(), -1);
    bool later = false;
    for (size_t i = n.kids.size(); i-- > 0;) {
      if (later) n.keep[i] = slots++;
      if (n.kids[i]->runs_procedure) later = true;
    }
  }
}

// True when the text holds "&name" outside quoted literals.
bool has_macro(std::string_view s) {
  bool operand = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'' || (c == '[' && !operand)) {
      size_t e = s.find(c == '[' ? ']' : c, i + 1);
      if (e == std::string_view::npos) return false;
      i = e;
      operand = true;
      continue;
    }
    if (c == '&' && i + 1 < s.size() && is_ident_start(s[i + 1])) return true;
    if (c != ' ' && c != '\t') operand = is_ident_char(c) || c == ')' || c == ']';
  }
  return false;
}

}  // namespace

std::shared_ptr<Program> compile_program(std::string_view text) {
  auto p = std::make_shared<Program>();
  p->text = std::string(text);
  if (text.size() > kMaxSource) throw ExpressionError("Expression too complex", p->text.substr(0, 80));
  if (has_macro(text)) {
    p->macro = true;
    p->calls_procedure = true;  // not known until it is expanded
    return p;
  }
  Parser parser(p->text);
  p->root = parser.parse_all();
  bool has_proc = false;
  assign_slots(*p->root, p->scratch_slots, has_proc);
  bind_evaluators(*p->root);
  share_field_reads(*p->root);
  p->calls_procedure = has_proc;
  p->scratch.resize(static_cast<size_t>(p->scratch_slots));
  return p;
}

}  // namespace kestrel::expr_detail

namespace kestrel {

std::string expand_macros(std::string_view text, const MemVars& vars, bool skip_literals) {
  std::string out;
  bool operand = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (skip_literals && (c == '"' || c == '\'' || (c == '[' && !operand))) {
      size_t e = text.find(c == '[' ? ']' : c, i + 1);
      size_t end = e == std::string_view::npos ? text.size() : e + 1;
      out.append(text.substr(i, end - i));
      i = end - 1;
      operand = true;
      continue;
    }
    if (c == '&' && i + 1 < text.size() && expr_detail::is_ident_start(text[i + 1])) {
      size_t e = i + 1;
      while (e < text.size() && expr_detail::is_ident_char(text[e])) ++e;
      std::string_view name = text.substr(i + 1, e - i - 1);
      const MemVar* v = vars.find(name);
      if (!v || v->array)
        throw UndefinedNameError("Undefined variable", std::string(text), std::string(name));
      if (!v->value.is_text()) throw ExpressionError("Type mismatch", std::string(text));
      out += v->value.str();
      if (out.size() > expr_detail::kMaxSource) throw ExpressionError("String overflow", std::string(text));
      if (e < text.size() && text[e] == '.') ++e;
      i = e - 1;
      operand = true;
      continue;
    }
    out += c;
    if (c != ' ' && c != '\t') operand = expr_detail::is_ident_char(c) || c == ')' || c == ']';
  }
  return out;
}

}  // namespace kestrel
