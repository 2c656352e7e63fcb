// A small s-expression reader: lists in parentheses, bare atoms and double-
// quoted strings with backslash escapes. It works with an explicit stack and
// refuses nesting deeper than a fixed bound, so hostile input can exhaust
// neither the call stack nor (beyond its own size) the memory.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TSExpr {
  enum class Kind { List, Atom, String };
  Kind kind = Kind::List;
  std::string text;           // the atom or the string's value
  std::vector<TSExpr> items;  // the elements of a list
  int line = 0;               // 1-based line where it starts

  bool IsList() const { return kind == Kind::List; }
  // The first element's text when it is an atom (a list's keyword), else empty.
  const std::string& Head() const;
  // The first element that is a list with this keyword, or null.
  const TSExpr* Find(std::string_view head) const;
  // Element i when it is an atom or a string, else empty.
  std::string TextAt(size_t i) const;
};

struct TSExprParse {
  std::vector<TSExpr> roots;  // every top-level expression in order
  bool ok = false;
  int errorLine = 0;
  std::string error;
};

inline constexpr int kMaxSExprDepth = 200;

// Called with each list directly inside the wanted top-level list whose
// keyword is in the visit list, as soon as it is closed; the list is then
// dropped.
using TSExprVisit = std::function<void(const TSExpr&)>;

// What a reader wants built. With a root keyword, only the first top-level
// list with that keyword is built, and inside it only its keyword and the
// lists whose keyword is in keep; a list whose keyword is in visit is handed
// to onVisit and dropped. Everything else is still checked (nesting,
// strings) but neither stored nor built, so a large board costs little
// memory beyond its text when only a few of its sections are wanted.
struct TSExprFilter {
  std::string root;  // empty: build everything
  std::vector<std::string> keep;
  std::vector<std::string> visit;
  TSExprVisit onVisit;
};

// Parses the whole text.
TSExprParse ParseSExpr(std::string_view text, const TSExprFilter& filter = {});
