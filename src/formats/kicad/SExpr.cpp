#include "formats/kicad/SExpr.h"

#include <algorithm>

namespace {

bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '"' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
         c == '\f' || c == '\v';
}

}  // namespace

const std::string& TSExpr::Head() const {
  static const std::string none;
  if (kind != Kind::List || items.empty() || items.front().kind != Kind::Atom) return none;
  return items.front().text;
}

const TSExpr* TSExpr::Find(std::string_view head) const {
  for (const auto& i : items)
    if (i.Head() == head) return &i;
  return nullptr;
}

std::string TSExpr::TextAt(size_t i) const {
  if (i >= items.size() || items[i].kind == Kind::List) return {};
  return items[i].text;
}

TSExprParse ParseSExpr(std::string_view text, const TSExprFilter& filter) {
  TSExprParse r;
  const bool filtered = !filter.root.empty();
  // The lists still open, outermost first; a closed list moves into its parent.
  std::vector<TSExpr> open;
  // Lists still open inside a list that is being skipped (0: none skipped).
  int skipped = 0;
  // True while the open second-level list is one to hand to onVisit.
  bool visiting = false;
  // True once the wanted top-level list has been started.
  bool builtRoot = false;
  int line = 1;
  auto fail = [&](int at, std::string why) {
    r.ok = false;
    r.errorLine = at;
    r.error = std::move(why);
    return r;
  };
  auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  auto skipOpen = [&] {
    open.pop_back();
    skipped = 1;
  };
  auto place = [&](TSExpr e) {
    if (open.empty()) {
      if (!filtered || e.Head() == filter.root) r.roots.push_back(std::move(e));
      return;
    }
    if (filtered) {
      const bool atom = e.kind == TSExpr::Kind::Atom;
      const bool first = open.back().items.empty();
      if (open.size() == 1 && first) {
        // The keyword of a top-level list: only the first wanted one is built.
        if (builtRoot || !atom || e.text != filter.root) return skipOpen();
        builtRoot = true;
      } else if (open.size() == 1) {
        if (e.kind != TSExpr::Kind::List) return;  // a bare word of the root
      } else if (open.size() == 2 && first) {
        // The keyword of a second-level list decides whether it is kept.
        if (atom && filter.onVisit && listed(filter.visit, e.text))
          visiting = true;
        else if (!atom || !listed(filter.keep, e.text))
          return skipOpen();
      }
    }
    open.back().items.push_back(std::move(e));
  };
  // Reads the string that starts at text[i] (its opening quote) up to its
  // closing quote, giving its value in value when value is not null.
  auto readString = [&](size_t& i, std::string* value) {
    ++i;
    while (i < text.size()) {
      char d = text[i++];
      if (d == '"') return true;
      if (d == '\n') ++line;
      if (d == '\\' && i < text.size()) {
        d = text[i++];
        switch (d) {
          case 'n':
            d = '\n';
            break;
          case 't':
            d = '\t';
            break;
          case 'r':
            d = '\r';
            break;
          case '\n':
            ++line;
            break;
          default:
            break;  // \" \\ and any other character stand for themselves
        }
      }
      if (value) *value += d;
    }
    return false;
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '(') {
      if (static_cast<int>(open.size()) + skipped >= kMaxSExprDepth)
        return fail(line, "lists are nested deeper than " + std::to_string(kMaxSExprDepth));
      ++i;
      if (skipped > 0) {
        ++skipped;
        continue;
      }
      TSExpr e;
      e.line = line;
      open.push_back(std::move(e));
    } else if (c == ')') {
      ++i;
      if (skipped > 0) {
        --skipped;
        continue;
      }
      if (open.empty()) return fail(line, "\")\" without a matching \"(\"");
      TSExpr e = std::move(open.back());
      open.pop_back();
      if (visiting && open.size() == 1) {
        visiting = false;
        filter.onVisit(e);
        continue;
      }
      place(std::move(e));
    } else if (c == '"') {
      const int at = line;
      if (skipped > 0) {
        if (!readString(i, nullptr)) return fail(at, "a string is not closed");
        continue;
      }
      TSExpr e;
      e.kind = TSExpr::Kind::String;
      e.line = at;
      if (!readString(i, &e.text)) return fail(at, "a string is not closed");
      place(std::move(e));
    } else {
      const size_t start = i;
      while (i < text.size() && !IsDelimiter(text[i])) ++i;
      if (skipped > 0) continue;
      TSExpr e;
      e.kind = TSExpr::Kind::Atom;
      e.line = line;
      e.text = std::string(text.substr(start, i - start));
      place(std::move(e));
    }
  }
  if (!open.empty() || skipped > 0)
    return fail(open.empty() ? line : open.back().line, "a list is not closed");
  r.ok = true;
  return r;
}
