// Which text an XML 1.0 document can carry. The XML writers refuse a name
// holding anything else (instead of writing a document no XML reader
// accepts), and the stack-up check can ask the same question.
#pragma once

#include <string>
#include <string_view>

// Empty when every character of the UTF-8 text may stand in an XML 1.0
// document; otherwise a description of the first one that may not: a
// control character other than tab, line feed and carriage return
// ("U+0001"), U+FFFE or U+FFFF, or a byte that is not UTF-8 ("the byte
// 0xFF, which is not UTF-8").
std::string XmlForbiddenCharacter(std::string_view text);
