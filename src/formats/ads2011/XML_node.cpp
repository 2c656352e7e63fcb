#include "formats/ads2011/XML_node.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <string_view>

#include "formats/common/XmlCharacters.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

namespace {

// While a document is in memory, a reference to an entity of its own
// declaration ("&co;") stands as U+FFFE, the name, U+FFFF: the parser then
// neither expands it nor reads it as text, and the serializer does not
// escape its "&". XML allows neither character anywhere in a document, so no
// parsed text holds them (Parse refuses it) and no value set can (SetText
// refuses it): every marker is one of these references. The text written out
// gets the reference back as it was.
constexpr std::string_view kRefOpen = "\xEF\xBF\xBE";
constexpr std::string_view kRefClose = "\xEF\xBF\xBF";

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool IsPredefinedEntity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

// The text with every reference to an entity that is not one of the five
// predefined ones (or a character reference) replaced by its marker. The
// text holds no marker character (Parse refuses such text first).
std::string ProtectEntityReferences(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string::npos) break;
    out.append(text, i, amp - i);
    size_t end = amp + 1;
    if (end < text.size() && IsNameStart(text[end])) {
      while (end < text.size() && IsNameChar(text[end])) ++end;
      const std::string_view name(text.data() + amp + 1, end - amp - 1);
      if (end < text.size() && text[end] == ';' && !IsPredefinedEntity(name)) {
        out += kRefOpen;
        out += name;
        out += kRefClose;
        i = end + 1;
        continue;
      }
    }
    out += '&';
    i = amp + 1;
  }
  out.append(text, i, std::string::npos);
  return out;
}

// Every marker back to the reference it stands for, in one pass (replacing
// each in place would move the rest of the text once per reference).
std::string RestoreEntityReferences(std::string text) {
  size_t pos = text.find(kRefOpen);
  if (pos == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (; pos != std::string::npos; pos = text.find(kRefOpen, done)) {
    const size_t close = text.find(kRefClose, pos + kRefOpen.size());
    if (close == std::string::npos) break;
    out.append(text, done, pos - done);
    out += '&';
    out.append(text, pos + kRefOpen.size(), close - pos - kRefOpen.size());
    out += ';';
    done = close + kRefClose.size();
  }
  out.append(text, done, std::string::npos);
  return out;
}

// Nesting deeper than this is written without indentation: two blanks per
// level would make the text grow with the square of the depth.
constexpr int kMaxIndentedDepth = 64;

struct TDepthProbe : pugi::xml_tree_walker {
  bool deep = false;
  bool for_each(pugi::xml_node&) override {
    deep = depth() > kMaxIndentedDepth;
    return !deep;
  }
};

}  // namespace

bool TXMLElement::HasAttribute(const char* name) const {
  return static_cast<bool>(node_.attribute(name));
}

