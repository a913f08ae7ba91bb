#include "wql.h"

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

namespace mykestrix::platform::wql {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool iequals(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

struct Token {
  enum class Kind { Word, String, Number, Op, LParen, RParen, Comma, Star, End } kind = Kind::End;
  std::string text;
};

std::expected<std::vector<Token>, std::string> tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      out.push_back({Token::Kind::Word, std::string(s.substr(i, j - i))});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      std::size_t j = i + 1;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      out.push_back({Token::Kind::Number, std::string(s.substr(i, j - i))});
      i = j;
    } else if (c == '\'' || c == '"') {
      std::string text;
      std::size_t j = i + 1;
      for (; j < s.size() && s[j] != c; ++j) {
        if (s[j] == '\\' && j + 1 < s.size()) ++j;
        text += s[j];
      }
      if (j >= s.size()) return std::unexpected("unterminated string");
      out.push_back({Token::Kind::String, std::move(text)});
      i = j + 1;
    } else if (c == '(' || c == ')' || c == ',' || c == '*') {
      out.push_back({c == '('   ? Token::Kind::LParen
                     : c == ')' ? Token::Kind::RParen
                     : c == ',' ? Token::Kind::Comma
                                : Token::Kind::Star,
                     std::string(1, c)});
      ++i;
    } else if (c == '=' || c == '<' || c == '>' || c == '!') {
      std::string op(1, c);
      if (i + 1 < s.size() && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>'))) op += s[i + 1];
      if (op == "!") return std::unexpected("unexpected '!'");
      out.push_back({Token::Kind::Op, op});
      i += op.size();
    } else {
      return std::unexpected(std::string("unexpected character '") + c + "'");
    }
  }
  out.push_back({Token::Kind::End, ""});
  return out;
}

}  // namespace

struct Condition {
  enum class Kind { And, Or, Not, Compare, Like, IsNull } kind = Kind::Compare;
  std::shared_ptr<const Condition> left, right;  // And/Or: both; Not: left
  std::string property;
  std::string op;  // Compare
  nlohmann::json literal;
  bool negated = false;  // IS NOT NULL, NOT LIKE
};

namespace {

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  std::expected<Query, std::string> query() {
    Query q;
    if (!keyword("SELECT")) return std::unexpected("expected SELECT");
    if (peek().kind == Token::Kind::Star) {
      ++pos_;
    } else {
      for (;;) {
        if (peek().kind != Token::Kind::Word) return std::unexpected("expected a property name");
        q.properties.push_back(t_[pos_++].text);
        if (peek().kind != Token::Kind::Comma) break;
        ++pos_;
      }
    }
    if (!keyword("FROM")) return std::unexpected("expected FROM");
    if (peek().kind != Token::Kind::Word) return std::unexpected("expected a class name");
    q.class_name = t_[pos_++].text;
    if (keyword("WHERE")) {
      auto c = disjunction();
      if (!c) return std::unexpected(c.error());
      q.where = *c;
    }
    if (peek().kind != Token::Kind::End) return std::unexpected("unexpected '" + peek().text + "'");
    return q;
  }

 private:
  using Result = std::expected<std::shared_ptr<const Condition>, std::string>;

  const Token& peek() const { return t_[pos_]; }
  bool keyword(std::string_view word) {
    if (peek().kind == Token::Kind::Word && iequals(peek().text, word)) {
      ++pos_;
      return true;
    }
    return false;
  }

