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

TSExprParse ParseSExpr(std::string_view text, const std::vector<std::string>& keep) {
  TSExprParse r;
  // The lists still open, outermost first; a closed list moves into its parent.
  std::vector<TSExpr> open;
  // Lists still open inside a list that is being skipped (0: none skipped).
  int skipped = 0;
  int line = 1;
  auto fail = [&](int at, std::string why) {
    r.ok = false;
    r.errorLine = at;
    r.error = std::move(why);
    return r;
  };
  auto place = [&](TSExpr e) {
    if (skipped > 0) return;
    if (open.empty()) {
      r.roots.push_back(std::move(e));
      return;
    }
    // The keyword of a second-level list decides whether it is kept.
    if (!keep.empty() && open.size() == 2 && open.back().items.empty() &&
        (e.kind != TSExpr::Kind::Atom ||
         std::find(keep.begin(), keep.end(), e.text) == keep.end())) {
      open.pop_back();
      skipped = 1;
      return;
    }
    open.back().items.push_back(std::move(e));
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
      if (skipped > 0) {
        --skipped;
        ++i;
        continue;
      }
      if (open.empty()) return fail(line, "\")\" without a matching \"(\"");
      TSExpr e = std::move(open.back());
      open.pop_back();
      place(std::move(e));
      ++i;
    } else if (c == '"') {
      TSExpr e;
      e.kind = TSExpr::Kind::String;
      e.line = line;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char d = text[i++];
        if (d == '"') {
          closed = true;
          break;
        }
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
        e.text += d;
      }
      if (!closed) return fail(e.line, "a string is not closed");
      place(std::move(e));
    } else {
      TSExpr e;
      e.kind = TSExpr::Kind::Atom;
      e.line = line;
      const size_t start = i;
      while (i < text.size() && !IsDelimiter(text[i])) ++i;
      e.text = std::string(text.substr(start, i - start));
      place(std::move(e));
    }
  }
  if (!open.empty() || skipped > 0)
    return fail(open.empty() ? line : open.back().line, "a list is not closed");
  r.ok = true;
  return r;
}
