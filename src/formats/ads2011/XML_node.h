// The typed access layer over the XML DOM shared by the substrate document
// and the material database: one wrapper per element with text and integer
// attribute access, a wrapper for repeated child elements, and the document
// loading and serialising both documents use.
//
// A wrapper around a missing element is "null": its getters read as missing
// attributes, its setters do nothing and its lists are empty.
// Missing attributes read as empty text or 0; an integer attribute whose text
// is not a whole 32-bit number reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

// Raised when a document cannot be read or is not well-formed XML; the
// message names the file and gives the parser's description.
class EXMLError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  int line = 0;  // the line of the text the parser stopped at; 0 when none
};

class TXMLElement {
 public:
  TXMLElement() = default;
  explicit TXMLElement(pugi::xml_node node) : node_(node) {}

  bool IsNull() const { return !node_; }
  pugi::xml_node Node() const { return node_; }
  bool HasAttribute(const char* name) const;

  std::string GetText(const char* name) const;
  void SetText(const char* name, const std::string& value);
  std::int32_t GetInt(const char* name) const;
  void SetInt(const char* name, std::int32_t value);

 protected:
  // The first child element of that name, or a null node.
  pugi::xml_node Child(const char* name) const;
  // The first child element of that name, appended when missing.
  pugi::xml_node EnsureChild(const char* name);

  pugi::xml_node node_;
};

#define PLYSTACK_XML_TEXT(Name, attr)                     \
  std::string Get##Name() const { return GetText(attr); } \
  void Set##Name(const std::string& value) { SetText(attr, value); }

#define PLYSTACK_XML_INT(Name, attr)                      \
  std::int32_t Get##Name() const { return GetInt(attr); } \
  void Set##Name(std::int32_t value) { SetInt(attr, value); }

// The repeated child elements of one name under a parent, in document order.
// Indices count from 0; Get and Insert throw std::out_of_range outside the list.
template <class Item>
class TXMLElementList {
 public:
  TXMLElementList() = default;
  TXMLElementList(pugi::xml_node parent, const char* name) : parent_(parent), name_(name) {
    if (!parent_) return;
    for (pugi::xml_node n = parent_.child(name_); n; n = n.next_sibling(name_)) items_.push_back(n);
  }

  int Count() const { return static_cast<int>(items_.size()); }
  Item Get(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("XML list index out of range");
    return Item(items_[static_cast<std::size_t>(index)]);
  }
  // Appends a new element as the parent's last child.
  Item Add() {
    if (!parent_) return Item();
    pugi::xml_node n = parent_.append_child(name_);
    items_.push_back(n);
    return Item(n);
  }
  // Inserts a new element so that it becomes item index: before the current
  // item index, or after the last item when index equals the count.
  Item Insert(int index) {
    if (index < 0 || index > Count()) throw std::out_of_range("XML list index out of range");
    if (!parent_) return Item();
    pugi::xml_node n;
    if (index < Count())
      n = parent_.insert_child_before(name_, items_[static_cast<std::size_t>(index)]);
    else if (!items_.empty())
      n = parent_.insert_child_after(name_, items_.back());
    else
      n = parent_.append_child(name_);
    items_.insert(items_.begin() + index, n);
    return Item(n);
  }

 private:
  pugi::xml_node parent_;
  const char* name_ = "";
  std::vector<pugi::xml_node> items_;
};

// Owns one parsed or new document.
class TXMLDocumentHolder {
 public:
  TXMLDocumentHolder() : doc_(std::make_unique<pugi::xml_document>()) {}

  pugi::xml_document& Doc() { return *doc_; }
  const pugi::xml_document& Doc() const { return *doc_; }
  // The document as text lines, indented by two blanks per level (a document
  // nested deeper than 64 levels is not indented, so the text stays linear
  // in the document's size), starting with the XML declaration or the
  // document type declaration.
  std::vector<std::string> Lines() const;

  // Parses UTF-8 text. A document type declaration is kept as it was, with
  // its internal subset, and written out again; references to entities
  // other than the predefined and numeric ones are never expanded and are
  // written back as references (getters show them as "&name;"); nothing
  // external is ever fetched. what names the source in messages.
  void Parse(const std::string& text, const std::string& what);
  // Reads the file (any byte-order mark, or Windows-1252 without one) and parses it.
  // progress, when given, is told the fraction of the file read from disk; a
  // stop it asks for throws EXMLError.
  void Load(const std::string& fileName, const std::function<bool(double fraction)>& progress = {});
  // Empties the document and gives it the declaration version="1.0" and the root.
  pugi::xml_node New(const char* rootName);
  // The 1-based line of the parsed text an element starts on; 0 for a node
  // that was not parsed from text. The line starts are found on the first
  // call and searched from then on.
  int LineOf(pugi::xml_node node) const;
  // The root element; throws EXMLError when it is missing or has another name.
  pugi::xml_node Root(const char* rootName, const std::string& what) const;

 private:
  int LineAtOffset(std::ptrdiff_t offset) const;

  std::unique_ptr<pugi::xml_document> doc_;
  std::string text_;                         // the text parsed, for LineOf
  mutable std::vector<std::size_t> starts_;  // its line starts, once asked for
};