  Result disjunction() {
    auto left = conjunction();
    while (left && keyword("OR")) {
      auto right = conjunction();
      if (!right) return right;
      left = binary(Condition::Kind::Or, *left, *right);
    }
    return left;
  }
  Result conjunction() {
    auto left = unary();
    while (left && keyword("AND")) {
      auto right = unary();
      if (!right) return right;
      left = binary(Condition::Kind::And, *left, *right);
    }
    return left;
  }
  Result unary() {
    if (keyword("NOT")) {
      auto inner = unary();
      if (!inner) return inner;
      auto c = std::make_shared<Condition>();
      c->kind = Condition::Kind::Not;
      c->left = *inner;
      return c;
    }
    if (peek().kind == Token::Kind::LParen) {
      ++pos_;
      auto inner = disjunction();
      if (!inner) return inner;
      if (peek().kind != Token::Kind::RParen) return std::unexpected("expected ')'");
      ++pos_;
      return inner;
    }
    return comparison();
  }
  Result comparison() {
    if (peek().kind != Token::Kind::Word) return std::unexpected("expected a property name");
    auto c = std::make_shared<Condition>();
    c->property = t_[pos_++].text;
    if (keyword("IS")) {
      c->kind = Condition::Kind::IsNull;
      c->negated = keyword("NOT");
      if (!keyword("NULL")) return std::unexpected("expected NULL");
      return c;
    }
    c->negated = keyword("NOT");
    if (keyword("LIKE")) {
      if (peek().kind != Token::Kind::String) return std::unexpected("expected a pattern");
      c->kind = Condition::Kind::Like;
      c->literal = t_[pos_++].text;
      return c;
    }
    if (c->negated || peek().kind != Token::Kind::Op) return std::unexpected("expected an operator");
    c->op = t_[pos_++].text;
    auto literal = this->literal();
    if (!literal) return std::unexpected(literal.error());
    c->literal = std::move(*literal);
    return c;
  }
  std::expected<nlohmann::json, std::string> literal() {
    const Token tok = peek();
    if (tok.kind == Token::Kind::End) return std::unexpected("expected a value");
    ++pos_;
    switch (tok.kind) {
      case Token::Kind::String:
        return nlohmann::json(tok.text);
      case Token::Kind::Number: {
        if (tok.text.find('.') != std::string::npos) return nlohmann::json(std::stod(tok.text));
        std::int64_t v = 0;
        std::from_chars(tok.text.data(), tok.text.data() + tok.text.size(), v);
        return nlohmann::json(v);
      }
      case Token::Kind::Word:
        if (iequals(tok.text, "TRUE")) return nlohmann::json(true);
        if (iequals(tok.text, "FALSE")) return nlohmann::json(false);
        if (iequals(tok.text, "NULL")) return nlohmann::json(nullptr);
        break;
      default:
        break;
    }
    return std::unexpected("expected a value");
  }
  static std::shared_ptr<const Condition> binary(Condition::Kind kind, std::shared_ptr<const Condition> l,
                                                 std::shared_ptr<const Condition> r) {
    auto c = std::make_shared<Condition>();
    c->kind = kind;
    c->left = std::move(l);
    c->right = std::move(r);
    return c;
  }

  std::vector<Token> t_;
  std::size_t pos_ = 0;
};

const nlohmann::json* find_property(const nlohmann::json& instance, std::string_view name) {
  for (auto it = instance.begin(); it != instance.end(); ++it) {
    if (iequals(it.key(), name)) return &it.value();
  }
  return nullptr;
}

// -1, 0, 1, or nullopt when the two cannot be compared.
std::optional<int> compare(const nlohmann::json& value, const nlohmann::json& literal) {
  if (value.is_string() && literal.is_string()) {
    const std::string a = upper(value.get<std::string>()), b = upper(literal.get<std::string>());
    return a < b ? -1 : a > b ? 1 : 0;
  }
  const auto number = [](const nlohmann::json& j) -> std::optional<double> {
    if (j.is_number()) return j.get<double>();
    if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
    if (j.is_string()) {  // 64-bit integers travel as text
      double d = 0;
      const std::string s = j.get<std::string>();
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
      if (ec == std::errc() && end == s.data() + s.size()) return d;
    }
    return std::nullopt;
  };
  const auto a = number(value), b = number(literal);
  if (!a || !b) return std::nullopt;
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

bool like(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '%') {
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (like(text.substr(i), pattern.substr(1))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  const bool one = pattern.front() == '_' || std::toupper(static_cast<unsigned char>(pattern.front())) ==
                                                 std::toupper(static_cast<unsigned char>(text.front()));
  return one && like(text.substr(1), pattern.substr(1));
}

bool eval(const Condition& c, const nlohmann::json& instance) {
  switch (c.kind) {
    case Condition::Kind::And:
      return eval(*c.left, instance) && eval(*c.right, instance);
    case Condition::Kind::Or:
      return eval(*c.left, instance) || eval(*c.right, instance);
    case Condition::Kind::Not:
      return !eval(*c.left, instance);
    case Condition::Kind::IsNull: {
      const nlohmann::json* v = find_property(instance, c.property);
      const bool is_null = v == nullptr || v->is_null();
      return c.negated ? !is_null : is_null;
    }
    case Condition::Kind::Like: {
      const nlohmann::json* v = find_property(instance, c.property);
      if (v == nullptr || !v->is_string()) return false;
      const bool m = like(v->get<std::string>(), c.literal.get<std::string>());
      return c.negated ? !m : m;
    }
    case Condition::Kind::Compare:
      break;
  }
  const nlohmann::json* v = find_property(instance, c.property);
  if (v == nullptr || v->is_null() || c.literal.is_null()) return false;  // NULL compares with nothing
  const auto order = compare(*v, c.literal);
  if (!order) return false;
  if (c.op == "=") return *order == 0;
  if (c.op == "<>" || c.op == "!=") return *order != 0;
  if (c.op == "<") return *order < 0;
  if (c.op == ">") return *order > 0;
  if (c.op == "<=") return *order <= 0;
  return *order >= 0;
}

}  // namespace

std::expected<Query, std::string> parse(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens) return std::unexpected(tokens.error());
  return Parser(std::move(*tokens)).query();
}

bool matches(const Query& query, const nlohmann::json& instance) {
  return !query.where || eval(*query.where, instance);
}

}  // namespace mykestrix::platform::wql
