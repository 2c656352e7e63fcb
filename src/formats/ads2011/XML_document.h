// A document with a known root element wrapped in its typed class. Derived
// names the root element (kRootName); Root is the root's wrapper class.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/ads2011/XML_node.h"

template <typename Derived, typename Root>
class TXMLRootDocument {
 public:
  // Loads the file; throws EXMLError when it cannot be read, is not
  // well-formed or its root element has another name. progress, when
  // given, is told the fraction of the file read from disk.
  static Derived Load(const std::string& fileName,
                      const std::function<bool(double fraction)>& progress = {}) {
    Derived d;
    d.holder_.Load(fileName, progress);
    d.root_ = Root(d.holder_.Root(Derived::kRootName, fileName));
    return d;
  }
  // The same for text in memory; what names it in messages.
  static Derived Parse(const std::string& text, const std::string& what) {
    Derived d;
    d.holder_.Parse(text, what);
    d.root_ = Root(d.holder_.Root(Derived::kRootName, what));
    return d;
  }
  // A new document: declaration version "1.0" and an empty root element.
  static Derived New() {
    Derived d;
    d.root_ = Root(d.holder_.New(Derived::kRootName));
    return d;
  }

  std::vector<std::string> Lines() const { return holder_.Lines(); }

 protected:
  TXMLDocumentHolder holder_;
  Root root_;
};
