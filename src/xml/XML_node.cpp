#include "xml/XML_node.h"

#include <sstream>

#include "model/Str_util.h"
#include "model/TextFile.h"

bool TXMLElement::HasAttribute(const char* name) const {
  return static_cast<bool>(node_.attribute(name));
}

std::string TXMLElement::GetText(const char* name) const {
  // A character reference can put a line break into a value; names and texts
  // end up in line-oriented files, where it would split a record, so it
  // reads as a blank.
  std::string text = node_.attribute(name).value();
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

void TXMLElement::SetText(const char* name, const std::string& value) {
  if (!node_) return;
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
  std::ostringstream out;
  doc_->save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return SplitLines(out.str());
}

void TXMLDocumentHolder::Parse(const std::string& text, const std::string& what) {
  doc_->reset();
  const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
  const pugi::xml_parse_result result =
      doc_->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) {
    doc_->reset();
    throw EXMLError("\"" + what + "\" is not well-formed XML: " + result.description() +
                    " at byte " + std::to_string(result.offset));
  }
}

void TXMLDocumentHolder::Load(const std::string& fileName) {
  std::string text, error;
  TextEncoding encoding;
  if (!ReadTextFile(fileName, text, encoding, error)) {
    doc_->reset();
    throw EXMLError(error);
  }
  Parse(text, fileName);
}

pugi::xml_node TXMLDocumentHolder::New(const char* rootName) {
  doc_->reset();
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