std::string TXMLElement::GetText(const char* name) const {
  // A character reference can put a line break into a value; names and texts
  // end up in line-oriented files, where it would split a record, so it
  // reads as a blank.
  std::string text = node_.attribute(name).value();
  if (text.find(kRefOpen) != std::string::npos) text = RestoreEntityReferences(std::move(text));
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

void TXMLElement::SetText(const char* name, const std::string& value) {
  if (!node_) return;
  const std::string bad = XmlForbiddenCharacter(value);
  if (!bad.empty())
    throw EXMLError("The text \"" + value + "\" of the attribute " + name + " holds " + bad +
                    ", which XML cannot carry");
  pugi::xml_attribute a = node_.attribute(name);
  if (!a) a = node_.append_attribute(name);
  a.set_value(value.c_str());
}

std::int32_t TXMLElement::GetInt(const char* name) const {
  std::string text = GetText(name);
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return 0;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  try {
    return StrToIntStrict(text);
  } catch (const std::exception&) {
    return 0;
  }
}

void TXMLElement::SetInt(const char* name, std::int32_t value) { SetText(name, IntToStr(value)); }

pugi::xml_node TXMLElement::Child(const char* name) const { return node_.child(name); }

pugi::xml_node TXMLElement::EnsureChild(const char* name) {
  if (!node_) return {};
  pugi::xml_node n = node_.child(name);
  return n ? n : node_.append_child(name);
}

std::vector<std::string> TXMLDocumentHolder::Lines() const {
  TDepthProbe probe;
  doc_->traverse(probe);
  std::ostringstream out;
  doc_->save(out, probe.deep ? "" : "  ", pugi::format_indent, pugi::encoding_utf8);
  std::string text = out.str();
  if (text.find(kRefOpen) != std::string::npos) text = RestoreEntityReferences(std::move(text));
  return SplitLines(text);
}

void TXMLDocumentHolder::Parse(const std::string& text, const std::string& what) {
  doc_->reset();
  text_.clear();
  starts_.clear();
  const unsigned options =
      pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
  // A character XML does not allow is refused here, before the markers are
  // put in: it could otherwise pass for one of them.
  if (const std::size_t at = std::min(text.find(kRefOpen), text.find(kRefClose));
      at != std::string::npos) {
    doc_->reset();
    EXMLError error("\"" + what + "\" is not well-formed XML: the character " +
                    (text.compare(at, kRefOpen.size(), kRefOpen) == 0 ? "U+FFFE" : "U+FFFF") +
                    " is not allowed, at byte " + std::to_string(at));
    text_ = text;
    error.line = LineAtOffset(static_cast<std::ptrdiff_t>(at));
    text_.clear();
    starts_.clear();
    throw error;
  }
  std::string protectedText = ProtectEntityReferences(text);
  const pugi::xml_parse_result result =
      doc_->load_buffer(protectedText.data(), protectedText.size(), options, pugi::encoding_utf8);
  if (!result) {
    doc_->reset();
    EXMLError error("\"" + what + "\" is not well-formed XML: " + result.description() +
                    " at byte " + std::to_string(result.offset));
    text_ = std::move(protectedText);
    error.line = LineAtOffset(result.offset);
    text_.clear();
    starts_.clear();
    throw error;
  }
  // Kept so that a finding about an element can name its line.
  text_ = std::move(protectedText);
}

int TXMLDocumentHolder::LineOf(pugi::xml_node node) const {
  return node ? LineAtOffset(node.offset_debug()) : 0;
}

int TXMLDocumentHolder::LineAtOffset(std::ptrdiff_t offset) const {
  if (offset < 0 || static_cast<std::size_t>(offset) > text_.size()) return 0;
  if (starts_.empty()) {
    // CR LF, a lone CR and LF each end a line.
    starts_.push_back(0);
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
      if (text_[i] == '\r' || text_[i] == '\n') starts_.push_back(i + 1);
    }
  }
  const auto it =
      std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::size_t>(offset));
  const auto line = it - starts_.begin();
  return line > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(line);
}

void TXMLDocumentHolder::Load(const std::string& fileName,
                              const std::function<bool(double fraction)>& progress) {
  std::string text, error;
  TextEncoding encoding;
  if (!ReadTextFile(fileName, text, encoding, error, progress)) {
    doc_->reset();
    throw EXMLError(error);
  }
  Parse(text, fileName);
}

pugi::xml_node TXMLDocumentHolder::New(const char* rootName) {
  doc_->reset();
  text_.clear();
  starts_.clear();
  pugi::xml_node decl = doc_->append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  return doc_->append_child(rootName);
}

pugi::xml_node TXMLDocumentHolder::Root(const char* rootName, const std::string& what) const {
  pugi::xml_node root = doc_->document_element();
  if (!root) throw EXMLError("\"" + what + "\" holds no XML element");
  if (std::string(root.name()) != rootName)
    throw EXMLError("\"" + what + "\" is not a " + rootName + " document (its root element is " +
                    root.name() + ")");
  return root;
}
